#!/usr/bin/env bash
# Times whole DRAWMAP runs side by side: the two sample models with their
# particle tracks (from the MODFLOW 6 sample runs beside the project, when
# they are there) and a round grid of 1000 x 1000 cells with its probability
# array, contours and a conductivity field, in each output format.
#
#   tests/drawmap/time_drawmap.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/drawmap_bench" --write-study "$work"
fixtures="$root/../shared/fixtures/mf6"
runs=()
if [ -d "$fixtures" ]; then
  for model in well spring; do
    mkdir "$work/$model"
    cp "$fixtures/$model/case.bin" "$work/$model/"
    cp "$fixtures/$model/${model}model_part.bin" "$work/$model/tracks.bin"
    runs+=("cd $work/$model && $bin/drawmap case.bin tracks.png --tracks tracks.bin")
  done
fi
cd "$work"
ls -l case.bin prob.txt stoch.csv
hyperfine --warmup 1 --runs 5 "${runs[@]}" \
  "$bin/drawmap case.bin prob.png --probability prob.txt --contours 0.5,0.9" \
  "$bin/drawmap case.bin prob.svg --probability prob.txt --contours 0.5,0.9" \
  "$bin/drawmap case.bin prob.pdf --probability prob.txt --contours 0.5,0.9" \
  "$bin/drawmap case.bin k.png --property stoch.csv k 2" \
  "wc -l prob.txt"
