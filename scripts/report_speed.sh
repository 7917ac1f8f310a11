#!/usr/bin/env bash
# Times `quaverbustermax report` over a folder of 1,000 statistics files (30 pupils, about 33
# weekly copies each), in every format: the best wall time of five runs of the whole command.
#
#   cmake --preset release && cmake --build --preset release -j"$(nproc)"
#   scripts/report_speed.sh [BUILD_DIR] [FILES]        (defaults: build/release, 1000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/release}")
files=${2:-1000}
program=$build/quaverbustermax
maker=$build/bench/qbm_make_class_folder
for needed in "$program" "$maker"; do
  [ -x "$needed" ] || { echo "missing $needed: build the release preset (it builds the benchmarks)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/class" "$files"
# Other files in the folder are passed over by their content.
head -c 5000 /dev/urandom > "$work/class/notes.txt"

best_ms() { # command... -> the best of five wall times in milliseconds
  local best=""
  for _ in 1 2 3 4 5; do
    local start end ms
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

echo "report over $files statistics files, best of five runs:"
printf '  %-8s %6s ms\n' table "$(best_ms "$program" report "$work/class")"
printf '  %-8s %6s ms\n' csv "$(best_ms "$program" report --csv "$work/class")"
printf '  %-8s %6s ms\n' json "$(best_ms "$program" report --json "$work/class")"
printf '  %-8s %6s ms\n' html "$(best_ms "$program" report --html "$work/page.html" "$work/class")"
echo "  (html page: $(stat -c %s "$work/page.html") bytes)"
