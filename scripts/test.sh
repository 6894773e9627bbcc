#!/usr/bin/env bash
# The test command: installs what is missing, builds a Release and an
# address+undefined sanitizer configuration and runs the whole suite in both,
# then fuzzes the data reader and the model loader for a bounded time
# (OSTRA_FUZZ_SECONDS per target, default 60) and runs the predictor under the
# thread sanitizer, both with clang.
#
# Every stage runs its tests in parallel (ctest -j, one job per core), except
# the multi-host test, which runs alone after the Release suite. With 8 cores
# or more the fuzz runs and the thread-sanitizer test (a few cores between
# them) run beside the sanitizer suite; on fewer cores they follow it, where
# they would only take cores from it. Each stage's output is printed whole,
# in the order below, with the seconds since the start.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${OSTRA_BUILD_PACKAGES[@]}" "${OSTRA_PYTHON_TEST_PACKAGES[@]}" \
  "${OSTRA_ROBUSTNESS_PACKAGES[@]}"

jobs=$(nproc)
started=$SECONDS
stage() { echo "== $* ($((SECONDS - started)) s) =="; }

stage "Build: Release"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"

# Line tables only (-g1): the sanitizers' reports still name the function,
# file and line, and the largest test files compile in about half the time.
stage "Build: sanitizers"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRA_SANITIZE=ON -DOSTRA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build/sanitize -j"$jobs"

# Fuzz targets only: their own instrumented copy of the common module.
stage "Build: fuzz targets"
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTRA_FUZZ=ON -DOSTRA_FUZZ_SECONDS="${OSTRA_FUZZ_SECONDS:-60}"
cmake --build build/fuzz -j"$jobs"

# The predictor alone under the thread sanitizer (clang's OpenMP run-time,
# whose synchronisation the sanitizer can see).
stage "Build: thread sanitizer"
cmake -S . -B build/tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTRA_TSAN=ON -DOSTRA_BENCH=OFF
cmake --build build/tsan -j"$jobs" --target ostrascore ostrapredict

# The fuzz runs and the thread-sanitizer test, one after the other; the
# three fuzz targets run at once.
fuzz_and_tsan() {
  local status=0
  echo "== Fuzzing (reader, model directory, text model) =="
  (cd build/fuzz && ctest -j3 --output-on-failure -L fuzz) || status=1
  for log in build/fuzz/fuzz-*.log; do
    [ -f "$log" ] && echo "$(basename "$log" .log): $(grep -hE '^stat::number_of_executed_units' "$log")"
  done
  echo "== Thread sanitizer (predictor) =="
  (cd build/tsan && ctest --output-on-failure -L tsan) || status=1
  return $status
}

# The sanitizer build carries its run-time settings (leak suppressions for
# the MPI library only) in its binaries: tests/sanitizer_defaults.cpp.
status=0
stage "Release suite"
(cd build/release && ctest -j"$jobs" --output-on-failure -LE multihost) || status=1
stage "Multi-host test (alone)"
(cd build/release && ctest --output-on-failure -L multihost) || status=1

side_log=build/fuzz-and-tsan.log
side=
if [ "$jobs" -ge 8 ]; then
  fuzz_and_tsan >"$side_log" 2>&1 &
  side=$!
fi
stage "Sanitizer suite"
(cd build/sanitize && ctest -j"$jobs" --output-on-failure) || status=1
if [ -n "$side" ]; then
  wait "$side" || status=1
  stage "Fuzzing and thread sanitizer (run beside the sanitizer suite)"
  cat "$side_log"
else
  stage "Fuzzing and thread sanitizer"
  fuzz_and_tsan || status=1
fi
stage "Done, status $status"
exit $status
