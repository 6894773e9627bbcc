#!/usr/bin/env bash
# Choosing -l and -c: trains a grid of settings on a part of a training file
# and scores each on the rest (held out), then prints a table of P@1, P@3,
# P@5 and PSP@5 (propensities from the training part), the model size and
# the training time, and the best setting by P@1 (ties by P@5).
#
#   bench/tune.sh [options] BUILD_DIR TRAIN_FILE
#     -l "L1 L2 ..."   lambdas to try (default "0.01 0.03 0.1 0.3 0.5")
#     -c "C1 C2 ..."   costs to try (default "0.5 1 2")
#     -s SEED          seed of the split and of every training (default 1)
#     -f PERCENT       share of the lines held out (default 20)
#     -n THREADS       training threads (default 4)
#     -w DIR           work folder (default: a new temporary one, removed)
#
# The split puts each line into the held-out part with probability PERCENT
# (awk's generator seeded with SEED), so one seed always gives the same split.
# Training runs as one process (no launcher) with -s SEED, so a setting's
# model does not depend on the thread count. Classes only in the held-out
# part count as misses, as they would for any model trained on the rest.
set -euo pipefail
lambdas="0.01 0.03 0.1 0.3 0.5"
costs="0.5 1 2"
seed=1
percent=20
threads=4
work=
while getopts "l:c:s:f:n:w:" opt; do
  case $opt in
    l) lambdas=$OPTARG ;;
    c) costs=$OPTARG ;;
    s) seed=$OPTARG ;;
    f) percent=$OPTARG ;;
    n) threads=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,20s/^# \{0,1\}//p' "$0" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 1
fi
build=$(cd "$1" && pwd)
train=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
ostrafit=$build/train/ostrafit
ostrapredict=$build/predict/ostrapredict
for program in "$ostrafit" "$ostrapredict"; do
  [ -x "$program" ] || { echo "tune.sh: $program not found (build first)" >&2; exit 1; }
done
[ -r "$train" ] || { echo "tune.sh: cannot read $train" >&2; exit 1; }
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cd "$work"

awk -v seed="$seed" -v percent="$percent" -v fit=fit.txt -v held=held.txt \
  'BEGIN { srand(seed) } { if (rand() * 100 < percent) print > held; else print > fit }' "$train"
echo "tune: $(wc -l <fit.txt) training and $(wc -l <held.txt) held-out lines of $train (seed $seed)"

printf '%-8s %-6s %7s %7s %7s %7s %9s %8s\n' "-l" "-c" "P@1" "P@3" "P@5" "PSP@5" "size MB" "time s"
best= best_p1=-1 best_p5=-1
for l in $lambdas; do
  for c in $costs; do
    name=l${l}_c${c}
    start=$(date +%s.%N)
    "$ostrafit" -q -p 0 -s "$seed" -n "$threads" -l "$l" -c "$c" fit.txt "$name" >"$name.train.log" 2>&1 ||
      { echo "tune: training -l $l -c $c failed, see $work/$name.train.log" >&2; exit 1; }
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    "$ostrapredict" -t "$threads" --propensity fit.txt held.txt "model_dir.$name" >"$name.metrics" 2>"$name.predict.log" ||
      { echo "tune: scoring -l $l -c $c failed, see $work/$name.predict.log" >&2; exit 1; }
    metric() { sed -n "s/^$1=//p" "$name.metrics"; }
    p1=$(metric 'P@1') p3=$(metric 'P@3') p5=$(metric 'P@5') psp5=$(metric 'PSP@5')
    bytes=$(cat "model_dir.$name"/model.* | wc -c)
    awk -v l="$l" -v c="$c" -v p1="$p1" -v p3="$p3" -v p5="$p5" -v psp5="$psp5" -v b="$bytes" \
      -v t="$seconds" 'BEGIN { printf "%-8s %-6s %7.2f %7.2f %7.2f %7.2f %9.2f %8.1f\n",
                               l, c, 100 * p1, 100 * p3, 100 * p5, 100 * psp5, b / 1e6, t }'
    if awk -v a="$p1" -v b="$best_p1" -v x="$p5" -v y="$best_p5" \
        'BEGIN { exit !(a > b || (a == b && x > y)) }'; then
      best="-l $l -c $c" best_p1=$p1 best_p5=$p5
    fi
    rm -rf "model_dir.$name"
  done
done
echo "best by P@1 (then P@5): $best"
