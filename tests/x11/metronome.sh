#!/usr/bin/env bash
# The metronome keeps its time in the window, under Xvfb: in a game at Advanced, left alone,
# each click goes to the sound card when its time comes, although the screen stands still
# between clicks, when the host would otherwise wake only on its coarse grid and the clicks
# sound on the grid, out of time. With QBM_REPORT_SOUND_STARTS set the program says, for each
# sound after a silence, when it went to the card and when the program made it; over the game
# the two may drift apart by no more than the desktop's own scheduling.
#
#   bash metronome.sh PROGRAM RUN_DIR
set -u
program=$(realpath "$1")
run_dir=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)

rm -rf "$run_dir"
mkdir -p "$run_dir/drive"
cd "$run_dir" || exit 1
for tool in Xvfb openbox xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "FAIL: $tool is missing (install the packages in .ci/packages-test.txt)"
    exit 1
  fi
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# shellcheck source=scripts/x_session.sh
source "$scripts/x_session.sh"
start_x_session 1920x1200

QBM_REPORT_SOUND_STARTS=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$program" \
  --drive-c drive --clock 2026-12-22T10:00:00 > /dev/null 2> stderr.txt &
program_pid=$!
if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name '^Quaverbustermax$')" ]; then
  echo "FAIL: no window appeared"; cat stderr.txt
  exit 1
fi
sleep 1
for key in alt+h 2 1 Return; do # Hand > Level > Advanced, and the game starts
  xdotool key "$key"
  sleep 0.3
done
sleep 12
kill "$program_pid"
wait "$program_pid" 2> /dev/null
program_pid=

# How far each click went to the card from where the second did (the first sound may be the
# game's start), against how far the program made it from there: a click on the 250 ms grid is
# off by up to a quarter of a second (the clicks then spread 180 ms and more); in time, all of
# them are off alike, but for the desktop's own scheduling on a busy machine.
report=$(sed -n 's/^sound start: \([0-9.]*\) ms, made at \([0-9.]*\) ms$/\1 \2/p' stderr.txt | tail -n +2)
count=$(wc -l <<< "$report")
if [ "$count" -lt 8 ]; then
  echo "FAIL: only $count clicks in 12 s of a game at Advanced:"; cat stderr.txt
  exit 1
fi
drifts=$(awk 'NR == 1 { w = $1; m = $2 } { printf "%.0f ", ($1 - w) - ($2 - m) }' <<< "$report")
echo "  $count clicks; each one's drift from the first, ms: $drifts"
spread=$(tr ' ' '\n' <<< "$drifts" | sort -n | sed -n '1p;$p' | tr '\n' ' ' | awk '{ print $2 - $1 }')
if [ "$spread" -gt 100 ]; then
  echo "FAIL: the clicks drift $spread ms apart: out of time"
  exit 1
fi
echo "metronome.sh: all $count clicks in time (within $spread ms)"
