# A Tab is shown as four blanks wherever it stands, so the next character lands four columns on.
wait 2
key f1
wait 6
text help.txt
expect 1 4 "one Tab"
expect 2 5 "B (B stands"
expect 3 8 "two Tabs"
key esc
wait 6
