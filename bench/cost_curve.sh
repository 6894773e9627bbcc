#!/usr/bin/env bash
# The cost of training against the size of the data: generated topic sets
# of growing N, with K and D growing as in the field's sets, each trained in
# one process of THREADS threads; the largest set also on W worker
# processes of THREADS / W threads with the dispatcher beside them (mpiexec
# -n W+1 on one machine, as W hosts would split the classes). Prints, for
# each run, the wall seconds, the largest resident size of each process,
# the passes per class, the model's size and P@1/3/5 on the set's test file.
#
# usage: cost_curve.sh [-t THREADS] [-w WORKERS] [-x "OPTIONS"] [-s "N:K:D ..."] BUILD_DIR
#   -t THREADS  threads of the one-process runs (default: the cores)
#   -w WORKERS  worker processes of the last set's second run (default 2; 0: none)
#   -x OPTS     trainer options (default "-e 0.01")
#   -s SETS     the sets (default "100000:20000:100000 300000:90000:200000
#               1000000:400000:500000"); gen_data --topics -t 20000 -f 50 -a 0.8
# Example: bash bench/cost_curve.sh build/release
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
threads=${OSTRA_BENCH_CORES:-$(nproc)} workers=2 options="-e 0.01"
sets="100000:20000:100000 300000:90000:200000 1000000:400000:500000"
while getopts "t:w:x:s:" opt; do
  case $opt in
    t) threads=$OPTARG ;;
    w) workers=$OPTARG ;;
    x) options=$OPTARG ;;
    s) sets=$OPTARG ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?usage: cost_curve.sh [options] BUILD_DIR}" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
score=$build/predict/ostrascore
bench_setup cost_curve "$score"
read -ra opts <<<"$options"

last=${sets##* }
for set in $sets; do
  IFS=: read -r n k d <<<"$set"
  rm -rf train.txt test.txt model_dir.*
  "$gen" --topics -n "$n" -t 20000 -d "$d" -k "$k" -f 50 -a 0.8 train.txt test.txt 2>gen.log
  label="N$n"
  wall=$(measured_train "$label" "$fit" 1 "$threads" "${opts[@]}") || exit 1
  classes=$(grep -c '#act_iter=' "$label.log" || true)
  printf "N %7d K %6d D %6d: 1 x %d  wall %8.2f s  %s classes %s\n" "$n" "$k" "$d" "$threads" \
    "$wall" "$(run_figures "$label" "$score")" "$classes"
  if [ "$set" = "$last" ] && [ "$workers" -gt 0 ]; then
    per=$((threads / workers > 0 ? threads / workers : 1))
    label="N${n}w$workers"
    wall=$(measured_train "$label" "$fit" $((workers + 1)) "$per" "${opts[@]}") || exit 1
    printf "N %7d K %6d D %6d: %d x %d  wall %8.2f s  %s\n" "$n" "$k" "$d" "$workers" "$per" \
      "$wall" "$(run_figures "$label" "$score")"
  fi
done
