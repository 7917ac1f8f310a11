# A help file that cannot be opened (here a folder has its name): "Path or File Not Found! Press
# any key..." stands at row 6, column 21 until a key is pressed; then the viewer runs with an empty
# text: the key bar shows, every movement key rings the bell, and Esc goes back to a main screen
# built again from the top.
wait 2
key f1
wait 6
text message.txt
key a
wait 6
expect 24 0 " <ESC=Quit>  <PgUp/PgDn=Page up or down> <"
key pgdn
wait 6
key home
wait 6
key up
wait 12
key end
wait 12
text after_keys.txt
key esc
wait 6
text main.txt
