#!/usr/bin/env bash
# Compares the speed of two builds: the load, detection, redraw, display and
# batch benchmarks of each, run alternately as whole processes for several
# rounds, and per measure the medians of before and after, wall and processor
# time, and the difference in %, with the noise of each and the best runs. A
# figure more than 5 % slower is flagged, and the exit status is then 1.
#
#   tools/compare-speed.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR
#
# Each build directory is a Release build tree with -DTARV_BENCH=ON (the
# benchmarks in bench/). ROUNDS (default 7) sets the rounds, MINUTES (default
# 30) the length of the recordings of load_bench and batch_bench, BENCHES a
# subset of the benchmarks ("batch_bench analysis_bench"). Run it
# with no other heavy work on the machine where possible: such work shows as
# noise, most in the wall times. RAW=FILE keeps every single measurement
# (round, build, measure, wall, cpu; tab-separated).
set -uo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen

usage() {
  echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR" >&2
  exit 2
}
if [ $# -ne 2 ]; then usage; fi
rounds=${ROUNDS:-7}
minutes=${MINUTES:-30}
limit=5  # per cent slower that is flagged

benches=(${BENCHES:-load_bench analysis_bench redraw_bench display_bench batch_bench})
# The folder of a build tree's benchmarks: bench/, or wherever a rearranged
# tree holds them.
bench_dir() {
  local dir b found
  [ -f "$1/CMakeCache.txt" ] || { echo "$0: $1 is not a CMake build tree" >&2; return 1; }
  dir="$(cd "$1" && pwd -P)/bench"
  if [ ! -x "$dir/${benches[0]}" ]; then
    found="$(find "$1" -name CMakeFiles -prune -o -type f -name "${benches[0]}" -perm -u+x -print | sort | head -n 1)"
    [ -n "$found" ] && dir="$(cd "$(dirname "$found")" && pwd -P)"
  fi
  for b in "${benches[@]}"; do
    [ -x "$dir/$b" ] || { echo "$0: no $b in $1 (a Release build with -DTARV_BENCH=ON)" >&2; return 1; }
  done
  echo "$dir"
}
before="$(bench_dir "$1")" || exit 2
after="$(bench_dir "$2")" || exit 2

work="$(mktemp -d /tmp/tarv-speed.XXXXXX)" || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2  # whatever a benchmark leaves in its folder goes with it
mkdir -p "$work/load" "$work/batch"
results="$work/results.tsv"
: >"$results"

# The measures a benchmark prints, as "name<TAB>wall<TAB>cpu" lines (cpu "-"
# where the benchmark times the wall clock only); its whole process follows.
measures() {
  case $1 in
    load_bench)
      # format file data | read alloc load ratio own | readcpu alloccpu loadcpu ...
      awk '$4 == "|" && $10 == "|" { printf "load %s ms\t%s\t%s\n", $1, $7, $13 }' "$2" ;;
    analysis_bench)
      awk '$1 == "FindSpikes" || $1 == "FindBursts" {
             for (i = 2; i < NF; i++) { if ($i == "wall") w = $(i + 1); if ($i == "cpu") c = $(i + 1) }
             printf "detection %s ms\t%s\t%s\n", $1, w, c }' "$2" ;;
    redraw_bench)
      awk '$1 == "10.0" || $1 == "999.9" { printf "redraw %s s window ms\t%s\t-\n", $1, $2 }
           /release to painted panel/ {
             for (i = 1; i < NF; i++) if ($i == "median") m = $(i + 1)
             split($0, p, ","); sub(/ window.*/, "", p[2]); sub(/^ /, "", p[2])
             printf "scroll release %s window ms\t%s\t-\n", p[2], m }' "$2" ;;
    display_bench)
      awk '/^summaries of/ { for (i = 1; i < NF; i++) if ($i == "in") printf "summaries built s\t%s\t-\n", $(i + 1) }
           $1 == "10.0" || $1 == "1800.0" { printf "summary columns %s s us\t%s\t-\n", $1, $2 }
           /^DrawAllGraphs/ { printf "DrawAllGraphs us\t%s\t-\n", $(NF - 1) }' "$2" ;;
    batch_bench)
      awk '/^load alone/ { printf "batch --info ms\t%s\t%s\n", $4, $7 }
           /^load\+extract\+save/ { printf "batch extract+save ms\t%s\t%s\n", $2, $5 }' "$2" ;;
  esac
}

# Runs one benchmark of one build, appends its measures to the results.
run_one() {
  local round=$1 side=$2 dir=$3 bench=$4 args=() t
  case $bench in
    load_bench) args=(--minutes "$minutes" --repeat 1 --dir "$work/load" --keep) ;;
    batch_bench) args=(--minutes "$minutes" --repeat 1 --dir "$work/batch" --keep) ;;
  esac
  local TIMEFORMAT='%R %U %S'
  { time "$dir/$bench" "${args[@]}" >"$work/out" 2>"$work/err"; } 2>"$work/time"
  local status=$?
  if [ "$status" -ne 0 ] && [ "$bench" != load_bench ] && [ "$bench" != batch_bench ]; then
    # load and batch exit 1 when a target of their own is missed; the times still count.
    echo "$0: $bench of $dir failed with status $status:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  read -r t user sys <"$work/time"
  {
    measures "$bench" "$work/out" | sed -e "s/^/$round\t$side\t/"
    printf '%s\t%s\t%s process s\t%s\t%s\n' "$round" "$side" "$bench" "$t" \
      "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
  } >>"$results"
  [ "$(measures "$bench" "$work/out" | wc -l)" -gt 0 ] || {
    echo "$0: nothing read from the output of $bench:" >&2
    cat "$work/out" >&2
    exit 1
  }
}

# "median spread best" of the numbers on standard input: spread is the
# interquartile range in % of the median, the noise of that figure; best the
# smallest, the run least disturbed by other work. "- - -" when the
# benchmark gives no such figure.
stats() {
  grep -v '^-$' | sort -g | awk '{ v[NR] = $1 }
    END {
      if (NR == 0) { print "- - -"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      lo = v[int((NR + 3) / 4)]; hi = v[NR + 1 - int((NR + 3) / 4)]
      printf("%s %.1f %s\n", m, (m > 0 ? (hi - lo) / m * 100 : 0), v[1])
    }'
}

# The change from b to a in %, signed.
change() { awk -v b="$1" -v a="$2" 'BEGIN { if (b > 0) printf "%+.1f", (a - b) / b * 100; else print "+0.0" }'; }
# "!" when a change is more than the limit slower, else " ".
flag() { if awk -v d="$1" -v l="$limit" 'BEGIN { exit !(d > l) }'; then echo "!"; else echo " "; fi; }

echo "before: $before"
echo "after:  $after"
echo "rounds: $rounds, recordings of $minutes minutes; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
# A first, untimed pass: the recordings of load_bench and batch_bench are
# written, caches and the processor's clock warmed.
for bench in "${benches[@]}"; do run_one 0 warm "$before" "$bench"; done
: >"$results"
for ((r = 1; r <= rounds; r++)); do
  for bench in "${benches[@]}"; do
    # Alternate which build goes first, so that a drift of the machine
    # falls on both alike.
    if ((r % 2)); then
      run_one "$r" before "$before" "$bench"
      run_one "$r" after "$after" "$bench"
    else
      run_one "$r" after "$after" "$bench"
      run_one "$r" before "$before" "$bench"
    fi
  done
  echo "round $r of $rounds done ($(($(date +%s) - start)) s)"
done

echo
echo "Medians of $rounds rounds, after against before; noise: the larger interquartile range of"
echo "the two in % of the median; best: the smallest processor time (wall where the benchmark"
echo "gives none), the run least disturbed. '!' marks a figure more than $limit % slower."
printf '%-34s %9s %9s %7s %6s   %9s %9s %7s %6s   %9s %9s %7s\n' "measure" "wall bef" "wall aft" "diff" \
  "noise" "cpu bef" "cpu aft" "diff" "noise" "best bef" "best aft" "diff"
slower=0
while IFS= read -r name; do
  line=$(printf '%-34s' "$name")
  best_b="" best_a=""
  for col in 4 5; do
    read -r b nb mb < <(awk -F'\t' -v n="$name" -v c="$col" '$3 == n && $2 == "before" { print $c }' "$results" | stats)
    read -r a na ma < <(awk -F'\t' -v n="$name" -v c="$col" '$3 == n && $2 == "after" { print $c }' "$results" | stats)
    if [ "$b" = "-" ] || [ "$a" = "-" ]; then
      line+=$(printf ' %9s %9s %7s %6s  ' - - - -)
      continue
    fi
    best_b=$mb best_a=$ma
    d=$(change "$b" "$a")
    f=$(flag "$d")
    [ "$f" = " " ] || slower=$((slower + 1))
    noise=$(awk -v x="$nb" -v y="$na" 'BEGIN { printf("%.1f", (x > y ? x : y)) }')
    line+=$(printf ' %9s %9s %6s%%%s %5s%%  ' "$b" "$a" "$d" "$f" "$noise")
  done
  d=$(change "$best_b" "$best_a")
  f=$(flag "$d")
  [ "$f" = " " ] || slower=$((slower + 1))
  line+=$(printf ' %9s %9s %6s%%%s' "$best_b" "$best_a" "$d" "$f")
  echo "$line"
done < <(cut -f3 "$results" | awk '!seen[$0]++')
if [ -n "${RAW:-}" ]; then cp "$results" "$RAW"; fi
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(($(date +%s) - start)) s in all"
if [ "$slower" -gt 0 ]; then
  echo "$slower figure(s) more than $limit % slower (marked !)"
  exit 1
fi
echo "no figure more than $limit % slower"
