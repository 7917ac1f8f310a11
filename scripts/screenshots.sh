#!/usr/bin/env bash
# Takes the README's screenshots through the program itself (headless), shown at 4:3.
#   scripts/screenshots.sh [PROGRAM]     (default: build/release/quaverbustermax)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$top/build/release/quaverbustermax}
out=$top/docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=/usr/bin/convert
mkdir -p "$out" "$work/drive"

shoot() { # NAME SCRIPT-TEXT
  printf '%s\n' "$2" > "$work/$1.qbs"
  (cd "$work" && "$program" --headless "$1.qbs" --drive-c "$work/drive" --clock 2026-12-22T10:00:00 --no-mouse) || true
  # 4:3 for both modes: text mode 720x400 and mode 13h 320x200 become 960x720.
  "$convert" "$work/$1.png" -filter point -resize 960x720\! "$out/$1.png"
}

shoot main_menu 'wait 2
key alt+h
wait 2
screen main_menu.png'
shoot play 'wait 2
key alt+p enter
wait 20
key right right right space
wait 4
key left space
wait 20
screen play.png'
shoot view 'wait 2
key alt+f v
wait 2
screen view.png'
shoot help 'wait 2
key f1
wait 2
screen help.png'
shoot ending 'wait 2
key alt+p enter
wait 10
key c
wait 400
screen ending.png'
echo "screenshots in $out"
