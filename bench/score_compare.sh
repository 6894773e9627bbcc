#!/usr/bin/env bash
# bench_score of this tree beside the build of another commit, the two run in
# turn on the same generated models (a bias weight on every class):
#   bash bench/score_compare.sh REV [rounds] [build dir]
# (defaults: 2 rounds, build/release). Threads: OSTRA_BENCH_CORES or nproc.
# OSTRA_BENCH_SAME_N=1 gives REV this tree's instance counts, for a REV that
# scores as fast as this tree. OSTRA_BENCH_TRAINED=1 compares instead the two
# ostrascore builds on trained models, rounds times each (bench/score_trained.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?usage: bench/score_compare.sh REV [rounds] [build dir]}
rounds=${2:-2}
build=${3:-build/release}
cores=${OSTRA_BENCH_CORES:-$(nproc)}
jobs=$((cores < 6 ? cores : 6))  # build jobs: the machine may be shared

source bench/commit_build.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${OSTRA_BENCH_TRAINED:-0}" = 1 ]; then
  old_build=$(build_commit "$rev" ostrascore)
  cmake --build "$build" -j"$jobs" --target ostrascore ostrapredict ostrafit gen_data \
    bench_score_model >/dev/null
  bash bench/score_trained.sh "$build" "$old_build" "$rounds"
  exit
fi
old_build=$(build_commit "$rev" bench_score)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" -j"$jobs" --target bench_score >/dev/null

# K D weights, then N for REV and N for this tree: 30 weights per class at
# K = 100,000, 10 at K = 1,000,000. A build without the sorted bias list
# scores about 50 instances per second at K = 1,000,000, so its N is small
# there; this tree's N is large enough for its all-thread run to last about
# a second.
cases=("100000 100000 3000000 20000 200000" "1000000 100000 10000000 2000 50000")
for ((r = 1; r <= rounds; ++r)); do
  for c in "${cases[@]}"; do
    read -r K D W n_rev n_this <<<"$c"
    for side in "$rev" this; do
      bin=$build/bench/bench_score
      n=$n_this
      [ "$side" = this ] || {
        bin=$old_build/bench/bench_score
        [ "${OSTRA_BENCH_SAME_N:-0}" = 1 ] || n=$n_rev
      }
      echo "== round $r, $side: bench_score $K $D $W $n 1.0 $cores"
      "$bin" "$K" "$D" "$W" "$n" 1.0 "$cores" "$work" 2>/dev/null | grep -E '^(load|score)'
    done
  done
done
