# Menus opened and switched with the mouse. A click on another title switches to that menu; a
# click on Help while a menu is open does nothing.
wait 2
click 0 20
wait 1
attrs hand_position_attrs.txt
click 0 31
wait 1
text level.txt
attrs level_attrs.txt
click 0 74
wait 2
text level_after_help_click.txt
attrs level_after_help_click_attrs.txt
click 0 4
wait 1
text file.txt
attrs file_attrs.txt
click 0 76
wait 2
attrs file_after_help_click_attrs.txt
# The desk below the window is outside the menu: nothing happens there either.
click 15 40
wait 2
attrs file_after_desk_click_attrs.txt
key esc
wait 1
text closed.txt
attrs closed_attrs.txt
