# With no help file on drive C the viewer finds the one installed beside the program, so help
# works from any folder. This is the first page a new user sees.
wait 2
key f1
wait 6
text first_page.txt
attrs first_page.attrs
screen first_page.png
key pgdn
wait 6
expect 0 1 "HOW TO PLAY"
key esc
wait 6
