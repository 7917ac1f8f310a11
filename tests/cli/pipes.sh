#!/usr/bin/env bash
# Headless outputs that cannot be written, as a user meets them: a pipe whose reader leaves early
# (| head), a FIFO that nothing reads, a full device. SIGPIPE never ends the program (status 141,
# nothing kept): the write fails, the run ends with status 2 and a message naming the output, and
# the results of the game played so far are kept in autosave.sta, as when the window is closed.
#   tests/cli/pipes.sh PROGRAM RUN_DIR
set -u
program=$1
run=$2
rm -rf "$run" && mkdir -p "$run"
cd "$run" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A game with one shot (so that there are results to keep), then long enough for any output to
# outgrow a pipe's buffer.
game='wait 2
key alt+p
wait 1
key enter
wait 3
key space
wait 14'
printf '%s\nwait 400\n' "$game" > wav.qbs
{
  echo "$game"
  for _ in $(seq 100); do printf 'text /dev/stdout\nwait 1\n'; done
} > dumps.qbs
# The gun held against the end of its rail, for minutes: a buzz after buzz, a long speaker log.
printf '%s\nhold right 6000\nwait 6000\n' "$game" > buzzes.qbs
printf '%s\ntext lonely.fifo\nwait 1\n' "$game" > lonely.qbs

# checks NAME STATUS STDERR-PATTERN: status 2, the message, one shot kept in autosave.sta.
checks() {
  local name=$1 status=$2 pattern=$3
  [ "$status" = 2 ] || fail "$name: status $status, expected 2 (141 is death by SIGPIPE)"
  grep -qE -- "$pattern" "$name.err" || { fail "$name: standard error lacks /$pattern/:"; cat "$name.err"; }
  grep -q '^Your results are kept in C:\\autosave.sta' "$name.err" ||
    fail "$name: standard error does not say the results were kept"
  # 236 bytes: the signature, and the shot counted for C major treble (file offset 104 + 18).
  local shots
  shots=$(od -An -tu2 -j122 -N2 "$name/autosave.sta" 2> /dev/null | tr -d ' ')
  if [ "$(stat -c %s "$name/autosave.sta" 2> /dev/null)" != 236 ] || [ "$shots" != 1 ]; then
    fail "$name: the shot was not kept in autosave.sta (${shots:-no file})"
  fi
}
# run NAME SCRIPT ARGS...: a headless run on a drive of its own, standard error in NAME.err; one
# that blocks is ended after 30 s (status 124).
run() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$name"
  timeout 30 "$program" --headless "$script" --drive-c "$name" "$@" 2> "$name.err"
}

run wav_head wav.qbs --wav /dev/stdout | head -c 100 > wav_head.out
status=${PIPESTATUS[0]}
checks wav_head "$status" '^quaverbustermax: --wav: cannot write /dev/stdout: Broken pipe$'
[ "$(head -c 4 wav_head.out)" = RIFF ] || fail "wav_head: head got no WAV"

# The dump that finds the reader gone fails in its write, or (the reader gone before it opened
# the pipe) in its open, after a second's wait for a reader.
run dumps_head dumps.qbs | head -c 100 > dumps_head.out
status=${PIPESTATUS[0]}
checks dumps_head "$status" "^quaverbustermax: dumps.qbs: line [0-9]+: cannot write /dev/stdout: (Broken pipe|nothing reads)"
[ "$(wc -c < dumps_head.out)" = 100 ] || fail "dumps_head: head got $(wc -c < dumps_head.out) bytes"

rm -f log.fifo
mkfifo log.fifo
head -c 100 < log.fifo > log_head.out &
reader=$!
run log_head buzzes.qbs --speaker-log log.fifo
status=$?
wait "$reader"
checks log_head "$status" '^quaverbustermax: --speaker-log: cannot write log.fifo: Broken pipe$'

run log_full wav.qbs --speaker-log /dev/full
checks log_full $? '^quaverbustermax: --speaker-log: cannot write /dev/full: No space left on device$'

# A FIFO that nothing reads: a dump waits a second for a reader, then the run ends.
rm -f lonely.fifo
mkfifo lonely.fifo
started=$(date +%s%N)
run lonely lonely.qbs
status=$?
took=$((($(date +%s%N) - started) / 1000000))
checks lonely "$status" '^quaverbustermax: lonely.qbs: line [0-9]+: cannot write lonely.fifo: nothing reads from this FIFO or pipe \(a reader was waited for 1 second\)$'
if [ "$took" -lt 1000 ] || [ "$took" -ge 10000 ]; then
  fail "lonely: refused after $took ms, not after a second"
fi

# Outputs opened before the run: refused with status 2, without blocking.
mkdir -p refused
timeout 20 "$program" --headless wav.qbs --drive-c refused --wav lonely.fifo 2> refused.err
status=$?
if [ "$status" != 2 ] || ! grep -q '^quaverbustermax: --wav: cannot write lonely.fifo: nothing reads' refused.err; then
  fail "--wav into a FIFO that nothing reads: status $status"; cat refused.err
fi
timeout 20 "$program" --headless wav.qbs --drive-c refused --wav /dev/full 2> refused.err
status=$?
if [ "$status" != 2 ] || ! grep -q '^quaverbustermax: --wav: cannot write /dev/full: No space left on device$' refused.err; then
  fail "--wav /dev/full: status $status"; cat refused.err
fi

# Text the program writes to standard output for the user: a reader that leaves is no failure.
"$program" --help | head -c 10 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "--help into head: status $status"

[ "$failed" = 0 ] && echo "pipes.sh: all checks passed"
exit $failed
