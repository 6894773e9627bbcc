#!/usr/bin/env bash
# This tree's trainer against an earlier commit's, each in the form users
# run it, side by side in one sitting on one data set: every round runs each
# side once, the order of the sides rotating from round to round so that a
# drift in the machine's load falls on all alike. Each run prints its wall
# seconds, the largest resident size of any of its processes, the passes per
# class (searches + 1, from the per-class log lines), the model's size and
# P@1/3/5 of ostrascore on the set's test file; then each side's median
# wall time and its ratio to the first side's.
#
# usage: targets.sh [-r ROUNDS] [-t THREADS] [-c COMMIT | -o OLD_OSTRAFIT]
#                   [-g "GEN_DATA OPTIONS" | -f "TRAIN TEST"] [-s "SIDE;SIDE;..."] BUILD_DIR
#   BUILD_DIR  Release build of this tree
#   -c COMMIT  the earlier commit (default 83ddb8c), built once by build_commit
#   -o PATH    its ostrafit, instead of building one
#   -r ROUNDS  rounds (default 3)
#   -t THREADS all the threads a run may use (default: the cores)
#   -g OPTS    the data set (default: the topic set of 100,000 instances)
#   -f FILES   a training and a test file instead (absolute paths)
#   -s SIDES   the sides, separated by ";", each "LABEL WHO FORM [OPTIONS...]":
#              WHO is old or new; FORM is one (one process of THREADS
#              threads, no launcher) or mpi (a dispatcher and one worker of
#              THREADS - 1 threads). Default: "old-e0.2 old mpi -e 0.2;
#              new-e0.01 new one -e 0.01;old-default old mpi;new-default new mpi"
# Example, the first target of the training speed issue:
#   bash bench/targets.sh -r 3 build/release
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=3 commit=83ddb8c old_fit="" files=""
threads=${OSTRA_BENCH_CORES:-$(nproc)}
gen_opts="--topics -n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.8"
sides="old-e0.2 old mpi -e 0.2;new-e0.01 new one -e 0.01;old-default old mpi;new-default new mpi"
while getopts "r:t:c:o:g:f:s:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    t) threads=$OPTARG ;;
    c) commit=$OPTARG ;;
    o) old_fit=$OPTARG ;;
    g) gen_opts=$OPTARG ;;
    f) files=$OPTARG ;;
    s) sides=$OPTARG ;;
    *) sed -n '2,27p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?usage: targets.sh [options] BUILD_DIR}" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
score=$build/predict/ostrascore
bench_setup targets "$score"
if [ -z "$old_fit" ]; then
  echo "building commit $commit" >&2
  old_fit=$(build_commit "$commit" ostrafit)/train/ostrafit
fi

bench_data "$files" "$gen_opts"

IFS=';' read -ra side_list <<<"$sides"
run_side() {
  local spec=$1 round=$2 label who form trainer wall
  read -ra words <<<"$spec"
  label=${words[0]} who=${words[1]} form=${words[2]}
  trainer=$([ "$who" = old ] && echo "$old_fit" || echo "$build/train/ostrafit")
  if [ "$form" = one ]; then
    wall=$(measured_train "$label" "$trainer" 1 "$threads" "${words[@]:3}") || exit 1
  else
    wall=$(measured_train "$label" "$trainer" 2 $((threads > 1 ? threads - 1 : 1)) "${words[@]:3}") || exit 1
  fi
  printf "%-14s round %d  wall %8.2f s  %s\n" "$label" "$round" "$wall" "$(run_figures "$label" "$score")"
  echo "$wall" >>"$label.walls"
}

for ((r = 1; r <= rounds; ++r)); do
  n=${#side_list[@]}
  for ((q = 0; q < n; ++q)); do run_side "${side_list[(q + r - 1) % n]}" "$r"; done
done

first=""
for spec in "${side_list[@]}"; do
  read -ra words <<<"$spec"
  m=$(median <"${words[0]}.walls")
  [ -n "$first" ] || first=$m
  awk -v l="${words[0]}" -v m="$m" -v f="$first" \
    'BEGIN { printf "%-14s median wall %8.2f s  ratio to the first side %.3f\n", l, m, m / f }'
done
