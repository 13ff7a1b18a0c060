#!/bin/bash
# Keys pressed while a recording loads are dropped, never run after the load:
# real key presses (the X server's XTest) into the program on a display of
# its own. The second Ctrl+O below arrives while the recording loads; the
# Open dialog must not come up once the load is over.
#
#   input_during_load.sh PROGRAM TARV-GEN
set -u
program=$1 generator=$2
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb or xdotool is not installed"
  exit 77
fi
dir=$(mktemp -d)
xvfb= app=
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program output:"; cat "$dir/program.log" 2>/dev/null
  exit 1
}
# 8 channels, 1 hour: long enough to load that a key lands inside the load.
"$generator" --channels 8 --duration 3600 --out "$dir/long.abf" >/dev/null || fail "no recording"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$dir/display")"
unset QT_QPA_PLATFORM

cd "$dir" || exit 1
"$program" >"$dir/program.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "no file loaded" | head -n1)
[ -n "$window" ] || fail "the window did not come up"
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "Open Data File" | head -n1)
[ -n "$dialog" ] || fail "Ctrl+O opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$dir/long.abf"
# Return starts the load; Ctrl+O comes to the window while it runs.
xdotool key Return
xdotool windowfocus "$window"
xdotool key ctrl+o
loaded=
for _ in $(seq 300); do
  if xdotool search --onlyvisible --name "long.abf" >/dev/null 2>&1; then loaded=1; break; fi
  sleep 0.1
done
[ -n "$loaded" ] || fail "the recording did not load"
# Time for whatever the load held back to come through.
sleep 2
if xdotool search --onlyvisible --name "Open Data File" >/dev/null 2>&1; then
  fail "the Ctrl+O pressed during the load opened the Open dialog after it"
fi
kill -0 "$app" 2>/dev/null || fail "the program ended"
echo "the key pressed during the load was dropped"
