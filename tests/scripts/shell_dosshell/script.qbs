# File > Dosshell: the screen is cleared, the message shown, and the command interpreter's prompt
# comes below it. DIR lists drive C's folder (dates and free space are the host's, so only the
# other columns are checked); EXIT returns to the main screen.
wait 2
key alt+f d
wait 1
text shell_start.txt
attrs shell_start_attrs.txt
type "dir"
key enter
wait 1
expect 13 0 "C:\\>dir "
expect 15 0 " Volume in drive C has no label"
expect 16 0 " Directory of C:\\ "
expect 18 0 "GAMES        <DIR>     "
expect 19 0 "Long name.stats          3 "
expect 20 0 "README   TXT        21 "
expect 21 0 "        3 File(s)         24 bytes "
expect 22 28 " bytes free "
expect 24 0 "C:\\> "
type "exit"
key enter
wait 1
text main.txt
attrs main_attrs.txt
