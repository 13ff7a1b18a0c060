#!/usr/bin/env bash
# Runs one list of batch commands with two builds and compares what they do,
# byte for byte: every file each command writes (and the set of their names),
# its exit status, and its standard output and error (the build directories'
# paths replaced by BUILD). Meant for changes that must not change behaviour.
#
#   tools/compare-outputs.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [WORK_DIR]
#
# Each build directory is a CMake build tree of this project holding
# tarvenholt-batch (in app/) and tarv-gen (in tools/). The inputs are made
# once, with the BEFORE generator, in WORK_DIR/inputs (default: a new folder
# under /tmp, removed when all is the same); the real recordings of
# ../shared/testdata (or $TARV_TESTDATA) are added where present. Each
# build's commands run in WORK_DIR/run, which is then moved to WORK_DIR/before
# or WORK_DIR/after, so both builds see and write the same absolute paths.
#
# Prints one line per command, "same" or "DIFFERENT: ...", and a count; the
# exit status is 0 only when everything is the same, 2 for a usage error.
set -uo pipefail
export LC_ALL=C TZ=UTC QT_QPA_PLATFORM=offscreen

usage() {
  echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [WORK_DIR]" >&2
  exit 2
}
if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi

root="$(cd "$(dirname "$0")/.." && pwd)"
template="$root/tools/demo/Kelvoro.ini.in"
testdata="${TARV_TESTDATA:-$root/../shared/testdata}"

# A program of a build tree: where CMake puts it now (app/, tools/), else
# wherever the tree holds it, so that trees of a rearranged source still do.
find_exe() {
  local dir=$1 name=$2 usual=$3 found
  if [ -x "$dir/$usual/$name" ]; then
    echo "$dir/$usual/$name"
    return 0
  fi
  found="$(find "$dir" -name CMakeFiles -prune -o -type f -name "$name" -perm -u+x -print | sort | head -n 1)"
  [ -n "$found" ] || { echo "$0: no $name in $dir (build it first)" >&2; return 1; }
  echo "$found"
}
build_dir() {
  [ -f "$1/CMakeCache.txt" ] || { echo "$0: $1 is not a CMake build tree" >&2; return 1; }
  (cd "$1" && pwd -P)
}
before="$(build_dir "$1")" || exit 2
after="$(build_dir "$2")" || exit 2
before_batch="$(find_exe "$before" tarvenholt-batch app)" || exit 2
after_batch="$(find_exe "$after" tarvenholt-batch app)" || exit 2
before_gen="$(find_exe "$before" tarv-gen tools)" || exit 2

keep_work=1
if [ $# -eq 3 ]; then
  mkdir -p "$3" || exit 2
  work="$(cd "$3" && pwd -P)"
else
  work="$(mktemp -d /tmp/tarv-compare.XXXXXX)" || exit 2
  keep_work=0
fi
IN="$work/inputs"
RUN="$work/run"
for old in inputs run run.meta before after before.meta after.meta home tmp gen.log; do
  rm -rf "${work:?}/$old"
done
mkdir -p "$IN" "$work/home" "$work/tmp"
# The batch's start-up makes (and removes) a folder in the temporary
# directory, and a command without settings looks under HOME: both kept
# inside the work folder, the same for both builds.
export HOME="$work/home" TMPDIR="$work/tmp"

# ---- Inputs, made once with the BEFORE generator --------------------------------

gen() { "$before_gen" "$@" >>"$work/gen.log" 2>&1 || { echo "$0: tarv-gen $* failed (see $work/gen.log)" >&2; exit 2; }; }

make_inputs() {
  local d=120
  # The demo pair of tools/start.sh, and a third run that started earlier in
  # the day (its results sort before the others by start).
  gen --channels 4 --duration "$d" --seed 7 --comment "Tarvenholt demo recording" --out "$IN/demo.abf"
  gen --channels 4 --duration "$d" --seed 8 --time 38520 \
    --comment "Tarvenholt demo recording, second run" --out "$IN/demo2.abf"
  gen --channels 4 --duration "$d" --seed 9 --time 30000 --msec 250 --out "$IN/demo3.abf"
  # Two short runs on either side of midnight.
  gen --channels 4 --duration 30 --seed 12 --time 85800 --date 20240115 --out "$IN/late.abf"
  gen --channels 4 --duration 30 --seed 13 --time 600 --date 20240116 --out "$IN/early.abf"
  # ABF version 1 variants: float data, an older file version, the identity
  # sampling sequence, eight channels with noise on the unnamed ones.
  gen --channels 4 --duration 60 --seed 7 --float --out "$IN/float.abf"
  gen --channels 4 --duration 60 --seed 5 --version 1.7 --identity-seq --date 20231231 --out "$IN/v17.abf"
  gen --channels 8 --duration 60 --seed 11 --extra noise --out "$IN/eight.abf"
  # ABF version 2, int16 and float.
  gen --channels 4 --duration "$d" --seed 7 --abf2 --comment "Tarvenholt demo recording" --out "$IN/abf2.abf"
  gen --channels 4 --duration 60 --seed 6 --abf2 --float --out "$IN/abf2float.abf"
  # SCP in every header layout, one with a divisor.
  local v
  for v in 712 713 731 734; do
    gen --channels 4 --duration 60 --seed 7 --scp-version "$v" --out "$IN/scp$v.scp"
  done
  gen --channels 4 --duration 60 --seed 7 --scp-version 713 --divisor 2 --out "$IN/scpdiv.scp"
  # Text recordings with each separator.
  gen --channels 4 --duration 30 --seed 7 --separator blank --out "$IN/text.tap"
  gen --channels 4 --duration 30 --seed 7 --separator tab --out "$IN/text.asc"
  gen --channels 4 --duration 30 --seed 7 --separator comma --out "$IN/text.txt"
  # Spike files of every unit (beside their ABF recording).
  mkdir -p "$IN/spk"
  gen --channels 4 --duration 60 --seed 7 --spike-dir "$IN/spk" --out "$IN/spk/gen.abf"

  # Settings: the demo's (DataDir and SaveDir the inputs, so every command
  # that should not write there names --save-dir); one whose SaveDir is the
  # folder of the command that relies on it; one where every PD cycle shorter
  # than the mean is suspicious; one with other unit names (results files
  # whose channels differ); one that sets nothing up.
  sed -e "s|@DATADIR@|$IN|g" "$template" >"$IN/Kelvoro.ini"
  sed -e "s|@DATADIR@|$RUN/ini-savedir|g" "$template" >"$IN/savedir.ini"
  awk '/^\[Channel 1\]/ {c1 = 1} /^\[Channel 2\]/ {c1 = 0}
       c1 && /^DoubleThresh/ {print "DoubleThresh = 0.9"; next} {print}' "$IN/Kelvoro.ini" >"$IN/strict.ini"
  sed -e 's/^ChildernNames = LP /ChildernNames = LPX /' -e 's/^ChildernNames = PY /ChildernNames = PYX /' \
    "$IN/Kelvoro.ini" >"$IN/renamed.ini"
  printf '[Directories]\r\nSaveDir = %s\r\n' "$IN" >"$IN/empty.ini"

  # Conditions of a series: demo3 is left out (its rows get empty fields);
  # a file without a recording column.
  printf 'recording,temperature,drug\r\ndemo.abf,11,none\r\ndemo2.abf,13,"oxo, 1 uM"\r\n' >"$IN/conditions.csv"
  printf 'file,temperature\ndemo.abf,11\n' >"$IN/badconditions.csv"

  # Broken files: a cut ABF, an ABF header over garbage, an empty file, a cut
  # SCP, a text recording with words in it, a file of an unknown kind, a
  # broken spike file and a broken results file.
  head -c 3000 "$IN/demo.abf" >"$IN/cut.abf"
  { printf 'ABF '; head -c 6000 /dev/zero | tr '\0' 'x'; } >"$IN/garbage.abf"
  : >"$IN/empty.abf"
  head -c 700 "$IN/scp734.scp" >"$IN/cut.scp"
  printf 'Channel data\r\nlvn pdn\r\nunits counts\r\n1 2\r\n3 x\r\nfive six\r\n' >"$IN/words.tap"
  printf 'not a recording\n' >"$IN/unknown.dat"
  printf 'spike file\r\nnot really\r\n\r\n\r\n0.5\r\nabc\r\n' >"$IN/spk-broken.spk.txt"
  printf 'Results\r\nStart: yesterday\r\ngarbage line\r\n' >"$IN/broken.res.txt"

  # The real recordings, where present.
  local f
  for f in "$testdata"/abf1/*.abf "$testdata"/abf2/*.abf; do
    [ -f "$f" ] || continue
    mkdir -p "$IN/real"
    install -m 644 "$f" "$IN/real/$(basename "$(dirname "$f")")-$(basename "$f")"
  done
}

# ---- The commands -----------------------------------------------------------------

# c ID ARGS...: runs the batch command with ARGS in its own folder RUN/ID
# (also the save directory where --save-dir . is given); standard output,
# error and the exit status go to RUN.meta/ID.*. With PRE set, prepare PRE
# runs in that folder first.
c() {
  local id=$1
  shift
  printf '%s\n' "$id" >>"$work/run.meta/commands"
  mkdir -p "$RUN/$id"
  (
    cd "$RUN/$id" || exit 2
    if [ -n "${PRE:-}" ]; then prepare "$PRE"; fi
    # A command that hangs ends after 10 minutes (status 124).
    timeout 600 "$BATCH" "$@" >"$work/run.meta/$id.out" 2>"$work/run.meta/$id.err"
    echo $? >"$work/run.meta/$id.rc"
  )
}

prepare() {
  case $1 in
    # A Kelvoro.ini in the current folder, saving into it: read by default.
    ini-here) sed -e "s|@DATADIR@|$PWD|g" "$template" >Kelvoro.ini ;;
    # A folder where a file of demo.abf belongs: that file cannot be written.
    block-bst) mkdir demo.pyn.PY.bst ;;
    block-spk) mkdir demo.lvn.LP.spk.txt ;;
    # A plain file named as the save directory.
    tables) mkdir tables ;;
    plain-file) printf 'x\n' >plainfile ;;
  esac
}

run_commands() {
  local K="$IN/Kelvoro.ini" S="$IN/strict.ini"
  local abf1=("$IN/demo.abf" "$IN/demo2.abf" "$IN/demo3.abf" "$IN/float.abf" "$IN/v17.abf" "$IN/eight.abf")
  local abf2=("$IN/abf2.abf" "$IN/abf2float.abf")
  local scp=("$IN/scp712.scp" "$IN/scp713.scp" "$IN/scp731.scp" "$IN/scp734.scp" "$IN/scpdiv.scp")
  local text=("$IN/text.tap" "$IN/text.asc" "$IN/text.txt")
  local series=("$IN/demo.abf" "$IN/demo2.abf" "$IN/demo3.abf")
  local real=()
  [ -d "$IN/real" ] && real=("$IN/real/"*.abf)
  local spk=("$IN/spk/"*.spk.txt)

  # Help and header listings.
  c help --help
  c info-abf --settings "$K" --info "${abf1[@]}" "${abf2[@]}"
  c info-scp --settings "$K" --info "${scp[@]}"
  c info-text --settings "$K" --info "${text[@]}"
  c info-text-rate --settings "$K" --info --rate 10000 "${text[@]}"
  if [ ${#real[@]} -gt 0 ]; then c info-real --settings "$K" --info "${real[@]}"; fi
  c info-broken --settings "$K" --info "$IN/missing.abf" "$IN/cut.abf" "$IN/garbage.abf" \
    "$IN/empty.abf" "$IN/cut.scp" "$IN/words.tap" "$IN/unknown.dat"

  # Extraction with the settings file.
  c extract-demo --settings "$K" --save-dir . "$IN/demo.abf"
  c extract-abf1 --settings "$K" --save-dir . "${abf1[@]}"
  c extract-abf2 --settings "$K" --save-dir . "${abf2[@]}"
  c extract-scp --settings "$K" --save-dir . "${scp[@]}"
  c extract-text --settings "$K" --save-dir . --rate 10000 "${text[@]}"
  c extract-text-default-rate --settings "$K" --save-dir . "$IN/text.asc"
  if [ ${#real[@]} -gt 0 ]; then c extract-real --settings "$K" --save-dir . "${real[@]}"; fi
  c extract-range --settings "$K" --save-dir . --x1 10 --x2 50.5 "$IN/demo.abf"
  c extract-past-end --settings "$K" --save-dir . --x2 500 "$IN/demo.abf"
  c extract-reversed-range --settings "$K" --save-dir . --x1 50 --x2 10 "$IN/demo.abf"
  c extract-x1-only --settings "$K" --save-dir . --x1 100 "$IN/demo2.abf"
  c save-spikes --settings "$K" --save-dir . --save spikes "$IN/demo.abf"
  c save-bursts --settings "$K" --save-dir . --save bursts "$IN/demo.abf"
  c save-both --settings "$K" --save-dir . --save both "$IN/demo2.abf"
  c save-none --settings "$K" --save-dir . --save none "$IN/demo.abf"
  c min-spikes-1 --settings "$K" --save-dir . --min-spikes 5 "$IN/demo.abf"
  c min-spikes-2 --settings "$K" --save-dir . --min-spikes 3,8 "$IN/demo.abf"
  c min-spikes-3 --settings "$K" --save-dir . --min-spikes 2,4,60000 "$IN/demo.abf"
  c equals-form --settings="$K" --save-dir=. --x2=30 --save=spikes -- ../../inputs/demo.abf
  c ini-savedir --settings "$IN/savedir.ini" "$IN/demo.abf"
  PRE=ini-here c ini-here "$IN/demo2.abf"
  c nothing-set-up --settings "$IN/empty.ini" --save-dir . "$IN/demo.abf"

  # Phase analysis, each answer to the suspicious-cycle question.
  c phase-demo --settings "$K" --save-dir . --phase PD --suspicious skip "$IN/demo.abf"
  c phase-default-cancel --settings "$S" --save-dir . --phase PD "$IN/demo.abf"
  c phase-cancel --settings "$S" --save-dir . --save none --phase PD --suspicious cancel "$IN/demo.abf"
  c phase-skip --settings "$S" --save-dir . --save none --phase PD --suspicious skip "$IN/demo.abf"
  c phase-continue --settings "$S" --save-dir . --save none --phase PD --suspicious continue "$IN/demo.abf"
  c phase-index --settings "$K" --save-dir . --save none --phase '#2' --suspicious skip "$IN/demo2.abf"
  c phase-trace --settings "$S" --save-dir . --save none --trace --phase LP --suspicious continue "$IN/demo.abf"
  c phase-range --settings "$K" --save-dir . --save none --x1 5 --x2 95 --phase PD --suspicious skip "$IN/demo.abf"
  c phase-unknown-ref --settings "$K" --save-dir . --save none --phase XX "$IN/demo.abf"
  c phase-formats --settings "$K" --save-dir . --save none --rate 10000 --phase PD --suspicious skip \
    "$IN/abf2.abf" "$IN/scp731.scp" "$IN/text.txt" "$IN/float.abf"
  c phase-series --settings "$K" --save-dir . --save none --phase PD --suspicious skip "${series[@]}"
  c phase-renamed --settings "$IN/renamed.ini" --save-dir . --save none --phase PD --suspicious skip "$IN/demo2.abf"
  c phase-midnight --settings "$K" --save-dir . --save none --phase PD --suspicious skip \
    "$IN/late.abf" "$IN/early.abf" "$IN/demo.abf"
  c frequency --settings "$K" --save-dir . --save none --frequency LP "$IN/demo.abf"
  c frequency-strict --settings "$S" --save-dir . --save none --frequency PD --suspicious skip "$IN/demo2.abf"
  c phase-and-frequency --settings "$S" --save-dir . --phase PD --frequency PY --suspicious continue "$IN/demo3.abf"

  # Concatenation of the results files written above.
  local res=("$RUN/phase-series/"*.res.txt)
  local reversed=()
  local i
  for ((i = ${#res[@]} - 1; i >= 0; i--)); do reversed+=("${res[$i]}"); done
  c concat-named --concatenate joined.res.txt "${res[@]}"
  c concat-sort-by-start --concatenate joined.res.txt --sort-by-start "${reversed[@]}"
  c concat-midnight --concatenate joined.res.txt --sort-by-start "$RUN/phase-midnight/demo."*.res.txt \
    "$RUN/phase-midnight/early."*.res.txt "$RUN/phase-midnight/late."*.res.txt
  c concat-mismatch-default --concatenate joined.res.txt "${res[0]}" "$RUN/phase-renamed/"*.res.txt
  c concat-mismatch-no --concatenate joined.res.txt --no "${res[0]}" "$RUN/phase-renamed/"*.res.txt
  c concat-mismatch-yes --concatenate joined.res.txt --yes "${res[0]}" "$RUN/phase-renamed/"*.res.txt "${res[1]}"
  c concat-broken --concatenate joined.res.txt "${res[0]}" "$IN/broken.res.txt"
  c concat-missing --concatenate joined.res.txt "${res[0]}" "$IN/missing.res.txt"
  c concat-none --concatenate joined.res.txt

  # Series tables.
  c table --settings "$K" --save-dir . --phase PD --suspicious skip --table series.csv "${series[@]}"
  c table-conditions --settings "$K" --save-dir . --save none --phase PD --suspicious skip \
    --table series.csv --conditions "$IN/conditions.csv" "${series[@]}" "$IN/missing.abf"
  c table-cancelled --settings "$S" --save-dir . --save none --phase PD --table t.csv "${series[@]}"
  PRE=tables c table-absolute --settings "$K" --save-dir . --save none --phase PD --suspicious skip \
    --table "$RUN/table-absolute/tables/abs.csv" "$IN/demo2.abf"
  c conditions-bad --settings "$K" --save-dir . --phase PD --table t.csv --conditions "$IN/badconditions.csv" "$IN/demo.abf"
  c conditions-missing --settings "$K" --save-dir . --phase PD --table t.csv --conditions "$IN/nope.csv" "$IN/demo.abf"

  # Export of channel subsets and decimation.
  c export-numbers --settings "$K" --save-dir . --export 0,1 "$IN/demo.abf"
  c export-names --settings "$K" --save-dir . --export lvn,mvn,2 "$IN/demo2.abf" "$IN/abf2.abf"
  c export-eight --settings "$K" --save-dir . --export 7,0,5 "$IN/eight.abf"
  c export-range --settings "$K" --save-dir . --x1 5 --x2 10 --export 3 "$IN/demo.abf"
  c export-formats --settings "$K" --save-dir . --rate 10000 --export 0,pdn "$IN/scp734.scp" "$IN/text.tap" "$IN/float.abf"
  if [ ${#real[@]} -gt 0 ]; then c export-real --settings "$K" --save-dir . --export 0 "${real[@]}"; fi
  c export-no-channel --settings "$K" --save-dir . --export 0,xyz "$IN/demo.abf" "$IN/demo2.abf"
  c decimate-default --settings "$K" --save-dir . --decimate 0.001 "$IN/demo.abf"
  c decimate-named --settings "$K" --save-dir . --decimate 0.01,pdn "$IN/demo.abf" "$IN/abf2float.abf"
  c decimate-range --settings "$K" --save-dir . --x1 10 --x2 20 --decimate 0.0005,2 "$IN/demo2.abf"
  c decimate-formats --settings "$K" --save-dir . --rate 10000 --decimate 0.002,3 "$IN/scp712.scp" "$IN/text.asc"
  c decimate-no-channel --settings "$K" --save-dir . --decimate 0.01,xyz "$IN/demo.abf"
  c decimate-export --settings "$K" --save-dir . --export 1 --decimate 0.1,1 "$IN/demo3.abf"

  # Spike files as input: generated ones, and the ones written above.
  c spikes-in --settings "$K" --save-dir . --spike-files --min-spikes 2 --phase '#0' --suspicious skip "${spk[@]}"
  c spikes-in-frequency --settings "$K" --save-dir . --spike-files --frequency '#1' --suspicious skip "${spk[@]}"
  c spikes-in-written --settings "$K" --save-dir . --spike-files "$RUN/extract-demo/"*.spk.txt
  c spikes-in-broken --settings "$K" --save-dir . --spike-files "${spk[0]}" "$IN/spk-broken.spk.txt"
  c spikes-in-missing --settings "$K" --save-dir . --spike-files "${spk[0]}" "$IN/spk/missing.spk.txt"
  c spikes-in-too-many --settings "$K" --save-dir . --spike-files "${spk[@]}" "${spk[@]}" "${spk[@]}" "${spk[@]}"

  # Failures: missing and broken recordings (the rest goes on), files that
  # cannot be written, settings and save directories that cannot be used.
  c missing-recording --settings "$K" --save-dir . "$IN/missing.abf" "$IN/demo.abf"
  c broken-recordings --settings "$K" --save-dir . --rate 10000 "$IN/cut.abf" "$IN/garbage.abf" "$IN/empty.abf" \
    "$IN/cut.scp" "$IN/words.tap" "$IN/unknown.dat" "$IN/demo2.abf"
  PRE=block-bst c blocked-burst-file --settings "$K" --save-dir . "$IN/demo.abf"
  PRE=block-spk c blocked-spike-file --settings "$K" --save-dir . "$IN/demo.abf"
  c missing-settings --settings "$IN/nope.ini" --save-dir . "$IN/demo.abf"
  c no-settings --save-dir nowhere "$IN/demo.abf"
  c no-settings-home "$IN/demo.abf"
  c no-settings-info --info "$IN/demo.abf"
  c missing-save-dir --settings "$K" --save-dir nowhere "$IN/demo.abf"
  PRE=plain-file c save-dir-is-file --settings "$K" --save-dir plainfile "$IN/demo.abf"

  # Usage errors.
  c usage-no-recording --settings "$K"
  c usage-unknown-option --settings "$K" --bogus "$IN/demo.abf"
  c usage-empty-name --settings "$K" ""
  c usage-missing-value --settings
  c usage-value-on-flag --settings "$K" --trace=yes "$IN/demo.abf"
  c usage-x1 --settings "$K" --x1 abc "$IN/demo.abf"
  c usage-x2 --settings "$K" --x2 inf "$IN/demo.abf"
  c usage-save --settings "$K" --save all "$IN/demo.abf"
  c usage-min-spikes --settings "$K" --min-spikes 1,2,3,4 "$IN/demo.abf"
  c usage-min-spikes-range --settings "$K" --min-spikes 60001 "$IN/demo.abf"
  c usage-suspicious --settings "$K" --suspicious maybe "$IN/demo.abf"
  c usage-rate --settings "$K" --rate 0 "$IN/text.tap"
  c usage-export --settings "$K" --export 0,,1 "$IN/demo.abf"
  c usage-decimate --settings "$K" --decimate -1 "$IN/demo.abf"
  c usage-table-without-phase --settings "$K" --table t.csv "$IN/demo.abf"
  c usage-table-with-export --settings "$K" --phase PD --table t.csv --export 0 "$IN/demo.abf"
  c usage-conditions-without-table --settings "$K" --conditions "$IN/conditions.csv" "$IN/demo.abf"
  c usage-sort-without-concatenate --sort-by-start "$IN/demo.abf"
  c usage-empty-phase --settings "$K" --phase "" "$IN/demo.abf"
}

# One build's run of every command: RUN and RUN.meta, moved to NAME and NAME.meta.
run_build() {
  BATCH=$1
  local name=$2
  rm -rf "$RUN" "$work/run.meta" "$TMPDIR" "$HOME"
  mkdir -p "$RUN" "$work/run.meta" "$TMPDIR" "$HOME"
  run_commands
  # Whatever is left in the temporary directory or home counts as output too.
  mv "$TMPDIR" "$RUN/.tmp" && mv "$HOME" "$RUN/.home"
  mkdir -p "$TMPDIR" "$HOME"
  mv "$RUN" "$work/$name" && mv "$work/run.meta" "$work/$name.meta"
}

# The text of a command's standard output or error as compared: the build
# directories' paths replaced. Nothing else is masked, in these texts or in
# the files: two runs of one build give the same bytes. Both runs use the same
# paths; the one date of the day the program writes is the "created" line of
# a settings file it rewrites, and the batch never rewrites one; the log whose
# name holds the host and process id (Kelvoro.HOST-PID.log) is not written by
# any of these commands. A build that starts writing either differs, rightly.
normalized() {
  sed -e "s|$before|BUILD|g" -e "s|$after|BUILD|g" "$1"
}

# Names of the files and folders under a command's folder, one a line.
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | sort); }

compare_command() {
  local id=$1 b="$work/before/$1" a="$work/after/$1" diffs=() f
  if ! cmp -s <(listing "$b") <(listing "$a"); then
    while read -r f; do diffs+=("only-before:$f"); done < <(comm -23 <(listing "$b") <(listing "$a") | cut -c3-)
    while read -r f; do diffs+=("only-after:$f"); done < <(comm -13 <(listing "$b") <(listing "$a") | cut -c3-)
  fi
  while IFS= read -r -d '' f; do
    f=${f#./}
    files=$((files + 1))
    if [ -f "$a/$f" ] && ! cmp -s "$b/$f" "$a/$f"; then diffs+=("$f"); fi
  done < <(cd "$b" && find . -type f -print0 | sort -z)
  local rb ra
  rb=$(cat "$work/before.meta/$id.rc")
  ra=$(cat "$work/after.meta/$id.rc")
  [ "$rb" = "$ra" ] || diffs+=("exit-status:$rb/$ra")
  local s
  for s in out err; do
    cmp -s <(normalized "$work/before.meta/$id.$s") <(normalized "$work/after.meta/$id.$s") ||
      diffs+=("std$s")
  done
  if [ ${#diffs[@]} -eq 0 ]; then
    printf '%-34s same\n' "$id"
    return 0
  fi
  printf '%-34s DIFFERENT: %s\n' "$id" "${diffs[*]}"
  return 1
}

echo "inputs: $IN"
make_inputs
sums() { (cd "$IN" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
sums >"$work/inputs.sha256"
run_build "$before_batch" before
run_build "$after_batch" after

total=0 different=0 files=0
while read -r id; do
  total=$((total + 1))
  compare_command "$id" || different=$((different + 1))
done <"$work/before.meta/commands"
# Both builds must have run the same list, and left the inputs alone.
if ! cmp -s "$work/before.meta/commands" "$work/after.meta/commands"; then
  echo "the two runs went through different command lists"
  different=$((different + 1))
fi
# What a run leaves in the temporary directory or home: the same names
# (digits masked: such names are random or hold the process id) after both.
leftovers() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | sed -e 's/[0-9]\{1,\}/N/g' | sort); }
for tree in .tmp .home; do
  total=$((total + 1))
  left="$(leftovers "$work/before/$tree" | tr '\n' ' ')"
  if [ "$left" = "$(leftovers "$work/after/$tree" | tr '\n' ' ')" ]; then
    printf '%-34s same%s\n' "left in ${tree#.}" "${left:+ ($left)}"
  else
    printf '%-34s DIFFERENT: before: %s after: %s\n' "left in ${tree#.}" "${left:-nothing}" \
      "$(leftovers "$work/after/$tree" | tr '\n' ' ')"
    different=$((different + 1))
  fi
done
total=$((total + 1))
if cmp -s "$work/inputs.sha256" <(sums); then
  printf '%-34s same\n' "inputs untouched"
else
  printf '%-34s DIFFERENT: the inputs were changed\n' "inputs untouched"
  different=$((different + 1))
fi

echo "$total checks ($(wc -l <"$work/before.meta/commands") commands, $files output files of the before build), $different different"
if [ "$different" -eq 0 ]; then
  if [ "$keep_work" -eq 0 ]; then rm -rf "$work"; fi
  exit 0
fi
echo "outputs kept in $work (before/, after/, *.meta/)"
exit 1
