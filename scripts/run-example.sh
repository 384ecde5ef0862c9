#!/usr/bin/env bash
# Builds the suite and runs it on the shipped examples, each in its own folder
# under example-run/: QUORLAN builds the MODFLOW 6 model and the case file,
# FENTISK draws 100 realizations, LOBRADE maps the conductivity and porosity
# of the first five. Where MODFLOW 6 (`mf6`) is installed, the coupled flow
# and particle-tracking model is run too and SELVIRN maps the particle tracks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null

bin="$PWD/build/bin"
rm -rf example-run
mkdir example-run

for model in well spring; do
  dir="example-run/$model"
  mkdir "$dir"
  cp "examples/${model}_model.ctl" "$dir/"
  echo "==================== ${model} model, in $dir"
  (
    cd "$dir"
    "$bin/quorlan" "${model}_model.ctl" "${model}.case"
    "$bin/fentisk" "${model}.case" "${model}_stoch.csv" delcsv 100 1111
    "$bin/lobrade" "${model}.case" "${model}_stoch.csv" k 1 5 "${model}_k"
    "$bin/lobrade" "${model}.case" "${model}_stoch.csv" por 1 5 "${model}_por"
    if command -v mf6 >/dev/null 2>&1; then
      cp mfsim.nam.part mfsim.nam
      mf6 >mf6-screen.txt
      "$bin/selvirn" "${model}.case" "${model}_tracks"
    fi
  )
done

echo
echo "Outputs are in $(pwd)/example-run/: MODFLOW 6 input files, the case files,"
echo "the stochastic CSV files and the shapefiles (open the .shp files in QGIS)."
command -v mf6 >/dev/null 2>&1 ||
  echo "MODFLOW 6 (mf6) is not installed here, so the models were built but not run."
