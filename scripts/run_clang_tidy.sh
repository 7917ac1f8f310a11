#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over every source of src/ and tools/ in a
# build's compile database, lists each warning once (a header's warning comes from every file
# that includes it) with a count per check, and fails when there is any.
#
#   scripts/run_clang_tidy.sh [BUILD_DIR]     (build/debug by default: `cmake --preset debug`
#                                              first; the build itself need not have run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/debug}

run_clang_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
clang_tidy=${CLANG_TIDY:-clang-tidy-14}
for tool in "$run_clang_tidy" "$clang_tidy"; do
  if ! command -v "$tool" > /dev/null; then
    echo "run_clang_tidy.sh: $tool is missing (Debian's clang-tidy-14 package)" >&2
    exit 1
  fi
done
if [ ! -f "$build/compile_commands.json" ]; then
  echo "run_clang_tidy.sh: $build/compile_commands.json is missing (configure the build first)" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# run-clang-tidy exits non-zero when any file has a warning (WarningsAsErrors); the warnings
# themselves decide below. It also fails for a file that does not compile: that is kept.
status=0
"$run_clang_tidy" -clang-tidy-binary "$(command -v "$clang_tidy")" -p "$build" -quiet \
  -j "${JOBS:-$(nproc)}" "^$root/(src|tools)/" > "$out/log" 2> "$out/stderr" || status=$?

# One line a warning: the colours taken away, the path as it stands under the source tree (a
# header reached through a library's include root is a link into src/), then each once.
# A message may run over several lines; they are joined up to the check's name in brackets.
sed -e 's/\x1b\[[0-9;]*m//g' "$out/log" |
  awk '/^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { line = $0; open = 1 }
       open && line != $0 { line = line " " $0 }
       open && line ~ /\[[^]]+\]$/ { print line; open = 0 }' |
  sed -e 's/,-warnings-as-errors\]$/]/' |
  while IFS=: read -r file rest; do
    real=$(realpath -m "$file")
    echo "${real#"$root"/}:$rest"
  done | sort -u > "$out/warnings" || true

count=$(wc -l < "$out/warnings")
if [ "$count" -gt 0 ]; then
  cat "$out/warnings"
  echo
  echo "run_clang_tidy.sh: $count warnings; by check:"
  grep -oE '\[[^]]+\]$' "$out/warnings" | tr -d '[]' | tr ',' '\n' | sort | uniq -c | sort -rn
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # No warning, and still a failure: a file that does not compile, or clang-tidy itself.
  grep -E 'error' "$out/log" "$out/stderr" | head -20 >&2 || true
  echo "run_clang_tidy.sh: clang-tidy failed (status $status) without a warning" >&2
  exit 1
fi
files=$(grep -cE "^ *\"file\": \"$root/(src|tools)/" "$build/compile_commands.json" || true)
echo "run_clang_tidy.sh: no warnings in the $files files of src/ and tools/"
