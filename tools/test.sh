#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a Debug
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
cmake -S . -B build/test-debug -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=ON -DTARV_BENCH=OFF
cmake --build build/test-debug -j"$jobs"
ctest --test-dir build/test-debug --output-on-failure -j"$jobs"
cmake -S . -B build/test-release -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=ON
cmake --build build/test-release -j"$jobs"
ctest --test-dir build/test-release --output-on-failure -j"$jobs"
