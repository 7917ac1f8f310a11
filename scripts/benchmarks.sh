#!/usr/bin/env bash
# Prints the performance figures as one table: the frame composer beside two plain 64,000-byte
# copies, the picture decoder, the speaker synthesis, a headless hour of play, the desktop
# window's idle CPU under Xvfb (main screen and an idle game at Beginner) and the peak resident
# memory of both hosts.
#
#   cmake --preset release && cmake --build --preset release -j"$(nproc)"
#   scripts/benchmarks.sh [BUILD_DIR] [IDLE_SECONDS]       (defaults: build/release, 30)
#
# Needs Xvfb, openbox and xdotool for the window's figures (scripts/measure_idle_cpu.sh), and
# GNU time for the headless run's peak memory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/release}")
idle_seconds=${2:-30}
program=$build/quaverbustermax
for needed in "$program" "$build/bench/qbm_bench" "$build/bench/qbm_headless_bench"; do
  [ -x "$needed" ] || { echo "missing $needed: build the release preset (it builds the benchmarks)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- Google Benchmark: the median of five repetitions, in microseconds --------------------------
median_us() { # CSV FILE, benchmark name -> median real time in µs
  awk -F, -v name="\"$2_median\"" '$1 == name {
      t = $3; u = $5
      if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1000000
      printf "%.1f", t }' "$1"
}
column_of() { # CSV FILE, benchmark name, counter column header -> its median value
  awk -F, -v name="\"$2_median\"" -v col="\"$3\"" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == col) c = i }
      $1 == name && c { printf "%.0f", $c }' "$1"
}
bench_options=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv)
echo "running the benchmarks..." >&2
"$build/bench/qbm_bench" --benchmark_filter='compose|copy|decode' "${bench_options[@]}" > "$work/graphics.csv" 2> /dev/null
"$build/bench/qbm_bench" --benchmark_filter='synth' "${bench_options[@]}" > "$work/synth.csv" 2> /dev/null
"$build/bench/qbm_headless_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv > "$work/headless.csv" 2> /dev/null

compose_play=$(median_us "$work/graphics.csv" BM_compose_frame_play_screen)
compose_ending=$(median_us "$work/graphics.csv" BM_compose_frame_ending)
copies=$(median_us "$work/graphics.csv" BM_copy_two_screens)
decode_play=$(median_us "$work/graphics.csv" BM_decode_play_screen_picture)
decode_ending=$(median_us "$work/graphics.csv" BM_decode_ending_picture)
synth=$(median_us "$work/synth.csv" BM_synth_one_second_of_tune)
hour_in_process_ms=$(awk -v us="$(median_us "$work/headless.csv" BM_headless_hour_of_play/min_time:2.000)" \
  'BEGIN { printf "%.0f", us / 1000 }')

# ---- the program itself: an hour of headless play ---------------------------------------------
echo "an hour of headless play..." >&2
"$build/bench/qbm_headless_bench" --write-hour-script "$work/hour.qbs"
mkdir -p "$work/drive/pupils"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%e %M' -o "$work/hour.time" \
    "$program" --headless "$work/hour.qbs" --drive-c "$work/drive" --clock 2026-12-22T10:00:00 > /dev/null
  read -r hour_wall headless_peak_kb < "$work/hour.time"
else
  start=$(date +%s%N)
  "$program" --headless "$work/hour.qbs" --drive-c "$work/drive" --clock 2026-12-22T10:00:00 > /dev/null
  hour_wall=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
  headless_peak_kb=
fi

# ---- the desktop window under Xvfb ------------------------------------------------------------
# The program runs under a wrapper that leaves its process number behind, so that its peak
# resident memory can be read while scripts/measure_idle_cpu.sh measures it.
cat > "$work/program" << EOF
#!/usr/bin/env bash
echo \$\$ > "$work/pid"
exec "$program" "\$@"
EOF
chmod +x "$work/program"

idle() { # label, keys... -> "percent peak_kb"
  rm -f "$work/pid"
  "$root/scripts/measure_idle_cpu.sh" "$work/program" "$idle_seconds" 100 "$@" > "$work/idle.out" 2>&1 &
  local measuring=$! peak=0 pid= hwm
  while kill -0 "$measuring" 2> /dev/null; do
    [ -z "$pid" ] && [ -s "$work/pid" ] && pid=$(cat "$work/pid")
    if [ -n "$pid" ]; then
      hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    fi
    sleep 0.5
  done
  wait "$measuring" || true
  local percent
  percent=$(sed -n 's/^idle CPU: \([0-9.]*\) %.*/\1/p' "$work/idle.out")
  [ -n "$percent" ] || { echo "the idle measurement failed:" >&2; cat "$work/idle.out" >&2; percent="?"; }
  echo "$percent $peak"
}
echo "the desktop window, idle on the main screen (${idle_seconds} s)..." >&2
read -r idle_main peak_main <<< "$(idle)"
echo "the desktop window, idle in a game at Beginner (${idle_seconds} s)..." >&2
read -r idle_game peak_game <<< "$(idle alt+h 2 4 Return)"

# ---- the table --------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { [ -n "$1" ] && awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }' || echo "?"; }
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Quaverbustermax performance ($(basename "$build") build; $cpu; $(nproc) cores)"
printf '%-58s %s\n' "measure" "figure"
printf '%-58s %s\n' "----------------------------------------------------------" "-------------------------"
printf '%-58s %s\n' "two plain 64,000-byte copies (the floor under a frame)" "$copies µs"
printf '%-58s %s\n' "frame composer, play screen (16 sprites on)" "$compose_play µs ($(ratio "$compose_play" "$copies") × the copies)"
printf '%-58s %s\n' "frame composer, ending (12 sprites on)" "$compose_ending µs ($(ratio "$compose_ending" "$copies") × the copies)"
printf '%-58s %s\n' "decode_picture, play screen" "$decode_play µs"
printf '%-58s %s\n' "decode_picture, ending" "$decode_ending µs"
printf '%-58s %s\n' "speaker synthesis, one second of the ending tune at 48 kHz" "$synth µs ($(awk -v us="$synth" 'BEGIN { printf "%.0f", 1e6 / us }') × real time)"
printf '%-58s %s\n' "headless hour of play, the program (wall time)" "$hour_wall s ($(awk -v s="$hour_wall" 'BEGIN { printf "%.0f", 3600 / s }') × real time)"
printf '%-58s %s\n' "headless hour of play, in process (qbm_headless_bench)" "$hour_in_process_ms ms ($(awk -v ms="$hour_in_process_ms" 'BEGIN { printf "%.0f", 3600000 / ms }') × real time)"
printf '%-58s %s\n' "desktop window idle on the main screen, CPU of one core" "$idle_main %"
printf '%-58s %s\n' "desktop window idle in a game at Beginner, CPU of one core" "$idle_game %"
printf '%-58s %s\n' "peak resident memory, headless (the hour of play)" "$(mb "$headless_peak_kb")"
printf '%-58s %s\n' "peak resident memory, desktop window (main screen / game)" "$(mb "$peak_main") / $(mb "$peak_game")"
