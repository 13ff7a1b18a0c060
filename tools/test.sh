#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a Debug
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and a Release
# build, whose test programs then also run whole and shuffled. The programs
# that fill arrays on a second thread (the ABF reader's test and commands
# posted into loads) also run under ThreadSanitizer, in a build of only them
# and the libraries they link. Where mingw-w64 and Wine are installed, the
# Windows build of the core and its tests runs under Wine last.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
# The floors are checked once, in the Release build below.
cmake -S . -B build/test-debug -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=ON -DTARV_BENCH=OFF \
  -DTARV_FLOOR_CHECK=OFF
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
ctest --test-dir build/test-debug --output-on-failure -j"$jobs" --timeout 900
# The Python module is built and tested here (its tests run Debian's python3).
cmake -S . -B build/test-release -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=ON -DTARV_PYTHON=ON
cmake --build build/test-release -j"$jobs"
ctest --test-dir build/test-release --output-on-failure -j"$jobs" --timeout 900

# ctest gives every test a process of its own; each test program must also
# pass whole and shuffled, where module state left by one test meets the next.
tools/check-test-isolation.sh build/test-release

# ThreadSanitizer of this compiler cannot start where the kernel randomises
# addresses more than it expects; then it runs with randomisation off, and
# where that is not allowed either (some containers) it is left out.
tsan_tests() {
  local dir=build/test-tsan
  local run=()
  local tests=(tests/files/files_abf_values_test tests/app/gui_load_guard_test
               tests/app/gui_live_preview_test tests/display/detection_preview_test)
  mkdir -p "$dir"
  printf 'int main() { return 0; }\n' | c++ -fsanitize=thread -x c++ - -o "$dir/probe"
  if ! "$dir/probe" >/dev/null 2>&1; then
    run=(setarch "$(uname -m)" -R)
    if ! "${run[@]}" "$dir/probe" >/dev/null 2>&1; then
      echo "ThreadSanitizer cannot run here; its tests are left out"
      return 0
    fi
  fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTARV_TSAN=ON -DTARV_BENCH=OFF
  "${run[@]}" cmake --build "$dir" -j"$jobs" --target "${tests[@]##*/}"
  # Qt's own threads are not instrumented: races are looked for in this
  # program's code only.
  local t
  for t in "${tests[@]}"; do
    echo "ThreadSanitizer: $t"
    TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1" \
      timeout -k 10 900 "${run[@]}" "$dir/$t" ||
      { echo "FAIL (ThreadSanitizer, exit status $?; 124: over 900 s): $t" >&2; return 1; }
  done
}
tsan_tests

# The Windows build (no Qt) under Wine, its batch outputs against this build's.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
   { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || command -v wine >/dev/null; }; then
  tools/test-windows.sh build/test-release
else
  echo "mingw-w64 or Wine is missing: the Windows build is left out"
fi
