# At Beginner, 68 hits in a row earn four guns, one every 17 (six reserve icons). Sixteen hits more
# lift the marker to row 49; the next hit, with six guns held, goes straight to the ending: no
# burst, no "You Got Him!", no seventh icon. After the ending a key ends the program with status 0.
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
key left left left left left left left left left
wait 1
key space
wait 16
key right right right right right right right right right right
wait 1
key right right
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key left left left left left left left left left
wait 1
key space
wait 14
key r
wait 1
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right right right right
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
key left left left
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left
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
key left left left left left left left left left left
wait 1
key left left left left left
wait 1
key space
wait 14
key r
wait 1
key right right right
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right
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
wait 16
key right right right right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key right right right right right right right right right
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right right right right
wait 1
key space
wait 14
key r
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left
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
key right right right right right right right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key right right right right right right right right right
wait 1
key space
wait 14
key r
wait 1
key left left left left left left left left left
wait 1
key space
wait 16
key left left left left left left left left left left
wait 1
key left left left left left
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key right right right right right right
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
key right right right right right right right right right right
wait 1
key right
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
key left left
wait 1
key space
wait 14
key r
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left left left
wait 1
key left
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 16
screen six_guns.png
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right
wait 1
key space
wait 14
key left left left left left left
wait 1
key space
wait 14
key r
wait 1
key left left left
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key right right right right right right
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
key right right right right right right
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
key right right right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left left left
wait 1
key left left left left
wait 1
key space
wait 14
key r
wait 1
key right right right right right right right right right right
wait 1
key right right right right right right right right right right
wait 1
key right
wait 1
key space
wait 14
key left left left left left left left left left left
wait 1
key left left left left left left left left
wait 1
key space
wait 14
key right right right right right right right right right right
wait 1
key right right
wait 1
key space
wait 14
key left left left
wait 1
key space
wait 14
screen one_hit_to_go.png
key left left left left left left
wait 1
key space
wait 8
screen ending.png
wait 300
screen ending_done.png
key x
wait 2
text exit.txt
