#!/usr/bin/env bash
# Training across three hosts. The hosts are network namespaces on this
# machine, joined by a bridge that lives in a fourth ("switch") namespace, so
# nothing is added to the machine's own network. One mpiexec, started on
# host 0, launches the ranks through scripts/netns_rsh.sh and talks TCP over
# the test subnet only, so every message between master and workers crosses
# the virtual network. Checks:
#   1. rank 0 and the workers run on different hosts; the model directory is
#      complete and its meta file equals that of a single-host run with the
#      same processes and threads; P@1 of both models agrees within 0.01;
#   2. a worker process killed during training: the run fails with a message;
#   3. a worker host's link taken down during training: the run fails with a
#      message, within a time-out (no hang, never status 0).
# Everything created here (namespaces with their links, processes, files) is
# removed on exit, whatever the outcome. Needs root; exits 77 (skipped) if it
# is not root or the machine cannot create network namespaces.
#
# usage: multihost_test.sh WORK_DIR MPIEXEC OSTRAFIT OSTRASCORE GENERATOR
#                          MODEL_CHECK RSH_AGENT RANK_WHERE [MPIEXEC_FLAG...]
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin   # ip, for callers whose PATH lacks sbin

SKIP=77
if [ $# -lt 8 ]; then
  echo "usage: $0 WORK_DIR MPIEXEC OSTRAFIT OSTRASCORE GENERATOR MODEL_CHECK RSH_AGENT RANK_WHERE [MPIEXEC_FLAG...]" >&2
  exit 2
fi
work=$1 mpiexec=$2 ostrafit=$3 ostrascore=$4 generator=$5 model_check=$6 agent=$7 rank_where=$8
shift 8
mpiexec_flags=("$@")

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: creating network namespaces needs root (run the suite as root to include this test)"
  exit $SKIP
fi
for tool in ip unshare timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: '$tool' not found (Debian packages: iproute2, util-linux, coreutils)"
    exit $SKIP
  fi
done

# Names and addresses of the test network. Host i is namespace ${prefix}-h$i
# with address ${net}.$((i+1)) on its interface eth0.
prefix=ostramh
switch=${prefix}-sw
hosts=(${prefix}-h0 ${prefix}-h1 ${prefix}-h2)
net=10.213.77
subnet=${net}.0/24
addr=(${net}.1 ${net}.2 ${net}.3)

run_limit=45   # seconds for one training run; beyond that it counts as hung

created=()     # namespaces this run created, removed on exit
background=()  # pids of background runs
tmp=""

cleanup() {
  local status=$?
  set +e
  for pid in "${background[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  # Every process inside our namespaces was started by this test: daemons
  # and ranks on a cut-off host cannot hear the launcher and would linger.
  local ns pids round
  for round in 1 2 3 4 5; do
    pids=""
    for ns in "${created[@]}"; do
      pids+=" $(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')"
    done
    [ -z "${pids// /}" ] && break
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null
    sleep 0.2
  done
  for pid in "${background[@]}"; do
    wait "$pid" 2>/dev/null
  done
  # Deleting a namespace deletes the veth ends and the bridge inside it.
  for ns in "${created[@]}"; do
    ip netns del "$ns" || echo "cleanup: could not delete namespace $ns"
  done
  [ -n "$tmp" ] && rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  exit 1
}

show() {  # show LOG: the log's lines apart from the per-class solver lines
  echo "---- $1 (solver lines left out)"
  grep -v -e '^k=' -e '^#labels_solved=' "$1" | tail -n 40 || true
  echo "----"
}

# Refuse to start on top of someone else's (or a killed earlier run's) names.
existing=$(ip netns list 2>/dev/null | cut -d' ' -f1)
for ns in "$switch" "${hosts[@]}"; do
  if grep -qx -- "$ns" <<<"$existing"; then
    fail "network namespace $ns already exists; not touching it. If it is left over from an interrupted run of this test, remove it with: ip netns del $ns"
  fi
done

# --- test network -----------------------------------------------------------
if ! out=$(ip netns add "$switch" 2>&1); then
  echo "SKIPPED: cannot create a network namespace here: $out"
  exit $SKIP
fi
created+=("$switch")
ip -n "$switch" link add name br0 type bridge
ip -n "$switch" link set br0 up
for i in 0 1 2; do
  ns=${hosts[$i]}
  ip netns add "$ns"
  created+=("$ns")
  ip -n "$switch" link add name port$i type veth peer name eth0 netns "$ns"
  ip -n "$switch" link set port$i master br0 up
  ip -n "$ns" addr add "${addr[$i]}/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
done

# --- data -------------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work"
cd "$work"
tmp=$(mktemp -d /tmp/${prefix}.XXXXXX)   # OpenMPI session directories; short path
"$generator" -n 3000 -t 1000 -k 200 -s 1 train.txt test.txt 2>gen.log ||
  fail "generator failed: $(cat gen.log)"
# A longer run for the faults: several seconds of training on this size.
"$generator" -n 20000 -t 10 -k 3000 -s 2 long.txt long_test.txt 2>>gen.log ||
  fail "generator failed: $(cat gen.log)"

quote() {  # one shell word per argument, for the command string of the agent
  local word out=""
  for word in "$@"; do
    out+=" '${word//\'/\'\\\'\'}'"
  done
  printf '%s' "$out"
}

# multihost_cmd RUN THREADS BATCH TRAIN MODEL: the command line, run on host 0,
# of one 3-process training run with one process per host. Each rank notes
# where it runs in RUN/rank.R.
multihost_cmd() {
  local run=$1 threads=$2 batch=$3 train=$4 model=$5
  mkdir -p "$work/$run"
  local args=("$mpiexec" "${mpiexec_flags[@]}" -n 3
    --host "${addr[0]}:1,${addr[1]}:1,${addr[2]}:1"
    --mca plm_rsh_agent "$agent"
    --mca orte_tmpdir_base "$tmp"
    --mca btl tcp,self
    --mca btl_tcp_if_include "$subnet"
    --mca oob_tcp_if_include "$subnet"
    --mca oob_tcp_keepalive_time 2
    --mca oob_tcp_keepalive_intvl 1
    --mca oob_tcp_keepalive_probes 3
    "$rank_where" "$work/$run"
    "$ostrafit" -n "$threads" -b "$batch" "$train" "$model")
  printf 'cd %s && exec%s' "$(quote "$work")" "$(quote "${args[@]}")"
}

# check_placement RUN: rank i ran in host namespace i, so rank 0 and the
# workers were on different hosts.
check_placement() {
  local run=$1 r ns
  for r in 0 1 2; do
    [ -f "$work/$run/rank.$r" ] || fail "$run: rank $r left no record of where it ran"
    read -r _ ns _ <"$work/$run/rank.$r"
    [ "$ns" = "${hosts[$r]}" ] || fail "$run: rank $r ran in namespace '$ns', expected ${hosts[$r]}"
  done
}

top1() {  # top1 LOG: the P@1 value printed by ostrascore
  sed -n 's/^Top 1 Acc=//p' "$1" | tail -n 1
}

# --- 1. a complete run across hosts, against a single-host run ----------------
timeout -k 5 "$run_limit" "$mpiexec" "${mpiexec_flags[@]}" -n 3 "$ostrafit" -n 2 -b 10 train.txt single \
  >single.log 2>&1 || { show single.log; fail "single-host run failed"; }
"$model_check" model_dir.single 4 2>single_check.log ||
  { cat single_check.log; fail "single-host model directory incomplete"; }

rc=0
timeout -k 5 "$run_limit" "$agent" "${addr[0]}" "$(multihost_cmd multi 2 10 train.txt multi)" \
  >multi.log 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { show multi.log; fail "run across hosts ended with status $rc"; }
grep -q '^overall train time=' multi.log || { show multi.log; fail "run across hosts printed no end line"; }
if grep -q -E 'invalid value was given|Did not find interface' multi.log; then
  show multi.log
  fail "OpenMPI warned during the run across hosts (interface selection not accepted?)"
fi
check_placement multi
"$model_check" model_dir.multi 4 2>multi_check.log ||
  { cat multi_check.log; fail "model directory of the run across hosts incomplete"; }
cmp -s model_dir.single/meta model_dir.multi/meta ||
  fail "meta files of the single-host and the multi-host run differ"

timeout -k 5 60 "$ostrascore" test.txt model_dir.single 2 >score_single.log 2>&1 ||
  { cat score_single.log; fail "ostrascore failed on the single-host model"; }
timeout -k 5 60 "$ostrascore" test.txt model_dir.multi 2 >score_multi.log 2>&1 ||
  { cat score_multi.log; fail "ostrascore failed on the multi-host model"; }
p_single=$(top1 score_single.log)
p_multi=$(top1 score_multi.log)
[ -n "$p_single" ] && [ -n "$p_multi" ] || fail "no 'Top 1 Acc=' line from ostrascore"
awk -v a="$p_single" -v b="$p_multi" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.01) }' ||
  fail "P@1 across hosts $p_multi, on one host $p_single: more than 0.01 apart"
echo "run across hosts: complete model, P@1 $p_multi (one host: $p_single)"

# --- faults -----------------------------------------------------------------
# start_fault_run RUN: starts a long run across hosts in the background.
start_fault_run() {
  local run=$1
  started=$SECONDS
  # In a subshell, so that the shell reports no "Killed" when a rank is.
  (timeout -k 5 "$run_limit" "$agent" "${addr[0]}" "$(multihost_cmd "$run" 1 2 long.txt "$run")" \
    >"$run.log" 2>&1 || exit $?) &
  run_pid=$!
  background+=("$run_pid")
}

# wait_for_progress RUN N: returns once the master has handed out N classes.
wait_for_progress() {
  local run=$1 n=$2 i solved
  for i in $(seq 600); do
    solved=$({ grep -o '#labels_solved=[0-9]*' "$run.log" 2>/dev/null || true; } | cut -d= -f2 | sort -n | tail -n 1)
    [ -n "$solved" ] && [ "$solved" -ge "$n" ] && return 0
    kill -0 "$run_pid" 2>/dev/null || { show "$run.log"; fail "$run: ended before $n classes were handed out"; }
    sleep 0.1
  done
  show "$run.log"
  fail "$run: $n classes not handed out within a minute"
}

# finish_fault_run RUN WHAT MESSAGE_REGEX: the run must fail, in time, with a
# message, and the fault must have struck before training ended.
finish_fault_run() {
  local run=$1 what=$2 message=$3 rc=0
  wait "$run_pid" || rc=$?
  local took=$((SECONDS - started))
  if [ "$rc" -eq 124 ] || [ "$took" -ge "$run_limit" ]; then
    show "$run.log"
    fail "$what: the run hung (stopped by the ${run_limit} s time-out)"
  fi
  [ "$rc" -ne 0 ] || { show "$run.log"; fail "$what: the run ended with status 0"; }
  if grep -q '^overall train time=' "$run.log"; then
    show "$run.log"
    fail "$what: training finished before the fault struck; the test data is too small"
  fi
  grep -q -E "$message" "$run.log" || { show "$run.log"; fail "$what: status $rc but no message matching /$message/"; }
  check_placement "$run"
  echo "$what: status $rc after ${took} s, message: $(grep -m1 -o -E "$message" "$run.log")"
}

# hold_master RUN: stops (SIGSTOP) the run's master, so that no class is
# handed out until release_master; a fault that strikes in between strikes
# before training can end, however fast the workers train.
hold_master() {
  read -r _ _ master <"$work/$1/rank.0"
  kill -STOP "$master"
}
release_master() {
  kill -CONT "$master"
}

# --- 2. a worker process killed -------------------------------------------------
start_fault_run kill
wait_for_progress kill 300
hold_master kill
read -r _ _ victim <"$work/kill/rank.2"
kill -KILL "$victim"
release_master
finish_fault_run kill "worker process killed" 'exited on signal 9|Killed|unexpectedly disconnected'

# --- 3. a worker host cut off ---------------------------------------------------
# Last, because the processes on the cut-off host cannot be told to stop; the
# clean-up kills them.
start_fault_run cut
wait_for_progress cut 300
hold_master cut
ip -n "${hosts[2]}" link set eth0 down
release_master
finish_fault_run cut "worker host cut off" 'lost communication|unexpectedly disconnected|unable to'

echo "PASS"
