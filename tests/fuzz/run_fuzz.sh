#!/usr/bin/env bash
# One bounded fuzzing run: run_fuzz.sh TARGET SECONDS WORKDIR SEEDDIR DICT LOG.
# New inputs go to WORKDIR (the kept seed corpus is only read); a crash or a
# failed check is saved next to LOG as <LOG>-crash-... and fails the run.
# The full libFuzzer output goes to LOG; what is printed is its summary.
set -uo pipefail
target=$1 seconds=$2 work=$3 seeds=$4 dict=$5 log=$6
mkdir -p "$work"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$dict" -print_final_stats=1 -artifact_prefix="$log-" "$work" "$seeds" >"$log" 2>&1
status=$?
grep -E '^#[0-9]+ +DONE|^stat::|^SUMMARY|fuzz check failed|Test unit written' "$log"
if [ $status -ne 0 ]; then
  echo "---- libFuzzer output (end) ----"
  tail -n 60 "$log"
fi
exit $status
