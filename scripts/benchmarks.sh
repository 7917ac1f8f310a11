#!/usr/bin/env bash
# Prints the performance figures as one table, each figure the median of several runs with their
# lowest and highest: the frame composer beside two plain 64,000-byte copies, the picture
# decoder, the speaker synthesis, a headless hour of play with and without --wav (run side by
# side, in turns), the same hour in the node build where one is given, the desktop window's
# figures under Xvfb at 1920x1200 and in full screen at 3840x2160 (first frame, idle CPU on the
# main screen and in a game at Beginner, peak resident memory, the ending's CPU, each CPU figure
# with the X server's beside it; scripts/measure_window.sh), and the headless run's peak
# resident memory, and the class report's time over 1,000 statistics files. The load average is printed beside the table: figures taken on a busy machine
# are only comparable with figures taken beside them.
#
#   cmake --preset release && cmake --build --preset release -j"$(nproc)"
#   scripts/benchmarks.sh [BUILD_DIR [IDLE_SECONDS [RUNS [WEB_BUILD_DIR]]]]
#       (defaults: build/release, 20, 3, build/web when it holds the node build)
#
# Needs Xvfb, openbox and xdotool for the window's figures (scripts/measure_window.sh), and GNU
# time for the headless run's peak memory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/release}")
idle_seconds=${2:-20}
runs=${3:-3}
web=${4:-$root/build/web}
program=$build/quaverbustermax
for needed in "$program" "$build/bench/qbm_bench" "$build/bench/qbm_headless_bench"; do
  [ -x "$needed" ] || { echo "missing $needed: build the release preset (it builds the benchmarks)" >&2; exit 2; }
done
node_program=
[ -x "$web/node/quaverbustermax" ] && node_program=$web/node/quaverbustermax

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# "median (min–max)" of the numbers on standard input, with PLACES decimals.
spread() { # PLACES
  sort -g | awk -v p="$1" '{ v[NR] = $1 } END {
      if (NR == 0) { print "?"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      f = "%." p "f"
      printf f " (" f "–" f ")", m, v[1], v[NR] }'
}
median_of() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- Google Benchmark: every repetition, in microseconds ----------------------------------------
repetitions_us() { # CSV FILE, benchmark name -> one real time a line, in µs
  awk -F, -v name="\"$2\"" '$1 == name {
      t = $3; u = $5
      if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1000000
      printf "%.3f\n", t }' "$1"
}
bench_options=(--benchmark_repetitions=5 --benchmark_format=csv)
echo "running the benchmarks..." >&2
# One run each: the CSV reporter wants the same counters in every benchmark of a run.
"$build/bench/qbm_bench" --benchmark_filter='compose|copy|decode' "${bench_options[@]}" > "$work/bench.csv" 2> /dev/null
"$build/bench/qbm_bench" --benchmark_filter='synth' "${bench_options[@]}" > "$work/synth.csv" 2> /dev/null
"$build/bench/qbm_headless_bench" --benchmark_repetitions=3 --benchmark_format=csv > "$work/headless.csv" 2> /dev/null
b() { repetitions_us "$work/bench.csv" "$1" | spread "${2:-1}"; }
copies=$(b BM_copy_two_screens)
compose_play=$(b BM_compose_frame_play_screen)
compose_ending=$(b BM_compose_frame_ending)
decode_play=$(b BM_decode_play_screen_picture)
decode_ending=$(b BM_decode_ending_picture)
synth_ms=$(repetitions_us "$work/synth.csv" BM_synth_one_second_of_tune | awk '{ print $1 / 1000 }' | spread 3)
hour_in_process_ms=$(repetitions_us "$work/headless.csv" BM_headless_hour_of_play/min_time:2.000 |
  awk '{ print $1 / 1000 }' | spread 0)
ratio_of_medians() { awk -v a="$(echo "$1" | cut -d' ' -f1)" -v b="$(echo "$2" | cut -d' ' -f1)" 'BEGIN { printf "%.2f", a / b }'; }

# ---- the program itself: an hour of headless play, with and without --wav, in turns ----------
echo "an hour of headless play, $runs times with --wav and without..." >&2
"$build/bench/qbm_headless_bench" --write-hour-script "$work/hour.qbs"
hour_run() { # WALL_FILE PROGRAM [OPTION...]: one run on a fresh drive C
  local out=$1 prog=$2
  shift 2
  rm -rf "$work/drive" "$work/hour.wav"
  mkdir -p "$work/drive/pupils"
  /usr/bin/time -f '%e %M' -o "$work/time" "$prog" --headless "$work/hour.qbs" --drive-c "$work/drive" \
    --clock 2026-12-22T10:00:00 "$@" > /dev/null 2>&1
  cat "$work/time" >> "$out"
}
: > "$work/plain.txt"
: > "$work/wav.txt"
: > "$work/node.txt"
for _ in $(seq "$runs"); do
  hour_run "$work/plain.txt" "$program"
  hour_run "$work/wav.txt" "$program" --wav "$work/hour.wav"
  # Its size, and what it takes on disk (long silence is left as holes).
  wav_size=$(stat -c '%s %b %B' "$work/hour.wav" | awk '{ printf "%.0f MB, %.0f MB on disk", $1 / 1e6, $2 * $3 / 1e6 }')
  [ -n "$node_program" ] && hour_run "$work/node.txt" "$node_program"
done
hour_plain=$(cut -d' ' -f1 "$work/plain.txt" | spread 2)
hour_wav=$(cut -d' ' -f1 "$work/wav.txt" | spread 2)
hour_node=$([ -s "$work/node.txt" ] && cut -d' ' -f1 "$work/node.txt" | spread 2 || echo "?")
headless_peak_mb=$(cut -d' ' -f2 "$work/plain.txt" | awk '{ print $1 / 1024 }' | spread 1)
x_real() { awk -v s="$(echo "$1" | cut -d' ' -f1)" 'BEGIN { if (s > 0) printf "%\047.0f", 3600 / s; else print "?" }'; }

# ---- the class report over 1,000 statistics files (as scripts/report_speed.sh) -----------------
echo "the class report over 1,000 statistics files, five times in each format..." >&2
report_ms=()
if [ -x "$build/bench/qbm_make_class_folder" ]; then
  "$build/bench/qbm_make_class_folder" "$work/class" 1000 > /dev/null
  head -c 5000 /dev/urandom > "$work/class/notes.txt"
  for format in table --csv --json --html; do
    args=(report)
    [ "$format" = --csv ] || [ "$format" = --json ] && args+=("$format")
    [ "$format" = --html ] && args+=(--html "$work/page.html")
    for _ in 1 2 3 4 5; do
      start=$(date +%s%N)
      "$program" "${args[@]}" "$work/class" > /dev/null
      echo $((($(date +%s%N) - start) / 1000000))
    done > "$work/report-$format.txt"
    report_ms+=("$(spread 0 < "$work/report-$format.txt")")
  done
fi

# ---- the desktop window under Xvfb ------------------------------------------------------------
# scripts/measure_window.sh at a 1920x1200 desktop (the window at its starting size) and at a
# 3840x2160 one in full screen, RUNS times each.
window_figure() { # figure name, size -> "median (min–max)" over the runs
  for f in "$work"/window-"$2"-*.txt; do
    sed -n "s/^$1: \([-0-9.]*\).*/\1/p" "$f"
  done | spread "${3:-2}"
}
[ -x "$build/bench/qbm_bare_window" ] && export BARE_WINDOW=$build/bench/qbm_bare_window
for size in 1920 3840; do
  for i in $(seq "$runs"); do
    echo "the desktop window at ${size}, run $i of $runs..." >&2
    if [ "$size" = 1920 ]; then
      "$root/scripts/measure_window.sh" "$program" 1920x1200 "$idle_seconds" > "$work/window-$size-$i.txt" 2>&1 ||
        { echo "the window's measurement failed:" >&2; cat "$work/window-$size-$i.txt" >&2; }
    else
      "$root/scripts/measure_window.sh" "$program" 3840x2160 "$idle_seconds" --fullscreen > "$work/window-$size-$i.txt" 2>&1 ||
        { echo "the full-screen measurement failed:" >&2; cat "$work/window-$size-$i.txt" >&2; }
    fi
  done
done

# ---- the table --------------------------------------------------------------------------------
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Quaverbustermax performance ($(basename "$build") build; $cpu; $(nproc) cores)"
echo "each figure: median (lowest–highest); load average $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '%-72s %s\n' "measure" "figure"
printf '%-72s %s\n' "------------------------------------------------------------------------" "-------------------------"
printf '%-72s %s\n' "two plain 64,000-byte copies (the floor under a frame), µs" "$copies"
printf '%-72s %s\n' "frame composer, play screen (16 sprites on), µs" "$compose_play"
printf '%-72s %s\n' "frame composer, ending (12 sprites on), µs" "$compose_ending"
printf '%-72s %s\n' "decode_picture, play screen, µs" "$decode_play"
printf '%-72s %s\n' "decode_picture, ending, µs" "$decode_ending"
printf '%-72s %s\n' "speaker synthesis, one second of the ending tune at 48 kHz, ms" "$synth_ms"
printf '%-72s %s\n' "headless hour of play, the program, s of wall time" "$hour_plain (about $(x_real "$hour_plain") × real time)"
printf '%-72s %s\n' "headless hour of play with --wav (a new file each run), s of wall time" "$hour_wav ($(ratio_of_medians "$hour_wav" "$hour_plain") × without; ${wav_size:-?})"
printf '%-72s %s\n' "headless hour of play, the node build, s of wall time" "$hour_node"
printf '%-72s %s\n' "headless hour of play, in process (qbm_headless_bench), ms" "$hour_in_process_ms"
printf '%-72s %s\n' "peak resident memory, headless (the hour of play), MB" "$headless_peak_mb"
labels=(table CSV JSON HTML)
for i in 0 1 2 3; do
  printf '%-72s %s\n' "report over 1,000 statistics files, ${labels[$i]}, ms for the whole command" "${report_ms[$i]:-?}"
done
for size in 1920 3840; do
  label=$([ "$size" = 1920 ] && echo "1920x1200, window" || echo "3840x2160, full screen")
  printf '%-72s %s\n' "desktop $label: first frame, ms" "$(window_figure "first frame" "$size" 1)"
  printf '%-72s %s\n' "desktop $label: first frame of a bare SDL2 window opened so, ms" "$(window_figure "first frame, bare SDL2 window" "$size" 1)"
  printf '%-72s %s\n' "desktop $label: idle CPU on the main screen, % of a core" "$(window_figure "idle CPU, main screen" "$size" 3)"
  printf '%-72s %s\n' "desktop $label: idle CPU in a game at Beginner, % of a core" "$(window_figure "idle CPU, game" "$size" 3)"
  printf '%-72s %s\n' "desktop $label: the ending's CPU, % of a core" "$(window_figure "ending CPU" "$size" 2)"
  printf '%-72s %s\n' "desktop $label: the X server's CPU meanwhile, % of a core" "$(window_figure "ending CPU, X server" "$size" 2)"
  printf '%-72s %s\n' "desktop $label: peak memory in a game, MB" "$(window_figure "peak resident memory, game" "$size" 1)"
  printf '%-72s %s\n' "desktop $label: peak memory in the ending, MB" "$(window_figure "peak resident memory, ending" "$size" 1)"
done
