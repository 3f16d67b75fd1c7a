#!/usr/bin/env bash
# Runs every fuzz harness for SECONDS each (600 unless given) and prints a table of runs,
# executions and findings per harness; exits 1 when any harness had a finding.
#
# Usage: scripts/fuzz-long.sh [--jobs N] [SECONDS]
#
# Builds the preset fuzz first (installing what it needs). Each harness starts from its seed
# corpus and from what earlier long runs found (build/fuzz/long/<harness>/corpus, kept between
# runs), and after a finding starts again for the time left, so one run can count several.
# The inputs behind the findings are in build/fuzz/long/<harness>/findings/, libFuzzer's reports
# in build/fuzz/long/<harness>/log-<run>.txt. --jobs N runs N harnesses at a time (one core
# each); the default is one. Run it at a low priority on a shared machine:
#   nice -n 10 scripts/fuzz-long.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=1
seconds=600
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    [0-9]*) seconds=$1; shift ;;
    *) echo "usage: $0 [--jobs N] [SECONDS]" >&2; exit 2 ;;
  esac
done

source scripts/lib/packages.sh
ensure_packages "${EXITWATCH_BUILD_PACKAGES[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

long=build/fuzz/long
mkdir -p "$long"
harnesses=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  harnesses+=("$name")
done
echo "Fuzzing ${#harnesses[@]} harnesses for $seconds s each, $jobs at a time"

running=0
for name in "${harnesses[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  bash fuzz/run_harness.sh "build/fuzz/fuzz/${name}_fuzz" "fuzz/corpus/$name" "$long/$name" "$seconds" \
    --keep --go-on >"$long/$name.summary" 2>&1 &
  running=$((running + 1))
done
wait || true

status=0
printf '%-18s %6s %14s %9s\n' harness runs executions findings
for name in "${harnesses[@]}"; do
  # The summary's last line: "<binary> runs <n> execs <n> findings <n>".
  read -r _ _ runs _ execs _ findings < <(tail -n 1 "$long/$name.summary")
  printf '%-18s %6s %14s %9s\n' "$name" "$runs" "$execs" "$findings"
  [ "$findings" = 0 ] || status=1
done
[ $status = 0 ] || echo "Findings: see $long/<harness>/findings/ and log-<run>.txt"
exit $status
