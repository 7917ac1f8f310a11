# The interpreter's commands other than DIR, reached with clicks on File and on Dosshell: CD into
# a folder (the prompt follows), TYPE, VER, ECHO, a command it does not know, CD .., and CLS.
wait 2
click 0 4
wait 1
click 5 8
wait 1
type "cd games"
key enter
wait 1
type "cd"
key enter
wait 1
type "type about.txt"
wait 1
key enter
wait 1
type "ver"
key enter
wait 1
type "echo Hello!"
key enter
wait 1
type "quaver"
key enter
wait 1
type "cd .."
key enter
wait 1
text before_cls.txt
type "cls"
key enter
wait 1
text after_cls.txt
type "exit"
key enter
wait 1
text main.txt
