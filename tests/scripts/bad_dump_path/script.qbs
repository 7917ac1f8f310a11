# A dump that cannot be written ends the run with status 2 and writes nothing.
wait 2
text /nonexistent-folder/main.txt
