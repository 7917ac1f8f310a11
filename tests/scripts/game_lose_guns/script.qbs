# At Beginner, shots between two columns are misses ("You Missed!"), 10 rows down each: after two
# the marker is at 149 and the danger sign shows; after four it is at 169; the fifth takes it to the
# bottom, which costs a gun: the top reserve icon goes, the marker is back at rest and the sign
# goes. Five more take the last gun: with no gun left the loop shows "Game Over !" over the prompt,
# the marker back at rest; the key after it returns to the main screen. The next Play draws a
# fresh play screen with two guns (no result line, no "Game Over !"), the gun where it was.
wait 2
key alt+p
wait 1
key enter
wait 3
key right
wait 1
key space
wait 4
key space
wait 4
screen two_misses.png
key space
wait 4
key space
wait 4
screen four_misses.png
key space
wait 4
screen gun_lost.png
key space
wait 4
key space
wait 4
key space
wait 4
key space
wait 4
screen nine_misses.png
key space
wait 4
screen game_over.png
key x
wait 2
text main.txt
key alt+p
wait 1
key enter
wait 3
screen fresh_game.png
key esc
wait 2
