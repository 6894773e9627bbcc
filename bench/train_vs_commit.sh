#!/usr/bin/env bash
# Training speed of this tree against an earlier commit, side by side in one
# run, on one generated data set:
#   1. both trainers with 1 worker process x 1 thread; that run is
#      deterministic, so their model files must be byte-identical
#      (the script fails when they are not);
#   2. both with 1 worker process x T threads, alternating R times: wall
#      clock of each mpiexec, medians and the median of the pairwise ratios
#      new/old (B/A);
#   3. the scaling of the new trainer: 1 x 1 (from step 1), 1 x T, T x 1.
# The master (rank 0) is one more process in every configuration. Steps 1
# and 2 run through bench/ab_commits.sh (A the old side, B this tree).
#
# usage: train_vs_commit.sh [-r RUNS] [-t THREADS] [-c COMMIT] [-o OLD_OSTRAFIT]
#                           [-g "GEN_DATA OPTIONS"] [-x "NEW OPTIONS"] BUILD_DIR
#   BUILD_DIR  Release build of this tree (its train/ostrafit and tools/gen_data)
#   -c COMMIT  the commit to compare with (default bc25c93); it is built once
#              (build_commit of bench/lib.sh)
#   -o PATH    take this ostrafit, BUILD/train/ostrafit of another build, as
#              the old trainer instead of building one
#   -r RUNS    alternating runs of step 2 (default 5)
#   -t THREADS threads of step 2 and processes of step 3 (default: cores - 1)
#   -g OPTS    the data set (default "-n 100000 -d 100000 -k 20000 -f 50 -a 0.3")
#   -x OPTS    trainer options of the new side in step 2 only (say "-e 0.01")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5 commit=bc25c93 old_fit="" gen_opts="-n 100000 -d 100000 -k 20000 -f 50 -a 0.3" new_opts=""
threads=$(( ${OSTRA_BENCH_CORES:-$(nproc)} - 1 ))
while getopts "r:t:c:o:g:x:" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    t) threads=$OPTARG ;;
    c) commit=$OPTARG ;;
    o) old_fit=$OPTARG ;;
    g) gen_opts=$OPTARG ;;
    x) new_opts=$OPTARG ;;
    *) sed -n '2,28p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?usage: train_vs_commit.sh [options] BUILD_DIR}" && pwd)
[ "$threads" -ge 1 ] || threads=1
# The old side: another build's directory, or the commit (ab_commits builds it).
old=$commit
[ -z "$old_fit" ] || old=$(cd "$(dirname "$old_fit")/.." && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
bench_setup train_vs_commit
# shellcheck disable=SC2086
"$gen" $gen_opts train.txt test.txt 2>gen.log

echo "data: gen_data $gen_opts ($(wc -l <train.txt) rows)"
echo "old (A): ${old_fit:-commit $commit}"
echo "new (B): $fit"

# One training of a side in the work directory; this tree (B) adds the -x
# options in step 2.
side_train() {
  local rounds=$1 procs=$2 threads=$3 label=$4 extra=$5
  bash "$here/ab_commits.sh" -r "$rounds" -t ostrafit -w "$work" "$old" "$build" -- \
    bash -c 'side=$1 extra=$2 label=$3; shift 3; [ "$side" = B ] || extra=
      exec "$@" $extra train.txt "$label"' side_train {side} "$extra" "{side}_$label" \
    "$mpiexec" "${flags[@]}" -n "$procs" {build}/train/ostrafit -n "$threads"
}

# 1. One worker, one thread: same models byte for byte.
echo "1 x 1:"
side_train 1 2 1 1x1 "" | tee ab_1x1.txt
# The model files: meta and model.T (a directory may hold other files, such
# as a lock, that carry no model).
model_files() { (cd "$1" && ls meta model.* 2>/dev/null); }
[ "$(model_files model_dir.A_1x1)" = "$(model_files model_dir.B_1x1)" ] ||
  { echo "train_vs_commit: FAIL: the 1 x 1 model directories hold different model files" >&2; exit 1; }
for f in $(model_files model_dir.A_1x1); do
  cmp -s "model_dir.A_1x1/$f" "model_dir.B_1x1/$f" ||
    { echo "train_vs_commit: FAIL: $f differs between the 1 x 1 models" >&2; exit 1; }
done
echo "1 x 1: model files byte-identical"
new11=$(sed -n 's/^round 1: .* B .* (\([0-9.]*\) s).*/\1/p' ab_1x1.txt)

# 2. One worker, T threads, alternating.
echo "1 x $threads, $runs runs each (wall s)${new_opts:+, new with $new_opts}:"
side_train "$runs" 2 "$threads" 1xT "$new_opts" | tee ab_1xT.txt
new1T=$(sed -n 's/^median: A .* s, B \([0-9.]*\) s;.*/\1/p' ab_1xT.txt)

# 3. Scaling of the new trainer.
newT1=$(measured_train new_Tx1 "$fit" $((threads + 1)) 1)
echo "new trainer scaling (wall s): 1 x 1 ${new11}, 1 x $threads ${new1T}, $threads x 1 ${newT1}"
