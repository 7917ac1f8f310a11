# With --no-shell there is no command interpreter: Dosshell clears the screen, shows its message
# for a moment and returns to the main screen at once.
wait 2
key alt+f d
wait 1
text main.txt
attrs main_attrs.txt
