#!/usr/bin/env bash
# gen_data --topics through the program: the same seed gives the same files,
# rows hold the asked features, unit norm, 1 to 5 distinct classes (2.2 on
# average), the class sizes fall steeply; -r with --topics is refused.
#   gen_data_topics.sh BINDIR WORKDIR
set -uo pipefail
gen=$1/tools/gen_data work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

opts=(--topics -n 6000 -t 500 -d 20000 -k 3000 -f 50 -a 0.8)
"$gen" "${opts[@]}" -s 5 a.txt at.txt 2>/dev/null || fail "status $?"
"$gen" "${opts[@]}" -s 5 b.txt bt.txt 2>/dev/null || fail "status $?"
cmp -s a.txt b.txt && cmp -s at.txt bt.txt || fail "same seed, different files"
"$gen" "${opts[@]}" -s 6 c.txt ct.txt 2>/dev/null
cmp -s a.txt c.txt && fail "another seed, the same file"
[ "$(wc -l <a.txt)" -eq 6000 ] && [ "$(wc -l <at.txt)" -eq 500 ] || fail "row counts"

# Per row: distinct labels in range, 1 to 5 of them, 50 features in
# ascending order, unit L2 norm; over the file: 2.0 to 2.4 labels a row, the
# largest class at least 20 times the mean size of the present ones.
awk -v K=3000 '
  { n = split($1, l, ","); labels += n
    if (n < 1 || n > 5) { print "row " NR ": " n " labels"; bad = 1 }
    delete seen
    for (q = 1; q <= n; ++q) {
      if (l[q] in seen || l[q] < 0 || l[q] >= K) { print "row " NR ": label " l[q]; bad = 1 }
      seen[l[q]] = 1; size[l[q]]++
    }
    if (NF - 1 != 50) { print "row " NR ": " NF - 1 " features"; bad = 1 }
    s = 0; last = 0
    for (f = 2; f <= NF; ++f) {
      split($f, e, ":"); s += e[2] * e[2]
      if (e[1] + 0 <= last) { print "row " NR ": features out of order"; bad = 1 }
      last = e[1] + 0
    }
    if (s < 0.9999 || s > 1.0001) { print "row " NR ": squared norm " s; bad = 1 }
  }
  END {
    mean = labels / NR
    if (mean < 2.0 || mean > 2.4) { print "labels per row " mean; bad = 1 }
    m = 0; c = 0
    for (k in size) { ++c; if (size[k] > m) m = size[k] }
    if (m < 20 * labels / c) { print "largest class " m ", mean " labels / c; bad = 1 }
    exit bad }' a.txt || fail "row checks"

"$gen" -r --topics -n 10 a.txt b.txt >out.txt 2>&1
st=$?
[ $st -eq 1 ] && grep -qx 'gen_data: -r and --topics cannot be combined (gen_data --help for help)' out.txt ||
  fail "-r --topics: status $st, $(cat out.txt)"

[ $failed -eq 0 ] && echo "gen_data --topics: all checks passed"
exit $failed
