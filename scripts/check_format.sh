#!/usr/bin/env bash
# Checks every C++ source of the repository against .clang-format and names each file that
# clang-format would change; with --fix, changes them instead.
#
#   scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$clang_format" > /dev/null; then
  echo "check_format.sh: $clang_format is missing (Debian's clang-format-14 package)" >&2
  exit 1
fi

# Files not yet added count too, so that a new file is formatted before its first commit. The
# list is taken first and checked after: a git that is missing or fails, or a list with no file,
# ends the check as a failure instead of passing with nothing checked.
if ! command -v git > /dev/null; then
  echo "check_format.sh: git is missing (Debian's git package); it lists the files to check" >&2
  exit 1
fi
if ! listing=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h'); then
  echo "check_format.sh: git ls-files failed, so there is no list of files to check" >&2
  exit 1
fi
mapfile -t sources <<< "$listing"
if [ -z "$listing" ] || [ "${#sources[@]}" -eq 0 ]; then
  echo "check_format.sh: git lists no C++ file (*.cpp, *.h) to check" >&2
  exit 1
fi
if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${sources[@]}"
  exit 0
fi

bad=0
for file in "${sources[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$file" > /dev/null 2>&1; then
    echo "$file: not formatted (scripts/check_format.sh --fix formats it)"
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "check_format.sh: $bad of ${#sources[@]} files differ from .clang-format"
  exit 1
fi
echo "check_format.sh: all ${#sources[@]} files as .clang-format has them"
