# "4" in Level stores 3 and leaves Play highlighted, the Level window gone. Level is first set to
# Advanced with "1", so that opening it again shows each choice stored. No key here is one the
# menus do not know, so the speaker stays silent. (That Enter in Play then starts a game, and
# that Play is open again when the game returns, is checked by the unit tests, which end any game
# with Esc.)
wait 2
key alt+l
wait 1
key 1
wait 1
key esc alt+l
wait 1
attrs level_on_advanced_attrs.txt
key 4
wait 1
text play_highlighted.txt
attrs play_highlighted_attrs.txt
key esc
wait 1
attrs closed_attrs.txt
key alt+l
wait 1
attrs level_on_beginner_attrs.txt
