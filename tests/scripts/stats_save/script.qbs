# Save writes the record as its 236-byte file: first the record of a fresh start, then a record
# after games, loaded from played.sta and saved under a new name. Drive C's folder OUT leads back
# to the run folder (a link), so the files saved there are compared as they are. The keyboard
# takes at most 15 keys at a time.
wait 2
key alt+f
wait 2
key s
wait 2
type "out\\fresh.sta"
wait 2
text save_dialog.txt
attrs save_dialog.attrs
screen save_dialog.png
key enter
wait 4
text after_save.txt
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
key s
wait 2
type "out\\saved.sta"
wait 2
key enter
wait 4
key alt+f
wait 2
key q
wait 4
text exit.txt
