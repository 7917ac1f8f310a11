# Each menu opened by its Alt key: the window with its shadow, the title highlight and the bar.
# Hand Position opens on "C Major  Treble (2)" and Level on "Beginner     (4)", the choices
# at program start; File always opens on Load; Play only lights its title.
wait 2
key alt+h
wait 1
text hand_position.txt
attrs hand_position_attrs.txt
key esc alt+l
wait 1
text level.txt
attrs level_attrs.txt
key esc alt+f
wait 1
text file.txt
attrs file_attrs.txt
key esc alt+p
wait 1
text play.txt
attrs play_attrs.txt
# Esc closes the menu and leaves the main screen as it was.
key esc
wait 1
text closed.txt
attrs closed_attrs.txt
