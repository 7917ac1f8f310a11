#!/usr/bin/env bash
# The desktop window's figures on a screen of a given size, under Xvfb with a window manager:
# the time to the first frame, the CPU while it waits on the main screen and in a game
# (Beginner, idle), the peak resident memory there and in the ending, and the CPU the ending's
# animation takes; beside each CPU figure the X server's (Xvfb's) own.
# The sound goes to SDL's disk driver writing into /dev/null, which wakes as a sound card does,
# so that the figures count the audio as a desktop with a sound card has it.
#
#   scripts/measure_window.sh PROGRAM [WIDTHxHEIGHT [SECONDS [OPTION...]]]
#   scripts/measure_window.sh build/release/quaverbustermax 1920x1200 20
#   scripts/measure_window.sh build/release/quaverbustermax 3840x2160 20 --fullscreen
#
# Prints one "name: value" line per figure. SECONDS (default 20) is how long each idle CPU is
# counted (the scheduler's nanoseconds of every thread); the ending is counted over its first
# 12 seconds.
set -u
if [ $# -lt 1 ]; then
  sed -n '2,13p' "$0"
  exit 2
fi
program=$(realpath "$1")
size=${2:-1920x1200}
seconds=${3:-20}
shift $(($# < 3 ? $# : 3))
options=("$@")
ending_seconds=12

for tool in Xvfb openbox xdotool; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done

# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/x_session.sh"
start_x_session "$size"

# A bare SDL2 window opened the same way (bench/bare_window.cpp), where BARE_WINDOW names it:
# the floor under the first frame.
bare_first_frame=
if [ -n "${BARE_WINDOW:-}" ] && [ -x "$BARE_WINDOW" ]; then
  fullscreen_option=()
  for o in "${options[@]}"; do [ "$o" = --fullscreen ] && fullscreen_option=(--fullscreen); done
  bare_first_frame=$("$BARE_WINDOW" "${fullscreen_option[@]}" 1 2>&1 | sed -n 's/^first frame: \([0-9.]*\) ms$/\1/p')
fi

mkdir "$work/drive"
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null} \
  QBM_REPORT_FIRST_FRAME=1 "$program" --drive-c "$work/drive" "${options[@]}" \
  > /dev/null 2> "$work/stderr" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quaverbustermax$' | head -n1)
[ -n "$window" ] || { echo "no window appeared:" >&2; cat "$work/stderr" >&2; exit 2; }
xdotool mousemove 0 0
sleep 2

peak_mb() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$program_pid/status"; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$program_pid/status"; }

read -r idle_main idle_main_x < <(cpu_percent_over "$seconds" "$program_pid" "$xvfb_pid")
peak_main=$(peak_mb)
for key in alt+h 2 4 Return; do
  xdotool key "$key"
  sleep 0.3
done
sleep 3
read -r idle_game idle_game_x < <(cpu_percent_over "$seconds" "$program_pid" "$xvfb_pid")
peak_game=$(peak_mb)
xdotool key c
sleep 1
read -r ending_cpu ending_x < <(cpu_percent_over "$ending_seconds" "$program_pid" "$xvfb_pid")
ending_threads=$(threads)
peak_ending=$(peak_mb)
kill -0 "$program_pid" 2> /dev/null || { echo "the program ended during the measurement" >&2; exit 2; }

first_frame=$(sed -n 's/^first frame: \([0-9.]*\) ms$/\1/p' "$work/stderr" | head -n1)
echo "screen: $size ${options[*]}"
echo "first frame: ${first_frame:-?} ms"
[ -n "$bare_first_frame" ] && echo "first frame, bare SDL2 window: $bare_first_frame ms"
echo "idle CPU, main screen: $idle_main %"
echo "idle CPU, main screen, X server: $idle_main_x %"
echo "idle CPU, game: $idle_game %"
echo "idle CPU, game, X server: $idle_game_x %"
echo "peak resident memory, main screen: $peak_main MB"
echo "peak resident memory, game: $peak_game MB"
echo "peak resident memory, ending: $peak_ending MB"
echo "ending CPU: $ending_cpu % ($ending_threads threads)"
echo "ending CPU, X server: $ending_x %"
