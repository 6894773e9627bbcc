#!/usr/bin/env bash
# The field's files from end to end, on a small XC fixture: prepare, train,
# predict and evaluate in the data set's own label indices.
# xc_end_to_end.sh OSTRAPREP OSTRAFIT OSTRAPREDICT OSTRAEVAL OSTRASCORE WORK_DIR
#                  MPIEXEC [MPIEXEC_FLAGS...]
set -euo pipefail
prep=$1 fit=$2 predict_bin=$3 eval_bin=$4 score=$5 work=$6 mpiexec=$7
shift 7
mpi_flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
same() { cmp -s "$1" "$2" || { diff "$1" "$2" | head -20 >&2; fail "$3"; }; }
predict() { timeout 60 "$predict_bin" "$@"; }
eval_() { timeout 60 "$eval_bin" "$@"; }

python3 "$here/make_xc_fixture.py" .
timeout 60 "$prep" --from xc --tfidf --l2 --save prep.txt train.xc train.txt 2> /dev/null
timeout 60 "$prep" --from xc --apply prep.txt test.xc test.txt 2> /dev/null
timeout 120 "$fit" -n 2 -s 7 train.txt m > fit.log 2>&1 ||
  { cat fit.log >&2; fail "ostrafit"; }

# Prepared first, or read directly with the transform: the same predictions
# and metrics, bit for bit; the xc header's L from the XC header.
predict -t 3 -f xc --num-labels 12 -o a.xc -p train.txt test.txt model_dir.m > a.metrics 2> a.err
predict -t 2 -f xc --from xc --apply prep.txt -o b.xc -p train.xc test.xc model_dir.m > b.metrics 2> b.err
same a.xc b.xc "--from xc --apply differs from ostraprep then ostrapredict"
same a.metrics b.metrics "metrics of --from xc --apply differ"
[ "$(head -1 b.xc)" = "30 12" ] || fail "xc header $(head -1 b.xc), not 30 12"
grep -q '^PSP@1=' b.metrics || fail "no PSP line"
# The two-file form.
predict -f xc --from xc --labels test.Y --apply prep.txt -o c.xc -p train.xc test.X model_dir.m \
  > c.metrics 2> /dev/null
same a.xc c.xc "the two-file form differs"
same a.metrics c.metrics "metrics of the two-file form differ"
# Without --num-labels or an XC header: the largest index + 1 (labels 10 and
# 11 never occur in training).
predict -f xc -o d.xc test.txt model_dir.m > /dev/null 2>&1
[ "$(head -1 d.xc)" = "30 10" ] || fail "xc header $(head -1 d.xc), not 30 10"
tail -n +2 d.xc | cmp -s - <(tail -n +2 a.xc) || fail "xc body depends on the header's L"

# An independent scorer in the XC index space agrees with ostrapredict.
python3 "$here/xc_score.py" b.xc test.xc train.xc 0.55 1.5 > scorer.metrics
same scorer.metrics b.metrics "the independent scorer disagrees with ostrapredict"

# ostraeval prints ostrapredict's lines, from either format and either truth.
eval_ -p train.xc --from xc b.xc test.xc > e1.metrics
same e1.metrics b.metrics "ostraeval (xc predictions, XC truth)"
# The propensity file in either form gives the same figures.
eval_ -p train.txt --from xc b.xc test.xc > e1b.metrics
same e1b.metrics b.metrics "ostraeval with the prepared propensity file"
predict -o n.txt -p train.txt test.txt model_dir.m > n.metrics 2> /dev/null
same n.metrics a.metrics "names and xc runs print different metrics"
eval_ -p train.txt n.txt test.txt > e2.metrics
same e2.metrics a.metrics "ostraeval (names predictions, our truth)"
eval_ --from xc --labels test.Y -p train.xc n.txt test.X > e3.metrics
same e3.metrics a.metrics "ostraeval (names predictions, two-file XC truth)"
predict -k 2 --at 2,1,2 -o k2.txt test.txt model_dir.m > k2.metrics 2> /dev/null
[ "$(cut -d= -f1 k2.metrics | tr '\n' ' ')" = "P@2 P@1 nDCG@2 nDCG@1 R@2 R@1 " ] ||
  fail "--at 2,1,2 printed $(cut -d= -f1 k2.metrics | tr '\n' ' ')"
eval_ -k 2 --at 2,1 k2.txt test.txt > e4.metrics
same e4.metrics k2.metrics "ostraeval -k 2"

# --apply on a file in our format, as ostraprep --apply would prepare it.
timeout 60 "$prep" --from xc test.xc raw_test.txt 2> /dev/null
predict --apply prep.txt -o ap.txt -p train.txt raw_test.txt model_dir.m > ap.metrics 2> /dev/null
same ap.txt n.txt "--apply on our format differs from ostraprep --apply then ostrapredict"
same ap.metrics n.metrics "metrics of --apply on our format differ"

# Label names for the names format; ostraeval maps them back.
predict --label-names label_names.txt -o ln.txt test.txt model_dir.m > ln.metrics 2> /dev/null
sed 's/label-\([0-9]*\):/\1:/g' ln.txt | cmp -s - n.txt || fail "--label-names output"
eval_ --label-names label_names.txt ln.txt test.txt > e5.metrics
same e5.metrics ln.metrics "ostraeval --label-names"

# Thresholds: a filter of the full ranking, at most -k, -k 0 no limit.
predict -k 0 --threshold -1e300 -o all.txt test.txt model_dir.m > /dev/null 2>&1
for t in 0 -0.3 0.25; do
  for k in 0 2; do
    predict -k $k --threshold $t -o th.txt test.txt model_dir.m > th.metrics 2> /dev/null
    python3 - all.txt th.txt "$t" "$k" <<'PY' || fail "--threshold $t -k $k is not a filter of the ranking"
import sys
full, got, t, k = open(sys.argv[1]).read().split("\n"), open(sys.argv[2]).read().split("\n"), float(sys.argv[3]), int(sys.argv[4])
assert len(full) == len(got)
for a, b in zip(full, got):
    keep = [p for p in a.split() if float(p.rsplit(":", 1)[1]) >= t]
    assert b.split() == (keep[:k] if k else keep), (a, b)
PY
  done
done
predict -f xc -k 0 --threshold 0 -o thx.xc --from xc --apply prep.txt test.xc model_dir.m > thx.metrics 2> /dev/null
predict -k 0 --threshold 0 -o thn.txt test.txt model_dir.m > thn.metrics 2> /dev/null
same thx.metrics thn.metrics "--threshold metrics differ between the formats"
eval_ --from xc thx.xc test.xc > e6.metrics
same e6.metrics thx.metrics "ostraeval on --threshold output"

# Explanations: each class's contributions and its bias sum to its score.
predict -k 3 --explain 1000 --feature-names feature_names.txt -o ex.txt test.txt model_dir.m \
  > ex.metrics 2> /dev/null
predict -k 3 -o n3.txt test.txt model_dir.m > n3.metrics 2> /dev/null
same ex.metrics n3.metrics "--explain changed the metrics"
cut -f1 ex.txt | cmp -s - n3.txt || fail "--explain changed the predictions"
"$score" train.txt model_dir.m 1 > /dev/null 2>&1  # writes the readable model m
python3 - ex.txt m <<'PY' || fail "--explain contributions do not sum to the scores"
import sys
lines = open(sys.argv[1]).read().rstrip("\n").split("\n")
model = open(sys.argv[2]).read().split("\n")
names = model[1].split()[1:]
bias_entries = model[3].split()[1:]
bias = {names[int(e.split(":")[0])]: float(e.split(":")[1]) for e in bias_entries}
checked = 0
for line in lines:
    fields = line.split("\t")
    preds = fields[0].split()
    assert len(fields) == len(preds) + 1, line
    for p, ex in zip(preds, fields[1:]):
        name, score = p.rsplit(":", 1)
        items = [i.split(":") for i in ex.split()]
        total = bias[name] + sum(float(i[1]) for i in items)
        assert abs(total - float(score)) <= 1e-4 * max(1, abs(float(score))), (line, total)
        assert all(i[2] == "word%d" % (int(i[0]) - 1) for i in items), line
        mags = [abs(float(i[1])) for i in items]
        assert mags == sorted(mags, reverse=True), line
        checked += 1
assert checked > 50, checked
PY
predict -k 3 --explain 2 -o ex2.txt test.txt model_dir.m > /dev/null 2>&1
python3 - ex.txt ex2.txt <<'PY' || fail "--explain 2 is not the first two of --explain 1000"
import sys
a, b = open(sys.argv[1]).read().split("\n"), open(sys.argv[2]).read().split("\n")
for x, y in zip(a, b):
    fx, fy = x.split("\t"), y.split("\t")
    assert fx[0] == fy[0]
    for gx, gy in zip(fx[1:], fy[1:]):
        assert [":".join(i.split(":")[:2]) for i in gx.split()[:2]] == gy.split(), (gx, gy)
PY

# An XC file given as our format: one warning naming the file, with the hint.
predict -o /dev/stdout test.xc model_dir.m > /dev/null 2> warn.err || true
[ "$(grep -c 'line 1 of data file test.xc looks like the header' warn.err)" = 1 ] ||
  { cat warn.err >&2; fail "no XC header warning"; }
grep -q 'ostraprep --from xc' warn.err || fail "the warning gives no hint"
# The trainer's processes all read the file; one of them warns.
timeout 120 "$mpiexec" "${mpi_flags[@]}" -n 3 "$fit" -n 1 test.xc xcm > fitwarn.log 2>&1 || true
[ "$(grep -c 'line 1 of data file test.xc looks like the header' fitwarn.log)" = 1 ] ||
  { cat fitwarn.log >&2; fail "ostrafit: not one XC header warning"; }
# The refused file leaves no model directory behind (it held only its lock).
[ ! -e model_dir.xcm ] || fail "the refused training file left model_dir.xcm"
mkdir -p model_dir.kept && echo x > model_dir.kept/note
timeout 120 "$fit" -n 2 test.xc kept > fitwarn1.log 2>&1 && fail "ostrafit trained on test.xc"
[ -e model_dir.kept/note ] || fail "a directory that held files was removed"
# Refusals: one line, status 1.
refuse() {
  local want=$1
  shift
  if predict "$@" > r.out 2> r.err; then fail "accepted: $*"; fi
  # The loader's line "num_model_files=" may come first.
  [ "$(grep -vc '^num_model_files=' r.err)" = 1 ] && grep -q -- "$want" r.err ||
    { cat r.err >&2; fail "refusal of $*"; }
}
refuse "not below the label count L=5" -f xc --num-labels 5 -o x.xc test.txt model_dir.m
refuse "holds 3 lines, none for the model's label index" --label-names <(printf 'a\nb\nc\n') -o x.txt test.txt model_dir.m
refuse "label index 12 is not below the header's L=12" --from xc <(printf '1 40 12\n12 1:1\n') model_dir.m
# ostraeval refuses predictions that do not match the truth, in one line.
refuse_eval() {
  local want=$1
  shift
  if eval_ "$@" > r.out 2> r.err; then fail "ostraeval accepted: $*"; fi
  [ "$(wc -l < r.err)" = 1 ] && grep -q -- "$want" r.err || { cat r.err >&2; fail "ostraeval refusal of $*"; }
}
head -5 n.txt > short.txt
refuse_eval "short.txt: 5 prediction lines, while test.txt holds 30 instances" short.txt test.txt
cat n.txt n.txt > long.txt
refuse_eval "long.txt:31: more prediction lines than the 30 instances of test.txt" long.txt test.txt
printf 'a b\n' > bad.txt
refuse_eval "bad.txt:1: prediction 'a' is not label:score" bad.txt test.txt
refuse_eval "cut-off 3 of --at is above -k 2" -k 2 --at 3 n.txt test.txt
echo "xc end to end: all checks passed"
