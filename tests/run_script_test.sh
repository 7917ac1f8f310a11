#!/usr/bin/env bash
# One end-to-end check: runs a headless script and compares what it wrote with the golden files.
#
#   tests/scripts/NAME/script.qbs   the script; its dumps use paths relative to the run folder
#   tests/scripts/NAME/args         optional: more options, on one line (e.g. --no-mouse)
#   tests/scripts/NAME/drive/       optional: the contents of drive C, copied for the run
#   tests/scripts/NAME/expected/    golden files: each must equal the run's file of that name;
#                                   "status" holds the exit status (0 when absent), "stderr" the
#                                   standard error; files in expected/drive/ must be in drive C
# The clock starts at 2026-12-22T10:00:00 unless args gives --clock.
# With QBM_COMPARE_PNG=pixels (a build whose PNGs are not compressed as libpng's), PNGs are
# compared by their pixels (tests/web/same_pixels.js, run with $QBM_NODE or node).
set -u
tests_dir=$(cd "$(dirname "$0")" && pwd)
program=$1
case_dir=$2
run_dir=$3

rm -rf "$run_dir"
mkdir -p "$run_dir/drive"
if [ -d "$case_dir/drive" ]; then
  cp -a "$case_dir/drive/." "$run_dir/drive/"
fi
args=()
if [ -f "$case_dir/args" ]; then
  read -r -a args < "$case_dir/args"
fi
clock=(--clock 2026-12-22T10:00:00)
for a in "${args[@]}"; do
  [ "$a" = "--clock" ] && clock=()
done

cd "$run_dir" || exit 1
"$program" --headless "$case_dir/script.qbs" --drive-c "$run_dir/drive" "${clock[@]}" "${args[@]}" \
  > stdout 2> stderr
status=$?
echo "$status" > status

failed=0
expected_status=0
[ -f "$case_dir/expected/status" ] && expected_status=$(cat "$case_dir/expected/status")
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  echo "--- stderr:"; cat stderr
  failed=1
fi
for golden in "$case_dir"/expected/*; do
  [ -f "$golden" ] || continue
  name=$(basename "$golden")
  [ "$name" = "status" ] && continue
  if [ ! -f "$run_dir/$name" ]; then
    echo "the run wrote no $name"
    failed=1
  elif [ "${QBM_COMPARE_PNG:-}" = pixels ] && [ "${name%.png}" != "$name" ]; then
    if ! "${QBM_NODE:-node}" "$tests_dir/web/same_pixels.js" "$golden" "$run_dir/$name"; then
      echo "$name shows other pixels than the golden picture"
      failed=1
    fi
  elif ! cmp -s "$golden" "$run_dir/$name"; then
    echo "$name differs from the golden file:"
    diff "$golden" "$run_dir/$name" | head -40
    failed=1
  fi
done
if [ -d "$case_dir/expected/drive" ]; then
  for golden in "$case_dir"/expected/drive/*; do
    name=$(basename "$golden")
    if ! cmp -s "$golden" "$run_dir/drive/$name"; then
      echo "drive C's $name is not the golden file"
      failed=1
    fi
  done
fi
exit $failed
