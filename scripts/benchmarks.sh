#!/usr/bin/env bash
# Prints the performance figures as one table: the frame composer beside two plain 64,000-byte
# copies, the picture decoder, the speaker synthesis, a headless hour of play, the desktop
# window's figures under Xvfb at 1920x1200 and in full screen at 3840x2160 (first frame, idle CPU,
# peak resident memory in a game and in the ending, the ending's CPU; scripts/measure_window.sh),
# its idle CPU in a game at Beginner, and the headless run's peak resident memory.
#
#   cmake --preset release && cmake --build --preset release -j"$(nproc)"
#   scripts/benchmarks.sh [BUILD_DIR] [IDLE_SECONDS]       (defaults: build/release, 30)
#
# Needs Xvfb, openbox and xdotool for the window's figures (scripts/measure_window.sh and
# scripts/measure_idle_cpu.sh), and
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
# scripts/measure_window.sh at a 1920x1200 desktop (the window at its starting size) and at a
# 3840x2160 one in full screen: first frame, idle CPU, peak memory in a game and in the ending,
# the ending's CPU. The idle game at Beginner comes from scripts/measure_idle_cpu.sh.
window_figure() { # output file, figure name -> value
  sed -n "s/^$2: //p" "$1"
}
echo "the desktop window at 1920x1200..." >&2
"$root/scripts/measure_window.sh" "$program" 1920x1200 "$idle_seconds" > "$work/window-1920.txt" 2>&1 ||
  { echo "the window's measurement failed:" >&2; cat "$work/window-1920.txt" >&2; }
echo "the desktop window in full screen at 3840x2160..." >&2
"$root/scripts/measure_window.sh" "$program" 3840x2160 "$idle_seconds" --fullscreen > "$work/window-3840.txt" 2>&1 ||
  { echo "the full-screen measurement failed:" >&2; cat "$work/window-3840.txt" >&2; }
echo "the desktop window, idle in a game at Beginner (${idle_seconds} s)..." >&2
"$root/scripts/measure_idle_cpu.sh" "$program" "$idle_seconds" 100 alt+h 2 4 Return > "$work/idle-game.txt" 2>&1 || true
idle_game=$(sed -n 's/^idle CPU: \([0-9.]*\) %.*/\1/p' "$work/idle-game.txt")

# ---- the table --------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { [ -n "$1" ] && awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }' || echo "?"; }
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Quaverbustermax performance ($(basename "$build") build; $cpu; $(nproc) cores)"
printf '%-66s %s\n' "measure" "figure"
printf '%-66s %s\n' "------------------------------------------------------------------" "-------------------------"
printf '%-66s %s\n' "two plain 64,000-byte copies (the floor under a frame)" "$copies µs"
printf '%-66s %s\n' "frame composer, play screen (16 sprites on)" "$compose_play µs ($(ratio "$compose_play" "$copies") × the copies)"
printf '%-66s %s\n' "frame composer, ending (12 sprites on)" "$compose_ending µs ($(ratio "$compose_ending" "$copies") × the copies)"
printf '%-66s %s\n' "decode_picture, play screen" "$decode_play µs"
printf '%-66s %s\n' "decode_picture, ending" "$decode_ending µs"
printf '%-66s %s\n' "speaker synthesis, one second of the ending tune at 48 kHz" "$synth µs ($(awk -v us="$synth" 'BEGIN { printf "%.0f", 1e6 / us }') × real time)"
printf '%-66s %s\n' "headless hour of play, the program (wall time)" "$hour_wall s ($(awk -v s="$hour_wall" 'BEGIN { printf "%.0f", 3600 / s }') × real time)"
printf '%-66s %s\n' "headless hour of play, in process (qbm_headless_bench)" "$hour_in_process_ms ms ($(awk -v ms="$hour_in_process_ms" 'BEGIN { printf "%.0f", 3600000 / ms }') × real time)"
for size in 1920 3840; do
  f=$work/window-$size.txt
  label=$([ "$size" = 1920 ] && echo "1920x1200, window" || echo "3840x2160, full screen")
  printf '%-66s %s\n' "desktop $label: first frame" "$(window_figure "$f" "first frame")"
  printf '%-66s %s\n' "desktop $label: idle CPU on the main screen" "$(window_figure "$f" "idle CPU, main screen")"
  printf '%-66s %s\n' "desktop $label: peak memory in a game / the ending" \
    "$(window_figure "$f" "peak resident memory, game") / $(window_figure "$f" "peak resident memory, ending")"
  printf '%-66s %s\n' "desktop $label: CPU of the ending's animation" "$(window_figure "$f" "ending CPU")"
done
printf '%-66s %s\n' "desktop window idle in a game at Beginner, CPU of one core" "${idle_game:-?} %"
printf '%-66s %s\n' "peak resident memory, headless (the hour of play)" "$(mb "$headless_peak_kb")"
