#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a Debug
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and a Release
# build, whose test programs then also run whole and shuffled.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build/test-debug -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=ON -DTARV_BENCH=OFF
cmake --build build/test-debug -j"$jobs"
# Leak checks need the sanitizer's thread stopping, which some sandboxes forbid:
# keep them where a small probe shows they work.
if ASAN_OPTIONS=detect_leaks=1 build/test-debug/tests/channels/channels_test \
     --gtest_filter=ChannelTable.NamesKeepFourCharacters >/dev/null 2>&1; then
  export ASAN_OPTIONS=detect_leaks=1
else
  echo "leak checks are not available here; running without them"
  export ASAN_OPTIONS=detect_leaks=0
fi
ctest --test-dir build/test-debug --output-on-failure -j"$jobs"
cmake -S . -B build/test-release -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=ON
cmake --build build/test-release -j"$jobs"
ctest --test-dir build/test-release --output-on-failure -j"$jobs"
# ctest gives every test a process of its own; each test program must also
# pass whole and shuffled, where module state left by one test meets the next.
tools/check-test-isolation.sh build/test-release
