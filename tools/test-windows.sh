#!/usr/bin/env bash
# The Windows build: cross-compiles the core, the batch command, the generator
# and the core's tests with mingw-w64 (the windows-mingw preset), runs every
# test program whole under Wine, then runs the batch command of both builds on
# generated recordings of each format and on the shared real ABF files and
# compares every file they write, byte for byte, and what they print. The one
# difference allowed in the files is the "datafile=" line, which holds the
# recording's Windows path (Z:\...\demo.abf where Linux has /.../demo.abf);
# in what they print, paths in Windows form and Windows line ends.
#
#   tools/test-windows.sh [LINUX_BUILD_DIR]
#
# LINUX_BUILD_DIR (default build/test-release) is a Release build tree of
# this project; its tarvenholt-batch and tarv-gen are built there if missing.
# The Windows build goes to build/mingw, Wine's prefix inside it; no display
# is needed. Exit status 0 only when every test passes and every file is the same.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
linux_build=${1:-build/test-release}
win_build=build/mingw
jobs=$(nproc 2>/dev/null || echo 2)
export LC_ALL=C TZ=UTC

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
if [ -z "$wine" ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "$0: needs wine64 and g++-mingw-w64-x86-64-posix (tools/install-deps.sh)" >&2
  exit 2
fi

secs() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(secs)" 'BEGIN { printf "%.1f", b - a }'; }

# ---- Build ---------------------------------------------------------------------

start=$(secs)
cmake --preset windows-mingw >/dev/null || exit 1
cmake --build "$win_build" -j"$jobs" || exit 1
build_time=$(elapsed "$start")
if [ ! -x "$linux_build/app/tarvenholt-batch" ] || [ ! -x "$linux_build/tools/tarv-gen" ]; then
  [ -f "$linux_build/CMakeCache.txt" ] ||
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=OFF >/dev/null || exit 1
  cmake --build "$linux_build" -j"$jobs" --target tarvenholt-batch tarv-gen || exit 1
fi

# ---- Wine ----------------------------------------------------------------------

export WINEPREFIX="$root/$win_build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
run_start=$(secs)
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1
# One server for all the runs below, ended with them.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -p >/dev/null 2>&1 </dev/null
stop_wine() { "$wineserver" -k >/dev/null 2>&1; "$wineserver" -w >/dev/null 2>&1; }
trap stop_wine EXIT

failed=0
results="$root/$win_build/windows-tests"
rm -rf "$results"
mkdir -p "$results"
# Every test program whole, two at a time.
mapfile -t tests < <(cd "$win_build" && find tests -name '*_test.exe' | sort)
run_test() {
  local t=$1 name
  name=$(basename "$t" .exe)
  local status=0
  timeout -k 10 "$limit" "$wine" "$root/$win_build/$t" >"$results/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "pass $name $(grep -E '^\[  PASSED  \]' "$results/$name.log" | head -n 1)"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAIL $name: still running after $limit s, ended (see $results/$name.log)"
  else
    echo "FAIL $name (see $results/$name.log)"
  fi
}
export -f run_test
# Seconds one test program may run under Wine (a hang fails, named).
limit=${TEST_TIMEOUT:-900}
export wine root win_build results limit
printf '%s\n' "${tests[@]}" | xargs -P "$jobs" -I{} bash -c 'run_test {}' | sort >"$results/summary"
cat "$results/summary"
grep -q '^FAIL' "$results/summary" && failed=1
[ "${#tests[@]}" -gt 0 ] || { echo "no test programs in $win_build"; failed=1; }
test_time=$(elapsed "$run_start")

# ---- The batch command of both builds ----------------------------------------

work="$root/$win_build/compare"
IN="$work/inputs"
rm -rf "$work"
mkdir -p "$IN" "$work/home" "$work/tmp"
# The Linux batch's home and temporary folder inside the work folder (Wine
# keeps its own: its server is found through the TMPDIR it started with).
linux_env=(env HOME="$work/home" TMPDIR="$work/tmp")
gen="$linux_build/tools/tarv-gen"
lbatch="$root/$linux_build/app/tarvenholt-batch"
wbatch="$root/$win_build/app/tarvenholt-batch.exe"
# Wine's drive Z: is the Linux root.
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

g() { "$gen" "$@" >>"$work/gen.log" 2>&1 || { echo "tarv-gen $* failed" >&2; exit 2; }; }
g --channels 4 --duration 60 --seed 7 --comment "Tarvenholt demo recording" --out "$IN/demo.abf"
g --channels 4 --duration 60 --seed 8 --time 38520 --out "$IN/demo2.abf"
g --channels 4 --duration 30 --seed 7 --float --out "$IN/float.abf"
g --channels 8 --duration 30 --seed 11 --extra noise --out "$IN/eight.abf"
g --channels 4 --duration 60 --seed 7 --abf2 --out "$IN/abf2.abf"
g --channels 4 --duration 30 --seed 6 --abf2 --float --out "$IN/abf2float.abf"
for v in 712 734; do g --channels 4 --duration 30 --seed 7 --scp-version "$v" --out "$IN/scp$v.scp"; done
g --channels 4 --duration 20 --seed 7 --separator blank --out "$IN/text.tap"
g --channels 4 --duration 20 --seed 7 --separator comma --out "$IN/text.txt"
mkdir -p "$IN/spk" "$IN/real"
g --channels 4 --duration 60 --seed 7 --spike-dir "$IN/spk" --out "$IN/spk/gen.abf"
for f in ../shared/testdata/abf1/*.abf ../shared/testdata/abf2/*.abf; do
  [ -f "$f" ] && install -m 644 "$f" "$IN/real/$(basename "$(dirname "$f")")-$(basename "$f")"
done
sed -e "s|@DATADIR@|$IN|g" tools/demo/Kelvoro.ini.in >"$IN/Kelvoro.ini"

# c ID ARGS...: one command, in the folder ID of each build's run; paths in
# ARGS under the inputs are handed to Windows as Windows paths.
c() {
  local id=$1 a
  shift
  local wargs=()
  for a in "$@"; do
    case $a in "$IN"*) wargs+=("$(winpath "$a")") ;; *) wargs+=("$a") ;; esac
  done
  printf '%s\n' "$id" >>"$work/commands"
  mkdir -p "$work/linux/$id" "$work/windows/$id"
  # A command still running after the limit ends with status 124, which differs.
  (cd "$work/linux/$id" && timeout -k 10 "$limit" "${linux_env[@]}" "$lbatch" "$@" >../"$id".out 2>../"$id".err
   echo $? >../"$id".rc)
  (cd "$work/windows/$id" && timeout -k 10 "$limit" "$wine" "$wbatch" "${wargs[@]}" >../"$id".out 2>../"$id".err
   echo $? >../"$id".rc)
}

batch_start=$(secs)
K="$IN/Kelvoro.ini"
c info --settings "$K" --info "$IN/demo.abf" "$IN/abf2.abf" "$IN/scp712.scp" "$IN/text.tap"
c extract-abf1 --settings "$K" --save-dir . "$IN/demo.abf" "$IN/demo2.abf" "$IN/float.abf" "$IN/eight.abf"
c extract-abf2 --settings "$K" --save-dir . "$IN/abf2.abf" "$IN/abf2float.abf"
c extract-scp --settings "$K" --save-dir . "$IN/scp712.scp" "$IN/scp734.scp"
c extract-text --settings "$K" --save-dir . --rate 10000 "$IN/text.tap" "$IN/text.txt"
c phase --settings "$K" --save-dir . --phase PD --suspicious skip "$IN/demo.abf" "$IN/abf2.abf"
c frequency --settings "$K" --save-dir . --save none --frequency LP "$IN/demo2.abf"
c spikes-in --settings "$K" --save-dir . --spike-files --phase '#0' --suspicious skip "$IN/spk/"*.spk.txt
c export --settings "$K" --save-dir . --export 0,pdn "$IN/demo.abf" "$IN/scp734.scp"
c decimate --settings "$K" --save-dir . --rate 10000 --decimate 0.01,1 "$IN/abf2float.abf" "$IN/text.tap"
if compgen -G "$IN/real/*.abf" >/dev/null; then
  c real-info --settings "$K" --info "$IN/real/"*.abf
  c real-extract --settings "$K" --save-dir . "$IN/real/"*.abf
  c real-export --settings "$K" --save-dir . --export 0 --decimate 0.01,0 "$IN/real/"*.abf
fi
batch_time=$(elapsed "$batch_start")

# A Linux output as Windows writes it: the datafile line with the Windows path.
windows_form() {
  local z="Z:"
  awk -v z="$z" '/^datafile=\// { p = substr($0, 10); sub(/\r$/, "", p); cr = ($0 ~ /\r$/) ? "\r" : "";
                                   gsub("/", "\\", p); print "datafile=" z p cr; next } { print }' "$1"
}

# A Linux run's standard output or error as Windows writes it: paths of the
# inputs in Windows form, files in the save directory named .\x, no \r.
windows_text() {
  perl -pe 's{\Q'"$IN"'\E([^\s:,"]*)}{my $p = "Z:'"$IN"'$1"; $p =~ s{/}{\\}g; $p}ge;
            s{(^|\s)\./}{$1.\\}g' "$1"
}

files=0 different=0
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | sort); }
while read -r id; do
  diffs=()
  l="$work/linux/$id" w="$work/windows/$id"
  cmp -s <(listing "$l") <(listing "$w") || diffs+=("file names: $(diff <(listing "$l") <(listing "$w") | grep '^[<>]' | tr '\n' ' ')")
  while IFS= read -r -d '' f; do
    files=$((files + 1))
    [ -f "$w/$f" ] || continue
    cmp -s "$l/$f" "$w/$f" || cmp -s <(windows_form "$l/$f") "$w/$f" || diffs+=("$f")
  done < <(cd "$l" && find . -type f -printf '%P\0' | sort -z)
  for s in out err; do
    cmp -s <(windows_text "$work/linux/$id.$s") <(tr -d '\r' <"$work/windows/$id.$s") || diffs+=("std$s")
  done
  [ "$(cat "$work/linux/$id.rc")" = "$(cat "$work/windows/$id.rc")" ] ||
    diffs+=("exit status $(cat "$work/linux/$id.rc")/$(cat "$work/windows/$id.rc")")
  if [ ${#diffs[@]} -eq 0 ]; then
    printf '%-16s same\n' "$id"
  else
    printf '%-16s DIFFERENT: %s\n' "$id" "${diffs[*]}"
    different=$((different + 1))
  fi
done <"$work/commands"
echo "$files files compared, $different command(s) with differences (outputs in $work)"
[ "$different" -eq 0 ] || failed=1
# Every datafile line of the Windows outputs holds a Windows path.
if grep -rlE '^datafile=/' "$work/windows" >/dev/null 2>&1; then
  echo "a Windows output holds a Linux path in its datafile line"
  failed=1
fi

stop_wine
echo "Windows build ${build_time} s, tests under Wine ${test_time} s, batch commands of both builds ${batch_time} s"
[ "$failed" -eq 0 ] && echo "Windows build: all passed" || echo "Windows build: FAILED"
exit "$failed"
