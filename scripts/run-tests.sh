#!/usr/bin/env bash
# Builds the whole suite and runs every test; then builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test once more;
# then builds the fuzz targets and gives each a short pass of fixed length.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
# The shapefile tests open our files with two independent readers.
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" gdal-bin python3-pyshp

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build -j"$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON \
  -DSUITE_BENCHMARKS=OFF
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

# A fixed number of inputs, not a time, so the pass is the same on any machine.
scripts/fuzz.sh --runs 20000

echo "All tests passed, plain and under sanitizers, and the fuzz targets found nothing."
