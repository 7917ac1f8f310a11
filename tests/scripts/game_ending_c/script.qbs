# "c" in a game goes to the ending: the fanfare starts at once (105 notes), the display is blank
# while the first frames are composed, then the star field shows covered by the curtain strips,
# which are lifted one by one from the bottom up (the bottom strip stays); then "Congratulations!",
# "You know your notes very well !" and the caption with the product's name rise one after the
# other from behind the bottom strip, while stars flash; a key then ends the program through the
# exit screen, with status 0.
wait 2
key alt+p
wait 1
key enter
wait 3
key c
wait 1
screen blank.png
wait 5
screen curtain.png
wait 30
screen lifting.png
wait 50
screen strips_gone.png
wait 60
screen captions_rising.png
wait 150
screen all_captions.png
key x
wait 2
text exit.txt
