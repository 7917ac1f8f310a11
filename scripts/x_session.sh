# A desktop of its own for the window's measurements and tests: Xvfb on a free display with
# openbox as the window manager, stopped (with whatever the script started as `program_pid`)
# when the script ends. Sourced by the scripts that need it:
#
#   source scripts/x_session.sh
#   start_x_session 1920x1200     # DISPLAY is set; `work` is a folder the script may use
#
# A script that starts more to stop sets an EXIT trap of its own that ends with
# x_session_cleanup.
# shellcheck shell=bash

work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
x_session_cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap x_session_cleanup EXIT

start_x_session() {
  # Xvfb picks a free display number and tells it.
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
  fi
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  unset WAYLAND_DISPLAY
  # A window manager, as every desktop has: it places the window, gives it the focus and makes
  # full screen happen. It is ready once it names itself on the root window.
  openbox --sm-disable > /dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# The CPU of one core, in per cent, that each of the processes PID... takes over the next
# SECONDS: one figure a process, separated by spaces. Counted from the scheduler's nanoseconds
# of every thread (finer than the clock ticks of /proc/PID/stat), looked at five times a
# second, so that a thread that ends meanwhile (SDL's sound thread, after a quiet spell) still
# counts what it took up to its last look, and one that starts counts from 0.
cpu_percent_over() { # SECONDS PID...
  local seconds=$1 pid task a b now samples first=1
  shift
  samples=$(mktemp)
  a=$(date +%s%N)
  local until=$((a + seconds * 1000000000))
  while :; do
    for pid in "$@"; do
      for task in /proc/"$pid"/task/*; do
        read -r ns _ < "$task/schedstat" 2> /dev/null && echo "$first $pid ${task##*/} $ns"
      done
    done >> "$samples"
    first=0
    now=$(date +%s%N)
    [ "$now" -ge "$until" ] && break
    sleep 0.2
  done
  b=$(date +%s%N)
  local out=()
  for pid in "$@"; do
    out+=("$(awk -v pid="$pid" -v a="$a" -v b="$b" '$2 == pid {
        if (!($3 in last)) base[$3] = $1 ? $4 : 0
        last[$3] = $4 }
      END { for (t in last) sum += last[t] - base[t]; printf "%.3f", 100 * sum / (b - a) }' "$samples")")
  done
  rm -f "$samples"
  echo "${out[*]}"
}
