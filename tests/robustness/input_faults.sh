#!/usr/bin/env bash
# Input faults that once gave a silently wrong result, a hang or unbounded
# memory, run through the programs:
#   input_faults.sh CASE WORKDIR LIMIT_MEMORY MPIEXEC OSTRAFIT OSTRASCORE OSTRAPREDICT
#                   OSTRAPREP [mpiexec flags...]
# LIMIT_MEMORY 1 runs the memory cases under ulimit -v (not with the
# sanitizers). Every run is wrapped in timeout(1). Exit status 0: the case
# holds.
#
# Cases:
#   misread_numbers   a feature token whose index or value is not wholly a
#                     number is refused, with the file and line, by every
#                     program; 1.5, -2e-3, +1, .5 are read
#   tfidf_one_pass    ostraprep --tfidf refuses a pipe or FIFO input (it
#                     reads its input twice) and writes nothing; --apply
#                     still converts a pipe
#   transform_claims  a transform file or a row naming a huge feature index
#                     costs no memory by that index
#   l2_range          --l2 normalises rows whose sum of squares overflows or
#                     underflows
set -uo pipefail
case_name=$1 work=$2 limit_memory=$3 mpiexec=$4 ostrafit=$5 ostrascore=$6 ostrapredict=$7
ostraprep=$8
shift 8
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# Seconds a run may take; OSTRA_TIME_SCALE stretches it for slower builds.
limit=$((90 * ${OSTRA_TIME_SCALE:-1}))

rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 2
# shellcheck source=checks.sh
. "$here/checks.sh"

# The regular expression that matches TEXT literally.
literal() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }

"$here/make_data.sh" 300 20 200 small.txt

case $case_name in
misread_numbers)
  run train.log "$ostrafit" -n 2 small.txt s
  [ "$status" -eq 0 ] || fail "training the small model: status $status"
  # A number is read as far as it goes, with one warning line per file;
  # ostraprep refuses the token. token | how it is read | why
  tokens=(
    "1:abc|1:0|value not a number" "2:1.5abc|2:1.5|text after the number ignored"
    "1:1e|1:1|text after the number ignored" "1:-|1:0|value not a number"
    "2x:1|2:1|text after the number ignored" "3.9:2|3:2|text after the number ignored"
    "4e1:5|4:5|text after the number ignored"
  )
  for t in "${tokens[@]}"; do
    IFS='|' read -r token reading why <<<"$t"
    printf 'c1 1:1\nc2 %s 3:1\n' "$token" >bad.txt
    want="^warning: data file bad.txt line 2: '$(literal "$token")' read as $reading \\($why\\); 1 such token in the file$"
    run "score_$token.log" "$ostrascore" bad.txt model_dir.s 1
    expect "ostrascore $token" 0 "score_$token.log" "$want"
    run "predict_$token.log" "$ostrapredict" -o pred.txt bad.txt model_dir.s
    expect "ostrapredict $token" 0 "predict_$token.log" "$want"
    rm -f pred.txt
    { cat small.txt; cat bad.txt; } >bad_train.txt
    run "train_$token.log" "$mpiexec" "${flags[@]}" -n 2 "$ostrafit" -n 2 bad_train.txt b
    expect "ostrafit $token" 0 "train_$token.log" \
      "^warning: data file bad_train.txt line 302: '$(literal "$token")' read as $reading "
    # Rank 0 alone warns.
    [ "$(grep -c "read as" "train_$token.log")" -eq 1 ] || fail "ostrafit $token: not one warning"
    run "prep_$token.log" "$ostraprep" bad.txt prep.txt
    expect "ostraprep $token" 1 "prep_$token.log" "^bad.txt:2: "
  done
  printf 'c1 1:1.5 2:-2e-3 3:+1 4:.5\n' >good.txt
  run good.log "$ostrapredict" -o pred.txt good.txt model_dir.s
  expect "numbers written in other forms" 0 good.log '^P@1='
  run good_prep.log "$ostraprep" good.txt good_out.txt
  [ "$(cat good_out.txt)" = "c1 1:1.5 2:-0.002 3:1 4:0.5" ] || fail "read as $(cat good_out.txt)"
  ;;
tfidf_one_pass)
  run pipe.log "$ostraprep" --tfidf --save T <(cat small.txt) out.txt
  expect "--tfidf from a pipe" 1 pipe.log "^ostraprep: --tfidf reads its input twice, but /dev/fd/[0-9]+ is a pipe; "
  [ -e out.txt ] || [ -e T ] && fail "--tfidf from a pipe wrote a file"
  mkfifo fifo
  run fifo.log "$ostraprep" --tfidf --l2 fifo out.txt
  expect "--tfidf from a FIFO" 1 fifo.log "^ostraprep: --tfidf reads its input twice, but fifo is a pipe; "
  # One pass: a saved transform converts a pipe as it converts the file.
  run fit.log "$ostraprep" --tfidf --l2 --save T small.txt from_file.txt
  expect "--tfidf from the file" 0 fit.log '^ostraprep: 300 instances'
  run apply.log "$ostraprep" --apply T <(cat small.txt) from_pipe.txt
  expect "--apply from a pipe" 0 apply.log '^ostraprep: 300 instances'
  cmp -s from_file.txt from_pipe.txt || fail "--apply from a pipe wrote another output"
  ;;
transform_claims)
  # What a run may use: far below a table by the index (16 GB and more).
  memory=()
  [ "$limit_memory" = 1 ] && memory=(bash -c 'ulimit -v 400000 && exec "$@"' memory)
  printf 'a 1:2\nb 2:3\n' >two.txt
  for index in 2000000000 100000000; do
    printf 'ostraprep transform 1\nsteps tfidf\nN 2\ndf %s 1\n' "$index" >"t_$index"
    run "apply_$index.log" "${memory[@]}" "$ostraprep" --apply "t_$index" two.txt "out_$index.txt"
    expect "df line of feature $index" 0 "apply_$index.log" '^ostraprep: 2 instances'
    # N = 2 and df 0: idf = ln 3 + 1 for both features.
    [ "$(cat "out_$index.txt")" = "$(printf 'a 1:4.19722457733622\nb 2:6.29583686600433')" ] ||
      fail "feature $index: wrote $(cat "out_$index.txt")"
  done
  printf 'ostraprep transform 1\nsteps tfidf\nN 2\ndf 5 1\ndf 3 1\n' >t_order
  run order.log "$ostraprep" --apply t_order two.txt out.txt
  expect "df lines out of order" 1 order.log '^t_order:5: df line out of order'
  printf 'a 100000000:1 1:1\n' >dup.txt
  run l2.log "${memory[@]}" "$ostraprep" --l2 dup.txt dup_out.txt
  expect "a row naming feature 100000000" 0 l2.log '^ostraprep: 1 instances'
  [ "$(cat dup_out.txt)" = "a 100000000:0.7071067811865475 1:0.7071067811865475" ] ||
    fail "wrote $(cat dup_out.txt)"
  ;;
l2_range)
  printf 'a 7:1e200 8:1e200\nb 1:1e-200 2:1e-200\nc 1:1e300 2:1 3:-1e300\nd 4:5e-324 5:0\n' >range.txt
  run l2.log "$ostraprep" --l2 range.txt out.txt
  expect "--l2 on huge and tiny values" 0 l2.log '^ostraprep: 4 instances'
  want='a 7:0.7071067811865476 8:0.7071067811865476
b 1:0.7071067811865476 2:0.7071067811865476
c 1:0.7071067811865476 2:7.071067811865476e-301 3:-0.7071067811865476
d 4:1 5:0'
  [ "$(cat out.txt)" = "$want" ] || fail "wrote $(cat out.txt)"
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
exit "$failed"
