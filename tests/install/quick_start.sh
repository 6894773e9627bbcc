#!/usr/bin/env bash
# The README's quick start with the programs of one bin folder and nothing
# else on PATH: quick_start.sh BIN_DIR WORK_DIR. Writes a small data set in
# the repository's format into WORK_DIR, prepares, trains in one process,
# predicts and scores there; fails unless every step succeeds and the
# model is as good as the data allow.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
work=$2
mkdir -p "$work"
"$here/xc_sample.sh" 600 1 > "$work/train.xc"
"$here/xc_sample.sh" 200 2 > "$work/test.xc"
cd "$work"
run() { env -i HOME="$work" PATH="$bin:/usr/bin:/bin" "$@"; }
[ "$(run sh -c 'command -v ostrafit')" = "$bin/ostrafit" ] || {
  echo "ostrafit on PATH is not $bin/ostrafit" >&2
  exit 1
}
run ostraprep --from xc --tfidf --l2 --save prep.txt train.xc train.txt 2> prep.log
run ostrafit -n 4 train.txt mymodel > train.log 2>&1
run ostrapredict --from xc --apply prep.txt -f xc -o pred.txt test.xc model_dir.mymodel \
  > predict.log 2>&1
run ostraeval --from xc --propensity train.txt pred.txt test.xc > eval.log 2>&1
grep -qx 'num_files 4' model_dir.mymodel/meta || { cat train.log >&2; exit 1; }
[ "$(head -n 1 pred.txt)" = "200 20" ] || { head -n 3 pred.txt >&2; exit 1; }
# Each row's class has features of its own: the best label is always right.
grep -qx 'P@1=1' eval.log || { cat eval.log >&2; exit 1; }
