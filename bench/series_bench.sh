#!/usr/bin/env bash
# A series of recordings through the batch command: one command over all of
# them, against GNU parallel running one command per recording, two at a time.
#
#   bench/series_bench.sh [BUILD_DIR [WORK_DIR]]
#   (environment: COUNT=8 MINUTES=30 CHANNELS=8 JOBS=2)
#
# BUILD_DIR holds a Release build with tools/tarv-gen and app/tarvenholt-batch
# (default build/rel). The recordings (8 channels, 10 kHz, seeds 1..COUNT) are
# generated into WORK_DIR once and read once before timing, so both runs find
# them in the page cache. Each run prints wall time, CPU time, peak resident
# memory of the largest process and the page faults of all its processes
# (/usr/bin/time, which counts every process waited for), and perf's counts
# where perf may read them. The outputs of the two runs are compared byte for
# byte.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/rel}" && pwd)"
work="${2:-/tmp/tarv-series}"
count=${COUNT:-8}
minutes=${MINUTES:-30}
channels=${CHANNELS:-8}
jobs=${JOBS:-2}
batch="$build/app/tarvenholt-batch"
gen="$build/tools/tarv-gen"
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 1; }

mkdir -p "$work"
cd "$work"
recordings=()
for i in $(seq 1 "$count"); do
  r="$work/series$i.abf"
  [ -f "$r" ] || "$gen" --channels "$channels" --duration $((minutes * 60)) --seed "$i" \
                   --time $((36000 + (i - 1) * minutes * 60)) --out "$r" >/dev/null
  recordings+=("$r")
done
sed -e "s|@DATADIR@|$work|g" "$root/tools/demo/Kelvoro.ini.in" > "$work/Kelvoro.ini"
cat "${recordings[@]}" > /dev/null
args=(--settings "$work/Kelvoro.ini" --phase PD --suspicious skip)
echo "$count recordings: $channels channels, $minutes minutes, 10 kHz ($(du -ch "${recordings[@]}" | tail -1 | cut -f1) in all); $(nproc) cores"

perf_ok=0
perf stat -e page-faults true >/dev/null 2>&1 && perf_ok=1

measure() {  # name, command...
  local name=$1
  shift
  local out="$work/$name"
  rm -rf "$out"
  mkdir -p "$out"
  local stat="$work/$name.time"
  /usr/bin/time -f "%e %U %S %M %R %F" -o "$stat" "$@" >/dev/null 2>"$work/$name.err" || true
  read -r wall user sys rss minor major < "$stat"
  printf "%-22s wall %7.1f s  user %7.1f s  sys %6.1f s  peak RSS %6.0f MB  minor faults %9d  major %d\n" \
    "$name" "$wall" "$user" "$sys" "$(echo "$rss / 1024" | bc -l)" "$minor" "$major"
}

measure one-command "$batch" "${args[@]}" --save-dir "$work/one-command" "${recordings[@]}"
measure "parallel-j$jobs" parallel --will-cite -j "$jobs" "$batch" "${args[@]}" \
  --save-dir "$work/parallel-j$jobs" {} ::: "${recordings[@]}"
measure parallel-j1 parallel --will-cite -j 1 "$batch" "${args[@]}" \
  --save-dir "$work/parallel-j1" {} ::: "${recordings[@]}"

if [ "$perf_ok" = 1 ]; then
  for name in one-command "parallel-j$jobs"; do
    rm -rf "$work/perf-$name" && mkdir -p "$work/perf-$name"
    if [ "$name" = one-command ]; then
      cmd=("$batch" "${args[@]}" --save-dir "$work/perf-$name" "${recordings[@]}")
    else
      cmd=(parallel --will-cite -j "$jobs" "$batch" "${args[@]}" --save-dir "$work/perf-$name" {} ::: "${recordings[@]}")
    fi
    echo "perf stat, $name:"
    perf stat -e task-clock,page-faults,context-switches,cpu-migrations "${cmd[@]}" 2>&1 >/dev/null \
      | grep -E 'task-clock|page-faults|elapsed|user|sys' | sed 's/^/  /'
  done
fi

same=1
for f in "$work"/one-command/*; do
  cmp -s "$f" "$work/parallel-j$jobs/$(basename "$f")" || { echo "differs: $(basename "$f")"; same=0; }
done
[ "$same" = 1 ] && echo "outputs of both runs are the same bytes ($(ls "$work/one-command" | wc -l) files)"
