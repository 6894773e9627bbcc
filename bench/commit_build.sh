# Sourced by the scripts that measure against another commit: the one place
# that builds a commit. build_commit REV TARGETS... builds REV (`.` for the
# work tree as it is) in Release, without the tests, once per source tree
# into $OSTRA_COMMIT_BUILDS (build/ab) and prints its build directory; a
# commit whose tree is already built is reused. Build jobs: OSTRA_BUILD_JOBS
# (at most 6 by default: the machine may be shared).
build_commit() {
  local rev=$1 repo dir src tree jobs
  shift
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local keep=${OSTRA_COMMIT_BUILDS:-$repo/build/ab}
  jobs=${OSTRA_BUILD_JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
  mkdir -p "$keep"
  if [ "$rev" = . ]; then
    dir=$keep/worktree
    src=$repo
  else
    tree=$(git -C "$repo" rev-parse "$rev^{tree}")
    dir=$keep/$tree
    src=$dir/src
    if [ ! -d "$src" ]; then
      mkdir -p "$src"
      git -C "$repo" archive "$rev" | tar -x -C "$src"
    fi
  fi
  cmake -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DOSTRA_TESTS=OFF \
    >"$dir.cmake.log" 2>&1 || { tail -20 "$dir.cmake.log" >&2; return 1; }
  cmake --build "$dir/build" -j"$jobs" ${1:+--target "$@"} >"$dir.build.log" 2>&1 ||
    { tail -20 "$dir.build.log" >&2; return 1; }
  echo "$dir/build"
}
