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

# ---- Pictures -------------------------------------------------------------
# DRAWMAP draws, for each example, what the steps above left behind: always
# one conductivity realization; the capture probability with the particle
# tracks over it where the model runs made them (the tracks alone where there
# is no probability array). The small PNGs the README shows are copied to
# docs/; the same inputs give the same bytes, so a rerun changes nothing
# unless the results changed.
mkdir -p docs
for model in well spring; do
  dir="example-run/$model"
  probability="${model}_capture.txt"      # MIRVOTH's array file, where made
  tracks="${model}model_part.bin"         # MODFLOW 6's track file, where run
  echo "==================== pictures of the ${model} model, in $dir"
  (
    cd "$dir"
    "$bin/drawmap" "${model}.case" "${model}_k1.png" --property "${model}_stoch.csv" k 1 \
      --width 640
    layers=()
    if [ -f "$probability" ]; then
      layers+=(--probability "$probability" --contours 0.5,0.9
        --threshold "${THRESHOLD:-3650} days")
    fi
    if [ -f "$tracks" ]; then layers+=(--tracks "$tracks"); fi
    if [ ${#layers[@]} -gt 0 ]; then
      "$bin/drawmap" "${model}.case" "${model}_capture.png" "${layers[@]}" --width 640
    fi
  )
  cp "$dir/${model}_k1.png" docs/
  if [ -f "$dir/${model}_capture.png" ]; then cp "$dir/${model}_capture.png" docs/; fi
done
echo "Pictures: example-run/*/*.png, copied to docs/ for the README."
