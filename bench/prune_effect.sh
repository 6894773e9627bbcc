#!/usr/bin/env bash
# The effect of ostramodel prune on accuracy and size: one generated set,
# trained once with ostrafit, pruned at each threshold, each model scored
# with ostrapredict. Prints a markdown table: threshold, weights outside the
# bias, bytes on disk and in memory, P@1, P@3, P@5.
#
# usage: prune_effect.sh BUILD_DIR [gen_data options...]
#   default gen_data options: -n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.3
#   (one training of about half a minute with 8 threads; THRESHOLDS and
#   THREADS in the environment change the thresholds and the thread count)
set -euo pipefail
build=$(cd "${1:?usage: prune_effect.sh BUILD_DIR [gen_data options]}" && pwd)
shift
gen_options=("$@")
[ ${#gen_options[@]} -gt 0 ] || gen_options=(-n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.3)
thresholds=${THRESHOLDS:-0.01 0.03 0.1}
threads=${THREADS:-8}
predict="$build/predict/ostrapredict" tool="$build/modeltool/ostramodel"
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_setup prune_effect "$predict" "$tool"
"$gen" "${gen_options[@]}" train.txt test.txt 2>>quiet.log
"$mpiexec" "${flags[@]}" -n 2 "$fit" -n "$threads" train.txt gen >fit.log 2>&1

figure() { sed -n "s/^$1[ =]//p" "$2"; }
echo "| T | weights (no bias) | on disk | in memory | P@1 | P@3 | P@5 |"
echo "|---|---|---|---|---|---|---|"
for t in 0 $thresholds; do
  model=model_dir.gen
  [ "$t" = 0 ] || { model=model_dir.gen_$t; "$tool" prune --below "$t" model_dir.gen "$model" >>quiet.log 2>&1; }
  "$tool" info "$model" >info.txt 2>>quiet.log
  "$predict" -t "$threads" -o pred.txt test.txt "$model" >metrics.txt 2>>quiet.log
  mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
  echo "| $t | $(figure other_weights info.txt) | $(mb "$(figure disk_bytes info.txt)") |" \
       "$(mb "$(figure memory_bytes info.txt)") | $(figure P@1 metrics.txt) |" \
       "$(figure P@3 metrics.txt) | $(figure P@5 metrics.txt) |"
done
