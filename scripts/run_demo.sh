#!/usr/bin/env bash
# The main job: from a fresh clone, install what is missing, build Release,
# install the programs into run/demo/prefix, generate a small learnable
# multi-label data set, train it in one process of 4 threads and score the
# test set with ostrascore, then write its predictions and metrics with
# ostrapredict and score that predictions file again with ostraeval, all
# with the installed programs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${OSTRA_BUILD_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target ostrafit ostrascore ostrapredict ostraeval ostraprep \
  ostramodel ostratune gen_data

work=run/demo
mkdir -p "$work"
cmake --install "$build" --component programs --prefix "$work/prefix" >/dev/null
export PATH=$PWD/$work/prefix/bin:$PATH
cd "$work"
# 4000 training and 1000 test rows, 300 classes with power-law sizes.
"../../$build/tools/gen_data" -n 4000 -t 1000 -d 5000 -k 300 -f 20 -s 7 \
  train.txt test.txt

# The per-class solver lines go to train.log; the summary lines are shown.
if ! ostrafit -n 4 train.txt demo 2> train.log; then
  echo "training failed; the end of $work/train.log:" >&2
  tail -n 20 train.log >&2
  exit 1
fi
grep -E '^(N|d|D|K)=|^overall train time=' train.log >&2
echo "model: $work/model_dir.demo ($(ls model_dir.demo | tr '\n' ' '))" >&2

ostrascore test.txt model_dir.demo 2

# Each test instance's five best classes, and the ranking metrics.
ostrapredict -k 5 -o predictions.txt test.txt model_dir.demo
echo "first predictions ($work/predictions.txt):"
head -n 3 predictions.txt

# The predictions file scored again against the truth: the same metric lines.
echo "ostraeval of $work/predictions.txt:"
ostraeval predictions.txt test.txt
