#!/usr/bin/env bash
# An interrupted training run says how far it got and how to go on, then
# ends as the signal would have ended it: interrupt_notice.sh OSTRAFIT WORKDIR
set -uo pipefail
ostrafit=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
# 5000 classes of three rows each: seconds of training on one thread.
awk 'BEGIN { for (i = 0; i < 15000; ++i) printf "c%d 1:0.5 %d:1 %d:0.3\n", i % 5000, 2 + i % 5000, 5002 + i % 7 }' >train.txt
"$ostrafit" -n 1 -s 1 train.txt m >run.log 2>&1 &
pid=$!
for _ in $(seq 3000); do
  grep -q '^k=' run.log && break
  sleep 0.02
done
kill -TERM "$pid"
wait "$pid"
status=$?
fail() { echo "FAIL: $*"; cat run.log | tail -5; exit 1; }
[ "$status" -eq 143 ] || fail "status $status, wanted 143 (SIGTERM)"
line=$(grep '^interrupted: ' run.log) || fail "no interrupted line"
want='^interrupted: [0-9]+ of 5000 classes done; the same command with -r resumes model_dir\.m$'
[[ $line =~ $want ]] || fail "line: $line"
# What it says holds: -r resumes, keeping classes, and the model loads.
"$ostrafit" -n 4 -s 1 -r train.txt m >resume.log 2>&1 || fail "resume: status $?"
grep -qE '^resuming model_dir.m: [0-9]+ of 5000 classes kept$' resume.log || fail "$(head -3 resume.log)"
echo "interrupt notice: ok"
