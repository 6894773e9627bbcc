#!/usr/bin/env bash
# Inputs and situations that once gave a silently wrong result, lost data or
# a crash, run through both programs:
#   hardening.sh CASE MPIEXEC OSTRAFIT OSTRASCORE WORKDIR [mpiexec flags...]
# Every run is wrapped in timeout(1). Exit status 0: the case holds; 77: it
# cannot be run here (CTest reports it as skipped).
#
# Cases:
#   incomplete_models  interrupted run, emptied model file, num_files lowered,
#                      another model's meta: refused with status 1
#   concurrent_train   two trainings into the same model name at once
#   label_names        CR LF line ends train as LF ones; a tab in a label
#                      name is refused
#   non_finite         inf/nan in data and in binary and text models; rows
#                      whose squared norm overflows are counted in a warning
#   special_files      a pipe as training file is refused with a message; as
#                      test file it is read
#   cpu_warnings       the warning for fewer CPUs than threads says whether
#                      the process is bound or the machine is small
#   out_of_memory      one allocation failure per program under ulimit -v
#   export_full_disk   a readable export that fills the disk leaves the old
#                      file as it was and no temporary file (root, own mount
#                      namespace)
set -uo pipefail
case_name=$1 mpiexec=$2 ostrafit=$3 ostrascore=$4 work=$5
shift 5
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
# Seconds a run may take; OSTRA_TIME_SCALE stretches it for slower builds.
limit=$((90 * ${OSTRA_TIME_SCALE:-1}))

if [ -z "${OSTRA_IN_NAMESPACE:-}" ]; then
  rm -rf "$work" && mkdir -p "$work"
fi
cd "$work" || exit 2
. "$here/checks.sh"

# Runs the trainer as one process (the cases that are about the launcher
# start it themselves): train LOG ARGS...; leaves the status in $status.
train() {
  local log=$1
  shift
  run "$log" "$ostrafit" "$@"
}

# Runs the trainer as a master and one worker process under the launcher.
train_launched() {
  local log=$1
  shift
  run "$log" "$mpiexec" "${flags[@]}" -n 2 "$ostrafit" "$@"
}

# Runs the predictor: score LOG ARGS...; leaves the status in $status.
score() {
  local log=$1
  shift
  run "$log" "$ostrascore" "$@"
}

top1() { sed -n 's/^Top 1 Acc=//p' "$1"; }

small=$work/small.txt
[ -n "${OSTRA_IN_NAMESPACE:-}" ] || "$here/make_data.sh" 300 20 200 "$small"

case $case_name in
incomplete_models)
  "$here/make_data.sh" 20000 1000 5000 big.txt
  train train_small.log -n 2 small.txt s
  [ "$status" -eq 0 ] || fail "training the small model: status $status"
  train train_big.log -n 2 big.txt b
  [ "$status" -eq 0 ] || fail "training the big model: status $status"
  score complete.log small.txt model_dir.s 2
  expect "complete model" 0 complete.log '^Top 1 Acc='

  # name | how the copy of model_dir.s is damaged | expected message
  damages=(
    "emptied|: >model_dir.emptied/model.1|[0-9]+ of 20 classes have no record in the model files, the first is \"c[0-9]+\"; the model is incomplete$"
    "fewer_files|sed -i 's/^num_files .*/num_files 1/' model_dir.fewer_files/meta|[0-9]+ of 20 classes have no record"
    "other_meta|cp model_dir.b/meta model_dir.other_meta/meta|[0-9]+ of 975 classes have no record"
  )
  for d in "${damages[@]}"; do
    IFS='|' read -r name damage want <<<"$d"
    cp -r model_dir.s "model_dir.$name"
    eval "$damage"
    score "$name.log" small.txt "model_dir.$name" 2
    expect "$name" 1 "$name.log" "^model_dir.$name: $want"
    grep -q '^Top 1 Acc=' "$name.log" && fail "$name: scored"
  done

  # Interrupted: a run stopped while classes are still being solved (every
  # class its own batch). The files end wherever their buffers did, so a
  # record may also be cut short: either way the model is refused.
  timeout -k 10 "$limit" "$mpiexec" "${flags[@]}" -n 2 "$ostrafit" -n 2 -b 1 big.txt cut >cut_train.log 2>&1 &
  runner=$!
  for _ in $(seq 600); do
    [ "$(grep -c '^#labels_solved=' cut_train.log)" -ge 20 ] && break
    sleep 0.05
  done
  kill -TERM "$runner"
  wait "$runner"
  if grep -q '^overall train time=' cut_train.log; then
    echo "the training run finished before it could be interrupted; no check"
  else
    score cut.log small.txt model_dir.cut 2
    expect "interrupted" 1 cut.log 'has not finished writing this model|classes have no record|cut short'
  fi
  ;;
concurrent_train)
  "$here/make_data.sh" 20000 1000 5000 big.txt
  for run in 1 2; do
    timeout -k 10 "$limit" "$ostrafit" -n 2 big.txt same >"run$run.log" 2>&1 &
    pid[$run]=$!
  done
  wait "${pid[1]}"
  s1=$?
  wait "${pid[2]}"
  s2=$?
  echo "statuses $s1 $s2"
  if [ "$((s1 + s2))" -ne 1 ] || [ "$s1" -gt 1 ] || [ "$s2" -gt 1 ]; then
    fail "wanted one run with status 0 and one with status 1, got $s1 and $s2"
  else
    loser=run$((s1 == 0 ? 2 : 1)).log
    status=1
    expect "second run" 1 "$loser" '^model directory model_dir.same is in use: another training run holds the lock on model_dir.same/lock$'
    grep -q '^N=' "$loser" && fail "the second run went on to read the data"
  fi
  score same.log small.txt model_dir.same 2
  expect "model of the first run" 0 same.log '^Top 1 Acc='
  ;;
label_names)
  sed 's/$/\r/' small.txt >crlf.txt
  printf 'c0\r\n' >>crlf.txt  # a line of labels only
  cp small.txt lf.txt
  printf 'c0\n' >>lf.txt
  # One thread: the same file gives the same model, byte for byte.
  train lf_train.log -n 1 lf.txt lf
  train crlf_train.log -n 1 crlf.txt crlf
  expect "CR LF training" 0 crlf_train.log '^overall train time='
  for f in meta model.0; do
    cmp "model_dir.lf/$f" "model_dir.crlf/$f" || fail "CR LF and LF files give different $f files"
  done
  score lf.log small.txt model_dir.lf 2
  score crlf.log small.txt model_dir.crlf 2
  expect "CR LF model" 0 crlf.log '^Top 1 Acc='
  [ "$(top1 crlf.log)" = "$(top1 lf.log)" ] || fail "CR LF model scores $(top1 crlf.log), LF $(top1 lf.log)"
  printf 'a 1:1\nc\t0 2:1\n' >tab.txt
  train tab.log tab.txt tab
  expect "tab in a label" 1 tab.log 'data file tab.txt line 2: label name holds a tab \(\\t\), which a model file cannot hold'
  [ -e model_dir.tab/meta ] && fail "a meta file was written for the tab label"
  ;;
non_finite)
  printf 'a 1:1\nb 1:2 2:1e999\n' >inf.txt
  train inf_train.log inf.txt inf
  expect "1e999 in the training file" 1 inf_train.log "data file inf.txt line 2: feature token '2:1e999' has a value that is not a finite number"
  printf 'a 1:nan\n' >nan_test.txt
  train small_train.log -n 2 small.txt s
  score nan_test.log nan_test.txt model_dir.s 2
  expect "nan in the test file" 1 nan_test.log "^data file nan_test.txt line 1: feature token '1:nan' has a value"
  # Rows whose squared norm overflows: trained (and left out by the solver)
  # with one warning that counts them.
  { cat small.txt; printf 'c1 1:1e200 2:3\nc2 3:1e300\n'; } >huge.txt
  train huge_train.log -n 2 huge.txt huge
  expect "overflowing rows" 0 huge_train.log '^warning: 2 instance\(s\) have a squared norm that is not a finite number'
  [ "$(grep -c 'squared norm' huge_train.log)" -eq 1 ] || fail "the warning is not printed once"
  # A NaN weight in the first pair of the first record of a binary model:
  # of the file whose first record has a pair (with two threads, either
  # thread may have solved every class).
  cp -r model_dir.s model_dir.nan
  target=""
  for file in model_dir.nan/model.0 model_dir.nan/model.1; do
    count=$(od -An -t d4 -j 4 -N 4 "$file" 2>/dev/null | tr -d ' ')
    [ "${count:-0}" -ge 1 ] && { target=$file; break; }
  done
  if [ -z "$target" ]; then
    fail "no model file's first record has a pair to damage"
  else
    printf '\000\000\000\000\000\000\370\177' | dd of="$target" bs=1 seek=12 conv=notrunc status=none
    score nan_model.log small.txt model_dir.nan 2
    expect "NaN weight in a model file" 1 nan_model.log "$target"': byte 0: record of class [0-9]+: weight -?nan of feature [0-9]+ is not a finite number$'
  fi
  # The readable model with one weight made infinite.
  score export.log small.txt model_dir.s 2
  sed '4s/^\([0-9]* [0-9]*:\)[^ ]*/\1inf/' s >inf.model
  score inf_model.log small.txt inf.model 2
  expect "inf weight in a text model" 1 inf_model.log 'inf.model:4: entry "0:inf": weight is not a finite number$'
  ;;
special_files)
  mkfifo pipe.txt
  { timeout 30 cat small.txt >pipe.txt; } 2>/dev/null &
  feeder=$!
  train pipe_train.log -n 2 pipe.txt p
  expect "pipe as training file" 1 pipe_train.log '^training file pipe.txt is not a regular file \(a pipe or device\)'
  [ "$(grep -c 'is not a regular file' pipe_train.log)" -eq 1 ] || fail "the message is not printed once"
  [ -e model_dir.p ] && fail "a model directory was made"
  # Nobody opened the pipe: let the feeder go.
  timeout 5 cat pipe.txt >/dev/null
  wait "$feeder"
  train small_train.log -n 2 small.txt s
  { timeout 30 cat small.txt >pipe.txt; } &
  score pipe_test.log pipe.txt model_dir.s 2
  score file_test.log small.txt model_dir.s 2
  expect "pipe as test file" 0 pipe_test.log '^Top 1 Acc='
  [ "$(top1 pipe_test.log)" = "$(top1 file_test.log)" ] || fail "the pipe scores differently"
  wait
  ;;
cpu_warnings)
  command -v taskset >/dev/null || { echo "taskset not found"; exit 77; }
  usable=$(nproc)
  online=$(getconf _NPROCESSORS_ONLN)
  # Bound to one CPU of several.
  if [ "$usable" -gt 1 ]; then
    first=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
    timeout -k 10 "$limit" taskset -c "$first" "$mpiexec" "${flags[@]}" -n 2 "$ostrafit" -n 2 small.txt b >bound.log 2>&1
    status=$?
    expect "bound" 0 bound.log '^rank=1: warning: bound to 1 CPU\(s\) for -n 2 threads; start mpiexec with --bind-to none'
  fi
  # Free to use every CPU, but asking for more threads than there are.
  if [ "$usable" -eq "$online" ]; then
    n=$((usable + 1))
    train_launched free.log -n "$n" small.txt f
    expect "machine too small" 0 free.log "^rank=1: warning: this machine has $usable CPU\(s\) for -n $n threads; the threads share them$"
    grep -q -- '--bind-to none' free.log && fail "the advice to use --bind-to none was given where it cannot help"
  else
    echo "this shell may use $usable of $online CPUs: the unbound case cannot be shown"
  fi
  ;;
out_of_memory)
  # A feature index that makes the solver's per-feature buffers too large for
  # a 4 GiB address space; a meta file whose feature count does the same to
  # the loader.
  printf 'a 2147483646:1\nb 1:1\n' >wide.txt
  (ulimit -v 4194304 && train_launched wide.log wide.txt wide && exit "$status")
  status=$?
  expect "trainer" 1 wide.log '^out of memory while setting up the solver \(rank=1\)$'
  grep -q 'terminate called\|std::bad_alloc' wide.log && fail "the trainer died of the exception"
  # A meta file of its own, not the failed run's directory with its record.
  rm -rf model_dir.wide && mkdir -p model_dir.wide
  printf 'nr_class 0\nlabel\nnr_feature 100000000\nnum_files 0\n' >model_dir.wide/meta
  (ulimit -v 1048576 && score wide_model.log small.txt model_dir.wide 2 && exit "$status")
  status=$?
  expect "predictor" 1 wide_model.log '^out of memory while loading the model$'
  # ostrapredict, built beside ostrascore, says the same.
  ostrapredict=$(dirname "$ostrascore")/ostrapredict
  (ulimit -v 1048576 && exec timeout "$limit" "$ostrapredict" small.txt model_dir.wide) \
    >predict_model.log 2>&1
  status=$?
  expect "ostrapredict" 1 predict_model.log '^out of memory while loading the model$'
  grep -q 'terminate called\|std::bad_alloc' predict_model.log && fail "ostrapredict died of the exception"
  ;;
export_full_disk)
  if [ -z "${OSTRA_IN_NAMESPACE:-}" ]; then
    # The model lives outside the small file system; the working directory,
    # where the readable model goes, is on it.
    [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null || { echo "needs root and unshare"; exit 77; }
    unshare -m true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
    train small_train.log -n 2 small.txt s
    [ "$status" -eq 0 ] || { fail "training: status $status"; exit 1; }
    OSTRA_IN_NAMESPACE=1 exec unshare -m "$self" "$case_name" "$mpiexec" "$ostrafit" "$ostrascore" "$work" "${flags[@]}"
  fi
  mkdir -p fs && mount -t tmpfs -o size=8k tmpfs fs || { echo "cannot mount a tmpfs"; exit 77; }
  cd fs || exit 2
  printf 'the previous export\n' >s
  score full.log "$work/small.txt" "$work/model_dir.s" 2
  expect "export on a full disk" 0 full.log '^the readable model could not be written to "s": write error$'
  grep -q '^Top 1 Acc=' full.log || fail "no accuracy after the failed export"
  [ "$(cat s)" = "the previous export" ] || fail "the previous readable file was changed"
  ls -a | grep -q '\.tmp-' && fail "a temporary file was left: $(ls -a)"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
exit $failed
