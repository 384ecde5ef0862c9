#!/usr/bin/env bash
# ZONESTATS straight from a work folder against ZONESTATS on the CSV file
# collected from it, on the well fixture's grid at GRID_CELL_WIDTH 1.875
# (373 810 active cells): a folder of N realizations drawn in place whose
# results hold made-up travel times (synthetic_results: no model is run, the
# sizes and the capture share are a real study's). Each step timed whole by
# /usr/bin/time -v: wall time and peak memory; then the sizes of the results
# and of the CSV file, and a check that both runs wrote the same files.
# Past 10000 realizations there is no CSV file to compare with (collect
# refuses it: its readers take at most 10000 values a row), so only the
# folder is summarised and measured.
#
#   tests/zonestats/bench_zonestats_folder.sh [N] [WIDTH] [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
N=${1:-1000}
WIDTH=${2:-1.875}
build=$(cd "${3:-$root/build}" && pwd)
bin="$build/bin"
control="$root/../shared/fixtures/mf6/well/control.txt"
[ -f "$control" ] || { echo "No well fixture ($control): nothing to measure."; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sed -e "s/^\( *GRID_CELL_WIDTH\).*/\1 $WIDTH/" -e "s/^\( *WELL_DIAMETER\).*/\1 0.15/" \
  "$control" >control.txt
"$bin/quorlan" control.txt case.bin | grep -E "Number of active"
# No model is run: any program stands for MODFLOW 6.
"$bin/ensemble" prepare case.bin --realizations "$N" wd --mf6 /bin/true >/dev/null

printf '%-18s %10s %10s\n' step "wall s" "peak MB"
step() {
  local name=$1
  shift
  /usr/bin/time -v -o "$name.time" "$@" >"$name.out" 2>&1 || { tail -5 "$name.out"; exit 1; }
  local wall peak
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$name.time" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$name.time")
  printf '%-18s %10.1f %10.1f\n' "$name" "$wall" "$(echo "$peak / 1024" | bc -l)"
}
thresholds=(--thresholds 365,3650,36500)
step results "$bin/synthetic_results" wd
step zonestats-folder "$bin/zonestats" case.bin wd zf "${thresholds[@]}"
if [ "$N" -gt 10000 ]; then
  echo "no CSV file of $N realizations (collect takes at most 10000): folder only"
  echo "results: $(du -sb wd/results | cut -f1) bytes"
  exit 0
fi
step collect "$bin/ensemble" collect wd completed.csv delcsv
step zonestats-csv "$bin/zonestats" case.bin completed.csv zc "${thresholds[@]}"
for f in _T365.txt _T3650.txt _T36500.txt _T365.tif _summary.csv _convergence.csv; do
  cmp -s "zf$f" "zc$f" || { echo "the two ZONESTATS runs differ: $f"; exit 1; }
done
echo "both ZONESTATS runs wrote the same files"
echo "results: $(du -sb wd/results | cut -f1) bytes; CSV file: $(du -b completed.csv | cut -f1) bytes"
