#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the quick start from that
# prefix alone: prefix_install.sh BUILD_DIR VERSION PYTHON SITE_DIR PROGRAM...
# (PYTHON and SITE_DIR empty when the build has no Python package; SITE_DIR
# relative to the prefix).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 version=$2 python=$3 site=$4
shift 4
tmp=$(mktemp -d /tmp/ostra_install_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
fail() { echo "$*" >&2; exit 1; }
for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "$program not installed into $prefix/bin"
  [ "$("$prefix/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
  # A run path into the build tree would make the installed program depend
  # on it.
  ! readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH' | grep -qF "$build" ||
    fail "$program keeps a run path into $build"
done
installed=$(ls "$prefix/bin" | sort | tr '\n' ' ')
[ "$installed" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] ||
  fail "installed programs: $installed; expected: $*"
if [ -n "$python" ]; then
  got=$(cd "$tmp" && env -i PYTHONPATH="$prefix/$site" "$python" -c \
    'import ostra; print(ostra.__version__, ostra.__file__)')
  [ "${got%% *}" = "$version" ] || fail "ostra.__version__: $got"
  case "${got#* }" in "$prefix/"*) ;; *) fail "ostra imported from ${got#* }" ;; esac
fi
"$here/quick_start.sh" "$prefix/bin" "$tmp/work"
