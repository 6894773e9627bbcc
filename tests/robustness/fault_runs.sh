#!/usr/bin/env bash
# Fault runs of the trainer: fault_runs.sh CASE MPIEXEC OSTRAFIT WORKDIR
# [mpiexec flags...]. Every case must end within its time-out with a non-zero
# status, without the master's success line "overall train time=", and with
# the expected message. Every mpiexec run is wrapped in timeout(1), so a run
# that hangs fails the case instead of the suite.
#
# Cases:
#   worker_killed          a worker process is killed (SIGKILL) mid-training
#   model_dir_readonly     the working directory is on a read-only file system
#   model_files_full       the file system fills up while model files grow
#   meta_full              the file system is too small for the meta file
#   train_missing_one      one process's training file does not exist
#   train_directory_one    one process's training file is a directory
#   train_differs_one      one process reads a shorter copy of the file
#   train_unreadable_all   the training file cannot be read (mode 000)
#
# A tiny tmpfs gives the read-only and full file systems when this runs as
# root in a private mount namespace (unshare -m), so no mount outlives the
# case. Without that: a directory of mode 555 for read-only (root ignores
# it, so as root without mounts /proc, where nothing can be created, stands
# in) and model files that are symbolic links to /dev/full for a full disk.
set -uo pipefail
case_name=$1 mpiexec=$2 ostrafit=$3 work=$4
shift 4
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
# Seconds a run may take; OSTRA_TIME_SCALE stretches it for slower builds.
limit=$((90 * ${OSTRA_TIME_SCALE:-1}))

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
log=$work/log

fail() {
  echo "FAIL ($case_name): $*"
  echo "---- output of the run ----"
  tail -n 40 "$log" 2>/dev/null
  exit 1
}

# Runs the trainer with timeout; leaves the status in $status.
train() {
  timeout --verbose -k 10 "$limit" "$mpiexec" "${flags[@]}" "$@" >"$log" 2>&1
  status=$?
}

# The common verdict: ended in time, failed, no success line, message seen.
expect_failure() {
  local pattern=$1
  grep -q "^timeout: sending signal" "$log" && fail "the run did not end within $limit s"
  [ "$status" -ne 0 ] || fail "the run ended with status 0"
  grep -q "overall train time=" "$log" && fail "the master reported success"
  grep -Eq "$pattern" "$log" || fail "no message matching /$pattern/"
  echo "ok ($case_name): status $status, message: $(grep -Em1 "$pattern" "$log")"
  exit 0
}

# OSTRA_FAULT_NO_MOUNT=1 takes the paths for machines without mounts.
can_mount() {
  [ -z "${OSTRA_FAULT_NO_MOUNT:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
    unshare -m sh -c "mkdir -p '$work/probe' && mount -t tmpfs -o size=4k tmpfs '$work/probe'" 2>/dev/null
}

# Runs the rest of this script for $case_name inside a private mount
# namespace with a tmpfs of the given options mounted on $work/fs.
in_tmpfs() {
  local options=$1
  shift
  mkdir -p "$work/fs"
  OSTRA_FS_OPTIONS=$options exec unshare -m "$self" "$case_name" "$mpiexec" "$ostrafit" "$work" "${flags[@]}"
}

small=$work/small.txt
big=$work/big.txt
"$here/make_data.sh" 300 20 200 "$small"

case $case_name in
worker_killed)
  # -b 1 makes every class its own batch, so "#labels_solved=" lines show
  # that training is under way. Once they do, the master is stopped (SIGSTOP)
  # before the worker is killed: no class is handed out in between, so the
  # run cannot finish first however fast the workers train.
  "$here/make_data.sh" 20000 3000 5000 "$big"
  timeout --verbose -k 10 "$limit" "$mpiexec" "${flags[@]}" -n 3 "$ostrafit" -b 1 "$big" m >"$log" 2>&1 &
  runner=$!
  # rank_pid R: the pid of this run's rank-R process, or nothing. The ranks
  # are the children of the launcher, which is timeout's child; looking only
  # there keeps each look short however many processes the machine runs.
  rank_pid() {
    local launcher pid
    for launcher in $(pgrep -P "$runner"); do
      for pid in $(pgrep -P "$launcher"); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$1" &&
          echo "$pid" && return
      done
    done
  }
  # The ranks are found as they start (while they read the data), then the
  # master is stopped as soon as the first batch is handed out.
  master="" victim=""
  for _ in $(seq 600); do
    [ -n "$master" ] || master=$(rank_pid 0)
    [ -n "$victim" ] || victim=$(rank_pid 1)
    [ -n "$master" ] && [ -n "$victim" ] && grep -q '^#labels_solved=' "$log" && break
    grep -q "overall train time=" "$log" && break
    sleep 0.1
  done
  [ -n "$victim" ] && [ -n "$master" ] ||
    { kill "$runner" 2>/dev/null; wait "$runner"; fail "no master and worker found while training"; }
  kill -STOP "$master"
  grep -q "overall train time=" "$log" &&
    { kill -CONT "$master"; wait "$runner"; fail "training finished before the master was stopped"; }
  kill -KILL "$victim"
  kill -CONT "$master"
  wait "$runner"
  status=$?
  echo "killed rank 1 (pid $victim) after $(grep -c '^#labels_solved=' "$log") batches"
  expect_failure 'exited on signal 9'
  ;;
model_dir_readonly)
  if [ -n "${OSTRA_FS_OPTIONS:-}" ]; then
    mkdir -p "$work/fs"
    mount -t tmpfs -o "$OSTRA_FS_OPTIONS" tmpfs "$work/fs" || fail "mount failed"
    cd "$work/fs"
    expected='cannot create model directory model_dir.m: Read-only file system'
  elif can_mount; then
    in_tmpfs ro,size=64k
  elif [ "$(id -u)" -ne 0 ]; then
    mkdir -p "$work/fs" && chmod 555 "$work/fs" && cd "$work/fs"
    expected='cannot create model directory model_dir.m: Permission denied'
  else
    cd /proc
    expected='cannot create model directory model_dir.m: '
  fi
  train -n 2 "$ostrafit" "$small" m
  expect_failure "$expected"
  ;;
model_files_full | meta_full)
  if [ -n "${OSTRA_FS_OPTIONS:-}" ]; then
    mkdir -p "$work/fs"
    mount -t tmpfs -o "$OSTRA_FS_OPTIONS" tmpfs "$work/fs" || fail "mount failed"
    cd "$work/fs"
  elif can_mount; then
    # 32 KiB hold the meta file of the larger set (about 20 KB of names) but
    # not its model files; 4 KiB do not even hold that meta file.
    [ "$case_name" = meta_full ] && in_tmpfs size=4k || in_tmpfs size=32k
  else
    mkdir -p "$work/fs/model_dir.m" && cd "$work/fs"
    [ "$case_name" = meta_full ] && ln -s /dev/full model_dir.m/meta
    [ "$case_name" = model_files_full ] && ln -s /dev/full model_dir.m/model.0
  fi
  "$here/make_data.sh" 3000 1000 3000 "$big"
  train -n 2 "$ostrafit" "$big" m
  if [ "$case_name" = meta_full ]; then
    expect_failure 'cannot write meta file model_dir.m/meta: No space left on device'
  else
    expect_failure 'cannot write model file model_dir.m/model.0: No space left on device'
  fi
  ;;
train_missing_one)
  train -n 2 "$ostrafit" "$small" m : -n 1 "$ostrafit" "$work/gone.txt" m
  expect_failure "cannot open data file $work/gone.txt: No such file or directory"
  ;;
train_directory_one)
  mkdir -p "$work/adir"
  train -n 2 "$ostrafit" "$small" m : -n 1 "$ostrafit" "$work/adir" m
  expect_failure "data file $work/adir line 1: read error: Is a directory"
  ;;
train_differs_one)
  head -n 150 "$small" >"$work/half.txt"
  train -n 2 "$ostrafit" "$small" m : -n 1 "$ostrafit" "$work/half.txt" m
  expect_failure 'the processes read different data from'
  ;;
train_unreadable_all)
  cp "$small" "$work/locked.txt" && chmod 000 "$work/locked.txt"
  if [ "$(id -u)" -eq 0 ]; then
    # Root reads any file; a directory is what root cannot read as a file.
    rm -f "$work/locked.txt" && mkdir "$work/locked.txt"
    expected="data file $work/locked.txt line 1: read error: Is a directory"
  else
    expected="cannot open data file $work/locked.txt: Permission denied"
  fi
  train -n 2 "$ostrafit" "$work/locked.txt" m
  expect_failure "$expected"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
