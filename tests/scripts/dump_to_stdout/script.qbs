# A dump to /dev/stdout goes to standard output, as a shell's > would send it, however standard
# output is redirected (here to a file, which must not be replaced by a file of its own). Like >,
# each dump opens it afresh with truncation, so one dump goes there.
wait 2
text /dev/stdout
