# "5" in the Hand Position menu chooses "Advanced Bass", "4" in the Level menu that follows
# chooses "Beginner", and Enter starts the game: the bass clef shows, the notes come from all
# seventeen places (ledger lines above and below the staff) and are read in the bass clef; a hit
# on the asked letter, then a wrong note named by its bass letter.
wait 2
key alt+h
wait 1
key 5
wait 1
key 4
wait 1
key enter
wait 3
screen bass_start.png
key space
wait 14
screen bass_hit.png
key right right right
wait 1
key space
wait 4
screen bass_wrong_note.png
key esc
wait 2
