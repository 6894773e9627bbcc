#!/usr/bin/env bash
# Where the programs' outputs may go, run through the programs:
#   output_targets.sh CASE OSTRAFIT OSTRAPREDICT OSTRAPREP WORKDIR
# Every run is wrapped in timeout(1). Exit status 0: the case holds; 77: it
# cannot be run here (CTest reports it as skipped).
#
# Cases:
#   predict_inputs   ostrapredict -o naming its data file, its propensity
#                    file, the model or a file inside the model directory
#                    (by name, through links, by another path) is refused
#                    with status 1 and the input is left as it was
#   train_inputs     ostrafit given a training file inside the model
#                    directory it would write is refused, the files intact
#   special_targets  a character device (a private node made here, never
#                    the system's) and a FIFO as ostrapredict -o, ostraprep's
#                    output and ostraprep --save are written in place: the
#                    node stays what it was, a FIFO's reader gets the text,
#                    a full device gives the write error
set -uo pipefail
case_name=$1 ostrafit=$2 ostrapredict=$3 ostraprep=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
# Seconds a run may take; OSTRA_TIME_SCALE stretches it for slower builds.
limit=$((60 * ${OSTRA_TIME_SCALE:-1}))

rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 2
. "$here/checks.sh"

no_temporary_left() {
  local dir=$1 what=$2
  if ls -a "$dir" | grep -q '\.tmp-'; then fail "$what: a temporary file was left in $dir"; fi
}

"$here/make_data.sh" 300 20 200 small.txt
"$here/make_data.sh" 100 20 200 test.txt
run train.log "$ostrafit" -n 2 small.txt s
[ "$status" -eq 0 ] || { fail "training: status $status"; tail -n 5 train.log; exit 1; }
run reference.log "$ostrapredict" -o reference.txt test.txt model_dir.s
[ "$status" -eq 0 ] || { fail "reference prediction: status $status"; exit 1; }

case $case_name in
predict_inputs)
  cp -r model_dir.s model_dir.before
  cp test.txt test.before
  cp small.txt small.before
  ln -s test.txt test_link
  ln test.txt test_hard
  ln -s model_dir.s/model.0 model_link
  ln -s model_dir.s dir_link
  printf 'nr_class 1\nlabel c0 \nnr_feature 2\n1 0:0.5 \n1 0:1 \n' >text.model
  cp text.model text.before
  printf 'c0\nc1\n' >names.txt
  printf 'f1\nf2\n' >features.txt
  cp names.txt names.before
  cp features.txt features.before
  # output|more options|pattern of the refusal (the files read: test.txt,
  # small.txt as propensity file, model_dir.s)
  while IFS='|' read -r output more pattern; do
    # shellcheck disable=SC2086
    run refused.log "$ostrapredict" -o "$output" $more -p small.txt test.txt model_dir.s
    expect "-o $output $more" 1 refused.log "^output file $output: $pattern; give the output another name$"
  done <<'EOF'
test.txt||it is the data file
./test.txt||it is the data file
test_link||it is the data file
test_hard||it is the data file
small.txt||it is the propensity file
names.txt|--label-names names.txt|it is the --label-names file
features.txt|--explain 1 --feature-names features.txt|it is the --feature-names file
model_dir.s||it is the model
model_dir.s/model.0||it lies inside the model directory
model_dir.s/meta||it lies inside the model directory
model_dir.s/lock||it lies inside the model directory
model_dir.s/../model_dir.s/model.1||it lies inside the model directory
model_link||it lies inside the model directory
dir_link/meta||it lies inside the model directory
EOF
  run text.log "$ostrapredict" -o text.model test.txt text.model
  expect "-o the text model" 1 text.log '^output file text.model: it is the model; give the output another name$'
  diff -r model_dir.s model_dir.before >/dev/null || fail "the model directory was changed"
  cmp -s test.txt test.before || fail "the data file was changed"
  cmp -s small.txt small.before || fail "the propensity file was changed"
  cmp -s text.model text.before || fail "the text model was changed"
  cmp -s names.txt names.before && cmp -s features.txt features.before ||
    fail "a names file was changed"
  no_temporary_left . "refusals"
  no_temporary_left model_dir.s "refusals"
  # The model still loads and predicts as before.
  run again.log "$ostrapredict" -o again.txt test.txt model_dir.s
  [ "$status" -eq 0 ] && cmp -s again.txt reference.txt || fail "the model no longer predicts as before"
  ;;
train_inputs)
  # A training file among the files the run rewrites (or anywhere in the
  # model directory, by another path or a link) is refused before any is
  # touched.
  cp small.txt model_dir.s/data.txt
  ln -s model_dir.s/model.1 model_link
  cp -r model_dir.s model_dir.before
  for file in model_dir.s/model.1 model_dir.s/meta ./model_dir.s/data.txt model_link; do
    run train_refused.log "$ostrafit" -n 2 "$file" s
    expect "ostrafit $file" 1 train_refused.log \
      "^training file $file lies inside the model directory model_dir.s, which this run writes; move it or give the model another name$"
  done
  diff -r model_dir.s model_dir.before >/dev/null || fail "the model directory was changed"
  ;;
special_targets)
  mknod null c 1 3 2>/dev/null && mknod full c 1 7 2>/dev/null || { echo "cannot make device nodes here"; exit 77; }
  "$ostraprep" --l2 small.txt prep_reference.txt >prep_reference.log 2>&1 || fail "reference conversion failed"
  "$ostraprep" --tfidf --save transform_reference small.txt tfidf_reference.txt >/dev/null 2>&1 ||
    fail "reference tf-idf failed"
  run xc_reference.log "$ostrapredict" -f xc -o xc_reference.txt test.txt model_dir.s

  # still_device WHAT NODE: the node is the character device it was.
  still_device() { [ -c "$2" ] || fail "$1: $2 is no longer a character device: $(ls -l "$2")"; }

  run p_null.log "$ostrapredict" -o null test.txt model_dir.s
  expect "ostrapredict -o device" 0 p_null.log '^P@1='
  still_device "ostrapredict -o device" null
  run p_null_xc.log "$ostrapredict" -f xc -o null test.txt model_dir.s
  expect "ostrapredict -f xc -o device" 0 p_null_xc.log '^P@1='
  still_device "ostrapredict -f xc -o device" null
  run p_full.log "$ostrapredict" -o full test.txt model_dir.s
  expect "ostrapredict -o full device" 1 p_full.log '^output file full: write error \(No space left on device\)$'
  still_device "ostrapredict -o full device" full
  run r_null.log "$ostraprep" --l2 small.txt null
  expect "ostraprep to a device" 0 r_null.log '^ostraprep: 300 instances'
  still_device "ostraprep to a device" null
  run r_full.log "$ostraprep" --l2 small.txt full
  expect "ostraprep to a full device" 1 r_full.log '^cannot write full: No space left on device$'
  still_device "ostraprep to a full device" full
  run r_save.log "$ostraprep" --tfidf --save null small.txt out.txt
  expect "ostraprep --save device" 0 r_save.log '^ostraprep: 300 instances'
  still_device "ostraprep --save device" null
  no_temporary_left . "devices"

  # to_fifo WHAT EXPECTED COMMAND...: the command writes to the FIFO "fifo",
  # whose reader must get EXPECTED's bytes.
  to_fifo() {
    local what=$1 expected=$2
    shift 2
    rm -f fifo got && mkfifo fifo
    timeout -k 5 "$limit" cat fifo >got &
    local reader=$!
    run fifo.log "$@"
    wait "$reader" || fail "$what: the reader of the FIFO failed"
    [ "$status" -eq 0 ] || { fail "$what: status $status"; tail -n 3 fifo.log; }
    [ -p fifo ] || fail "$what: the FIFO was replaced"
    cmp -s got "$expected" && echo "ok ($what): the reader got the text" ||
      fail "$what: the reader got other text"
  }
  to_fifo "ostrapredict -o FIFO" reference.txt "$ostrapredict" -o fifo test.txt model_dir.s
  to_fifo "ostrapredict -f xc -o FIFO" xc_reference.txt "$ostrapredict" -f xc -o fifo test.txt model_dir.s
  to_fifo "ostraprep to a FIFO" prep_reference.txt "$ostraprep" --l2 small.txt fifo
  to_fifo "ostraprep --save FIFO" transform_reference "$ostraprep" --tfidf --save fifo small.txt out.txt
  no_temporary_left . "FIFOs"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
exit "$failed"
