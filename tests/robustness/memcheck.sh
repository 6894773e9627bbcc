#!/usr/bin/env bash
# Memory check of both programs under valgrind memcheck on two small data
# sets, the second four times the first:
#   memcheck.sh VALGRIND MPIEXEC OSTRAFIT OSTRASCORE WORKDIR [mpiexec flags...]
# - the trainer under mpiexec with each of its 2 ranks wrapped in valgrind
#   (2 threads per worker), then the predictor on the model directory and on
#   the readable model it exports: no invalid access, no use of uninitialised
#   memory, no definitely or indirectly lost block (each is an error, and
#   --error-exitcode turns it into the status);
# - the bytes still lost at exit (definitely, indirectly and possibly lost)
#   must not grow with the input: a leak per instance, class or feature would.
# MPI's own noise is suppressed by valgrind.supp next to this script.
set -uo pipefail
valgrind=$1 mpiexec=$2 ostrafit=$3 ostrascore=$4 work=$5
shift 5
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
vg=("$valgrind" --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite,indirect
    --show-leak-kinds=definite,indirect,possible --num-callers=30
    --suppressions="$here/valgrind.supp")

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Sum of the bytes lost at exit over the valgrind logs given.
lost_bytes() {
  awk '/(definitely|indirectly|possibly) lost:/ {gsub(",", "", $4); s += $4} END {print s + 0}' "$@"
}

# Checks one valgrind run: status, and an error summary of 0 in every log.
check_run() {
  local what=$1 status=$2
  shift 2
  [ "$status" -eq 0 ] || fail "$what ended with status $status"
  local log
  for log in "$@"; do
    grep -q "ERROR SUMMARY: 0 errors" "$log" || {
      fail "$what: memcheck errors in $log"
      sed -n '/HEAP SUMMARY/q;p' "$log" | tail -n 40
    }
  done
}

declare -A lost
for size in 1 4; do
  d=$work/s$size && mkdir -p "$d" && cd "$d"
  "$here/make_data.sh" $((150 * size)) $((15 * size)) $((150 * size)) train.txt
  "$here/make_data.sh" $((50 * size)) $((15 * size)) $((150 * size)) test.txt

  timeout -k 10 600 "$mpiexec" "${flags[@]}" -n 2 "${vg[@]}" --log-file=fit.%p.vg \
    "$ostrafit" -n 2 train.txt m >fit.log 2>&1
  check_run "trainer (size $size)" $? fit.*.vg
  grep -q "overall train time=" fit.log || fail "trainer (size $size) did not finish"

  timeout -k 10 600 "${vg[@]}" --log-file=score-dir.vg "$ostrascore" test.txt model_dir.m 2 >score-dir.log 2>&1
  check_run "predictor on the model directory (size $size)" $? score-dir.vg
  timeout -k 10 600 "${vg[@]}" --log-file=score-text.vg "$ostrascore" test.txt m 2 >score-text.log 2>&1
  check_run "predictor on the readable model (size $size)" $? score-text.vg
  grep -q "Top 5 Acc=" score-text.log || fail "predictor (size $size) printed no accuracy"

  lost[fit$size]=$(lost_bytes fit.*.vg)
  lost[score$size]=$(lost_bytes score-dir.vg score-text.vg)
  echo "size $size: bytes lost at exit: trainer ${lost[fit$size]}, predictor ${lost[score$size]}"
done
[ "${lost[fit4]}" -le "${lost[fit1]}" ] || fail "trainer leak grows with the input"
[ "${lost[score4]}" -le "${lost[score1]}" ] || fail "predictor leak grows with the input"
[ $failed -eq 0 ] && echo "memcheck clean"
exit $failed
