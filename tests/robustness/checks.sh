# The checks the robustness scripts share; sourced after case_name and limit
# (seconds a run may take) are set. run runs a program under timeout(1);
# fail records a failure (the script exits with $failed); expect checks the
# last run's $status and a line of its log.
failed=0
fail() {
  echo "FAIL ($case_name): $*"
  failed=1
}

# expect WHAT WANTED_STATUS LOG PATTERN: the last run's status and message.
expect() {
  local what=$1 want=$2 log=$3 pattern=$4
  if [ "$status" -ne "$want" ]; then
    fail "$what: status $status, wanted $want"
    tail -n 5 "$log"
  elif ! grep -Eq -- "$pattern" "$log"; then
    fail "$what: no line matching /$pattern/"
    tail -n 5 "$log"
  else
    echo "ok ($what): $(grep -Em1 -- "$pattern" "$log")"
  fi
}

# run LOG PROGRAM ARGS...: leaves the status in $status.
run() {
  local log=$1
  shift
  timeout -k 10 "$limit" "$@" >"$log" 2>&1
  status=$?
}
