#!/usr/bin/env bash
# Drawing one realization in place on a grid of about 10^6 active cells: the
# well fixture's control file at GRID_CELL_WIDTH 1.15 (WELL_DIAMETER 0.10, so
# the well stays inside its cell). Builds the case with QUORLAN in a temporary
# directory, then
#   - the benchmarks of fields_bench: the drawer made for 1, 20 000 and
#     100 000 realizations (the one pass through every scalar draw), one
#     realization drawn, and the parts of a draw;
#   - the peak memory of a worker that draws one realization of 20 000;
#   - side by side with farm-bench, that worker as a whole process (case file
#     read, drawer made, realization 20 000 drawn) against FENTISK writing the
#     CSV file of one realization: the draw in place against the CSV route
#     before ENSEMBLE's prepare has read a single value back.
#
#   tests/fields/bench_drawer.sh [build-dir] [control-file] [cell-width]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
control=${2:-$root/../shared/fixtures/mf6/well/control.txt}
width=${3:-1.15}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
sed -e "s/^\( *GRID_CELL_WIDTH\).*/\1 $width/" -e "s/^\( *WELL_DIAMETER\).*/\1 0.10/" \
  "$control" >control.txt
"$bin/quorlan" control.txt case.bin | grep -E "Number of (rows|columns|active)"
"$bin/fields_bench" --case case.bin --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
"$bin/fields_bench" --case case.bin --memory 20000
farm-bench -n 5 --timeout 600 --vs "$bin/fentisk case.bin one.csv delcsv 1" -- \
  "$bin/fields_bench" --case case.bin --memory 20000
