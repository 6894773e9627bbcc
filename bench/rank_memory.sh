#!/usr/bin/env bash
# bash bench/rank_memory.sh PROCESSES PROGRAM [ARGS...]: runs PROGRAM under
# the launcher with PROCESSES processes, each inside /usr/bin/time -v, and
# prints every rank's peak resident memory and wall time; the program's own
# output goes to rank_memory.log in the current directory. For the memory
# each role of a multi-process run needs (rank 0 the dispatcher, the others
# workers).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || { echo "usage: bash bench/rank_memory.sh PROCESSES PROGRAM [ARGS...]" >&2; exit 1; }
procs=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each process names its report by its rank (Open MPI's, else MPICH's).
cat >"$work/timed.sh" <<'WRAP'
#!/usr/bin/env bash
out=$1
shift
exec /usr/bin/time -v -o "$out.${OMPI_COMM_WORLD_RANK:-${PMI_RANK:-0}}" "$@"
WRAP
chmod +x "$work/timed.sh"
status=0
"$mpiexec" "${flags[@]}" -n "$procs" "$work/timed.sh" "$work/rank" "$@" >rank_memory.log 2>&1 ||
  status=$?
for ((r = 0; r < procs; ++r)); do
  [ -f "$work/rank.$r" ] || { echo "rank $r: no report"; continue; }
  awk -v r="$r" -F': ' '/Maximum resident/ { kb = $2 } /Elapsed \(wall/ { wall = $2 }
    END { printf "rank %d: peak %.0f MB, wall %s\n", r, kb / 1024, wall }' "$work/rank.$r"
done
[ "$status" -eq 0 ] || echo "the run ended with status $status (rank_memory.log)"
exit "$status"
