#!/usr/bin/env bash
# Training speed of this tree against an earlier commit, side by side in one
# run, on one generated data set:
#   1. both trainers with 1 worker process x 1 thread; that run is
#      deterministic, so their model files must be byte-identical
#      (the script fails when they are not);
#   2. both with 1 worker process x T threads, alternating (old, new, old,
#      new, ...) R times: wall clock of each mpiexec, medians and the median
#      of the pairwise ratios old/new;
#   3. the scaling of the new trainer: 1 x 1 (from step 1), 1 x T, T x 1.
# The master (rank 0) is one more process in every configuration.
#
# usage: train_vs_commit.sh [-r RUNS] [-t THREADS] [-c COMMIT] [-o OLD_OSTRAFIT]
#                           [-g "GEN_DATA OPTIONS"] [-x "NEW OPTIONS"] BUILD_DIR
#   BUILD_DIR  Release build of this tree (its train/ostrafit and tools/gen_data)
#   -c COMMIT  the commit to compare with (default bc25c93); it is built once
#              by bench/commit_build.sh
#   -o PATH    take this ostrafit as the old trainer instead of building one
#   -r RUNS    alternating runs of step 2 (default 5)
#   -t THREADS threads of step 2 and processes of step 3 (default: cores - 1)
#   -g OPTS    the data set (default "-n 100000 -d 100000 -k 20000 -f 50 -a 0.3")
#   -x OPTS    trainer options of the new side in step 2 only (say "-e 0.2")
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
    *) sed -n '2,26p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?usage: train_vs_commit.sh [options] BUILD_DIR}" && pwd)
[ "$threads" -ge 1 ] || threads=1
old_fit=${old_fit:+$(realpath -m "$old_fit")} # the set-up enters the work directory
# shellcheck source=bench/mpi_bench_setup.sh
source "$here/mpi_bench_setup.sh" train_vs_commit
new_fit=$fit

if [ -z "$old_fit" ]; then
  # shellcheck source=commit_build.sh
  source "$here/commit_build.sh"
  echo "building commit $commit" >&2
  old_fit=$(build_commit "$commit" ostrafit)/train/ostrafit
fi
[ -x "$old_fit" ] || { echo "train_vs_commit: $old_fit is not built" >&2; exit 1; }
# shellcheck disable=SC2086
"$gen" $gen_opts train.txt test.txt 2>gen.log

# run LABEL OSTRAFIT PROCESSES THREADS [TRAINER OPTIONS...]: prints the wall
# seconds.
run() {
  local label=$1 fit=$2 procs=$3 threads=$4 start end
  shift 4
  start=$(date +%s.%N)
  "$mpiexec" "${flags[@]}" -n "$procs" "$fit" -n "$threads" "$@" train.txt "$label" \
    2>"$label.log" || { echo "train_vs_commit: run $label failed:" >&2; tail -5 "$label.log" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "data: gen_data $gen_opts ($(wc -l <train.txt) rows)"
echo "old: $old_fit (commit $commit)"
echo "new: $new_fit"

# 1. One worker, one thread: same models byte for byte.
old11=$(run old_1x1 "$old_fit" 2 1)
new11=$(run new_1x1 "$new_fit" 2 1)
# The model files: meta and model.T (a directory may hold other files, such
# as a lock, that carry no model).
model_files() { (cd "$1" && ls meta model.* 2>/dev/null); }
[ "$(model_files model_dir.old_1x1)" = "$(model_files model_dir.new_1x1)" ] ||
  { echo "train_vs_commit: FAIL: the 1 x 1 model directories hold different model files" >&2; exit 1; }
for f in $(model_files model_dir.old_1x1); do
  cmp -s "model_dir.old_1x1/$f" "model_dir.new_1x1/$f" ||
    { echo "train_vs_commit: FAIL: $f differs between the 1 x 1 models" >&2; exit 1; }
done
echo "1 x 1: old ${old11} s, new ${new11} s, old/new $(awk -v a="$old11" -v b="$new11" 'BEGIN { printf "%.2f", a / b }'); model files byte-identical"

# 2. One worker, T threads, alternating.
echo "1 x $threads, alternating, $runs runs each (wall s)${new_opts:+, new with $new_opts}:"
: >ratios
: >old_times
: >new_times
for r in $(seq "$runs"); do
  o=$(run old_1xT "$old_fit" 2 "$threads")
  # shellcheck disable=SC2086
  n=$(run new_1xT "$new_fit" 2 "$threads" $new_opts)
  echo "$o" >>old_times
  echo "$n" >>new_times
  awk -v a="$o" -v b="$n" 'BEGIN { printf "%.4f\n", a / b }' >>ratios
  echo "  run $r: old $o  new $n  old/new $(tail -1 ratios)"
done
echo "1 x $threads: median old $(median <old_times) s, median new $(median <new_times) s, median of old/new $(median <ratios)"

# 3. Scaling of the new trainer.
newT1=$(run new_Tx1 "$new_fit" $((threads + 1)) 1)
echo "new trainer scaling (wall s): 1 x 1 ${new11}, 1 x $threads $(median <new_times), $threads x 1 ${newT1}"
