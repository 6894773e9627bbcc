#!/usr/bin/env bash
# The test command: installs what is missing, builds a Release and an
# address+undefined sanitizer configuration and runs the whole suite in both,
# then fuzzes the data reader and the model loader for a bounded time
# (OSTRA_FUZZ_SECONDS per target, default 60) and runs the predictor under the
# thread sanitizer, both with clang.
#
# Every stage runs its tests in parallel (ctest -j, one job per core; a test
# of several busy processes counts as two), except the multi-host test,
# which runs alone after the Release suite; the three fuzz targets run at
# once. Each stage starts with the seconds since the start.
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

# The sanitizer build carries its run-time settings (leak suppressions for
# the MPI library only) in its binaries: tests/sanitizer_defaults.cpp.
status=0
stage "Release suite"
(cd build/release && ctest -j"$jobs" --output-on-failure -LE multihost) || status=1
stage "Multi-host test (alone)"
(cd build/release && ctest --output-on-failure -L multihost) || status=1

stage "Sanitizer suite"
(cd build/sanitize && ctest -j"$jobs" --output-on-failure) || status=1
stage "Fuzzing (reader, model directory, text model)"
(cd build/fuzz && ctest -j3 --output-on-failure -L fuzz) || status=1
for log in build/fuzz/fuzz-*.log; do
  [ -f "$log" ] && echo "$(basename "$log" .log): $(grep -hE '^stat::number_of_executed_units' "$log")"
done
stage "Thread sanitizer (predictor)"
(cd build/tsan && ctest --output-on-failure -L tsan) || status=1
stage "Done, status $status"
exit $status
