#!/usr/bin/env bash
# Makes the user guide's screenshots: builds the program and tarv-screenshots,
# makes the demo recording and a second one beside it, and drives a whole
# session (open, extract all, save, print, phase analysis, help, next
# recording) without a screen. The pictures go to guide/images/; the session's
# other output (the printout as PDF, the saved files) stays in build/shots/.
#
#   tools/make-screenshots.sh            offscreen (no display needed)
#   tools/make-screenshots.sh --xvfb     on a virtual X screen (xvfb-run)
#   BUILD=build/dev tools/make-screenshots.sh   another build folder
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD:-build/release}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=OFF >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" -j"$jobs" --target tarvenholt tarv-gen tarv-screenshots

work="$root/build/shots"
rm -rf "$work"
mkdir -p "$work"
# The recordings sit where a user keeps them, so the pictures show a path a
# reader recognises (~/data/exp07/demo1.abf), not this machine's build folder.
session="$HOME/data/exp07"
if [ -e "$session" ] && [ ! -e "$session/.tarvenholt-screenshots" ]; then
  echo "$session exists and is not the screenshots' own folder: move it away first" >&2
  exit 1
fi
rm -rf "$session"
mkdir -p "$session"
touch "$session/.tarvenholt-screenshots"
"$build/tools/tarv-gen" --channels 4 --duration 120 --seed 7 \
  --comment "Tarvenholt demo recording" --out "$session/demo1.abf" >/dev/null
"$build/tools/tarv-gen" --channels 4 --duration 120 --seed 8 \
  --comment "Tarvenholt demo recording, the next one" --out "$session/demo2.abf" >/dev/null
sed -e "s|@DATADIR@|$session|g" tools/demo/Kelvoro.ini.in > "$session/Kelvoro.ini"

shots="$work/images"
# The guide beside the program carries the pictures of the last run, so the
# help window's own picture shows them.
cmake -E copy_directory guide "$build/app/guide"
# The test platform's own screen is 800 x 800; the pictures want a desktop's,
# so that windows keep the sizes they have there (the help window fits its screen).
cat > "$work/screen.json" <<'JSON'
{ "screens": [ { "name": "shots", "x": 0, "y": 0, "width": 1280, "height": 1024,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
run=(env QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json")
if [ "${1:-}" = "--xvfb" ]; then
  run=(env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24")
fi
(cd "$session" && "${run[@]}" "$root/$build/tools/tarv-screenshots" "$shots" \
   "$root/$build/app" "$session/demo1.abf") | tee "$work/session.log"

# The printout as a picture, where poppler's pdftoppm is installed.
if command -v pdftoppm >/dev/null && [ -f "$shots/print-all-extractions.pdf" ]; then
  pdftoppm -png -r 60 -singlefile "$shots/print-all-extractions.pdf" "$shots/print-all-extractions"
fi
mkdir -p guide/images
for f in main-raw main-all-extractions main-single-extraction save-options phase-results \
         main-after-step help-window series-table live-preview-raw live-preview-drag \
         live-preview-dialog live-preview-dialog-values edit-menu recover-dialog main-recovered; do
  cp "$shots/$f.png" guide/images/
done
echo "guide/images updated; the whole session is in $work (its recordings in $session)"
