#!/usr/bin/env bash
# Two builds side by side: builds commit A and commit B (or `.` for the work
# tree as it is) once each, then runs one command on both in turn, A B A B,
# and prints each run's wall time, the medians and the B / A ratios of the pairs.
#
#   bash bench/ab_commits.sh [-r ROUNDS] [-t TARGETS] [-k DIR] A B -- COMMAND...
#
# In COMMAND, {build} stands for the side's build directory and {side} for
# "A" or "B"; the command runs in a scratch directory that both sides share,
# so give its input files by absolute path.
#   -r ROUNDS   pairs of runs (3)
#   -t TARGETS  CMake targets to build, blank-separated (all)
#   -k DIR      keep the builds in DIR (build/ab); a build is reused when
#               its commit's tree is unchanged
# Builds: bench/commit_build.sh (OSTRA_BUILD_JOBS). Example, scoring of main against bc25c93 on one thread:
#   bash bench/ab_commits.sh -t "ostrascore" bc25c93 main -- \
#     {build}/predict/ostrascore test.txt model_dir.m 1
# (a build of an older layout has its programs under the folders of then:
# give the command for both through a small wrapper script if they differ).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 targets="" keep=$repo/build/ab
while getopts "r:t:k:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    t) targets=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 4 ] && [ "$3" = "--" ] || {
  echo "usage: bash bench/ab_commits.sh [-r ROUNDS] [-t TARGETS] [-k DIR] A B -- COMMAND..." >&2
  exit 2
}
side_a=$1 side_b=$2
shift 3
# shellcheck source=commit_build.sh
source "$repo/bench/commit_build.sh"
export OSTRA_COMMIT_BUILDS=$keep
# shellcheck disable=SC2086
build_a=$(build_commit "$side_a" $targets)
# shellcheck disable=SC2086
build_b=$(build_commit "$side_b" $targets)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_side() {
  local side=$1 build=$2 args=() a start end
  for a in "${@:3}"; do
    a=${a//\{build\}/$build}
    args+=("${a//\{side\}/$side}")
  done
  start=$(date +%s.%N)
  (cd "$work" && "${args[@]}") >"$work/$side.out" 2>&1 ||
    { echo "side $side failed:" >&2; tail -20 "$work/$side.out" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

times_a=() times_b=() ratios=()
for ((r = 1; r <= rounds; ++r)); do
  ta=$(run_side A "$build_a" "$@")
  tb=$(run_side B "$build_b" "$@")
  times_a+=("$ta") times_b+=("$tb") ratios+=("$(echo "$tb / $ta" | bc -l)")
  printf 'round %d: A %s (%.3f s)  B %s (%.3f s)  B/A %.3f\n' "$r" "$side_a" "$ta" "$side_b" "$tb" \
    "$(echo "$tb / $ta" | bc -l)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ma=$(median "${times_a[@]}") mb=$(median "${times_b[@]}")
printf 'median: A %.3f s, B %.3f s; B/A per pair: median %.3f, range %.3f to %.3f\n' "$ma" "$mb" \
  "$(median "${ratios[@]}")" "$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)"
