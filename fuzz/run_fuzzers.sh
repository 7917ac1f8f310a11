#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (see fuzz/CMakeLists.txt for how to make one).
#
#   fuzz/run_fuzzers.sh BUILD_DIR                       CI: a fixed number of runs each, fixed seed
#   fuzz/run_fuzzers.sh BUILD_DIR --seconds N [TARGET]  by hand: N seconds each, a new seed each time
#
# Each target starts from the inputs fuzz_make_seeds writes and from its corpus of earlier runs
# (BUILD_DIR/fuzz-corpus/TARGET, which grows). An input that makes a target fail is left in
# BUILD_DIR/fuzz-artifacts/TARGET/; once the fault is fixed, keep the input in
# fuzz/regressions/TARGET/, where the FuzzRegressions test of every build replays it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_fuzzers.sh BUILD_DIR [--seconds N] [TARGET...]}
shift
seconds=0
if [ "${1:-}" = "--seconds" ]; then
  seconds=${2:?--seconds needs a number}
  shift 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture text_screen statistics help_viewer script report)

# Runs each target makes in CI: about 30-40 seconds apiece on one core of the reference machine.
declare -A ci_runs=([picture]=24000 [text_screen]=22000 [statistics]=12000 [help_viewer]=12000
                    [script]=500000 [report]=20000)
# The longest input each may try: a picture or help file a little beyond the 64,000 bytes the
# program takes, a statistics file well past its 236, a dozen or so of them for the report.
declare -A max_len=([picture]=70000 [text_screen]=4096 [statistics]=1024 [help_viewer]=70000
                    [script]=4096 [report]=4096)

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$build/fuzz/fuzz_make_seeds" "$seeds"

status=0
summary=()
for target in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$target
  [ -x "$program" ] || { echo "no fuzz target $program" >&2; exit 2; }
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  options=(-max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [ "$seconds" -gt 0 ]; then
    options+=(-max_total_time="$seconds")
  else
    options+=(-runs="${ci_runs[$target]}" -seed=1)
  fi
  log=$build/fuzz-artifacts/$target.log
  start=$(date +%s%N)
  if "$program" "${options[@]}" "$corpus" "$seeds/$target" > "$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    echo "---- $target failed; the end of its log ($log):" >&2
    tail -40 "$log" >&2
    echo "---- the input it stopped on is in $artifacts/" >&2
  fi
  end=$(date +%s%N)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=("$(printf '%-12s %10s runs %7.1f s  %s' "$target" "${runs:-?}" "$(awk -v ns=$((end - start)) 'BEGIN { print ns / 1e9 }')" "$result")")
done

echo "fuzz targets:"
printf '  %s\n' "${summary[@]}"
exit $status
