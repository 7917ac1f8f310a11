# A help file of fewer than 24 lines is drawn whole at once, and the bell rings on opening because
# the end of the text is reached. PgDn on that last page rings again and leaves the screen as it
# was; Esc goes back to a main screen built again from the top.
wait 2
key f1
wait 6
text help.txt
attrs help.attrs
key pgdn
wait 6
text after_pgdn.txt
key esc
wait 6
text main.txt
attrs main.attrs
