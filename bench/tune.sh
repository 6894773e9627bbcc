#!/usr/bin/env bash
# ostratune end to end on a data set with a test file: for each split seed,
# ostratune on the training file (its default grid unless options are
# given), then the setting it picks trained on the whole training file by
# the commands it prints, and scored on the test file; beside it, one
# default ostrafit run on the whole prepared file, timed in turn with the
# tuner, for the cost ratio.
#
#   bench/tune.sh [-x] [-n THREADS] [-s "SEEDS"] BUILD_DIR TRAIN TEST [ostratune options]
#     -x           TRAIN and TEST are in the XC form (default: our format)
#     -n THREADS   threads of every program (default 4)
#     -s "SEEDS"   split seeds (default "1 2")
#
# TRAIN and TEST are read with tf-idf and L2 rows, as ostraprep --tfidf
# --l2 prepares them (in the tuner fitted on each fold's training part).
# One line per seed: the pick, the test file's P@1/P@3/P@5, the tuner's
# wall time, the default run's and their ratio.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xc=0
threads=4
seeds="1 2"
while getopts "xn:s:" opt; do
  case $opt in
    x) xc=1 ;;
    n) threads=$OPTARG ;;
    s) seeds=$OPTARG ;;
    *) sed -n '2,20s/^# \{0,1\}//p' "$0" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ]; then
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 1
fi
build=$(cd "$1" && pwd)
train=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
test=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
export PATH="$build/tune:$build/prep:$build/train:$build/predict:$PATH"
form=()
[ "$xc" = 1 ] && form=(--from xc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=lib.sh
source "$here/lib.sh"  # seconds_since
ostraprep "${form[@]}" --tfidf --l2 --save whole.transform "$train" whole.txt 2>/dev/null
printf '%-4s %-22s %7s %7s %7s %8s %9s %6s\n' seed pick P@1 P@3 P@5 "tune s" "default s" ratio
for seed in $seeds; do
  start=$(date +%s.%N)
  ostratune "${form[@]}" --tfidf --l2 -n "$threads" -s "$seed" "$@" "$train" >tune.out 2>tune.err ||
    { cat tune.err >&2; exit 1; }
  tune_s=$(seconds_since "$start")
  start=$(date +%s.%N)
  ostrafit -q -p 0 -n "$threads" whole.txt default >/dev/null 2>&1
  default_s=$(seconds_since "$start")
  pick=$(sed -n 's/^best by [^:]*: \(.*\) (.*/\1/p' tune.out)
  # The printed commands, run as a user would paste them.
  sed -n 's/^  \(ostra.*\)/\1/p' tune.out >commands.sh
  sh commands.sh >/dev/null 2>&1 || { echo "tune.sh: the printed commands failed" >&2; exit 1; }
  transform=$(sed -n 's/.* --save \([^ ]*\) .*/\1/p' commands.sh)
  ostrapredict -t "$threads" "${form[@]}" --apply "$transform" "$test" model_dir.model \
    >metrics.txt 2>/dev/null
  metric() { sed -n "s/^$1=//p" metrics.txt; }
  awk -v s="$seed" -v pick="$pick" -v p1="$(metric 'P@1')" -v p3="$(metric 'P@3')" \
    -v p5="$(metric 'P@5')" -v t="$tune_s" -v d="$default_s" \
    'BEGIN { printf "%-4s %-22s %7.4f %7.4f %7.4f %8.1f %9.2f %6.1f\n", s, pick, p1, p3, p5, t, d, t / d }'
done
