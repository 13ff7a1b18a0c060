#!/bin/sh
# Runs every test program whole and shuffled (seeds 1..5) and lists the runs
# that fail. ctest runs one test per process and hides leaks of module state
# from one test into the next; this does not.
# Usage: tools/check-test-isolation.sh [build-folder...]   (default: build/*)
# TEST_TIMEOUT (default 900) limits each run in seconds.
set -u
cd "$(dirname "$0")/.." || exit 2
export QT_QPA_PLATFORM=offscreen
seeds="${SEEDS:-1 2 3 4 5}"
# Seconds one whole run of a program may take (a hang fails, named).
limit="${TEST_TIMEOUT:-900}"
[ $# -gt 0 ] || set -- build/*
builds="$*"
failed=0
passed=0
for build in "$@"; do
  [ -d "$build/tests" ] || continue
  for exe in $(find "$build/tests" -type f -perm -u+x -name '*_test' | sort); do
    log=$(mktemp)
    for mode in whole $seeds; do
      if [ "$mode" = whole ]; then
        set -- ; label="whole"
      else
        set -- --gtest_shuffle "--gtest_random_seed=$mode"; label="seed $mode"
      fi
      status=0
      (cd "$(dirname "$exe")" && timeout -k 10 "$limit" "./$(basename "$exe")" "$@") >"$log" 2>&1 ||
        status=$?
      if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
          echo "FAIL $exe ($label): still running after $limit s, ended"
        else
          echo "FAIL $exe ($label)"
        fi
        grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sed 's/ ([0-9]* ms)$//' | sort -u | sed 's/^/    /'
        grep -qE '^\[  FAILED  \]' "$log" || tail -n 3 "$log" | sed 's/^/    /'
      fi
    done
    rm -f "$log"
  done
done
if [ $((passed + failed)) -eq 0 ]; then
  echo "no test programs found under $builds"
  exit 1
fi
if [ "$failed" -eq 0 ]; then echo "all test programs pass whole and shuffled"; fi
echo "isolation: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
