#!/usr/bin/env bash
# Damaged model directories (found by fuzzing the loader, and a meta file
# that names a class twice), run through the
# predictor with a 1 GiB address-space limit: each must be refused with the
# loader's message and status 1, without first allocating memory in
# proportion to a feature count that the damaged meta file announces.
#   loader_regressions.sh OSTRASCORE WORKDIR
set -uo pipefail
ostrascore=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
printf 'c1 1:1\n' >test.txt

# name | meta file content | expected message
cases=(
  "num_files_malformed|nr_class 1\nlabel a \nnr_feature 300000000\nnum_files x\n|expected model file count (an integer), found \"x\""
  "num_files_missing|nr_class 1\nlabel a \nnr_feature 300000000\n|file ends before the \"num_files\" keyword"
  "repeated_name|nr_class 2\nlabel a a \nnr_feature 3\nnum_files 0\n|model_dir.repeated_name/meta:2: class name \"a\" of class 1 repeats that of class 0"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name meta want <<<"$c"
  mkdir -p "model_dir.$name"
  printf "$meta" >"model_dir.$name/meta"
  (ulimit -v 1048576 && exec timeout 60 "$ostrascore" test.txt "model_dir.$name" 1) >"$name.log" 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -qF "$want" "$name.log"; then
    echo "FAIL ($name): status $status, wanted 1 and: $want"
    cat "$name.log"
    failed=1
  else
    echo "ok ($name): $(tail -n1 "$name.log")"
  fi
done
exit $failed
