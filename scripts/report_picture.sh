#!/usr/bin/env bash
# Takes the manual's picture of the report's HTML page: a made-up class of three pupils with
# three weekly files each, reported by the program and shown by headless Chromium.
#   scripts/report_picture.sh [BUILD_DIR]     (default: build/release; needs chromium)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/qbm_make_class_folder" "$work/class" 9 3 weeks
(cd "$work" && "$build/quaverbustermax" report --html page.html class)
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1060,1500 \
  --screenshot="$work/page.png" "file://$work/page.html" 2> /dev/null
mkdir -p "$top/docs/screenshots"
cp "$work/page.png" "$top/docs/screenshots/report.png"
