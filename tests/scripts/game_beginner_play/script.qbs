# At Beginner (the start-up level) with C major treble: a hit, the burst over the shot note and
# "You Got Him!" with the marker 5 rows up; a wrong note under the gun, "You Shot Note" and its
# letter, 10 rows down; a shot between columns, "You Missed!", 10 rows down again; "R" and "C" only
# clear the result line; "r" deals ten new notes; the gun buzzes one step past each end of the
# rail; Esc goes back to the main screen, and the next game keeps the gun's place, the marker and
# the icons. No metronome sounds at Beginner: the speaker log holds only the shots and the buzzes.
wait 2
key alt+p
wait 1
key enter
wait 3
screen start.png
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right right right right right right right
wait 1
key space
wait 4
screen explosion.png
wait 10
screen hit.png
key left left left
wait 1
key space
wait 3
screen wrong_note.png
key right
wait 1
key space
wait 3
screen missed.png
key R
wait 1
key C
wait 3
screen upper_r_and_c.png
key r
wait 3
screen new_deal.png
key left left left left left left left left left left
wait 1
key left left left left left left left left left left
wait 1
key left left left left left left left
wait 1
key left
wait 6
screen left_end.png
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right
wait 1
key right
wait 6
screen right_end.png
key esc
wait 2
text main.txt
key alt+p
wait 1
key enter
wait 3
screen second_game.png
key esc
wait 2
