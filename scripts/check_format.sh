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

# Files not yet added count too, so that a new file is formatted before its first commit.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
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
