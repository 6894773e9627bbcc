#!/usr/bin/env bash
# The test command: installs what is missing, builds a Release and an
# address+undefined sanitizer configuration, and runs the whole suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${OSTRA_BUILD_PACKAGES[@]}"

jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRA_SANITIZE=ON -DOSTRA_BENCH=OFF
cmake --build build/sanitize -j"$jobs"

# Leaks inside the MPI library itself are suppressed; ours are not.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
echo "== Release suite =="
(cd build/release && ctest --output-on-failure) || status=1
echo "== Sanitizer suite =="
(cd build/sanitize && ctest --output-on-failure) || status=1
exit $status
