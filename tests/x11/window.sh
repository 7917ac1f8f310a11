#!/usr/bin/env bash
# shellcheck disable=SC2317 # the waits' conditions are called indirectly
# The desktop window, for real, under Xvfb:
#   - the main screen appears in a 1280x960 window, as the headless run draws it;
#   - keys typed through XTEST reach the program (an unknown key rings the bell, in the speaker
#     log; a held key repeats at the virtual keyboard's rate), and a quick click opens a menu;
#   - Alt+Enter gives full screen at 4:3 between black bars, and back;
#   - a game runs in it;
#   - Esc shows the exit screen, which stays until a key; the process then ends with status 0;
#   - the --record file, replayed headless, makes the same sounds at the same cycles and ends on
#     the same screen;
#   - dead keys and Compose sequences type their characters, in a UTF-8 locale and in C;
#   - with --no-exit-wait, Esc ends the process at once; closing the window ends it with
#     status 0; a start-up refusal's message also reaches standard error; with no display, a
#     clear refusal.
# Screenshots are left in RUN_DIR to look at: window.png (1280x960), fullscreen.png, game.png,
# exit.png.
#
#   bash window.sh PROGRAM RUN_DIR
set -u
program=$(realpath "$1")
run_dir=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
clock=2026-12-22T10:00:00

rm -rf "$run_dir"
mkdir -p "$run_dir/drive"
cd "$run_dir" || exit 1

for tool in Xvfb openbox xdotool import convert compare; do
  if ! command -v "$tool" > /dev/null; then
    echo "FAIL: $tool is missing (install the packages in .ci/packages-test.txt)"
    exit 1
  fi
done

# Under AddressSanitizer, the desktop's own libraries (D-Bus, the GL driver) keep allocations to
# the end, which its leak check would count against the program.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "  $*"; }
# check WHAT_PASSED WHAT_FAILED COMMAND...
check() {
  local good=$1 bad=$2
  shift 2
  if "$@"; then note "$good"; else fail "$bad"; fi
}

# A display of our own, with a window manager.
# shellcheck source=scripts/x_session.sh
source "$scripts/x_session.sh"
start_x_session 1920x1200
# The desktop's pointer stays in the corner, off the window, unless a step moves it.
xdotool mousemove 0 0

# What the screens must look like: the headless run's pictures of them.
cat > reference.qbs << 'EOF'
screen main_ref.png
text main_ref.txt
mouse 164 4
press
wait 1
release
wait 5
screen menu_ref.png
key esc
wait 5
key alt+p
wait 1
key enter
wait 3
key space
wait 5
key esc
wait 5
key esc
wait 5
key esc
wait 10
screen exit_ref.png
text exit_ref.txt
EOF
"$program" --headless reference.qbs --drive-c drive --clock "$clock" > /dev/null 2>&1

# How far a screenshot (cropped to the picture, shrunk to the PC's 720x400) is from a reference
# picture: the normalised root-mean-square difference, 0 for the same picture.
difference() {
  convert "$1" -crop "$2" +repage -filter box -resize '720x400!' "$1.small.png"
  compare -metric RMSE "$1.small.png" "$3" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}
close_enough() { awk -v d="$1" -v limit="${2:-0.03}" 'BEGIN { exit !(d != "" && d < limit) }'; }

# The window of the program just started (`program_pid`): a window of the run before, which may
# still be going away, is not it, and a search that met such a window as it went (BadWindow) is
# made again.
find_window() {
  local found=
  for _ in 1 2 3; do
    found=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" \
      --name '^Quaverbustermax$' 2> /dev/null | head -n1)
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}

window_geometry() {
  # x y width height of the window's inside on the screen
  xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# Waits until the window's picture is close to `reference`; takes the screenshot as `name`.
wait_for_picture() {
  local name=$1 reference=$2 crop=$3 limit=${4:-0.03} d=
  for _ in $(seq 40); do
    import -window root "$name"
    d=$(difference "$name" "$crop" "$reference")
    close_enough "$d" "$limit" && { note "$name matches $reference (difference $d)"; return 0; }
    sleep 0.25
  done
  fail "$name is not $reference (difference ${d:-none})"
  return 1
}

# Waits until the window's picture is far from `reference` (another screen has come); takes the
# screenshot as `name`.
wait_for_change() {
  local name=$1 reference=$2 crop=$3 d=
  for _ in $(seq 40); do
    import -window root "$name"
    d=$(difference "$name" "$crop" "$reference")
    [ -n "$d" ] && ! close_enough "$d" 0.1 && return 0
    sleep 0.25
  done
  fail "$name still shows $reference (difference ${d:-none})"
  return 1
}

# Waits up to SECONDS until COMMAND succeeds.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

tones() { grep -c " tone $1" speaker.log 2> /dev/null; }
more_tones() { [ "$(tones "$1")" -ge "$2" ]; }

# Whether the bells have stopped: the speaker is off and no bell has begun for half a second (each
# lasts 0.15 s, and the next key's begins as it ends).
bells_settled() {
  local before
  before=$(tones '')
  sleep 0.5
  [ "$(tones '')" = "$before" ] && tail -n1 speaker.log | grep -q ' off$'
}

# Whether the window shows the game: its picture is far from the main screen everywhere (a menu
# window over the main screen differs by about 0.15, the play screen by about 0.4), or, back in
# the main screen, near it again (only a title lit).
game_shows() {
  import -window root game_full.png
  local d
  d=$(difference game_full.png "$1" main_ref.png)
  [ -n "$d" ] && ! close_enough "$d" 0.3
}
game_gone() {
  import -window root game_full.png
  close_enough "$(difference game_full.png "$1" main_ref.png)" 0.1
}

# Whether the program's pointer, the inverted cell, stands under window position X Y: the middle
# of that cell is no longer the desk's blue.
pointer_shown_at() {
  local column=$(($1 * 80 / ww)) row=$(($2 * 25 / wh)) colour
  import -window root pointer.png
  colour=$(convert pointer.png -crop "1x1+$((wx + (2 * column + 1) * ww / 160))+$((wy + (2 * row + 1) * wh / 50))" \
    -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:)
  [ -n "$colour" ] && [ "$colour" != "0,0,170" ]
}

wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  return 1
}

# ---- the window -------------------------------------------------------------------------------
"$program" --drive-c drive --clock "$clock" --speaker-log speaker.log --record session.qbs \
  > stdout.txt 2> stderr.txt &
program_pid=$!
window=$(find_window)
if [ -z "$window" ]; then
  fail "no window appeared"; cat stderr.txt
  exit 1
fi
read -r wx wy ww wh < <(window_geometry)
note "window $ww x $wh at $wx,$wy"
if [ "$ww x $wh" != "1280 x 960" ]; then
  fail "the window starts at ${ww}x$wh, not 1280x960 on a 1920x1200 desktop"
fi
crop="${ww}x$wh+$wx+$wy"
wait_for_picture window_full.png main_ref.png "$crop"
convert window_full.png -crop "$crop" +repage window.png

# A key the main screen does not know rings the bell. The screen has stood still for a while
# first, so the host wakes only on its coarse grid: the key must reach the program all the same,
# at once, and the replay below sound it at the same cycle.
sleep 2
start_ns=$(date +%s%N)
xdotool key x
wait_until 5 more_tones '' 1
check "the x key rang the bell" "the x key did not reach the program" grep -q ' tone ' speaker.log
note "the bell was heard of $((($(date +%s%N) - start_ns) / 1000000)) ms after the key on a still screen"

# A held key repeats by itself (the host's own repeats are ignored: X sends none through XTEST,
# so every further bell is the virtual keyboard's).
before=$(tones '')
xdotool keydown x
sleep 0.8 # how long the key is held
xdotool keyup x
# The repeated keys wait in the keyboard buffer and ring one after the other, 0.15 s each: the
# count is taken, and the program is free for the next step, once they have all rung.
wait_until 10 bells_settled
after=$(tones '')
note "holding x for 0.8 s rang $((after - before)) bells"
[ $((after - before)) -ge 3 ] || fail "a held key did not repeat ($((after - before)) bells)"

# The mouse: the program's pointer follows the desktop's.
for at in "200 300" "1000 700"; do
  read -r px py <<< "$at"
  xdotool mousemove $((wx + px)) $((wy + py))
  wait_until 5 pointer_shown_at "$px" "$py" || fail "the program's pointer is not at $px,$py"
done
note "the program's pointer followed the desktop's"

# Full screen and back. The pointer now stands on the picture, so allow it its cell.
xdotool key alt+Return
wait_for_picture fullscreen.png main_ref.png 1600x1200+160+0 0.04
bars=$(convert fullscreen.png \( -clone 0 -crop 160x1200+0+0 \) \( -clone 0 -crop 160x1200+1760+0 \) \
  -delete 0 -append -format '%[fx:maxima]' info:)
check "the bars beside it are black" "the full-screen bars are not black ($bars)" [ "$bars" = 0 ]
xdotool key alt+Return
in_window() {
  read -r wx wy ww wh < <(window_geometry)
  [ "$ww x $wh" = "1280 x 960" ]
}
wait_until 10 in_window
check "back to the window" "after full screen the window is ${ww}x$wh" [ "$ww x $wh" = "1280 x 960" ]
# The program has taken the window's size when its picture fills the window again.
wait_for_picture back_full.png main_ref.png "${ww}x$wh+$wx+$wy" 0.04 > /dev/null

# A quick click on a menu title (XTEST presses and releases at once) opens the menu: the
# button stays down for the program's poll.
xdotool mousemove $((wx + 164 * ww / 640)) $((wy + 4 * wh / 200)) click 1
crop="${ww}x$wh+$wx+$wy"
wait_for_picture menu_full.png menu_ref.png "$crop"
xdotool key Escape
wait_for_picture closed_full.png main_ref.png "$crop" > /dev/null

# Help and back.
xdotool key F1
wait_for_change help_full.png main_ref.png "$crop"
xdotool key Next Escape
wait_for_picture after_help_full.png main_ref.png "$crop" > /dev/null

# A game at the Beginner level: the gun driven with a held arrow, two shots, then back to the
# main screen. The recording must give the same sounds at the same cycles.
# The keys wait in the keyboard buffer, so they go at once; the game shows when mode 13h does.
xdotool key alt+h 2 4 Return
wait_until 10 game_shows "$crop"
convert game_full.png -crop "$crop" +repage game.png
colours=$(convert game.png -format '%k' info:)
check "the game shows in the window ($colours colours)" "no game picture ($colours colours)" \
  [ "$colours" -gt 100 ]
# A still game first (the host on its coarse grid), then the gun.
sleep 2
xdotool keydown Right
sleep 0.6 # how long the arrow is held
xdotool keyup Right
# Each shot sounds 440 Hz (divisor 2711) until the next tick.
shots=$(tones 2711)
xdotool key space
wait_until 5 more_tones 2711 $((shots + 1)) || fail "the first shot made no sound"
xdotool key Left space
wait_until 5 more_tones 2711 $((shots + 2)) || fail "the second shot made no sound"
import -window root game_full.png
convert game_full.png -crop "$crop" +repage game.png
# Esc leaves the game; the main screen comes back with Play lit, which Esc closes.
xdotool key Escape
wait_until 10 game_gone "$crop" || fail "Esc did not leave the game"
xdotool key Escape
wait_for_picture closed2_full.png main_ref.png "$crop" > /dev/null

# Esc on the main screen: the exit screen stays until a key.
xdotool mousemove 0 0
xdotool key Escape
crop="${ww}x$wh+$wx+$wy"
# The pointer left the window at its edge, and the cursor blinks: allow them their cells.
wait_for_picture exit_full.png exit_ref.png "$crop" 0.05
convert exit_full.png -crop "$crop" +repage exit.png
sleep 1 # a second of watching: that nothing happens cannot be waited for
check "the exit screen stays" "the window closed without waiting" kill -0 "$program_pid"
xdotool key space
if wait_for_exit "$program_pid" 10; then
  wait "$program_pid"
  status=$?
  check "a key after the end closed the window: status 0" "exit status $status" [ "$status" = 0 ]
else
  fail "a key did not close the window after the end"
fi
program_pid=
# The game's results were kept, and standard error says so.
grep -q '^Your results are kept in C:\\autosave.sta' stderr.txt ||
  fail "standard error does not say where the results were kept"
if grep -v '^quaverbustermax: no sound' stderr.txt | grep -qv '^Your results are kept'; then
  fail "unexpected standard error:"; cat stderr.txt
fi

# ---- the recording, replayed ----------------------------------------------------------------
first=$(head -n1 session.qbs)
note "recording: $(wc -l < session.qbs) lines; $first"
read -r -a replay_args <<< "$(sed -n '1s/.*--headless [^ ]* //p' session.qbs)"
{ cat session.qbs; echo "text replay.txt"; echo "screen replay.png"; } > replay.qbs
"$program" --headless replay.qbs --speaker-log replay_speaker.log "${replay_args[@]}" \
  > replay_stdout.txt 2> replay_stderr.txt
status=$?
[ "$status" = 0 ] || { fail "the replay ended with status $status"; cat replay_stderr.txt; }
if cmp -s speaker.log replay_speaker.log; then
  note "the replay sounded the same $(wc -l < speaker.log) speaker changes at the same cycles"
else
  fail "the replay's speaker differs:"; diff speaker.log replay_speaker.log | head -20
fi
check "the replay ends on the exit screen" "the replay ends on another screen" \
  cmp -s replay.txt exit_ref.txt
d=$(difference exit_full.png "$crop" replay.png)
check "and looks as the window did (difference $d)" "the replay's picture differs from the window's ($d)" \
  close_enough "$d" 0.035

# ---- no waiting at the end ------------------------------------------------------------------
# Dead keys and Compose sequences type their characters, and the keys of a sequence nothing by
# themselves, as the recording shows: é is 82h in code page 437 (on the E key, scan code 12h),
# ü 81h (the U key, 16h), ≥ F2h (the = key, 0Dh). In a UTF-8 locale the window opens its own
# input method after its first frame, and ≥ comes from that locale's compose table; in the C
# locale SDL's input method serves, whose table has no ≥: that sequence types nothing.
# Each run has --no-exit-wait, with which Esc ends the process at once.
for locale in C:'0x1282 0x1282 0x1681 esc ' C.UTF-8:'0x1282 0x1282 0x1681 0x0DF2 esc '; do
  env -u LC_ALL LANG="${locale%%:*}" LC_ALL="${locale%%:*}" "$program" --drive-c drive \
    --clock "$clock" --no-exit-wait --record composed.qbs > /dev/null 2> stderr2.txt &
  program_pid=$!
  window=$(find_window)
  read -r wx wy ww wh < <(window_geometry)
  wait_for_picture window2.png main_ref.png "${ww}x$wh+$wx+$wy" > /dev/null
  xdotool key dead_acute e Multi_key apostrophe e dead_diaeresis u Multi_key greater equal
  sleep 0.5
  xdotool key Escape
  if wait_for_exit "$program_pid" 10; then
    wait "$program_pid"
    status=$?
    check "with --no-exit-wait, Esc ended it: status 0" "--no-exit-wait: exit status $status" \
      [ "$status" = 0 ]
  else
    fail "with --no-exit-wait the window stayed"
  fi
  program_pid=
  composed=$(sed -n 's/^key //p' composed.qbs | tr '\n' ' ')
  check "in the ${locale%%:*} locale, dead keys and Compose typed ${locale#*:}" \
    "in the ${locale%%:*} locale, dead keys and Compose typed '$composed', not '${locale#*:}'" \
    [ "$composed" = "${locale#*:}" ]
done

# ---- closing the window: the power switch -----------------------------------------------------
# Closed in the middle of a game: the results of the game are kept all the same.
rm -f drive/autosave.sta
"$program" --drive-c drive --clock "$clock" --record closed.qbs > /dev/null 2> stderr3.txt &
program_pid=$!
window=$(find_window)
read -r wx wy ww wh < <(window_geometry)
wait_for_picture window3.png main_ref.png "${ww}x$wh+$wx+$wy" > /dev/null
for key in alt+p Return space space space; do
  xdotool key "$key"
  sleep 0.5
done
xdotool key alt+F4 # the window manager's close
if wait_for_exit "$program_pid" 10; then
  wait "$program_pid"
  status=$?
  check "closing the window ended it: status 0" "closing the window: exit status $status" \
    [ "$status" = 0 ]
else
  fail "closing the window did not end the program"
fi
program_pid=
grep -q 'The window was closed here' closed.qbs || fail "the recording does not say the window was closed"
# 236 bytes: the signature, and three shots counted for C major treble (file offset 104 + 18).
shots=$(od -An -tu2 -j122 -N2 drive/autosave.sta 2> /dev/null | tr -d ' ')
check "and kept the game's three shots in autosave.sta" "closing the window kept no results ($shots)" \
  test "$(stat -c %s drive/autosave.sta 2> /dev/null)" = 236 -a "$shots" = 3
grep -q '^Your results are kept' stderr3.txt || fail "closing the window: standard error does not say so"

# ---- a start-up refusal: its message also on standard error ---------------------------------
timeout 20 "$program" --drive-c drive --dos-version 2.10 --no-exit-wait > /dev/null 2> refusal.txt
status=$?
if [ "$status" = 1 ] && grep -q 'DOS Version' refusal.txt; then
  note "a refused start: status 1, and its message on standard error"
else
  fail "a refused start: status $status, standard error: $(cat refusal.txt)"
fi

# ---- no display ------------------------------------------------------------------------------
env -u DISPLAY -u WAYLAND_DISPLAY "$program" > /dev/null 2> nodisplay.txt
status=$?
if [ "$status" = 1 ] && grep -q 'no display' nodisplay.txt && grep -q -- '--headless' nodisplay.txt; then
  note "with no display: status 1 and a message naming --headless"
else
  fail "with no display: status $status, message: $(cat nodisplay.txt)"
fi

if [ "$failures" = 0 ]; then
  echo "window.sh: all checks passed"
  exit 0
fi
echo "window.sh: $failures checks failed"
exit 1
