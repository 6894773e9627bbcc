#!/usr/bin/env bash
# Cost of reproducible training (-s): one generated data set, trained in one
# run as
#   1 worker process x C threads, without -s   (the process-wide rand())
#   1 worker process x C threads, with -s 7     (a generator per class)
# alternating the two, ROUNDS times each, then
#   1 worker process x 1 thread, with -s 7      (for the thread scaling)
# It prints every run's wall time and the trainer's "overall train time",
# then the medians, the median of the paired ratios (without / with -s) and
# the speed-up of C threads over 1 thread with -s. C = cores.
#
# usage: seed_bench.sh BUILD_DIR [N D K features_per_row [ROUNDS]]
#   defaults 100000 100000 20000 50 3 (N instances, D features, K classes)
set -euo pipefail
build=$(cd "${1:?usage: seed_bench.sh BUILD_DIR [N D K F [ROUNDS]]}" && pwd)
N=${2:-100000}
D=${3:-100000}
K=${4:-20000}
F=${5:-50}
rounds=${6:-3}
cores=${OSTRA_BENCH_CORES:-$(nproc)}

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_setup seed_bench
"$gen" -n "$N" -t 1 -d "$D" -k "$K" -f "$F" -a 0.3 -s 7 train.txt test.txt

# run LABEL THREADS [OPTIONS...]: prints "LABEL wall train" and appends the
# trainer's time to LABEL.times.
run() {
  local label=$1 threads=$2 wall train
  shift 2
  wall=$(measured_train "$label" "$fit" 2 "$threads" "$@") || exit 1
  train=$(sed -n 's/.*overall train time=//p' "$label.log")
  echo "$train" >> "$label.times"
  awk -v l="$label" -v w="$wall" -v tr="$train" 'BEGIN { printf "%-16s %9.2f %9.2f\n", l, w, tr }'
}

echo "data: N=$N D=$D K=$K features/row=$F (gen_data -a 0.3 -s 7), cores=$cores, rounds=$rounds"
printf "%-16s %9s %9s\n" run wall_s train_s
free="t${cores}_rand"
seeded="t${cores}_seed"
# side free|seeded ROUND: one run of that side.
side() { if [ "$1" = free ]; then run "$free" "$cores"; else run "$seeded" "$cores" -s 7; fi; }
pair_ratio() { paste "$free.times" "$seeded.times" | tail -1 | awk '{ print $1 / $2 }' >> ratio.times; }
alternate "$rounds" free seeded side pair_ratio
run t1_seed 1 -s 7
echo "classes: $(sed -n 's/^K=//p' t1_seed.log)"
m_free=$(median <"$free.times")
m_seeded=$(median <"$seeded.times")
m_one=$(median <t1_seed.times)
awk -v a="$m_free" -v b="$m_seeded" -v c="$m_one" -v r="$(median <ratio.times)" -v t="$cores" 'BEGIN {
  printf "median train time, %d threads: without -s %.2f s, with -s %.2f s\n", t, a, b
  printf "paired ratio (without / with -s), median: %.2fx\n", r
  printf "with -s: 1 thread %.2f s, %d threads %.2f s: %.2fx\n", c, t, b, c / b }'
