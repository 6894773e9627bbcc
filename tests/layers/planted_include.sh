#!/usr/bin/env bash
# The layer check against includes planted in a copy of the tree: each case
# adds one line to one file of the copy and expects the check's status and,
# for a refusal, a report line naming the file; a pass prints nothing. The
# copy is restored between cases.
#
#   planted_include.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tree"
# The sources, the order and the check, nothing else of the tree.
(cd "$src" && { find . \( -path './build*' -o -path ./.git \) -prune -o \
                  \( -name '*.h' -o -name '*.cpp' \) -print
                echo ./docs/architecture.md ./scripts/check_layers.sh | tr ' ' '\n'; }) |
  tar -C "$src" -cf - -T - | tar -C "$work/tree" -xf -
check=$work/tree/scripts/check_layers.sh

failures=0
run_case() {  # file, line to plant, expected status, expected report text
  local file=$1 line=$2 status=$3 text=$4 got=0
  cp "$work/tree/$file" "$work/saved"
  printf '%s\n' "$line" >> "$work/tree/$file"
  "$check" "$work/tree" > "$work/report" 2>&1 || got=$?
  cp "$work/saved" "$work/tree/$file"
  local named=1
  if [[ -z $text ]]; then
    [[ ! -s $work/report ]] || named=0
  else
    grep -F -- "$file:" "$work/report" | grep -qF -- "$text" || named=0
  fi
  if [[ $got != "$status" || $named == 0 ]]; then
    echo "FAIL: $line in $file: status $got (want $status), report:"
    cat "$work/report"
    failures=$((failures + 1))
  fi
}

# The copy as it is passes: a failure below comes from the planted line.
run_case data/types.h '' 0 ''
# An include from a higher layer, from a layer beside, in the spaced form,
# by bare name and by a relative path; an include of the layer below passes.
run_case data/types.h '#include "solver/vantrel.h"' 1 \
  'includes "solver/vantrel.h" (layer 2) from layer 1 (data)'
run_case model/model_store.h '#include "solver/new_hash.h"' 1 \
  'includes "solver/new_hash.h" (layer 2) from layer 2 (model)'
run_case io/output_file.h '  #  include "data/problem.h"' 1 \
  'includes "data/problem.h" (layer 1) from layer 0 (io)'
run_case predict/scoring.cpp '#include "scoring.h"' 1 \
  'includes "scoring.h", which does not name a folder of the layer order'
run_case train/master.cpp '#include "../model/model_store.h"' 1 \
  'which does not name a folder of the layer order'
run_case train/master.cpp '#include "model/model_store.h"' 0 ''
run_case train/master.cpp '#include <vector>' 0 ''

# A new folder of sources must be given its place.
mkdir "$work/tree/newlayer"
echo '#pragma once' > "$work/tree/newlayer/piece.h"
status=0
"$check" "$work/tree" > "$work/report" 2>&1 || status=$?
if [[ $status != 1 ]] || ! grep -qF 'newlayer/: holds C++ sources but has no place' "$work/report"; then
  echo "FAIL: a folder outside the order passed (status $status):"
  cat "$work/report"
  failures=$((failures + 1))
fi
rm -r "$work/tree/newlayer"

# Without the order the check refuses to pass.
sed -i '/<!-- layers begin -->/d' "$work/tree/docs/architecture.md"
status=0
"$check" "$work/tree" > "$work/report" 2>&1 || status=$?
if [[ $status != 2 ]]; then
  echo "FAIL: without the layer order the check ended with status $status, not 2"
  failures=$((failures + 1))
fi

rm -rf "$work"
((failures == 0))
