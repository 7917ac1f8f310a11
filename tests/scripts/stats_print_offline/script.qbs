# With the printer off line, Print rings, shows "Printer Error!..." in its dialog and prints
# nothing; a key ends the command and the menu puts the main screen back.
wait 2
key alt+f
wait 2
key r
wait 4
text print_error.txt
attrs print_error.attrs
key space
wait 4
text main.txt
