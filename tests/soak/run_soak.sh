#!/usr/bin/env bash
# The long soak, by hand. The seeded random player (tests/soak/random_player.h) drives the
# program for MINUTES of virtual time inside the test binary, checks that nothing crashed or hung
# and that stack and heap stayed flat, and prints its figures minute by minute. The script it
# wrote is then replayed by the program itself, cut at several lengths, and the peak resident
# memory of each replay is printed beside the script's length (the headless host keeps the parsed
# script, about 150 bytes a line; the program's own memory is the flat heap of the first part).
#
#   tests/soak/run_soak.sh [BUILD_DIR [SEED [MINUTES]]]     defaults: build/release, 1, 60
#
# The script is left in BUILD_DIR/soak/soak-SEED.qbs (a second part, .1, only if the program ended
# and was started again).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build/release}")
seed=${2:-1}
minutes=${3:-60}
tests=$build/tests/qbm_tests
program=$build/quaverbustermax
[ -x "$tests" ] && [ -x "$program" ] || { echo "build $build first (its tests and the program)" >&2; exit 2; }

out=$build/soak
mkdir -p "$out"
script=$out/soak-$seed.qbs
echo "soak: seed $seed, $minutes virtual minutes"
QBM_SOAK_SEED=$seed QBM_SOAK_MINUTES=$minutes QBM_SOAK_SCRIPT=$script \
  "$tests" --gtest_filter=Soak.RandomPlayKeepsStackAndMemoryFlat --gtest_brief=1 | grep -v '^Running main'

# The script up to a moment of virtual time: every wait counts its ticks and every click one.
cut_at_minutes() {
  awk -v limit="$(($1 * 60 * 1193182 / 65536))" '
    { print }
    $1 == "wait" { ticks += $2 } $1 == "click" { ticks += 1 }
    ticks >= limit { exit }' "$script"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo
echo "replays by the program (headless): virtual minutes, wall seconds, peak resident memory and"
echo "the script's lines, which the headless host holds parsed in memory for the whole run"
for length in 1 10 $((minutes / 2)) "$minutes"; do
  [ "$length" -ge 1 ] || continue
  cut_at_minutes "$length" > "$work/part.qbs"
  rm -rf "$work/drive" && mkdir -p "$work/drive/pupils"
  /usr/bin/time -f '%e %M' -o "$work/time" "$program" --headless "$work/part.qbs" \
    --drive-c "$work/drive" --clock 2026-12-22T10:00:00 > /dev/null
  read -r wall peak_kb < "$work/time"
  printf '  %4s min  %6s s  %6.1f MB  %7s lines\n' "$length" "$wall" \
    "$(awk -v kb="$peak_kb" 'BEGIN { print kb / 1024 }')" "$(grep -vc '^#' "$work/part.qbs")"
done
