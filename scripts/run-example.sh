#!/usr/bin/env bash
# Builds the suite and runs it on the shipped well example, in example-run/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null

bin="$PWD/build/bin"
rm -rf example-run
mkdir example-run
cp examples/well_model.ctl example-run/
cd example-run

"$bin/quorlan" well_model.ctl well_model.case

echo
echo "Outputs are in $(pwd)."
