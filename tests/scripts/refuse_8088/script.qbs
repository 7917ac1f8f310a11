# An 8088 running DOS 2 with too little memory and an EGA: only the first refusal shows.
wait 1
text refused.txt
