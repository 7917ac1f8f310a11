# Right and Left go round the ring File, Hand Position, Level, Play and back to File.
wait 2
key alt+p
wait 1
key right
wait 1
attrs file_after_right_in_play.txt
key left
wait 1
attrs play_after_left_in_file.txt
key left
wait 1
expect 2 29 "║  Advanced     (1)  ║"
key left
wait 1
expect 2 13 "║  Advanced Treble (1)  ║"
key left
wait 1
expect 2 2 "║  Load      ║"
key right
wait 1
expect 2 13 "║  Advanced Treble (1)  ║"
key right
wait 1
expect 2 29 "║  Advanced     (1)  ║"
key right
wait 1
attrs play_after_right_in_level_attrs.txt
text play_after_right_in_level.txt
