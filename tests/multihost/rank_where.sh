#!/bin/sh
# Started by mpiexec in place of the program: records which network namespace
# this rank runs in, then becomes the program (same process id).
#
#   rank_where.sh DIR PROGRAM ARGS...
#
# Writes DIR/rank.R holding "R NAMESPACE PID"; NAMESPACE is "-" outside any
# named namespace.
set -eu
# ip lives in sbin, which a launcher's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
dir=$1
shift
rank=${OMPI_COMM_WORLD_RANK:?not started by OpenMPI}
ns=$(ip netns identify "$$" 2>/dev/null || true)
echo "$rank ${ns:--} $$" >"$dir/rank.$rank.tmp"
mv "$dir/rank.$rank.tmp" "$dir/rank.$rank"
exec "$@"
