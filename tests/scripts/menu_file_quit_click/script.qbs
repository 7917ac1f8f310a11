# A click on File and then on its Quit row leaves the program through the exit screen.
wait 2
click 0 4
wait 1
click 9 8
wait 2
text exit.txt
attrs exit_attrs.txt
