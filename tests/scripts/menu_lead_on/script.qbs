# "6" in Hand Position stores 5 and opens Level, exactly as Enter on the sixth item or a click on
# row 7 does. Each way is followed by Hand Position opened again, its bar now on item 6.
wait 2
key alt+h
wait 1
key 6
wait 1
attrs level_after_digit.txt
key esc alt+h
wait 1
attrs hand_position_after_digit.txt
# "2" puts the choice back as it was at start (and leads on to Level, which Esc closes).
key 2
wait 1
key esc alt+h
wait 1
key down down down down enter
wait 1
attrs level_after_enter.txt
key esc alt+h
wait 1
attrs hand_position_after_enter.txt
key 2
wait 1
key esc alt+h
wait 1
click 7 20
wait 1
attrs level_after_click.txt
key esc alt+h
wait 1
attrs hand_position_after_click.txt
