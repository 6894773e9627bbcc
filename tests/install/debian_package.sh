#!/usr/bin/env bash
# The Debian package: built with cpack from the build directory, its fields,
# dependencies and contents checked, then unpacked (dpkg-deb -x) into a
# temporary root and the quick start run from its usr/bin alone:
# debian_package.sh BUILD_DIR VERSION WITH_MPI PROGRAM...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 version=$2 with_mpi=$3
shift 3
tmp=$(mktemp -d /tmp/ostra_deb_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$*" >&2; exit 1; }
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" > cpack.log 2>&1) ||
  { cat "$tmp/cpack.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$tmp/out/ostra_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$tmp/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = ostra ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The dependencies are what dpkg-shlibdeps found in the programs: the C and
# C++ libraries, the OpenMP run-time and, with MPI, OpenMPI's library (its
# package name carries the library's version: libopenmpi3, ...); each a
# package this machine has installed, with a version bound.
depends=$(field Depends)
# The names as extended regular expressions.
wanted=(libc6 'libstdc\+\+6' libgomp1)
[ "$with_mpi" = 1 ] && wanted+=('libopenmpi[0-9a-z.]*')
for name in "${wanted[@]}"; do
  grep -qE "(^|, )$name \(>= [^)]+\)" <<< "$depends" || fail "Depends lacks $name: $depends"
done
for name in $(sed -E 's/ \([^)]*\)//g; s/,/ /g' <<< "$depends"); do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "Depends names $name, which is not an installed package"
done

# Contents: the programs and the reference pages, nothing else.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort > "$tmp/files.txt"
{
  printf './usr/bin/%s\n' "$@"
  for page in "$here"/../../README.md "$here"/../../docs/*.md; do
    echo "./usr/share/doc/ostra/$(basename "$page")"
  done
} | sort > "$tmp/expected.txt"
diff "$tmp/expected.txt" "$tmp/files.txt" >&2 || fail "unexpected contents of $deb"

dpkg-deb -x "$deb" "$tmp/root"
for program in "$@"; do
  [ "$("$tmp/root/usr/bin/$program" --version)" = "$program $version" ] ||
    fail "$program --version"
done
"$here/quick_start.sh" "$tmp/root/usr/bin" "$tmp/work"
