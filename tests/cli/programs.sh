#!/usr/bin/env bash
# The command line of every added program, through the programs: one table
# of option forms and bad values. A mistake is one line on standard error,
# "<program>: <what> (<program> --help for help)", and status 1; --name=value
# reads as --name value; -h/--help print the usage on standard error and
# --version the version on standard output, wherever an option may stand,
# with status 0.
#   programs.sh BINDIR WORKDIR BENCHMARKS (ON when the build has them)
set -uo pipefail
bin=$(cd "$1" && pwd) work=$2 benchmarks=${3:-ON}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# Whether the program is there to run; only bench_baseline (which needs
# liblinear) may be missing, and the benchmarks of a build without them.
runnable() {
  [ -x "${path[$1]}" ] && return 0
  [ "$1" = bench_baseline ] && return 1
  [[ $1 == bench_* ]] && [ "$benchmarks" = OFF ] && return 1
  fail "$1: no program at ${path[$1]}"
  return 1
}

declare -A path=(
  [ostraprep]=$bin/prep/ostraprep [ostrapredict]=$bin/predict/ostrapredict
  [ostraeval]=$bin/predict/ostraeval [ostramodel]=$bin/modeltool/ostramodel
  [ostratune]=$bin/tune/ostratune [gen_data]=$bin/tools/gen_data
  [bench_solver]=$bin/bench/bench_solver [bench_baseline]=$bin/bench/bench_baseline
)
printf 'a 1:1\nb 2:1\n' > d.txt

# program | arguments | what the line says between "<program>: " and the hint
mistakes=(
  "ostraprep|--from csv d.txt o.txt|--from needs text or xc, not \"csv\""
  "ostraprep|--from=csv d.txt o.txt|--from needs text or xc, not \"csv\""
  "ostraprep|--tfidf=1 d.txt o.txt|--tfidf takes no value"
  "ostraprep|--bogus d.txt o.txt|unknown option --bogus"
  "ostraprep|d.txt|expected an input and an output file, found 1 argument"
  "ostraprep|d.txt o.txt --save|--save needs a value"
  "ostrapredict|-t 2x d.txt m|-t needs a whole number from 1 to LIMIT, not \"2x\""
  "ostrapredict|--threads=99999 d.txt m|--threads needs a whole number from 1 to LIMIT, not \"99999\""
  "ostrapredict|-k 0 d.txt m|-k needs a whole number from 1 to 1000000, not \"0\""
  "ostrapredict|--top=1e3 d.txt m|--top needs a whole number from 1 to 1000000, not \"1e3\""
  "ostrapredict|--at 1,,2 d.txt m|--at needs a whole number from 1 to 1000000, not \"\""
  "ostrapredict|--format=csv d.txt m|--format needs names or xc, not \"csv\""
  "ostrapredict|-k 0 --threshold 0x1 d.txt m|--threshold needs a finite number, not \"0x1\""
  "ostrapredict|--psp-a=nan d.txt m|--psp-a needs a finite number, not \"nan\""
  "ostrapredict|--from=xc --labels y.txt --from text d.txt m|--labels is the two-file form of --from xc"
  "ostrapredict|d.txt m extra|expected a data file and a model, found 3 arguments"
  "ostraeval|-k x p.txt d.txt|-k needs a whole number from 1 to 1000000, not \"x\""
  "ostraeval|--from csv p.txt d.txt|--from needs text or xc, not \"csv\""
  "ostraeval|--json=yes p.txt d.txt|--json takes no value"
  "ostraeval|p.txt|expected a predictions file and a truth file, found 1 argument"
  "ostramodel|top m c -n 0|-n needs a whole number from 1 to 2147483647, not \"0\""
  "ostramodel|prune --below=-1 m out|--below needs a finite number of at least 0, not \"-1\""
  "ostramodel|info m --json=1|--json takes no value"
  "ostramodel|info m --below 1|--below is not an option of info"
  "ostramodel|frobnicate m|unknown command \"frobnicate\""
  "ostratune|-n 0 d.txt|-n needs a whole number from 1 to LIMIT, not \"0\""
  "ostratune|--metric=P@2 d.txt|--metric needs P@1, P@3, P@5, nDCG@5 or PSP@5, not \"P@2\""
  "ostratune|--folds 1 d.txt|--folds needs a whole number from 2 to 100, not \"1\""
  "gen_data|-n 2x a b|-n needs a whole number from 0 to 2147483647, not \"2x\""
  "gen_data|-a 11 a b|-a needs a number from 0 to 10, not \"11\""
  "gen_data|a|expected a training file and a test file, found 1 argument"
  "bench_solver|-t 0|-t needs a whole number from 1 to LIMIT, not \"0\""
  "bench_baseline|-c 0 a b|-c needs a finite number above 0, not \"0\""
)
# The thread limit: 4096, or the OpenMP runtime's when lower.
limit=4096
if [[ -n ${OMP_THREAD_LIMIT:-} && ${OMP_THREAD_LIMIT} -lt 4096 ]]; then limit=$OMP_THREAD_LIMIT; fi
for c in "${mistakes[@]}"; do
  IFS='|' read -r program args what <<<"$c"
  exe=${path[$program]}
  runnable "$program" || continue
  what=${what//LIMIT/$limit}
  # shellcheck disable=SC2086
  "$exe" $args >out.txt 2>err.txt
  st=$?
  want="$program: $what ($program --help for help)"
  [ $st -eq 1 ] && [ "$(cat err.txt)" = "$want" ] && [ ! -s out.txt ] ||
    fail "$program $args: status $st, wanted the one line [$want], got [$(cat err.txt)]"
done

# Help and version wherever an option may stand; a bare run prints the usage.
for program in ostraprep ostrapredict ostraeval ostramodel ostratune gen_data bench_solver \
  bench_baseline; do
  exe=${path[$program]}
  runnable "$program" || continue
  for args in "--help" "-h" "x --help" "--version" "x --version -k"; do
    [ $program = ostramodel ] && args="info $args"
    # shellcheck disable=SC2086
    "$exe" $args >out.txt 2>err.txt
    st=$?
    if [[ $args == *--version* ]]; then
      [ $st -eq 0 ] && grep -qxE "$program [0-9]+\.[0-9]+\.[0-9]+" out.txt && [ ! -s err.txt ] ||
        fail "$program $args: status $st, [$(cat out.txt)] [$(cat err.txt)]"
    else
      [ $st -eq 0 ] && [ -s err.txt ] && [ ! -s out.txt ] && ! grep -q "for help" err.txt ||
        fail "$program $args: status $st, no usage on standard error"
    fi
  done
  [ $program = bench_solver ] && continue  # runs with its defaults
  "$exe" >out.txt 2>err.txt
  st=$?
  [ $st -eq 0 ] && [ -s err.txt ] && [ ! -s out.txt ] || fail "$program bare: status $st"
done
[ $failed -eq 0 ] && echo "command lines: all checks passed"
exit $failed
