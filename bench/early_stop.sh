#!/usr/bin/env bash
# The trainer's early stop (-e EPS) on one generated topic set: for each EPS
# (and once without -e) one training run with 1 worker process x T threads,
# in turn, printing wall seconds, the mean number of passes per class (from
# the per-class log lines: searches + 1) and P@1/3/5 of ostrascore on the
# set's own test file. With -c, a trainer built from that commit runs first
# and last, without -e, as the reference time.
#
# usage: early_stop.sh [-t THREADS] [-c COMMIT] [-e "EPS ..."] [-g "GEN_DATA OPTIONS"]
#                      [-f "TRAIN TEST"] [-C "COST ..."] [-x "OPTIONS"] [-1] BUILD_DIR
#   -t THREADS threads of the worker (default: cores - 1)
#   -e LIST    the tolerances (default "0.5 0.3 0.2 0.1 0.05")
#   -c COMMIT  also time this commit's trainer (built once by build_commit
#              of bench/lib.sh)
#   -g OPTS    the data set (default: the topic set of 100,000 instances,
#              "--topics -n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.8")
#   -f FILES   a prepared training and test file instead (absolute paths)
#   -C LIST    the whole table once for each -c value (default: one, -c 1)
#   -x OPTS    more trainer options for every run (e.g. "-s 1")
#   -1         one process of THREADS threads, without mpiexec
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
threads=$(( ${OSTRA_BENCH_CORES:-$(nproc)} - 1 ))
eps_list="0.5 0.3 0.2 0.1 0.05" commit="" files="" costs="" extra="" one=""
gen_opts="--topics -n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.8"
while getopts "t:c:e:g:f:C:x:1" opt; do
  case $opt in
    f) files=$OPTARG ;;
    C) costs=$OPTARG ;;
    x) extra=$OPTARG ;;
    1) one=1 ;;
    t) threads=$OPTARG ;;
    c) commit=$OPTARG ;;
    e) eps_list=$OPTARG ;;
    g) gen_opts=$OPTARG ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?usage: early_stop.sh [options] BUILD_DIR}" && pwd)
[ "$threads" -ge 1 ] || threads=1
score=$build/predict/ostrascore
# shellcheck source=lib.sh
source "$here/lib.sh"
bench_setup early_stop "$score"

old_fit=""
if [ -n "$commit" ]; then
  echo "building commit $commit" >&2
  old_fit=$(build_commit "$commit" ostrafit)/train/ostrafit
fi

bench_data "$files" "$gen_opts"
[ -z "$files" ] || gen_opts="files $files"

# run LABEL OSTRAFIT [TRAINER OPTIONS...]: one line of the table.
run() {
  local label=$1 trainer=$2 wall passes p
  shift 2
  # shellcheck disable=SC2086
  wall=$(measured_train "$label" "$trainer" "$([ -n "$one" ] && echo 1 || echo 2)" "$threads" \
    $extra "$@") || exit 1
  passes=$(passes_per_class "$label")
  p=$(precision_at "$score" "$label" "$threads")
  awk -v l="$label" -v w="$wall" -v n="$passes" -v p="$p" \
    'BEGIN { split(p, q, " "); printf "%-12s %8.2f %8s %7s %7s %7s\n", l, w, n, q[1], q[2], q[3] }'
}

table() {
  local layout="1 worker x $threads threads"
  [ -z "$one" ] || layout="one process of $threads threads"
  echo "data: gen_data $gen_opts; $layout; options: $extra $*"
  printf "%-12s %8s %8s %7s %7s %7s\n" run wall_s passes P@1 P@3 P@5
  [ -z "$old_fit" ] || run "commit_$commit" "$old_fit" "$@"
  run default "$fit" "$@"
  for e in $eps_list; do run "e_$e" "$fit" "$@" -e "$e"; done
  [ -z "$old_fit" ] || run "commit_$commit" "$old_fit" "$@"
}
if [ -z "$costs" ]; then
  table
else
  for c in $costs; do table -c "$c"; done
fi
