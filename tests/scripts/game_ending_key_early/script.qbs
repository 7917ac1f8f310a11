# A key pressed while the curtain strips are being lifted does not cut the ending short: 100 ticks
# later the captions are still rising; the waiting key ends the program only once the last caption
# has stopped, through the exit screen, with status 0.
wait 2
key alt+p
wait 1
key enter
wait 3
key c
wait 20
key x
wait 100
screen still_rising.png
wait 200
text exit.txt
