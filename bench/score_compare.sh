#!/usr/bin/env bash
# bench_score of this tree beside the build of another commit, through
# bench/ab_commits.sh (A the commit, B this tree): the two run in turn on the
# same generated models (a bias weight on every class), each run's load and
# score lines printed, then the wall times and their ratios:
#   bash bench/score_compare.sh REV [rounds] [build dir]
# (defaults: 2 rounds, build/release). Threads: OSTRA_BENCH_CORES or nproc.
# Instances scored: OSTRA_BENCH_N (default "20000 2000", one per case; a
# build without the sorted bias list scores about 50 instances per second at
# K = 1,000,000, so the second is small). OSTRA_BENCH_TRAINED=1 compares
# instead the two ostrascore builds on trained models, rounds times each
# (bench/score_trained.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?usage: bench/score_compare.sh REV [rounds] [build dir]}
rounds=${2:-2}
build=${3:-build/release}
cores=${OSTRA_BENCH_CORES:-$(nproc)}
jobs=$((cores < 6 ? cores : 6))  # build jobs: the machine may be shared

source bench/lib.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${OSTRA_BENCH_TRAINED:-0}" = 1 ]; then
  old_build=$(build_commit "$rev" ostrascore)
  cmake --build "$build" -j"$jobs" --target ostrascore ostrapredict ostrafit gen_data \
    bench_score_model >/dev/null
  bash bench/score_trained.sh "$build" "$old_build" "$rounds"
  exit
fi
cmake --build "$build" -j"$jobs" --target bench_score >/dev/null

# K D weights: 30 weights per class at K = 100,000, 10 at K = 1,000,000.
cases=("100000 100000 3000000" "1000000 100000 10000000")
read -ra counts <<<"${OSTRA_BENCH_N:-20000 2000}"
for c in 0 1; do
  read -r K D W <<<"${cases[$c]}"
  echo "== bench_score $K $D $W ${counts[$c]} 1.0 $cores"
  bash bench/ab_commits.sh -r "$rounds" -t bench_score -g '^(load|score)' "$rev" "$build" -- \
    {build}/bench/bench_score "$K" "$D" "$W" "${counts[$c]}" 1.0 "$cores" .
done
