# The main screen, two ticks after start-up: menu bar, empty desk, status line.
wait 2
text main.txt
attrs main.attrs
screen main.png
