#!/usr/bin/env bash
# ostraprep on a file system that fills up while the output grows: status 1,
# the message names the output and the reason, no temporary file is left and
# the older output of that name is untouched. Needs a tiny tmpfs, so root
# and a private mount namespace (unshare -m); elsewhere it is skipped (77).
#   prep_full_disk.sh OSTRAPREP WORKDIR
set -uo pipefail
ostraprep=$1 work=$2
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

if [ -z "${OSTRA_IN_NAMESPACE:-}" ]; then
  rm -rf "$work" && mkdir -p "$work/fs" || exit 2
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    echo "skipped: needs root and unshare for a small tmpfs"
    exit 77
  fi
  OSTRA_IN_NAMESPACE=1 exec unshare -m "$self" "$@"
fi

mount -t tmpfs -o size=64k tmpfs "$work/fs" 2>/dev/null || { echo "skipped: no tmpfs mount"; exit 77; }
# About 400 KB of input: far more than the file system holds.
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "c%d %d:0.25 %d:1.5 %d:2\n", i % 7, 1 + i % 90, 100 + i % 50, 300 + i }' \
  > "$work/in.txt"
echo "older output" > "$work/fs/out.txt"
timeout -k 5 60 "$ostraprep" --l2 "$work/in.txt" "$work/fs/out.txt" > "$work/log" 2>&1
status=$?
fail() { echo "FAIL: $*"; cat "$work/log"; ls -la "$work/fs"; exit 1; }
[ "$status" -eq 1 ] || fail "status $status, expected 1"
grep -q "^cannot write $work/fs/out.txt: No space left on device$" "$work/log" || fail "no message"
[ "$(ls "$work/fs")" = "out.txt" ] || fail "files left behind"
[ "$(cat "$work/fs/out.txt")" = "older output" ] || fail "older output changed"
echo "ok: $(cat "$work/log")"
