#!/usr/bin/env bash
# bench_score of this tree beside the build of another commit, the two run in
# turn on the same generated models (a bias weight on every class):
#   bash bench/score_compare.sh REV [rounds] [build dir]
# (defaults: 2 rounds, build/release). Threads: OSTRA_BENCH_CORES or nproc.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?usage: bench/score_compare.sh REV [rounds] [build dir]}
rounds=${2:-2}
build=${3:-build/release}
cores=${OSTRA_BENCH_CORES:-$(nproc)}

old=$(mktemp -d)
trap 'rm -rf "$old"' EXIT
git archive "$rev" | tar -x -C "$old"
cmake -S "$old" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DOSTRA_TESTS=OFF >/dev/null
cmake --build "$old/build" -j"$cores" --target bench_score >/dev/null
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$cores" --target bench_score >/dev/null

# K D weights N: 30 weights per class at K = 100,000, 10 at K = 1,000,000
# (the older build scores about 50 instances per second there, so N is small).
cases=("100000 100000 3000000 20000" "1000000 100000 10000000 2000")
for ((r = 1; r <= rounds; ++r)); do
  for c in "${cases[@]}"; do
    for side in "$rev" this; do
      bin=$build/bench/bench_score
      [ "$side" = this ] || bin=$old/build/bench/bench_score
      echo "== round $r, $side: bench_score $c 1.0 $cores"
      # shellcheck disable=SC2086
      "$bin" $c 1.0 "$cores" "$old/work" 2>/dev/null | grep -E '^(load|score)'
    done
  done
done
