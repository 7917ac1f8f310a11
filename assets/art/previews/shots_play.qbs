# Screenshots of a game, Advanced Treble at Beginner, for looking at the art:
#   quaverbustermax --headless shots_play.qbs --clock 2026-03-14T15:09:26
# The gun fires at each column in turn; at column 3 the shot is caught in its flash, at column 8
# the burst over the hit note.
wait 10
key alt+h
wait 4
key 1
wait 4
key 4
wait 4
key enter
wait 30
key space
wait 20
screen shot_play.png
key right right right
wait 4
key right right right
wait 4
key right right right
wait 4
key space
wait 2
screen shot_firing.png
wait 16
key right right right
wait 4
key right right right
wait 4
key right right right
wait 4
key right right right
wait 4
key right right right
wait 4
key space
wait 6
screen shot_explosion.png
