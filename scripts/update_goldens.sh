#!/usr/bin/env bash
# Makes the golden dumps of the end-to-end scripts again from a build, and shows what changed.
#
#   scripts/update_goldens.sh [-b BUILD_DIR] [NAME ...]
#
# Runs each tests/scripts/NAME (every one when no NAME is given) as its test does and writes the
# run's files over the goldens of the same names in expected/ (and expected/drive/): a golden is
# only ever replaced, never added or removed, so a new dump still needs its first golden copied
# by hand. Then lists each changed golden: text ones with their diff, pictures with a side-by-side
# of old, new and the difference in BUILD_DIR/golden-changes/ (ImageMagick, where installed) to
# open and look at. Nothing is committed: `git diff --stat tests/scripts` and `git checkout` are
# yours. The build defaults to build/debug.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/debug
if [ "${1:-}" = "-b" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [-b BUILD_DIR] [NAME ...]" >&2; exit 2; }
  build=$2
  shift 2
fi
program=$build/quaverbustermax
[ -x "$program" ] || { echo "$0: no program at $program (build first)" >&2; exit 2; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in tests/scripts/*/; do
    [ -f "$dir/script.qbs" ] && names+=("$(basename "$dir")")
  done
fi

runs=$build/golden-runs
changes=$build/golden-changes
rm -rf "$changes"
mkdir -p "$runs" "$changes"

changed=0
for name in "${names[@]}"; do
  case_dir=$PWD/tests/scripts/$name
  [ -f "$case_dir/script.qbs" ] || { echo "$0: no script tests/scripts/$name" >&2; exit 2; }
  run_dir=$PWD/$runs/$name
  # The test's own runner makes the run; its verdict is what this script replaces.
  bash tests/run_script_test.sh "$PWD/$program" "$case_dir" "$run_dir" > /dev/null || true
  for golden in "$case_dir"/expected/* "$case_dir"/expected/drive/*; do
    [ -f "$golden" ] || continue
    rel=${golden#"$case_dir"/expected/}
    made=$run_dir/$rel
    [ "${rel%%/*}" = drive ] && made=$run_dir/drive/${rel#drive/}
    if [ ! -f "$made" ]; then
      echo "$name: the run wrote no $rel (golden kept)"
      changed=1
      continue
    fi
    cmp -s "$golden" "$made" && continue
    changed=1
    case $rel in
      *.png)
        echo "$name: $rel changed"
        if command -v convert > /dev/null && command -v compare > /dev/null; then
          out=$changes/$name-${rel//\//-}
          compare "$golden" "$made" "$out.diff.png" 2> /dev/null || true
          convert "$golden" "$made" "$out.diff.png" +append -filter point -resize 300% \
            "$out.png" && rm -f "$out.diff.png"
          echo "  old | new | difference: $out.png"
        fi
        ;;
      *)
        echo "$name: $rel changed:"
        diff "$golden" "$made" | head -40 | sed 's/^/  /' || true
        ;;
    esac
    cp "$made" "$golden"
  done
done

if [ $changed -eq 0 ]; then
  echo "every golden dump is as the build makes it"
else
  echo
  git diff --stat -- tests/scripts || true
fi
