# A key the main screen does not know rings the bell once; a second one rings it again.
wait 2
key x
wait 5
key f5
wait 10
