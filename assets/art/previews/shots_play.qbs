# Screenshots of a game, Advanced Treble at Beginner, for looking at the art:
#   quaverbustermax --headless shots_play.qbs --clock 2026-03-14T15:19:26.19
# This deal holds all four note images and ledger lines above and below the staff. The first
# shot misses; the second is caught in its muzzle flash; the third hits and shows the burst.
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
key space
wait 2
screen shot_firing.png
wait 16
key right right right
wait 4
key space
wait 6
screen shot_explosion.png
