#!/usr/bin/env bash
# Side by side with the exact one-vs-rest baseline (liblinear, squared hinge
# loss in the dual, bias on, C = 1, one binary problem per class): for three
# generated data sets of growing size, trains with ostrafit and with
# bench_baseline on the same number of cores, scores the same test set, and
# prints one table (training wall time, P@1/3/5, stored weights, model size,
# and the ratios).
#
#   bash bench/compare.sh [-t threads] [-s small|all] [build_dir] [work_dir]
#   (defaults: -t 2, all three sets, build/release, /tmp/ostra_compare)
#
# Cores: the baseline runs -t OpenMP threads. ostrafit runs as 1 master + 1
# worker process with -t threads; the master only hands out classes and
# sleeps between requests. The column "ours, pinned" runs the whole of
# ostrafit (master included) again inside -t CPUs (taskset), so that no
# process gets more CPUs than the baseline.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
THREADS=2
SETS=all
while getopts "t:s:" opt; do
  case $opt in
    t) THREADS=$OPTARG ;;
    s) SETS=$OPTARG ;;
    *) echo "usage: bash bench/compare.sh [-t threads] [-s small|all] [build_dir] [work_dir]" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
BUILD=$(realpath -m "${1:-$ROOT/build/release}")
WORK=$(realpath -m "${2:-/tmp/ostra_compare}")

# liblinear's C library, needed by the baseline only.
if [ ! -f /usr/include/linear.h ] || ! ldconfig -p | grep -q 'liblinear\.so'; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y liblinear-dev >&2
  else
    echo "liblinear-dev is missing; install it with: sudo apt-get install -y liblinear-dev" >&2
    exit 1
  fi
fi

echo "building in $BUILD" >&2
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$THREADS" --target ostrafit ostrascore gen_data >/dev/null
BASELINE=$BUILD/bench/bench_baseline
if cmake --build "$BUILD" --target help | grep -q 'bench_baseline'; then
  cmake --build "$BUILD" -j"$THREADS" --target bench_baseline >/dev/null
else
  # The build does not list the baseline target: compile it by hand against
  # the project's common library.
  mkdir -p "$BUILD/bench"
  g++ -O2 -std=c++17 -fopenmp -I"$ROOT/common" "$ROOT/bench/baseline_main.cpp" \
    "$BUILD/common/libostra_common.a" -llinear -o "$BASELINE"
fi
FIT=$BUILD/train/ostrafit
SCORE=$BUILD/predict/ostrascore
GEN=$BUILD/tools/gen_data

# shellcheck source=lib.sh
source "$ROOT/bench/lib.sh"  # flags: the project's mpiexec flags; seconds_since
CPUS="0-$((THREADS - 1))"
PIN=1
command -v taskset >/dev/null || PIN=0

mkdir -p "$WORK"
cd "$WORK"

# Value of "key=value" on the lines of a file.
field() { sed -n "s/^$2=//p" "$1" | tail -n 1; }
# Value after "Top k Acc=" in a predictor log.
acc() { sed -n "s/^Top $2 Acc=//p" "$1" | tail -n 1; }
bytes_of() { stat -c %s "$@" | awk '{s += $1} END {print s}'; }
# Stored weights of a model directory: every class has one record of
# 8 + 12 x count bytes.
weights_of() {
  local dir=$1 k
  k=$(awk '$1 == "nr_class" {print $2}' "$dir/meta")
  echo $(( ($(bytes_of "$dir"/model.*) - 8 * k) / 12 ))
}
mb() { awk -v b="$1" 'BEGIN {printf "%.1f MB", b / 1e6}'; }
pts() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%+.2f", 100 * (a - b)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1fx", a / b}'; }
pct() { awk -v a="$1" 'BEGIN {printf "%.2f", 100 * a}'; }

# name n_train n_test D K exponent
ALL_SETS=(
  "small 5000 1000 10000 500 1.0"
  "medium 15000 3000 30000 5000 0.3"
  "large 30000 6000 50000 26000 0.3"
)
[ "$SETS" = small ] && ALL_SETS=("${ALL_SETS[0]}")

ROWS=()
for set in "${ALL_SETS[@]}"; do
  read -r name n t d k a <<<"$set"
  "$GEN" -n "$n" -t "$t" -d "$d" -k "$k" -a "$a" -s 7 "$name.train" "$name.test" 2>/dev/null
  echo "== $name: training ostrafit" >&2

  rm -rf "model_dir.ours_$name" "model_dir.pinned_$name"
  s=$(date +%s.%N)
  mpiexec "${flags[@]}" -n 2 "$FIT" -n "$THREADS" "$name.train" "ours_$name" 2>"$name.fit.log"
  ours_time=$(seconds_since "$s")
  "$SCORE" "$name.test" "model_dir.ours_$name" "$THREADS" 2>"$name.score.log"
  rm -f "ours_$name"  # the readable copy the predictor writes
  dir=model_dir.ours_$name
  N=$(sed -n 's/^N=//p' "$name.fit.log" | head -n 1)
  D=$(sed -n 's/^D=//p' "$name.fit.log" | head -n 1)
  K=$(sed -n 's/^K=//p' "$name.fit.log" | head -n 1)
  ours_w=$(weights_of "$dir")
  ours_b=$(bytes_of "$dir"/meta "$dir"/model.*)
  o1=$(acc "$name.score.log" 1); o3=$(acc "$name.score.log" 3); o5=$(acc "$name.score.log" 5)

  pinned_time=n/a
  if [ "$PIN" = 1 ]; then
    echo "== $name: training ostrafit inside CPUs $CPUS" >&2
    s=$(date +%s.%N)
    taskset -c "$CPUS" mpiexec "${flags[@]}" --mca mpi_yield_when_idle 1 -n 2 \
      "$FIT" -n "$THREADS" "$name.train" "pinned_$name" 2>"$name.fit_pinned.log"
    pinned_time=$(seconds_since "$s")
    rm -rf "model_dir.pinned_$name"
  fi

  echo "== $name: training the baseline" >&2
  "$BASELINE" -n "$THREADS" "$name.train" "$name.test" "base_$name" >"$name.base.log"
  base_time=$(awk -v r="$(field "$name.base.log" read_time)" -v t="$(field "$name.base.log" train_time)" \
    'BEGIN {printf "%.2f", r + t}')
  base_w=$(field "$name.base.log" weights)
  base_b=$(field "$name.base.log" model_bytes)
  b1=$(field "$name.base.log" P@1); b3=$(field "$name.base.log" P@3); b5=$(field "$name.base.log" P@5)
  rm -rf "model_dir.base_$name"

  ROWS+=("| $name: N=$N (test $t), D=$D, K=$K | ours | $ours_time | $pinned_time | $(pct "$o1") | $(pct "$o3") | $(pct "$o5") | $ours_w | $(mb "$ours_b") |")
  ROWS+=("| | baseline | $base_time | | $(pct "$b1") | $(pct "$b3") | $(pct "$b5") | $base_w | $(mb "$base_b") |")
  pinned_ratio=n/a
  [ "$pinned_time" != n/a ] && pinned_ratio=$(ratio "$base_time" "$pinned_time")
  ROWS+=("| | **baseline / ours** | **$(ratio "$base_time" "$ours_time")** | **$pinned_ratio** | $(pts "$o1" "$b1") | $(pts "$o3" "$b3") | $(pts "$o5" "$b5") | $(ratio "$base_w" "$ours_w") fewer | $(ratio "$base_b" "$ours_b") smaller |")
done

echo
echo "Machine: $(nproc) CPUs visible; both systems ran $THREADS threads ($(date -u +%Y-%m-%d))."
echo
echo "| data set | system | train (s) | ours, pinned (s) | P@1 (%) | P@3 (%) | P@5 (%) | stored weights | model size |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${ROWS[@]}"
