# An empty help file: no text is drawn, the key bar shows, every movement key rings the bell
# (Down, Up, PgUp and End twice: going back finds the start, drawing finds the end), another key
# does nothing, and Esc goes back to a main screen built again from the top.
wait 2
key f1
wait 6
text help.txt
attrs help.attrs
key down
wait 12
key up
wait 12
key pgup
wait 12
key pgdn
wait 12
key home
wait 12
key end
wait 12
key a
wait 12
text after_keys.txt
key esc
wait 6
text main.txt
attrs main.attrs
