#!/usr/bin/env bash
# Whole realizations with the built-in tracker against MODFLOW 6's tracking,
# side by side in one run, on the well example at several grid sizes (the
# example with a smaller GRID_CELL_WIDTH).
#
#   tests/ensemble/bench_tracker.sh [build-dir] [widths...]
#
# For each width: QUORLAN's mean model through `ensemble run` with each
# tracker (--jobs 1, one realization), hyperfine timing
#   flow only      mf6 on the flow-only simulation that the built-in path runs
#   flow + mf6 PRT mf6 on the coupled simulation
#   ensemble builtin / ensemble mf6   the whole realization as users run it
# and tracker_bench for the built-in tracking alone. MODFLOW 6's tracking is
# the coupled run less the flow-only run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(26.7 13.3 6.67)
mf6=$(command -v mf6 || true)
[ -n "$mf6" ] || mf6=$root/../shared/tools/mf6/mf6
[ -x "$mf6" ] || { echo "mf6 not found"; exit 1; }
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for w in "${widths[@]}"; do
  d=$work/w$w
  mkdir -p "$d/model"
  sed "s/^  GRID_CELL_WIDTH .*/  GRID_CELL_WIDTH $w/" "$root/examples/well_model.ctl" >"$d/model/control.txt"
  (cd "$d/model" && "$bin/quorlan" control.txt case.bin >/dev/null &&
     "$bin/fentisk" case.bin real.csv delcsv 1 4711 >/dev/null)
  grid=$(grep -E '^  N(ROW|COL)' "$d/model/wellmodel.dis" | awk '{printf "%s ", $2}')
  echo "== GRID_CELL_WIDTH $w: NROW NCOL $grid, $(grep NRELEASEPTS "$d/model/wellmodel.prp" | awk '{print $2}') particles"
  for t in builtin mf6; do
    "$bin/ensemble" prepare "$d/model/case.bin" "$d/model/real.csv" "$d/$t" --mf6 "$mf6" >/dev/null
    "$bin/ensemble" run "$d/$t" --mf6 "$mf6" --tracker $t --jobs 1 --quiet --keep all \
      --scratch "$d/scratch-$t" >/dev/null
  done
  flow=$(ls -d "$d"/scratch-builtin/*/)
  coupled=$(ls -d "$d"/scratch-mf6/*/)
  runs=5
  case $w in 6.6*|6.7*) runs=2 ;; esac
  hyperfine -N --warmup 1 --runs $runs --style basic --export-markdown "$d/times.md" \
    --prepare true --prepare true \
    --prepare "rm -rf $d/builtin/results" --prepare "rm -rf $d/mf6/results" \
    -n "flow only" "sh -c 'cd $flow && exec $mf6'" \
    -n "flow + mf6 PRT" "sh -c 'cd $coupled && exec $mf6'" \
    -n "ensemble builtin" "$bin/ensemble run $d/builtin --mf6 $mf6 --tracker builtin --jobs 1 --quiet" \
    -n "ensemble mf6" "$bin/ensemble run $d/mf6 --mf6 $mf6 --tracker mf6 --jobs 1 --quiet" >/dev/null
  cat "$d/times.md"
  "$bin/tracker_bench" "$d/model/case.bin" "$flow" --benchmark_filter=BuildFieldAndTrack 2>/dev/null |
    grep BuildFieldAndTrack
done
