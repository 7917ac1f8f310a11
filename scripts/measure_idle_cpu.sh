#!/usr/bin/env bash
# How much CPU the desktop window takes while the program waits for the user: starts it under
# Xvfb (with a window manager), types KEYS to reach the screen to measure (none: the main
# screen; for a game, the keys that start one), lets it settle, then counts the process's CPU
# time over SECONDS. Prints the figure as a percentage of one core; exits 1 above the limit.
#
#   scripts/measure_idle_cpu.sh PROGRAM [SECONDS [LIMIT_PERCENT [KEY...]]]
#   scripts/measure_idle_cpu.sh build/debug/quaverbustermax 30 2
#   scripts/measure_idle_cpu.sh build/debug/quaverbustermax 30 2 alt+h 2 4 Return
set -u
if [ $# -lt 1 ]; then
  sed -n '2,10p' "$0"
  exit 2
fi
program=$(realpath "$1")
seconds=${2:-30}
limit=${3:-2}
shift $(($# < 3 ? $# : 3))
keys=("$@")

# shellcheck source=scripts/x_session.sh
source "$(dirname "$0")/x_session.sh"
start_x_session 1920x1200

mkdir "$work/drive"
"$program" --drive-c "$work/drive" > /dev/null 2> "$work/stderr" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quaverbustermax$' | head -n1)
[ -n "$window" ] || { echo "no window appeared:"; cat "$work/stderr"; exit 2; }
# The desktop's pointer rests outside the window, as a user's hand rests off the mouse.
xdotool mousemove 0 0
sleep 1
for key in "${keys[@]}"; do
  xdotool key "$key"
  sleep 0.3
done
sleep 2

percent=$(cpu_percent_over "$seconds" "$program_pid")
kill -0 "$program_pid" 2> /dev/null || { echo "the program ended during the measurement"; exit 2; }

what=${keys[*]:-the main screen}
echo "idle CPU: $percent % of one core over $seconds s ($what)"
awk -v p="$percent" -v l="$limit" 'BEGIN { exit !(p <= l) }' || { echo "above the limit of $limit %"; exit 1; }
