#!/usr/bin/env bash
# ostramodel through the program: info figures on a model written by hand,
# top's order and ties, prune's exact cut and a model that scores as before
# at threshold 0, export, and every refusal as one line with status 1.
#   ostramodel_cli.sh BINDIR WORKDIR
set -uo pipefail
bin=$1 work=$2
tool=$bin/modeltool/ostramodel
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# The lines of stderr that are not the loader's progress.
messages() { grep -v -E '^(num_model_files=[0-9]+|\.*)$' "$1"; }

# Usage: bare, --help and a sub-command's --help print it with status 0.
for args in "" "--help" "-h" "info --help" "prune -h"; do
  # shellcheck disable=SC2086
  "$tool" $args >usage.out 2>usage.err
  st=$?
  [ $st -eq 0 ] && grep -q '^ostramodel COMMAND' usage.err && [ ! -s usage.out ] ||
    fail "usage for \"$args\": status $st"
done

"$tool" --version >version.out 2>&1 && grep -qE '^ostramodel [0-9]' version.out ||
  fail "--version: $(cat version.out)"

# A text model by hand: classes a b c d, features 0..4; d has only a bias.
printf '%s\n' 'nr_class 4' 'label a b c d ' 'nr_feature 5' '4 0:0.5 1:0 2:-1 3:0.1 ' \
  '2 0:0.3 1:-0.3 ' '0 ' '1 0:0.05 ' '2 2:0.3 0:0.3 ' >hand.txt
"$tool" info hand.txt >info.out 2>info.err || fail "info hand.txt: status $?"
cat >info.want <<WANT
model hand.txt
form text
classes 4
features 5
weights 9
bias_weights 4
other_weights 5
disk_bytes $(wc -c <hand.txt)
class_weights_min 0
class_weights_median 1
class_weights_p90 3
class_weights_max 3
feature_classes_min 0
feature_classes_median 1
feature_classes_p90 2
feature_classes_max 2
bias_only_classes 1
bias_only_share 0.25
WANT
grep -q '^memory_bytes [1-9][0-9]*$' info.out || fail "info: no memory_bytes line"
grep -v '^memory_bytes' info.out | diff info.want - || fail "info figures of hand.txt"
# The JSON form holds the same figures under the same names.
"$tool" info --json hand.txt >info.json 2>>quiet.log || fail "info --json: status $?"
python3 - info.json info.out <<'PY' || fail "info --json differs from the plain lines"
import json, sys
j = json.load(open(sys.argv[1]))
plain = dict(line.rstrip("\n").split(" ", 1) for line in open(sys.argv[2]))
assert j.pop("training") == {}, "training"
assert {k: str(v) for k, v in j.items()} == plain, (j, plain)
PY

# A path in another encoding than UTF-8 still gives JSON, and the name
# comes back byte for byte through surrogateescape.
cp hand.txt "$(printf 'hand_\xe9\xff.txt')"
"$tool" info --json "$(printf 'hand_\xe9\xff.txt')" >info8.json 2>>quiet.log || fail "info --json on a latin-1 name"
python3 - info8.json <<'PY' || fail "info --json on a latin-1 name is not JSON of the name"
import json, os, sys
j = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
assert os.fsencode(j["model"]) == b"hand_\xe9\xff.txt", j["model"]
PY

# top: strongest first, equal weights in feature order, names from line j.
printf 'one\ntwo words\nthree\n' >names.txt
"$tool" top hand.txt a -n 2 --feature-names names.txt >top.out 2>>quiet.log || fail "top: status $?"
printf '%s\n' 'class a 0' 'bias 0.5' 'positive 1 1 0.3 one' 'positive 2 4 0.3' >top.want
diff top.want top.out || fail "top a -n 2"
"$tool" top hand.txt b >top.out 2>>quiet.log
printf '%s\n' 'class b 1' 'bias 0' 'negative 1 1 -0.3' >top.want
diff top.want top.out || fail "top b"

# prune: below 0.3 drops only feature 3's 0.05; the biases stay, 0 included.
"$tool" prune --below 0.3 hand.txt model_dir.hand >prune.out 2>>quiet.log || fail "prune: status $?"
printf '%s\n' 'threshold 0.3' 'removed_weights 1' 'kept_weights 4' 'bias_weights 4' \
  'bias_only_classes 1' 'model model_dir.hand' >prune.want
diff prune.want prune.out || fail "prune's report"
"$tool" export model_dir.hand hand_pruned.txt 2>>quiet.log || fail "export: status $?"
printf '%s\n' 'nr_class 4' 'label a b c d ' 'nr_feature 5' '4 0:0.5 1:0 2:-1 3:0.1 ' \
  '2 0:0.3 1:-0.3 ' '0 ' '0 ' '2 0:0.3 2:0.3 ' >hand_pruned.want
diff hand_pruned.want hand_pruned.txt || fail "the pruned model's weights"

# A trained model: prune --below 0 scores as the model itself.
"$bin/tools/gen_data" -n 2000 -t 500 -d 1500 -k 120 -f 15 -s 5 train.txt test.txt >>quiet.log 2>&1
timeout 120 "$bin/train/ostrafit" -n 2 -s 5 train.txt t >fit.log 2>&1 ||
  { fail "training: status $?"; cat fit.log; }
"$tool" info model_dir.t >t.info 2>>quiet.log || fail "info model_dir.t: status $?"
disk=$(cat model_dir.t/meta model_dir.t/model.[0-3] | wc -c)
[ -e model_dir.t/run ] && disk=$((disk + $(wc -c <model_dir.t/run)))
grep -qx "disk_bytes $disk" t.info || fail "disk_bytes of model_dir.t, wanted $disk"
# The run record's training options, here the seed.
grep -qx 'training.seed 5' t.info || fail "info model_dir.t: no training.seed line"
"$tool" prune --below 0 model_dir.t model_dir.t0 >t0.out 2>>quiet.log || fail "prune --below 0"
grep -qx 'removed_weights 0' t0.out || fail "prune --below 0 removed weights"
for m in model_dir.t model_dir.t0; do
  "$bin/predict/ostrapredict" -o "$m.pred" test.txt "$m" >"$m.metrics" 2>>quiet.log ||
    fail "ostrapredict on $m: status $?"
  "$bin/predict/ostrascore" test.txt "$m" 2 2>&1 | grep 'Acc=' >"$m.acc"
done
cmp -s model_dir.t.pred model_dir.t0.pred || fail "predictions of the model pruned at 0 differ"
cmp -s model_dir.t.metrics model_dir.t0.metrics || fail "metrics of the model pruned at 0 differ"
[ -s model_dir.t.acc ] && cmp -s model_dir.t.acc model_dir.t0.acc ||
  fail "ostrascore's accuracy of the model pruned at 0 differs"
"$tool" prune --below 0.1 model_dir.t model_dir.t1 >t1.out 2>>quiet.log || fail "prune --below 0.1"
"$tool" info model_dir.t1 >t1.info 2>>quiet.log
other() { sed -n "s/^$1 //p" "$2"; }
[ $(($(other kept_weights t1.out) + $(other removed_weights t1.out))) -eq "$(other other_weights t.info)" ] &&
  [ "$(other other_weights t1.info)" = "$(other kept_weights t1.out)" ] &&
  [ "$(other bias_weights t1.info)" = "$(other bias_weights t.info)" ] ||
  fail "prune --below 0.1: counts do not add up"
"$bin/predict/ostrapredict" -o t1.pred test.txt model_dir.t1 >>quiet.log 2>&1 ||
  fail "ostrapredict on the pruned model: status $?"

# A damaged model: model.0 cut inside a record.
cp -r model_dir.t model_dir.cut && rm -f model_dir.cut/run
# A text model inside the directory a prune would write.
cp hand.txt model_dir.hand/model.0 && cp hand.txt model_dir.hand/meta && cp hand.txt hand_model0.before
head -c 30 model_dir.t/model.0 >model_dir.cut/model.0

# Refusals: one line (past the loader's progress) and status 1.
# args | the line wanted (a grep -E pattern)
cases=(
  "top hand.txt nosuch|^ostramodel top: hand.txt has no class named \"nosuch\"$"
  "top hand.txt A|no class named \"A\""
  "top hand.txt a -n 0|-n needs a whole number from 1"
  "top hand.txt a -n x|-n needs a whole number from 1"
  "top hand.txt a --feature-names missing.txt|^feature names file missing.txt: cannot be opened \\(No such file"
  "prune --below -0.5 hand.txt model_dir.x|--below needs a finite number of at least 0, not \"-0.5\""
  "prune --below nan hand.txt model_dir.x|--below needs a finite number of at least 0"
  "prune --below inf hand.txt model_dir.x|--below needs a finite number of at least 0"
  "prune --below 1e999 hand.txt model_dir.x|--below needs a finite number of at least 0"
  "prune --below 0.1x hand.txt model_dir.x|--below needs a finite number of at least 0"
  "prune hand.txt model_dir.x|prune needs --below T"
  "prune --below 0.1 model_dir.t model_dir.t|is the model directory read"
  "prune --below 0.1 model_dir.t model_dir.t/sub|is the model directory read or lies inside it"
  "export model_dir.t model_dir.t/meta|is the model directory read or lies inside it"
  "export hand.txt ./hand.txt|is the model file read"
  "prune --below 0.1 model_dir.hand/model.0 model_dir.hand|holds the model file read"
  "prune --below 0.1 model_dir.hand/meta ./model_dir.hand|holds the model file read"
  "info model_dir.cut|^model_dir.cut/model.0: byte 0: record of class [0-9]+ cut short"
  "info missing|^missing: cannot be opened"
  "info hand.txt extra|info needs MODEL, 2 arguments given"
  "info --below 1 hand.txt|--below is not an option of info"
  "frobnicate hand.txt|unknown command \"frobnicate\""
  "top hand.txt a --bogus|unknown option --bogus of top"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want <<<"$c"
  # shellcheck disable=SC2086
  timeout 60 "$tool" $args >case.out 2>case.err
  st=$?
  lines=$(messages case.err | wc -l)
  if [ $st -ne 1 ] || [ "$lines" -ne 1 ] || ! messages case.err | grep -qE -- "$want"; then
    fail "\"$args\": status $st, $lines lines, wanted one matching: $want"
    cat case.err
  fi
done
# A bad option names the program and the way to its usage, whole.
"$tool" frobnicate hand.txt >case.out 2>case.err
[ "$(cat case.err)" = 'ostramodel: unknown command "frobnicate" (ostramodel --help for help)' ] ||
  fail "bad option line: $(cat case.err)"
# A meta file whose feature count cannot be held in a 1 GiB address space:
# one line naming the stage, no crash. (Not under the
# sanitizers, whose shadow memory a 1 GiB limit cannot hold.)
if [ "${OSTRA_LIMIT_MEMORY:-1}" = 1 ]; then
  mkdir -p model_dir.wide
  printf 'nr_class 0\nlabel\nnr_feature 100000000\nnum_files 0\n' >model_dir.wide/meta
  (ulimit -v 1048576 && exec timeout 60 "$tool" info model_dir.wide) >case.out 2>case.err
  st=$?
  [ $st -eq 1 ] && [ "$(messages case.err)" = "out of memory while loading the model" ] ||
    fail "out of memory: status $st, $(cat case.err)"
fi
[ -e model_dir.x ] && fail "a refused prune left model_dir.x"
# A text model read from inside the output directory stays as it was.
cmp -s model_dir.hand/model.0 hand_model0.before || fail "a refused prune changed model_dir.hand/model.0"
cmp -s hand.txt <(printf '%s\n' 'nr_class 4' 'label a b c d ' 'nr_feature 5' \
  '4 0:0.5 1:0 2:-1 3:0.1 ' '2 0:0.3 1:-0.3 ' '0 ' '1 0:0.05 ' '2 2:0.3 0:0.3 ') ||
  fail "a refused export changed hand.txt"
[ $failed -eq 0 ] && echo "ostramodel: all cases passed"
exit $failed
