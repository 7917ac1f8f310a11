# A new run loads the record that stats_play_save's game filled and saved (drive/played.sta is
# that run's played.sta): View shows the game's date, counts and guns in their cells, and saving
# it again under the same name gives back the file byte for byte. Drive C's folder OUT leads back
# to the run folder (a link).
wait 2
key alt+f
wait 2
key l
wait 2
type "played.sta"
wait 2
key enter
wait 4
key alt+f
wait 2
key v
wait 4
text view.txt
key space
wait 4
key alt+f
wait 2
key s
wait 2
type "out\\played.sta"
wait 2
key enter
wait 4
