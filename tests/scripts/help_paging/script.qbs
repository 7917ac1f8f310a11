# Sixty numbered lines, 24 to a page. Every key is given time to draw (and to ring) before the
# next, since the viewer drops keys that wait while it draws.
wait 2
key f1
wait 6
text first_page.txt
expect 0 0 "Line 01 "
expect 23 0 "Line 24 "

# Down moves the page on by one line, Up back by one.
key down
wait 6
expect 0 0 "Line 02 "
expect 23 0 "Line 25 "
key down
wait 6
expect 0 0 "Line 03 "
key up
wait 6
expect 0 0 "Line 02 "
expect 23 0 "Line 25 "

# PgDn shows the next 24 lines, PgUp goes 24 lines back.
key pgdn
wait 6
expect 0 0 "Line 26 "
expect 23 0 "Line 49 "
key pgup
wait 6
expect 0 0 "Line 02 "

# Home goes to the first page; Up there rings and shows the first page again.
key home
wait 6
expect 0 0 "Line 01 "
key up
wait 6
text up_on_first_page.txt

# End shows the last 23 lines with row 23 blank, and rings.
key end
wait 6
text end.txt
expect 0 0 "Line 38 "
expect 22 0 "Line 60 "

# PgDn at the end rings and changes nothing; Down after the end behaves like End.
key pgdn
wait 6
text pgdn_at_end.txt
key down
wait 6
text down_after_end.txt

# PgDn from the top to the last page rings as the end of the text is reached.
key home
wait 6
key pgdn
wait 6
key pgdn
wait 6
text last_page.txt
expect 0 0 "Line 49 "
expect 11 0 "Line 60 "

# PgUp from there counts 49 line ends back from the end of the text, since the last page is
# shorter than 24 lines: it lands on line 13.
key pgup
wait 6
expect 0 0 "Line 13 "

# PgUp on the second page goes to the first and rings.
key home
wait 6
key pgdn
wait 6
key pgup
wait 6
expect 0 0 "Line 01 "
key esc
wait 6
text main.txt
