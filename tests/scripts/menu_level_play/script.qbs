# "4" in Level stores 3 and leaves Play highlighted; Enter starts a game. When that game returns,
# the Play menu is open again, since it was opened through a request. After Alt+P and Enter no
# menu is open when the game returns. No key here is one the menus do not know, so the speaker
# stays silent.
wait 2
key alt+l
wait 1
key 4
wait 1
text play_highlighted.txt
attrs play_highlighted_attrs.txt
key enter
wait 2
attrs play_again_attrs.txt
key esc
wait 1
attrs closed_attrs.txt
key alt+p
wait 1
key enter
wait 2
attrs after_alt_p_game_attrs.txt
key alt+l
wait 1
attrs level_attrs.txt
