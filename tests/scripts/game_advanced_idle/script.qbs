# "1" in the Level menu chooses "Advanced" and leads on to Play; Enter starts the game. With no
# key pressed the metronome clicks at the start of every beat of 18 ticks, for 2 ticks (tone 9916,
# 1,190,000 / 120), and every sixth beat the life marker sinks a step with a buzz: 139, 149, 159,
# 169, and on the fifth step it goes back to rest at 129 and the top reserve icon disappears. The
# danger sign shows from the tick after the step to 149 until the fifth step. The buzz holds the
# tick off while it sounds, so each step comes a few ticks later than 108 after the one before.
wait 2
key alt+l
wait 1
key 1
wait 1
key enter
wait 60
screen rest.png
wait 58
screen step_1.png
wait 106
screen step_2_before_sign.png
wait 1
screen step_2.png
wait 115
screen step_3.png
wait 110
screen step_4.png
wait 112
screen step_5.png
key esc
wait 2
