#!/usr/bin/env bash
# End-to-end training benchmark: one generated data set, trained side by side
# in one run as
#   1 worker process x 1 thread     (the baseline)
#   1 worker process x C threads    (C = cores)
#   C worker processes x 1 thread
# printing wall time, the trainer's own "overall train time", classes per
# second and the speed-up over the baseline. The master (rank 0) is one more
# process in every configuration; it only answers requests.
#
# usage: train_bench.sh BUILD_DIR [N D K features_per_row]
#   defaults 20000 20000 2000 20 (about 1 minute on 2 cores)
set -euo pipefail
build=$(cd "${1:?usage: train_bench.sh BUILD_DIR [N D K F]}" && pwd)
N=${2:-20000}
D=${3:-20000}
K=${4:-2000}
F=${5:-20}
cores=${OSTRA_BENCH_CORES:-$(nproc)}

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_setup train_bench
"$gen" -n "$N" -t 1 -d "$D" -k "$K" -f "$F" -s 11 train.txt test.txt

# run LABEL PROCESSES THREADS
run() {
  local label=$1 procs=$2 threads=$3 wall classes train
  wall=$(measured_train "$label" "$fit" "$procs" "$threads") || exit 1
  classes=$(sed -n 's/^K=//p' "$label.log")
  train=$(sed -n 's/.*overall train time=//p' "$label.log")
  awk -v l="$label" -v p="$((procs - 1))" -v t="$threads" -v w="$wall" \
      -v tr="$train" -v k="$classes" -v base="${base:-0}" 'BEGIN {
    sp = base > 0 ? base / tr : 1;
    printf "%-14s %7d %7d %9.2f %9.2f %11.1f %8.2fx\n", l, p, t, w, tr, k / tr, sp }'
  [ -n "${base:-}" ] || base=$train
}

echo "data: N=$N D=$D K=$K (label names drawn) features/row=$F, cores=$cores"
printf "%-14s %7s %7s %9s %9s %11s %9s\n" config workers threads wall_s train_s classes/s speedup
run w1_t1 2 1
run "w1_t$cores" 2 "$cores"
run "w${cores}_t1" "$((cores + 1))" 1
echo "K=$(sed -n 's/^K=//p' w1_t1.log) classes trained per run"
