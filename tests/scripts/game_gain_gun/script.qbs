# At Beginner, 17 hits in a row from rest: the sixteenth leaves the life marker at row 49, near
# the top of the Life column; the seventeenth lifts it to 44, which earns a gun: the rising sweep
# sounds (twenty divisors written to the counter with no control word, 10024 down to 258, after
# the shot's 440 Hz tone), a third reserve icon appears and the marker is back at rest (129). When
# a deal has been shot empty, "r" deals the next ten notes.
wait 2
key alt+p
wait 1
key enter
wait 3
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right right right right right right right
wait 1
key space
wait 14
key left left left left left left left left left
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key left left left left left left left left left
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
key left left left
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right
wait 1
key space
wait 14
key right right right right right right right right right
wait 1
key space
wait 14
key r
wait 1
key left left left
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right right right right right right right
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left
wait 1
key space
wait 14
screen sixteen_hits.png
key left left left left left left left left left
wait 1
key space
wait 16
screen gun_gained.png
key esc
wait 2
