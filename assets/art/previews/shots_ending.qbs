# The ending, entered with "c": all strips down, halfway lifted, and the captions at rest.
#   quaverbustermax --headless shots_ending.qbs --clock 2026-01-01T10:00:00
wait 10
key alt+p
wait 4
key enter
wait 30
key c
wait 30
screen shot_ending_curtain.png
wait 50
screen shot_ending_lifting.png
wait 300
screen shot_ending.png
