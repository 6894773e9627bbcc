#!/usr/bin/env bash
# Interrupted trainings, resumed: resume_runs.sh CASE MPIEXEC OSTRAFIT
# OSTRASCORE WORKDIR [mpiexec flags...]. Every run is seeded (-s), so a class's
# weights depend on nothing but the data, the options and the seed: a run that
# is interrupted and resumed (-r) must give every class the weights of an
# uninterrupted run, bit for bit, and a directory left by an unfinished run
# must be refused by the loader until it is resumed.
#
# Cases:
#   reference           the data and the uninterrupted run every other case
#                       compares with, trained once into WORKDIR (the CTest
#                       fixture of the others, which name its WORKDIR in
#                       OSTRA_RESUME_REFERENCE)
#   one_process_killed  one process, SIGKILL or SIGINT at several moments,
#                       resumed with another thread count
#   launcher_interrupted  mpiexec -n 3, SIGINT to the launcher, resumed as
#                       mpiexec -n 2
#   worker_killed       SIGKILL to one worker process, resumed
#   second_run_killed   a second training into a finished directory killed at
#                       several moments (before, while and after its workers
#                       write): the loader takes the directory only when it is
#                       wholly one run's
#   foreign             a meta file of another training copied in is refused;
#                       -r refuses another file's directory, other -l/-c/-s
#                       and a directory without a record
set -uo pipefail
case_name=$1 mpiexec=$2 ostrafit=$3 ostrascore=$4 work=$5
shift 5
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# Seconds a run may take; OSTRA_TIME_SCALE stretches it for slower builds.
limit=$((120 * ${OSTRA_TIME_SCALE:-1}))

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
# shellcheck source=checks.sh
. "$here/checks.sh"
ok() { echo "ok ($case_name): $*"; }

# The same weights for every class in two directories (files and record
# order may differ): compares the records' bytes class by class.
same_weights() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
def records(d):
    meta = open(d + "/meta").read().split()
    out = {}
    for n in range(int(meta[-1])):
        b = open("%s/model.%d" % (d, n), "rb").read()
        p = 0
        while p < len(b):
            k, m = struct.unpack_from("<ii", b, p)
            assert k not in out, "class %d twice" % k
            out[k] = b[p + 8:p + 8 + 12 * m]
            p += 8 + 12 * m
    return out
a, b = records(sys.argv[1]), records(sys.argv[2])
differ = [k for k in a if a[k] != b.get(k)]
if len(a) != len(b) or differ:
    sys.exit("%d and %d classes, %d differ" % (len(a), len(b), len(differ)))
EOF
}

# loads DIR: status of ostrascore on it, its output in load.log.
loads() {
  timeout -k 10 "$limit" "$ostrascore" small.txt "$1" 2 >load.log 2>&1
}

# Trains in the background; the pid in $runner, the process itself (no
# timeout(1) in between), so that the signal reaches it. A background job
# of a script starts with SIGINT ignored; the program gets it back as a
# terminal's Ctrl-C would find it. Every such run is signalled within
# seconds.
train_bg() {
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' "$@" >run.log 2>&1 &
  runner=$!
}

# An interrupted directory must be refused; resumed with the command given,
# it must load and equal the reference.
check_resume() {
  local dir=$1
  shift
  if grep -q '^overall train time=' run.log; then
    ok "the run finished before the signal; nothing to resume"
  elif loads "model_dir.$dir"; then
    fail "$dir: the interrupted directory loads: $(tail -n 2 load.log)"
  else
    ok "$dir interrupted: $(tail -n 1 load.log)"
  fi
  timeout -k 10 "$limit" "$@" -r d.txt "$dir" >resume.log 2>&1 ||
    { fail "$dir: resume ended with status $?: $(tail -n 3 resume.log)"; return; }
  loads "model_dir.$dir" || { fail "$dir: resumed directory refused: $(tail -n 2 load.log)"; return; }
  grep -q 'warning' load.log && fail "$dir: $(grep warning load.log)"
  if same_weights model_dir.ref "model_dir.$dir"; then
    ok "$dir resumed: the weights of the uninterrupted run"
  else
    fail "$dir: resumed weights differ"
  fi
}

if [ "$case_name" = reference ]; then
  "$here/make_data.sh" 30000 3000 20000 d.txt
  head -n 2000 d.txt >small.txt
  timeout -k 10 "$limit" "$ostrafit" -q -s 5 -n 2 d.txt ref >ref.log 2>&1 || { echo "reference run failed"; exit 1; }
  loads model_dir.ref || { echo "reference model refused: $(cat load.log)"; exit 1; }
  ok "reference trained: $(tail -n 1 load.log)"
  exit 0
fi
reference=${OSTRA_RESUME_REFERENCE:?the folder of the reference case}
cp "$reference/d.txt" "$reference/small.txt" . && cp -r "$reference/model_dir.ref" . ||
  { echo "no reference run in $reference"; exit 1; }

case $case_name in
one_process_killed)
  for moment in 0.3:KILL 1.4:INT 2.0:KILL; do
    delay=${moment%:*}
    train_bg "$ostrafit" -q -s 5 -n 2 d.txt "k$delay"
    sleep "$delay"
    kill -"${moment#*:}" "$runner" 2>/dev/null
    wait "$runner"
    check_resume "k$delay" "$ostrafit" -q -s 5 -n 3 -p 0.5
  done
  ;;
launcher_interrupted)
  for delay in 0.8 1.4; do
    train_bg "$mpiexec" "${flags[@]}" -n 3 "$ostrafit" -q -s 5 -n 1 d.txt "i$delay"
    sleep "$delay"
    kill -INT "$runner" 2>/dev/null
    wait "$runner"
    check_resume "i$delay" "$mpiexec" "${flags[@]}" -n 2 "$ostrafit" -q -s 5 -n 2
  done
  ;;
worker_killed)
  train_bg "$mpiexec" "${flags[@]}" -n 3 "$ostrafit" -q -s 5 -n 1 d.txt w
  victim=
  for _ in $(seq 100); do
    sleep 0.05
    # The ranks are the launcher's children; rank 2 by its environment.
    for pid in $(pgrep -P "$runner"); do
      tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=2' && victim=$pid
    done
    [ -n "$victim" ] && break
  done
  if [ -z "$victim" ]; then
    fail "no worker process of rank 2 found"
  else
    sleep 1
    kill -KILL "$victim"
    wait "$runner"
    check_resume w "$ostrafit" -q -s 5 -n 2
  fi
  ;;
second_run_killed)
  cp -r model_dir.ref model_dir.base
  for delay in 0.05 0.6 0.9 1.5 2.3; do
    rm -rf model_dir.s && cp -r model_dir.base model_dir.s
    train_bg "$ostrafit" -q -s 6 -n 2 d.txt s
    sleep "$delay"
    kill -KILL "$runner" 2>/dev/null
    wait "$runner"
    if loads model_dir.s; then
      # Accepted only as wholly the first run's (or wholly the second's).
      if same_weights model_dir.base model_dir.s 2>/dev/null; then
        ok "killed after $delay s: the first run's model, whole"
      elif grep -q '^overall train time=' run.log; then
        ok "killed after $delay s: the second run had finished"
      else
        fail "killed after $delay s: a mixed directory loads"
      fi
    else
      ok "killed after $delay s: refused: $(tail -n 1 load.log)"
    fi
  done
  # After the workers wrote and before the record was closed: every file
  # whole, the record still open.
  rm -rf model_dir.after && cp -r model_dir.ref model_dir.after
  sed -i '/^closed$/,$d' model_dir.after/run && echo open >>model_dir.after/run
  if loads model_dir.after; then fail "an open record loads"; else ok "open record: $(tail -n 1 load.log)"; fi
  echo >run.log
  check_resume after "$ostrafit" -q -s 5 -n 1 -p 1
  grep -q '^summary: 2...\? classes' resume.log || fail "no summary: $(cat resume.log)"
  ;;
foreign)
  # The same rows in another order: same K, D and file count, other class
  # order and names order.
  awk 'NR % 2 == 0' d.txt >shuffled.txt
  awk 'NR % 2 == 1' d.txt >>shuffled.txt
  timeout -k 10 "$limit" "$ostrafit" -q -s 5 -n 2 shuffled.txt b >b.log 2>&1 || fail "training b failed"
  cp -r model_dir.ref model_dir.a
  cp model_dir.b/meta model_dir.a/meta
  if loads model_dir.a; then fail "a foreign meta loads: $(tail -n 2 load.log)"; else ok "foreign meta: $(tail -n 1 load.log)"; fi
  # A directory of an earlier version, without a record, loads with one warning.
  cp -r model_dir.ref model_dir.old && rm model_dir.old/run
  if loads model_dir.old && [ "$(grep -c 'has no run record' load.log)" -eq 1 ]; then
    ok "no record: $(grep 'has no run record' load.log)"
  else
    fail "a directory without a record: $(tail -n 2 load.log)"
  fi
  for refused in "shuffled.txt|-s 5|trained on other data" "d.txt|-s 5 -l 0.3|trained with lambda 0.1, this run has 0.3" \
      "d.txt|-s 5 -c 2|trained with cost 1, this run has 2" "d.txt|-s 6|trained with seed 5, this run has 6" \
      "d.txt||trained with seed 5, this run has none" \
      "d.txt|-s 5 -e 0.2|trained with early_stop (none), this run has 0.2"; do
    IFS='|' read -r file opts message <<<"$refused"
    rm -rf model_dir.r && cp -r model_dir.ref model_dir.r
    # shellcheck disable=SC2086
    timeout -k 10 "$limit" "$ostrafit" -q $opts -r "$file" r >r.log 2>&1
    status=$?
    if [ "$status" -ne 1 ] || ! grep -q "^cannot resume model_dir.r: it was $message" r.log; then
      fail "-r $opts $file: status $status: $(tail -n 2 r.log)"
    elif ! same_weights model_dir.ref model_dir.r || ! loads model_dir.r; then
      fail "-r $opts $file: the refused run changed the directory"
    else
      ok "-r $opts $file: $(head -n 1 r.log)"
    fi
  done
  timeout -k 10 "$limit" "$ostrafit" -q -s 5 -r d.txt old >r.log 2>&1
  status=$?
  if [ "$status" -eq 1 ] && grep -q '^cannot resume model_dir.old: it holds no run record' r.log; then
    ok "-r without a record: $(head -n 1 r.log)"
  else
    fail "-r without a record: status $status: $(tail -n 2 r.log)"
  fi
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
exit "$failed"
