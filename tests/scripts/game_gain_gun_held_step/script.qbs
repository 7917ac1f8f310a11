# At Advanced, 17 hits in a row from rest, the last one fired when five beats have passed since
# the hit before and the sixth is two ticks away: that beat falls due while the gained gun's
# rising sweep holds interrupts off. The tick waits until the sweep has ended (its last divisor,
# 258, at 22,731,795 and the speaker off 3125 cycles later); then, at that very cycle, the
# metronome clicks (9916) and the timed step it brings buzzes. The marker was back at rest (129)
# and the step sinks it to 139. A stop at any moment of the sweep or of that buzz must end the
# run cleanly (tests/unit/stop_test.cpp stops this script there).
wait 2
key alt+l
wait 1
key 1
wait 1
key enter
wait 3
key right right right right right right right right right
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right right right right
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key left left left left left left left left left
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left left left
wait 1
key left left left left left left left
wait 1
key space
wait 14
key r
wait 1
key right right right right right right right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left
wait 1
key space
wait 14
key right right right
wait 91
# The seventeenth shot:
key space
wait 20
key esc
wait 2
