#!/usr/bin/env bash
# Two builds side by side: builds commit A and commit B (or `.` for the work
# tree as it is) once each, then runs one command on both in turn, the side
# that goes first alternating (A B, B A, ...), and prints each run's wall
# time, the medians and the B / A ratios of the pairs.
#
#   bash bench/ab_commits.sh [-r ROUNDS] [-t TARGETS] [-k DIR] [-w DIR] [-g REGEX] A B -- COMMAND...
#
# In COMMAND, {build} stands for the side's build directory and {side} for
# "A" or "B". A side may also name a build directory (one holding
# CMakeCache.txt), used as it is.
#   -r ROUNDS   pairs of runs (3)
#   -t TARGETS  CMake targets to build, blank-separated (all)
#   -k DIR      keep the builds in DIR (build/ab); a build is reused when
#               its commit's tree is unchanged
#   -w DIR      run the command in DIR (default: a scratch directory that
#               both sides share, so give input files by absolute path);
#               each side's output goes to DIR/.ab_A.out or .ab_B.out
#   -g REGEX    also print the lines of each run's output that match REGEX
#               (grep -E), after the run's side and round
# Builds: build_commit of bench/lib.sh (OSTRA_BUILD_JOBS). Example, scoring
# of main against bc25c93 on one thread:
#   bash bench/ab_commits.sh -t "ostrascore" bc25c93 main -- \
#     {build}/predict/ostrascore test.txt model_dir.m 1
# (a build of an older layout has its programs under the folders of then:
# give the command for both through a small wrapper script if they differ).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
rounds=3 targets="" keep=$bench_root/build/ab run_dir="" show=""
while getopts "r:t:k:w:g:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    t) targets=$OPTARG ;;
    k) keep=$OPTARG ;;
    w) run_dir=$(cd "$OPTARG" && pwd) ;;
    g) show=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 4 ] && [ "$3" = "--" ] || {
  echo "usage: bash bench/ab_commits.sh [-r ROUNDS] [-t TARGETS] [-k DIR] [-w DIR] [-g REGEX] A B -- COMMAND..." >&2
  exit 2
}
side_a=$1 side_b=$2
shift 3
command=("$@")
export OSTRA_COMMIT_BUILDS=$keep

# side_build SIDE: the build directory of a side, built first if it is a commit.
side_build() {
  if [ -f "$1/CMakeCache.txt" ]; then
    (cd "$1" && pwd)
  else
    # shellcheck disable=SC2086
    build_commit "$1" $targets
  fi
}
build_a=$(side_build "$side_a")
build_b=$(side_build "$side_b")
if [ -z "$run_dir" ]; then
  run_dir=$(mktemp -d)
  trap 'rm -rf "$run_dir"' EXIT
fi

declare -A seconds
# run_side A|B ROUND: one run of the command, its wall time in seconds[SIDE].
run_side() {
  local side=$1 build args=() a start
  [ "$side" = A ] && build=$build_a || build=$build_b
  for a in "${command[@]}"; do
    a=${a//\{build\}/$build}
    args+=("${a//\{side\}/$side}")
  done
  start=$(date +%s.%N)
  (cd "$run_dir" && "${args[@]}") >"$run_dir/.ab_$side.out" 2>&1 ||
    { echo "side $side failed:" >&2; tail -20 "$run_dir/.ab_$side.out" >&2; exit 1; }
  seconds[$side]=$(seconds_since "$start")
  [ -z "$show" ] || grep -E "$show" "$run_dir/.ab_$side.out" | sed "s/^/  $side, round $2: /" || true
}

times_a=() times_b=() ratios=()
after_round() {
  local ta=${seconds[A]} tb=${seconds[B]} ratio
  ratio=$(echo "$tb / $ta" | bc -l)
  times_a+=("$ta") times_b+=("$tb") ratios+=("$ratio")
  printf 'round %d: A %s (%.3f s)  B %s (%.3f s)  B/A %.3f\n' "$1" "$side_a" "$ta" "$side_b" "$tb" \
    "$ratio"
}
alternate "$rounds" A B run_side after_round

printf 'median: A %.3f s, B %.3f s; B/A per pair: median %.3f, range %.3f to %.3f\n' \
  "$(median "${times_a[@]}")" "$(median "${times_b[@]}")" "$(median "${ratios[@]}")" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)"
