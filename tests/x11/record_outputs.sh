#!/usr/bin/env bash
# shellcheck disable=SC2317 # the cleanup is called indirectly
# The desktop's outputs that go on while the window is open, under Xvfb:
#   - --record into a FIFO whose reader goes away in the middle of a game: the next keys end the
#     session with status 2 and a message naming the file (no death by SIGPIPE, status 141), and
#     the game's results are kept in autosave.sta, as closing the window keeps them;
#   - --record into a FIFO that nothing reads: a second's wait, then a refusal (status 2);
#   - --record /dev/full: refused at once, with the reason;
#   - --speaker-log /dev/full: the first sound ends the session with status 2 and the reason.
#
#   bash record_outputs.sh PROGRAM RUN_DIR
set -u
program=$(realpath "$1")
run_dir=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
clock=2026-12-22T10:00:00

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

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "  $*"; }

# shellcheck source=scripts/x_session.sh
source "$scripts/x_session.sh"
reader_pid=
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2> /dev/null
  x_session_cleanup
}
trap cleanup EXIT
start_x_session 1920x1200
xdotool mousemove 0 0

wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Starts the program with ARGS in the background and waits for its window.
start() {
  "$program" --drive-c drive --clock "$clock" "$@" > /dev/null 2> stderr.txt &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quaverbustermax$' | head -n1)
  [ -n "$window" ] || { fail "no window appeared for $*"; cat stderr.txt; return 1; }
  sleep 1 # the main screen is drawn; keys typed earlier would wait in the buffer all the same
}

# Waits for the program to end; its status in $status (or "none" when it did not end).
ended() {
  status=none
  if wait_for_exit "$program_pid" "$1"; then
    wait "$program_pid"
    status=$?
  else
    kill "$program_pid" 2> /dev/null
  fi
  program_pid=
}

# ---- a recording whose reader goes away -------------------------------------------------------
rm -f rec.fifo drive/autosave.sta
mkfifo rec.fifo
cat rec.fifo > recorded.qbs &
reader_pid=$!
if start --record rec.fifo; then
  for key in alt+p Return space space space; do
    xdotool key "$key"
    sleep 0.5
  done
  kill "$reader_pid"
  wait "$reader_pid" 2> /dev/null
  reader_pid=
  # The lines of a moment go out with the next one: the second Left writes the first's.
  for key in Left Left Left; do
    kill -0 "$program_pid" 2> /dev/null || break
    xdotool key "$key"
    sleep 0.5
  done
  ended 10
  if [ "$status" = 2 ]; then
    note "the reader gone, the next keys ended the session: status 2"
  else
    fail "a recording whose reader went away: status $status (141 is death by SIGPIPE)"
  fi
  grep -q '^quaverbustermax: --record: cannot write rec.fifo: Broken pipe$' stderr.txt ||
    { fail "no message about the broken recording:"; cat stderr.txt; }
  grep -q '^Your results are kept in C:\\autosave.sta' stderr.txt ||
    fail "standard error does not say where the results were kept"
  # 236 bytes: the signature, and three shots counted for C major treble (file offset 104 + 18).
  shots=$(od -An -tu2 -j122 -N2 drive/autosave.sta 2> /dev/null | tr -d ' ')
  if [ "$(stat -c %s drive/autosave.sta 2> /dev/null)" = 236 ] && [ "$shots" = 3 ]; then
    note "and the game's three shots were kept in autosave.sta"
  else
    fail "the broken recording kept no results (${shots:-no autosave.sta})"
  fi
  head -n1 recorded.qbs | grep -q '^# Quaverbustermax session' ||
    fail "the reader got no recording: $(head -c 200 recorded.qbs)"
fi

# ---- refusals before the window opens --------------------------------------------------------
rm -f lonely.fifo
mkfifo lonely.fifo
started=$(date +%s%N)
timeout 20 "$program" --drive-c drive --record lonely.fifo > /dev/null 2> lonely.txt
status=$?
took=$((($(date +%s%N) - started) / 1000000))
if [ "$status" = 2 ] && [ "$took" -ge 1000 ] && [ "$took" -lt 5000 ] &&
  grep -q '^quaverbustermax: --record: cannot write lonely.fifo: nothing reads from this FIFO' lonely.txt; then
  note "a FIFO that nothing reads: refused after $took ms, status 2"
else
  fail "a FIFO that nothing reads: status $status after $took ms: $(cat lonely.txt)"
fi

timeout 20 "$program" --drive-c drive --record /dev/full > /dev/null 2> full.txt
status=$?
if [ "$status" = 2 ] &&
  grep -q '^quaverbustermax: --record: cannot write /dev/full: No space left on device$' full.txt; then
  note "--record /dev/full: refused at once, status 2"
else
  fail "--record /dev/full: status $status: $(cat full.txt)"
fi

# ---- a speaker log that cannot be written -----------------------------------------------------
if start --speaker-log /dev/full; then
  xdotool key x # an unknown key rings the bell
  ended 10
  if [ "$status" = 2 ] &&
    grep -q '^quaverbustermax: --speaker-log: cannot write /dev/full: No space left on device$' stderr.txt; then
    note "--speaker-log /dev/full: the first sound ended the session, status 2"
  else
    fail "--speaker-log /dev/full: status $status: $(cat stderr.txt)"
  fi
fi

if [ "$failures" = 0 ]; then
  echo "record_outputs.sh: all checks passed"
  exit 0
fi
echo "record_outputs.sh: $failures checks failed"
exit 1
