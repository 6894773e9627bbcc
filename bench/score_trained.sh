#!/usr/bin/env bash
# Scoring benchmark on models the trainer made. Four generated sets of
# 100,000 training and 20,000 test rows, 100,000 features, 50 drawn per row,
# class sizes of exponent 0.3, K = 20,000 and K = 100,000 classes drawn, each
# as normalised rows (features spread evenly: an instance touches a few
# thousand weights) and as raw term counts (-r: low features common to most
# rows, as frequent words are in text; their lists hold most classes and an
# instance touches nearly all of K). Each is trained with
#   mpiexec -n 2 ostrafit -n C-1 -s 1 train model      (C = cores)
# and its test rows scored by bench_score_model (entries touched, ns per
# touched entry and instances/s of each scoring path, scaling over C threads),
# by ostrascore on 1 and C threads (its "pred time") and by ostrapredict on 1
# and C threads (wall time, loading included).
#
# usage: score_trained.sh BUILD_DIR [OTHER_BUILD_DIR [rounds]]
# With OTHER_BUILD_DIR (another commit's build, bench/score_compare.sh makes
# it) the two ostrascore builds then run in turn, other first, `rounds` times
# (default 3) on 1 and on C threads, with this build's speed-up per pair.
# Sets: OSTRA_BENCH_SETS (default "20000:text 20000:raw 100000:text 100000:raw").
# Threads: OSTRA_BENCH_CORES or nproc.
set -euo pipefail
build=$(cd "${1:?usage: score_trained.sh BUILD_DIR [OTHER_BUILD_DIR [rounds]]}" && pwd)
other=${2:+$(cd "$2" && pwd)}
rounds=${3:-3}
cores=${OSTRA_BENCH_CORES:-$(nproc)}
sets=${OSTRA_BENCH_SETS:-"20000:text 20000:raw 100000:text 100000:raw"}
score="$build/predict/ostrascore"
predict="$build/predict/ostrapredict"
probe="$build/bench/bench_score_model"
for exe in "$score" "$predict" "$probe" ${other:+"$other/predict/ostrascore"}; do
  [ -x "$exe" ] || { echo "score_trained: $exe is not built" >&2; exit 1; }
done
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_setup score_trained

# pred_time OSTRASCORE TEST MODEL THREADS: the program's own scoring time.
pred_time() {
  "$1" "$2" "$3" "$4" 2>&1 >/dev/null | sed -n 's/^pred time=\([0-9.e+-]*\) s$/\1/p'
}

for set in $sets; do
  K=${set%%:*}
  form=${set##*:}
  name=k${K}_$form
  raw=()
  [ "$form" = raw ] && raw=(-r)
  "$gen" -n 100000 -t 20000 -d 100000 -k "$K" -f 50 -a 0.3 "${raw[@]}" "$name.train" "$name.test" \
    2>/dev/null
  "$mpiexec" "${flags[@]}" -n 2 "$fit" -n "$((cores > 1 ? cores - 1 : 1))" -s 1 "$name.train" "$name" \
    >"$name.fit.log" 2>&1 || { echo "score_trained: training $name failed:" >&2; tail -5 "$name.fit.log" >&2; exit 1; }
  echo "== $name: gen_data -n 100000 -t 20000 -d 100000 -k $K -f 50 -a 0.3 ${raw[*]}," \
    "trained in $(sed -n 's/.*overall train time=//p' "$name.fit.log") s"
  "$probe" "$name.test" "model_dir.$name" "$cores" 5 3 2>/dev/null
  for t in 1 "$cores"; do
    echo "ostrascore, $t threads: pred time $(pred_time "$score" "$name.test" "model_dir.$name" "$t") s"
    start=$(date +%s.%N)
    "$predict" -t "$t" -o "$name.pred" "$name.test" "model_dir.$name" >/dev/null 2>&1
    echo "ostrapredict, $t threads: wall $(seconds_since "$start") s"
  done
  [ -n "$other" ] || continue
  for t in 1 "$cores"; do
    for ((r = 1; r <= rounds; ++r)); do
      a=$(pred_time "$other/predict/ostrascore" "$name.test" "model_dir.$name" "$t")
      b=$(pred_time "$score" "$name.test" "model_dir.$name" "$t")
      awk -v t="$t" -v r="$r" -v a="$a" -v b="$b" \
        'BEGIN { printf "A/B %d threads, round %d: other %.3f s, this %.3f s, speed-up %.2fx\n", t, r, a, b, a / b }'
    done
  done
done
