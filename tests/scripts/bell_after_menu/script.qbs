# A menu closed with Esc rings no bell; the next unknown key on the main screen does.
wait 2
key alt+f
wait 2
key esc
wait 2
key x
wait 10
