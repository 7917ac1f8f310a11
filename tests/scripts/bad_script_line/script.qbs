# A key name the reader does not know: the run does not start.
wait 2
key hyper+q
text never.txt
