#!/usr/bin/env bash
# The series table end to end: the batch command with the phase analysis over
# COUNT recordings of MINUTES minutes (the demo's four nerves, 10 kHz), once
# without --table and once with it; the difference is what the table costs
# beyond the analysis (target: at most 2 s for 100 recordings of 30 minutes,
# about 900,000 rows).
#
#   bench/series_table_bench.sh [BUILD_DIR [WORK_DIR]]
#   (environment: COUNT=100 MINUTES=30)
#
# The recordings are one generated file under COUNT names (symbolic links),
# each started 35 minutes after the one before it; the file is read once
# before timing so that both runs find it in the page cache. Each run prints
# wall time and processor time (/usr/bin/time).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/rel}" && pwd)"
work="${2:-/tmp/tarv-series-table}"
count=${COUNT:-100}
minutes=${MINUTES:-30}
batch="$build/app/tarvenholt-batch"
gen="$build/tools/tarv-gen"

mkdir -p "$work"
cd "$work"
source="$work/source-$minutes.abf"
[ -f "$source" ] || "$gen" --duration $((minutes * 60)) --seed 5 --out "$source" >/dev/null
recordings=()
for i in $(seq 1 "$count"); do
  r=$(printf "rec_%03d.abf" "$i")
  ln -sf "$source" "$r"
  recordings+=("$r")
done
sed -e "s|@DATADIR@|$work|g" "$root/tools/demo/Kelvoro.ini.in" > "$work/Kelvoro.ini"
cat "$source" > /dev/null
args=(--settings "$work/Kelvoro.ini" --phase PD --suspicious skip --save none)
echo "$count recordings of $minutes minutes (4 channels, 10 kHz); $(nproc) cores"

measure() {  # name, extra options...
  local name=$1
  shift
  rm -rf "$work/$name"
  mkdir -p "$work/$name"
  /usr/bin/time -f "%e %U %S" -o "$work/$name.time" \
    "$batch" "${args[@]}" --save-dir "$work/$name" "$@" "${recordings[@]}" >/dev/null 2>"$work/$name.err"
  read -r wall user sys < "$work/$name.time"
  printf "%-14s wall %7.2f s  processor %7.2f s\n" "$name" "$wall" "$(echo "$user + $sys" | bc -l)"
}

measure without-table
measure with-table --table series.csv
read -r w0 u0 s0 < "$work/without-table.time"
read -r w1 u1 s1 < "$work/with-table.time"
rows=$(($(wc -l < "$work/with-table/series.csv") - 1))
printf "table: %d rows, %s; beyond the analysis: wall %.2f s, processor %.2f s\n" "$rows" \
  "$(du -h "$work/with-table/series.csv" | cut -f1)" "$(echo "$w1 - $w0" | bc -l)" \
  "$(echo "$u1 + $s1 - $u0 - $s0" | bc -l)"
