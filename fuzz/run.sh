#!/usr/bin/env bash
# Runs libFuzzer targets for a while each, at lowest priority, two at a time.
#   fuzz/run.sh [SECONDS [TARGET...]]
#   (default 600 s; abf settings results scp text spikes journal journal_framed
#   conditions)
# Builds build/fuzz with clang (-DTARV_FUZZ=ON) first. Each target's working
# corpus starts from fuzz/corpus/TARGET, generated recordings (abf) and the
# shared test data where present; crash inputs land in build/fuzz/work/TARGET/
# as crash-* / leak-* / oom-* / timeout-*. Copy small ones into
# fuzz/regressions/TARGET/ once fixed: ctest replays them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(abf settings results scp text spikes journal journal_framed conditions)

build="$root/build/fuzz"  # absolute: the targets change the current directory
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARV_FUZZ=ON \
  -DTARV_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" -j2 --target tarv-gen "${targets[@]/#/fuzz_}"

testdata="$root/../shared/testdata"
run_one() {
  local t=$1 work="$build/work/$1"
  mkdir -p "$work/corpus" "$work/seeds"
  cp -n fuzz/corpus/"$t"/* "$work/seeds/" 2>/dev/null || true
  if [ "$t" = abf ]; then
    "$build/tools/tarv-gen" --channels 3 --duration 0.05 --version 1.7 --seed 5 --out "$work/seeds/gen-int16.abf" >/dev/null
    "$build/tools/tarv-gen" --channels 2 --duration 0.05 --float --seed 6 --out "$work/seeds/gen-float.abf" >/dev/null
    "$build/tools/tarv-gen" --channels 16 --duration 0.01 --version 1.83 --seed 8 --out "$work/seeds/gen-16ch.abf" >/dev/null
    "$build/tools/tarv-gen" --channels 3 --duration 0.05 --abf2 --seed 9 --out "$work/seeds/gen-abf2.abf" >/dev/null
    "$build/tools/tarv-gen" --channels 2 --duration 0.05 --abf2 --float --seed 10 --out "$work/seeds/gen-abf2-float.abf" >/dev/null
    for f in "$testdata"/abf1/*.abf "$testdata"/abf2/*.abf; do
      [ -f "$f" ] && head -c 65536 "$f" > "$work/seeds/$(basename "$f")"
    done
  fi
  # Leak checks need ptrace, which sandboxes may forbid. The timeout is long:
  # at lowest priority on a busy machine a run may wait long for a core.
  ASAN_OPTIONS=detect_leaks=0 nice -n 19 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" \
    -max_len=65536 -rss_limit_mb=1536 -timeout=300 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$work/seeds" >"$work/log.txt" 2>&1 || true
  grep -E '^#[0-9]+.*(DONE|pulse)|stat::|SUMMARY|ERROR' "$work/log.txt" | tail -12
  ls "$work" | grep -E '^(crash|leak|oom|timeout|slow-unit)-' || echo "$t: no crash inputs"
}

# Two at a time: the machine's cores are shared.
pids=()
for t in "${targets[@]}"; do
  run_one "$t" > "$build/work-$t.summary" 2>&1 &
  pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
wait
for t in "${targets[@]}"; do echo "== $t"; cat "$build/work-$t.summary"; done
