# Esc on the main screen shows the exit screen and ends the program with status 0; the dumps
# after the end still see the last screen.
wait 2
key esc
wait 2
text exit.txt
attrs exit.attrs
screen exit.png
