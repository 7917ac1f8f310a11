# 1,000 seconds of virtual time on the main screen, then the screen is still the main screen.
wait 18207
expect 24 30 "* Quaverbustermax *"
expect 0 3 "File"
