# Shared by the training benchmarks that compare with an earlier commit,
# sourced: commit_trainer BUILD_DIR REPO COMMIT builds that commit's ostrafit
# once into BUILD_DIR/bench_commit_COMMIT from `git archive` and prints its
# path.
commit_trainer() {
  local build=$1 repo=$2 commit=$3
  local old_build=$build/bench_commit_$commit
  local old_fit=$old_build/build/train/ostrafit
  if [ ! -x "$old_fit" ]; then
    echo "building commit $commit into $old_build" >&2
    rm -rf "$old_build" && mkdir -p "$old_build/src"
    git -C "$repo" archive "$commit" | tar -x -C "$old_build/src"
    cmake -S "$old_build/src" -B "$old_build/build" -DCMAKE_BUILD_TYPE=Release \
      -DOSTRA_BENCH=OFF >"$old_build/cmake.log" 2>&1 ||
      { tail -20 "$old_build/cmake.log" >&2; return 1; }
    cmake --build "$old_build/build" --target ostrafit -j "${OSTRA_BUILD_JOBS:-4}" \
      >"$old_build/build.log" 2>&1 || { tail -20 "$old_build/build.log" >&2; return 1; }
  fi
  echo "$old_fit"
}
