# Load refuses a file that is not a statistics file (a text file: no 09h 03h signature) and one
# that ends early (the first 100 bytes of a good one), each with its message; the record stays the
# fresh one, as View shows.
wait 2
key alt+f
wait 2
key l
wait 2
type "notes.txt"
wait 2
key enter
wait 4
text not_statistics.txt
key space
wait 4
key alt+f
wait 2
key l
wait 2
type "cut.sta"
wait 2
key enter
wait 4
text ends_early.txt
key space
wait 4
key alt+f
wait 2
key v
wait 4
text view.txt
key space
wait 4
