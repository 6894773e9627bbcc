#!/bin/sh
# Remote-shell agent for mpiexec's rsh launcher (--mca plm_rsh_agent) that
# reaches "hosts" which are network namespaces on this machine.
#
#   netns_rsh.sh HOST COMMAND...
#
# HOST is a namespace name or an IPv4 address held by exactly one namespace.
# Like ssh, the words of COMMAND are joined with blanks and run by /bin/sh,
# here inside that namespace. The command also gets a host name of its own,
# HOST, in a private UTS namespace: OpenMPI names its per-host session
# directories and shared-memory files after the host name, and daemons of
# several "hosts" on one machine must not share them. Needs root.
set -eu
# ip lives in sbin, which a launcher's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
if [ $# -lt 2 ]; then
  echo "usage: netns_rsh.sh HOST COMMAND..." >&2
  exit 2
fi
host=$1
shift

ns=
if [ -e "/run/netns/$host" ]; then
  ns=$host
else
  for candidate in $(ip netns list | cut -d' ' -f1); do
    if ip -n "$candidate" -o -4 addr show 2>/dev/null | grep -q " inet $host/"; then
      if [ -n "$ns" ]; then
        echo "netns_rsh.sh: address $host is held by namespaces $ns and $candidate" >&2
        exit 255
      fi
      ns=$candidate
    fi
  done
fi
if [ -z "$ns" ]; then
  echo "netns_rsh.sh: no network namespace named $host or holding address $host" >&2
  exit 255
fi
exec ip netns exec "$ns" unshare --uts /bin/sh -c \
  'echo "$1" >/proc/sys/kernel/hostname && exec /bin/sh -c "$2"' netns_rsh.sh "$host" "$*"
