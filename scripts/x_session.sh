# A desktop of its own for the window's measurements: Xvfb on a free display with openbox as the
# window manager, stopped (with whatever the script started as `program_pid`) when the script
# ends. Sourced by the scripts that need it:
#
#   source scripts/x_session.sh
#   start_x_session 1920x1200     # DISPLAY is set; `work` is a folder the script may use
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
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  unset WAYLAND_DISPLAY
  openbox --sm-disable > /dev/null 2>&1 &
  wm_pid=$!
  sleep 1
}

# The CPU time a process and all its threads have had, in nanoseconds (the scheduler's own
# count, finer than the clock ticks of /proc/PID/stat).
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2> /dev/null | awk '{ t += $1 } END { printf "%.0f", t }'
}

# The CPU of one core, in per cent, that each of the processes PID... takes over the next
# SECONDS: one figure a process, separated by spaces.
cpu_percent_over() { # SECONDS PID...
  local seconds=$1 a b pid
  shift
  local -a start=()
  for pid in "$@"; do start+=("$(cpu_ns "$pid")"); done
  a=$(date +%s%N)
  sleep "$seconds"
  b=$(date +%s%N)
  local i=0 out=()
  for pid in "$@"; do
    out+=("$(awk -v t="$(cpu_ns "$pid")" -v s="${start[$i]}" -v a="$a" -v b="$b" \
      'BEGIN { printf "%.3f", 100 * (t - s) / (b - a) }')")
    i=$((i + 1))
  done
  echo "${out[*]}"
}
