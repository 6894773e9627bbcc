#!/usr/bin/env bash
# The effect of ostraprep's --l2 and --tfidf on accuracy: one generated set
# of raw term counts (gen_data -r: documents of lengths varying 50-fold,
# frequent low-index "words" shared by most rows), prepared four ways (as
# is, --l2, --tfidf, --tfidf --l2; the test file always with the training
# file's saved transform), each trained with ostrafit and scored with
# ostrascore. Prints P@1, P@3, P@5 per way.
#
# usage: prep_effect.sh BUILD_DIR [N D K features_per_row]
#   defaults 8000 10000 2000 20 (well under a minute on 2 cores)
set -euo pipefail
build=$(cd "${1:?usage: prep_effect.sh BUILD_DIR [N D K F]}" && pwd)
N=${2:-8000}
D=${3:-10000}
K=${4:-2000}
F=${5:-20}
prep="$build/prep/ostraprep" score="$build/predict/ostrascore"
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_setup prep_effect "$prep" "$score"
"$gen" -r -n "$N" -t $((N / 4)) -d "$D" -k "$K" -f "$F" -s 7 train.raw test.raw 2>/dev/null

printf '%-16s %8s %8s %8s\n' "preparation" "P@1(%)" "P@3(%)" "P@5(%)"
for way in none l2 tfidf tfidf+l2; do
  steps=()
  case $way in
  l2) steps=(--l2) ;;
  tfidf) steps=(--tfidf) ;;
  tfidf+l2) steps=(--tfidf --l2) ;;
  esac
  "$prep" "${steps[@]}" --save prep.txt train.raw train.txt 2>/dev/null
  "$prep" --apply prep.txt test.raw test.txt 2>/dev/null
  "$mpiexec" "${flags[@]}" -n 2 "$fit" -n 2 train.txt m >fit.log 2>&1 ||
    { tail -n 20 fit.log >&2; exit 1; }
  "$score" test.txt model_dir.m 2 2>score.log
  awk -v way="$way" '/^Top [135] Acc=/ { split($3, a, "="); p[$2 + 0] = a[2] * 100 }
    END { printf "%-16s %8.2f %8.2f %8.2f\n", way, p[1], p[3], p[5] }' score.log
  rm -rf model_dir.m m
done
