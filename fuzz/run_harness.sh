#!/usr/bin/env bash
# Runs one fuzz harness for a bounded time over its seed corpus and prints one line:
#   <harness> runs <n> execs <n> findings <n>
#
# Usage: fuzz/run_harness.sh BINARY SEEDS WORK SECONDS [--keep] [--go-on]
#
# The seeds are only read. New inputs go to WORK/corpus, which is emptied first unless --keep
# (the test command starts from the seeds alone; long runs build on what they found before).
# A finding is a crash, a sanitizer report (memory error, undefined behaviour, leak), an input
# that takes longer than 10 s, or more than 2 GB of memory; libFuzzer writes the input that
# caused it to WORK/findings/ and its report to WORK/log-<run>.txt, which is printed. Without
# --go-on the first finding ends the run; with it the harness starts again for the time left.
# The exit status is 1 when there was a finding.
set -uo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 BINARY SEEDS WORK SECONDS [--keep] [--go-on]" >&2
  exit 2
fi
binary=$1 seeds=$2 work=$3 seconds=$4
shift 4
keep=0 goOn=0
for option in "$@"; do
  case $option in
    --keep) keep=1 ;;
    --go-on) goOn=1 ;;
    *) echo "$0: unknown option $option" >&2; exit 2 ;;
  esac
done
if [ ! -d "$seeds" ]; then
  echo "$0: no seed corpus at $seeds" >&2
  exit 2
fi

[ $keep = 1 ] || rm -rf "$work/corpus"
rm -f "$work"/log-*.txt
mkdir -p "$work/corpus" "$work/findings"

runs=0 execs=0 findings=0
end=$((SECONDS + seconds))
while [ $((end - SECONDS)) -gt 0 ]; do
  runs=$((runs + 1))
  log="$work/log-$runs.txt"
  "$binary" -max_total_time=$((end - SECONDS)) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$log" 2>&1
  status=$?
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=$((execs + ${executed:-0}))
  [ $status -eq 0 ] && break
  findings=$((findings + 1))
  # The report without libFuzzer's progress lines.
  grep -v '^#[0-9]' "$log" | tail -n 80
  [ $goOn = 1 ] || break
done

echo "$(basename "$binary") runs $runs execs $execs findings $findings"
[ $findings -eq 0 ]
