#!/usr/bin/env bash
# The report command as a user runs it: its exit statuses, what goes to stdout and to stderr.
#   tests/cli/report.sh PROGRAM RUN_DIR
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
run=$2
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$run" && mkdir -p "$run/class"
# played.sta is the file the game saved in the stats_play_save script: six shots, one hit.
cp "$here/scripts/stats_play_save/expected/played.sta" "$run/class/anna-week1.dat"
printf 'not statistics' > "$run/class/notes.sta"
printf '\x09\x03abc' > "$run/short.sta"
failed=0
check() { # DESCRIPTION STATUS WANTED-STATUS
  if [ "$2" != "$3" ]; then echo "$1: status $2, expected $3"; failed=1; fi
}
contains() { # DESCRIPTION FILE TEXT
  if ! grep -qF -- "$3" "$2"; then echo "$1: $2 lacks: $3"; cat "$2"; failed=1; fi
}

# (From the run's folder: the table shortens a long path from its start.)
(cd "$run" && "$program" report class > "$run/out" 2> "$run/err")
check "a good folder" $? 0
contains "a good folder" "$run/out" "played, totals in class/anna-week1.dat"
contains "a good folder" "$run/out" "  C Major Treble  2026-12-22      6     1       5   16.7      9.0  0:09"
[ -s "$run/err" ] && { echo "a good folder wrote to stderr:"; cat "$run/err"; failed=1; }

"$program" report --csv "$run/class" "$run/short.sta" "$run/missing.sta" > "$run/out" 2> "$run/err"
check "bad files beside a good one" $? 1
contains "bad files" "$run/out" "pupil,played,$run/class/anna-week1.dat,C Major Treble,2026-12-22,6,1,5,16.7,9.0,9,0:09,total,"
contains "bad files" "$run/err" "quaverbustermax: report: $run/short.sta: too short for a statistics file (5 bytes; a statistics file has 236)"
contains "bad files" "$run/err" "quaverbustermax: report: $run/missing.sta: does not exist"

"$program" report --csv --json "$run/class" > "$run/out" 2> "$run/err"
check "two formats" $? 2
contains "two formats" "$run/err" "Usage: quaverbustermax report [--csv | --json | --html FILE] [--] PATH..."
[ -s "$run/out" ] && { echo "a refused command line wrote to stdout"; failed=1; }

"$program" report --html "$run/page.html" "$run/class" > "$run/out" 2> "$run/err"
check "the page" $? 0
contains "the page" "$run/page.html" "<svg"
"$program" report --html "$run/nowhere/page.html" "$run/class" > "$run/out" 2> "$run/err"
check "a page that cannot be written" $? 2

# Standard output that cannot take the report (a full disk) fails the command, for every form.
for format in "" --csv --json; do
  # shellcheck disable=SC2086
  "$program" report $format "$run/class" > /dev/full 2> "$run/err"
  check "a report${format:+ $format} to a full disk" $? 2
  contains "a report to a full disk" "$run/err" "the report could not be written to standard output"
done

# The page's name forgotten: the shell gives the first statistics file to --html.
cp "$run/class/anna-week1.dat" "$run/class/ben.sta"
before=$(md5sum < "$run/class/anna-week1.dat")
"$program" report --html "$run"/class/anna-week1.dat "$run"/class/ben.sta > "$run/out" 2> "$run/err"
check "--html over a statistics file" $? 2
contains "--html over a statistics file" "$run/err" "will not write over $run/class/anna-week1.dat: it is a statistics file"
[ "$(md5sum < "$run/class/anna-week1.dat")" = "$before" ] || { echo "--html replaced a statistics file"; failed=1; }

# A PATH may begin with "-" after "--"; the class folder is walked into.
mkdir -p "$run/term/week1"
cp "$run/class/ben.sta" "$run/term/week1/-ben.sta"
(cd "$run/term/week1" && "$program" report --csv -- -ben.sta > "$run/out" 2> "$run/err")
check "a PATH after --" $? 0
contains "a PATH after --" "$run/out" "pupil,played,'-ben.sta,"
(cd "$run" && "$program" report term > "$run/out" 2> "$run/err")
check "the term folder" $? 0
contains "the term folder" "$run/out" "played, new in term/week1/-ben.sta"

"$program" --help > "$run/out"
check "help" $? 0
contains "help" "$run/out" "70  the virtual PC stopped the program"
exit $failed
