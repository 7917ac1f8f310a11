# "L" (upper case) in the File menu rings the bell and does nothing else; Up and Down never ring,
# and closing with Esc does not either. The speaker log shows the one bell.
wait 2
key alt+f
wait 1
key L
wait 12
text file_after_shift_l.txt
attrs file_after_shift_l_attrs.txt
key down up
wait 1
key esc
wait 1
attrs closed_attrs.txt
