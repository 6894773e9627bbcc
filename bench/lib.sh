# The benchmark scripts' shared pieces, sourced by them: the launcher and its
# flags, the median, one measured training run and its figures, the data
# set, the alternation of two sides, the set-up of a benchmark's work
# directory and the build of another commit.
# Bash; every piece is a function or a variable, nothing runs on sourcing
# but the flags.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/deps.sh
source "$bench_root/scripts/deps.sh"
# The project's mpiexec flags (scripts/deps.sh) and the launcher.
read -ra flags <<<"$(ostra_mpiexec_flags)"
mpiexec=${MPIEXEC:-mpiexec}

# median [VALUE...]: the median of the values, or of the lines of the
# standard input when none is given.
median() {
  if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat; fi | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# seconds_since START: wall seconds from START (date +%s.%N) to now.
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }'; }

# alternate ROUNDS A B STEP: ROUNDS rounds of STEP A ROUND and STEP B ROUND,
# the side that goes first changing from round to round (A B, B A, ...), so
# that a drift in the machine's load falls on both sides alike. STEP records
# what it measures; with a fifth argument, that function is called with the
# round's number once both sides have run.
alternate() {
  local rounds=$1 a=$2 b=$3 step=$4 after=${5:-} r
  for ((r = 1; r <= rounds; ++r)); do
    if ((r % 2)); then
      "$step" "$a" "$r" && "$step" "$b" "$r"
    else
      "$step" "$b" "$r" && "$step" "$a" "$r"
    fi || return
    [ -z "$after" ] || "$after" "$r"
  done
}

# bench_setup NAME [PROGRAM...]: with `build` set to a build directory, sets
# gen and fit to its data generator and trainer, checks that they and every
# PROGRAM are built, and enters a fresh work directory named after NAME,
# removed when the script ends.
bench_setup() {
  local name=$1 exe
  shift
  gen="$build/tools/gen_data"
  fit="$build/train/ostrafit"
  for exe in "$gen" "$fit" "$@"; do
    [ -x "$exe" ] || { echo "$name: $exe is not built" >&2; exit 1; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/ostra_$name.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  cd "$work" || exit 1
}

# build_commit REV [TARGET...]: builds REV (`.` for the work tree as it is)
# in Release, without the tests, once per source tree into
# $OSTRA_COMMIT_BUILDS (build/ab), and prints its build directory; a commit
# whose tree is built already is reused. Build jobs: OSTRA_BUILD_JOBS (at
# most 6 by default: the machine may be shared).
build_commit() {
  local rev=$1 dir src tree jobs
  shift
  local keep=${OSTRA_COMMIT_BUILDS:-$bench_root/build/ab}
  jobs=${OSTRA_BUILD_JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
  mkdir -p "$keep"
  if [ "$rev" = . ]; then
    dir=$keep/worktree
    src=$bench_root
  else
    tree=$(git -C "$bench_root" rev-parse "$rev^{tree}")
    dir=$keep/$tree
    src=$dir/src
    if [ ! -d "$src" ]; then
      mkdir -p "$src"
      git -C "$bench_root" archive "$rev" | tar -x -C "$src"
    fi
  fi
  cmake -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DOSTRA_TESTS=OFF \
    >"$dir.cmake.log" 2>&1 || { tail -20 "$dir.cmake.log" >&2; return 1; }
  cmake --build "$dir/build" -j"$jobs" ${1:+--target "$@"} >"$dir.build.log" 2>&1 ||
    { tail -20 "$dir.build.log" >&2; return 1; }
  echo "$dir/build"
}

# bench_data FILES GEN_OPTIONS: train.txt and test.txt in the working
# directory: links to the two files of FILES ("TRAIN TEST", absolute paths)
# when it is not empty, else a set gen_data makes with GEN_OPTIONS.
bench_data() {
  local train_file test_file
  if [ -n "$1" ]; then
    read -r train_file test_file <<<"$1"
    ln -s "$train_file" train.txt
    ln -s "$test_file" test.txt
  else
    # shellcheck disable=SC2086
    "$gen" $2 train.txt test.txt 2>gen.log
  fi
}

# measured_train LABEL OSTRAFIT PROCESSES THREADS [TRAINER OPTIONS...]: trains
# train.txt of the working directory into LABEL, in one process without the
# launcher when PROCESSES is 1, else under the launcher (rank 0 dispatches,
# the others solve with THREADS threads each); every process runs under
# /usr/bin/time, which writes its largest resident size in KB to
# LABEL.rss.<rank>. The trainer's output goes to LABEL.log; prints the wall
# seconds. A failed run ends the calling script.
measured_train() {
  local label=$1 fit=$2 procs=$3 threads=$4 start
  shift 4
  rm -rf "model_dir.$label" "$label".rss.*
  start=$(date +%s.%N)
  if [ "$procs" -eq 1 ]; then
    /usr/bin/time -f %M -o "$label.rss.0" "$fit" -n "$threads" "$@" train.txt "$label"
  else
    # shellcheck disable=SC2016
    "$mpiexec" "${flags[@]}" -n "$procs" \
      sh -c '/usr/bin/time -f %M -o "$0.rss.$OMPI_COMM_WORLD_RANK" "$@"' \
      "$label" "$fit" -n "$threads" "$@" train.txt "$label"
  fi >"$label.log" 2>&1 || {
    echo "${0##*/}: run $label failed:" >&2
    tail -5 "$label.log" >&2
    exit 1
  }
  seconds_since "$start"
}

# passes_per_class LABEL: the mean passes per class (searches + 1) of the
# per-class lines in LABEL.log, two decimals.
passes_per_class() {
  sed -n 's/.*#act_iter=\([0-9]*\),.*/\1/p' "$1.log" |
    awk '{ n++; s += $1 + 1 } END { printf "%.2f", n ? s / n : 0 }'
}

# precision_at SCORE LABEL THREADS: P@1, P@3 and P@5 of the ostrascore SCORE
# on test.txt for model_dir.LABEL, four decimals each, space-separated.
precision_at() {
  "$1" test.txt "model_dir.$2" "$3" 2>&1 | awk -F= '/^Top [135] Acc=/ { printf "%.4f ", $2 }'
}

# run_figures LABEL SCORE: one line of what measured_train's run LABEL gave:
# the largest resident size of each process (MB, rank 0 first), the passes
# per class (searches + 1, from the per-class log lines), the model
# directory's size and P@1/3/5 of the ostrascore SCORE on test.txt.
run_figures() {
  local label=$1 score=$2 rss passes size p rank
  rss=""
  for ((rank = 0; ; ++rank)); do
    [ -f "$label.rss.$rank" ] || break
    rss="$rss$((($(tail -1 "$label.rss.$rank")) / 1024)) "
  done
  passes=$(passes_per_class "$label")
  size=$(du -sm "model_dir.$label" | cut -f1)
  p=$(precision_at "$score" "$label" "$(nproc)")
  printf "peak MB per process %s passes %s model %s MB P@1/3/5 %s\n" "$rss" "$passes" "$size" "$p"
}
