#!/usr/bin/env bash
# Installs what is missing, builds the program, makes a demo recording with a
# settings file that points at it, and starts the program in that folder on
# that recording.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=OFF >/dev/null
cmake --build build/release -j"$jobs" --target tarvenholt tarvenholt-batch tarv-gen

demo="$root/build/demo"
mkdir -p "$demo"
if [ ! -f "$demo/demo.abf" ]; then
  build/release/tools/tarv-gen --channels 4 --duration 120 --seed 7 \
    --comment "Tarvenholt demo recording" --out "$demo/demo.abf"
fi
# A second recording of the same preparation, for the step buttons.
if [ ! -f "$demo/demo2.abf" ]; then
  build/release/tools/tarv-gen --channels 4 --duration 120 --seed 8 --time 38520 \
    --comment "Tarvenholt demo recording, second run" --out "$demo/demo2.abf"
fi
# The settings file is read from the directory the program starts in.
if [ ! -f "$demo/Kelvoro.ini" ]; then
  sed -e "s|@DATADIR@|$demo|g" tools/demo/Kelvoro.ini.in > "$demo/Kelvoro.ini"
fi
cd "$demo"
# The demo opens at once, as File > Open ABF would open it.
exec "$root/build/release/app/tarvenholt" "$demo/demo.abf"
