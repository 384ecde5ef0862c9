#!/usr/bin/env bash
# Builds the suite and runs the whole chain on the shipped examples, each in
# its own folder under example-run/: QUORLAN builds the MODFLOW 6 model and the
# case file, FENTISK draws the realizations, LOBRADE maps the conductivity and
# porosity of the first five, ENSEMBLE solves the flow of every realization
# with its built-in solver and completes the CSV file with the travel times,
# MIRVOTH maps the capture probability and ZONESTATS the zones of three travel
# times with their confidence and convergence. Where MODFLOW 6 (`mf6`) is
# found, it also runs the mean model with its particle tracking, whose tracks
# SELVIRN maps and whose capture zone DRAWMAP outlines; without MODFLOW 6
# everything else still runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The programs only: the tests and benchmarks are run-tests.sh's to build.
cmake --build build --target quorlan fentisk lobrade mirvoth selvirn ensemble drawmap zonestats >/dev/null

# Realizations per example, the travel-time threshold (days) of the map, and
# the thresholds of ZONESTATS' zones: one, ten and a hundred years.
NREAL=30
THRESHOLD=3650
ZONE_THRESHOLDS=365,3650,36500

bin="$PWD/build/bin"
source scripts/find-mf6.sh
mf6="$(mf6_path .)"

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
    "$bin/fentisk" "${model}.case" "${model}_stoch.csv" delcsv "$NREAL" 1111
    "$bin/lobrade" "${model}.case" "${model}_stoch.csv" k 1 5 "${model}_k"
    "$bin/lobrade" "${model}.case" "${model}_stoch.csv" por 1 5 "${model}_por"
    # Every particle stops after 100 years at the latest.
    "$bin/ensemble" all "${model}.case" "${model}_stoch.csv" work "${model}_completed.csv" \
      delcsv --max-travel-time 36500
    "$bin/mirvoth" "${model}.case" "${model}_completed.csv" "$THRESHOLD" \
      "${model}_capture.txt" "${model}_capture"
    # The zones of three travel times at once, with their confidence and
    # their convergence over the realizations.
    "$bin/zonestats" "${model}.case" "${model}_completed.csv" "${model}_zones" \
      --thresholds "$ZONE_THRESHOLDS"
    if [ -n "$mf6" ]; then
      # The mean model with full particle tracks, for SELVIRN's map.
      cp mfsim.nam.part mfsim.nam
      "$mf6" >mf6-screen.txt
      "$bin/selvirn" "${model}.case" "${model}_tracks"
    fi
  )
done

echo
echo "Outputs are in $(pwd)/example-run/: MODFLOW 6 input files, the case files,"
echo "the stochastic CSV files and the shapefiles (open the .shp files in QGIS)."
echo "Capture probabilities for a travel time of $THRESHOLD days from $NREAL realizations:"
echo "example-run/*/*_capture.txt and *_capture.shp. Zones of $ZONE_THRESHOLDS days with"
echo "their confidence and convergence: example-run/*/*_zones* (.tif, .gpkg, .csv, .png)."
if [ -z "$mf6" ]; then
  echo "MODFLOW 6 (mf6) was not found, so the mean models' particle tracks were not"
  echo "mapped (SELVIRN) nor their capture zones outlined in the pictures. Install"
  echo "MODFLOW 6 (see README.md, \"MODFLOW 6\") and put mf6 on PATH for those."
fi

# ---- Pictures -------------------------------------------------------------
# DRAWMAP draws, for each example, what the steps above left behind: always
# one conductivity realization; the capture probability where the model runs
# made it, with the capture zone of the mean model outlined over it (the
# cells whose particle the well or spring captures; an outline, so every
# cell keeps the colour of its probability), or the mean model's tracks alone
# where there is no probability array. The small PNGs the README shows are
# copied to docs/; the same inputs give the same bytes, so a rerun changes
# nothing unless the results changed.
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
      if [ -f "$tracks" ]; then layers+=(--capture-zone "$tracks"); fi
    elif [ -f "$tracks" ]; then
      layers+=(--tracks "$tracks")
    fi
    if [ ${#layers[@]} -gt 0 ]; then
      "$bin/drawmap" "${model}.case" "${model}_capture.png" "${layers[@]}" --width 640
    fi
  )
  cp "$dir/${model}_k1.png" docs/
  if [ -f "$dir/${model}_capture.png" ]; then cp "$dir/${model}_capture.png" docs/; fi
  # ZONESTATS' convergence picture, where the models were run.
  if [ -f "$dir/${model}_zones_convergence.png" ]; then
    cp "$dir/${model}_zones_convergence.png" "docs/${model}_convergence.png"
  fi
done
echo "Pictures: example-run/*/*.png, copied to docs/ for the README."
