#!/bin/bash
# A series on a Slurm cluster: one array task per recording of a list, then a
# join that runs once every task has ended, however it ended. Start it on the
# login node, in the folder of the recordings and Kelvoro.ini:
#
#   ls *.abf > recordings.txt
#   ./series.sh recordings.txt
#
# Each recording's files go to results/, each task's output to logs/. The join
# writes results/series.res.txt (the results files of the recordings that
# went through, in the order of their starts) and the series table
# results/series.csv with its summary and JSON (with the columns of
# conditions.csv where there is one), and names in logs/join.out the
# recordings that failed.
set -euo pipefail
list=${1:?usage: series.sh RECORDINGS.txt}
options=(--settings Kelvoro.ini --save-dir results --phase PD --suspicious skip --table-part)
at_once=20   # tasks running at the same time
memory=1G    # a 30-minute, 8-channel recording needs about 0.7 GB
minutes=20   # time limit of one task

mapfile -t recordings < <(grep -v '^[[:space:]]*$' "$list")
case ${2:-submit} in
submit)
  n=${#recordings[@]}
  [ "$n" -gt 0 ] || { echo "no recordings in $list" >&2; exit 2; }
  mkdir -p results logs
  rm -f logs/status.*
  job=$(sbatch --parsable --job-name=tarvenholt --array="0-$((n - 1))%$at_once" \
    --cpus-per-task=1 --mem="$memory" --time="$minutes" --output=logs/%A_%a.out \
    "$0" "$list" task)
  job=${job%%;*}
  sbatch --parsable --job-name=tarvenholt-join --dependency="afterany:$job" \
    --output=logs/join.out "$0" "$list" join "$job" >/dev/null
  echo "job $job: $n recordings; the join follows when all have ended (logs/join.out)"
  ;;
task)
  recording=${recordings[$SLURM_ARRAY_TASK_ID]}
  status=0
  srun tarvenholt-batch "${options[@]}" "$recording" || status=$?
  echo "$status" > "logs/status.$SLURM_ARRAY_TASK_ID"
  exit "$status"
  ;;
join)
  job=${3:-}
  files=()
  parts=()
  failed=0
  for i in "${!recordings[@]}"; do
    recording=${recordings[$i]}
    # A failed recording has its part too: the table's JSON tells its fate.
    part=results/"$(basename "$recording")".table-part.csv
    [ -f "$part" ] && parts+=("$part")
    status=$(cat "logs/status.$i" 2>/dev/null || echo "none (killed or never started)")
    if [ "$status" = 0 ]; then
      files+=(results/"$(basename "$recording")".*.res.txt)
    else
      echo "failed: $recording (exit status $status; see logs/${job}_$i.out)"
      failed=$((failed + 1))
    fi
  done
  # A join that stops (results files whose channels differ) still ends with
  # the count: the lines above it name the file it stopped at.
  joined=0
  if [ ${#files[@]} -gt 0 ]; then
    tarvenholt-batch --concatenate results/series.res.txt --sort-by-start "${files[@]}" || joined=$?
    [ "$joined" -eq 0 ] || echo "the join stopped (exit status $joined) at the file named above; results/series.res.txt holds the files before it"
  fi
  # The table: exit status 1 only says that a recording failed (counted above).
  tabled=0
  conditions=()
  [ -f conditions.csv ] && conditions=(--conditions conditions.csv)
  if [ ${#parts[@]} -gt 0 ]; then
    tarvenholt-batch --save-dir results --join-tables series.csv "${conditions[@]}" "${parts[@]}" || tabled=$?
    [ "$tabled" -le 1 ] || echo "the series table was not written (exit status $tabled): see the line above"
  fi
  echo "$failed of ${#recordings[@]} recordings failed"
  [ "$failed" -eq 0 ] && [ "$joined" -eq 0 ] && [ "$tabled" -le 1 ]
  ;;
esac
