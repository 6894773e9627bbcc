#!/usr/bin/env bash
# The predictors' scoring threads under the thread sanitizer:
#   tsan_predict.sh OSTRASCORE WORKDIR [OSTRAPREDICT]
# A readable model of 40 classes over 300 features (written here, no trainer
# needed) scores 400 test instances with 1 and with 4 threads; ostrapredict
# also reads in blocks of 50, the next block read while one is scored. Every
# run must end with status 0 and without a sanitizer report, and neither the
# accuracy lines nor the predictions may depend on the number of threads.
set -uo pipefail
ostrascore=$1 work=$2 ostrapredict=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2

"$here/make_data.sh" 400 40 300 test.txt
awk -v K=40 -v D=301 'BEGIN {
  srand(3)
  print "nr_class " K
  line = "label "
  for (k = 0; k < K; k++) line = line "c" k " "
  print line
  print "nr_feature " D
  line = K " "
  for (k = 0; k < K; k++) line = line k ":" sprintf("%.4f", rand() - 0.5) " "
  print line
  for (j = 1; j < D; j++) {
    n = int(rand() * 6)
    line = n " "
    for (e = 0; e < n; e++) line = line ((j + e * 7) % K) ":" sprintf("%.4f", rand() * 2 - 0.5) " "
    print line
  }
}' > model.txt

# The OpenMP runtime is not instrumented; its synchronisation reaches the
# sanitizer through the runtime's tool interface (OMP_TOOL_LIBRARIES, set by
# the caller to the runtime's TSan tool).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ignore_noninstrumented_modules=1 ${TSAN_OPTIONS:-}"
failed=0
for threads in 1 4; do
  timeout -k 10 300 "$ostrascore" test.txt model.txt "$threads" >"run$threads.log" 2>&1
  status=$?
  if [ $status -ne 0 ] || grep -q "ThreadSanitizer" "run$threads.log"; then
    echo "FAIL: $threads threads: status $status"
    grep -A30 "ThreadSanitizer" "run$threads.log" | head -n 60
    failed=1
  fi
  grep "Acc=" "run$threads.log" >"acc$threads.txt"
done
if [ -n "$ostrapredict" ]; then
  for threads in 1 4; do
    timeout -k 10 300 "$ostrapredict" -t "$threads" --block 50 -o "pred$threads.txt" \
      test.txt model.txt >"predict$threads.log" 2>&1
    status=$?
    if [ $status -ne 0 ] || grep -q "ThreadSanitizer" "predict$threads.log"; then
      echo "FAIL: ostrapredict, $threads threads: status $status"
      grep -A30 "ThreadSanitizer" "predict$threads.log" | head -n 60
      failed=1
    fi
  done
  [ -s pred1.txt ] && cmp -s pred1.txt pred4.txt && cmp -s predict1.log predict4.log ||
    { echo "FAIL: ostrapredict's output differs between 1 and 4 threads"; failed=1; }
fi
[ -s acc1.txt ] || { echo "FAIL: no accuracy lines"; failed=1; }
cmp -s acc1.txt acc4.txt || { echo "FAIL: accuracy differs between 1 and 4 threads"; diff acc1.txt acc4.txt; failed=1; }
[ $failed -eq 0 ] && { echo "thread sanitizer clean:"; cat acc4.txt; }
exit $failed
