#!/usr/bin/env bash
# A large study from prepare to ZONESTATS, every step timed whole by
# /usr/bin/time -v: the well fixture model at GRID_CELL_WIDTH 15 (5 840
# active cells), its realizations drawn in place (`prepare --realizations`,
# no CSV file), run on all cores, summarised by ZONESTATS straight from the
# work folder. Prints per step the wall time, the peak memory and the work
# folder's size after it; then the size of a result file.
#
# Where the study fits a CSV file (N up to 10 000) it also collects the
# completed CSV file and runs ZONESTATS on it, and checks that both ZONESTATS
# runs wrote the same probability arrays, tables and GeoTIFF files: the
# memory of collect and of both ZONESTATS runs against N shows that neither
# grows with the realizations (run it for two sizes of N).
#
#   tests/ensemble/bench_large_study.sh [N] [ENGINE] [WIDTH] [BUILD] [KEEP]
#
#   N       realizations (default 2000)
#   ENGINE  flow engine of `ensemble run`, passed as --flow: builtin
#           (default) or mf6 (MODFLOW 6 on PATH or ../shared/tools/mf6/mf6)
#   WIDTH   GRID_CELL_WIDTH of the fixture's control file (default 15)
#   BUILD   build folder (default build)
#   KEEP    folder to keep the study in (default: a temporary one, removed)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
N="${1:-2000}"
ENGINE="${2:-builtin}"
WIDTH="${3:-15}"
build="$(cd "${4:-$root/build}" && pwd)"
bin="$build/bin"
source "$root/scripts/find-mf6.sh"
mf6="$(mf6_path "$root")"
if [ "$ENGINE" = mf6 ] && [ -z "$mf6" ]; then
  echo "MODFLOW 6 (mf6) not found: nothing to measure."
  exit 0
fi
# MODFLOW 6 is named only where it runs.
mf6_option=()
[ "$ENGINE" = mf6 ] && mf6_option=(--mf6 "$mf6")
control="$root/../shared/fixtures/mf6/well/control.txt"
[ -f "$control" ] || { echo "No well fixture ($control): nothing to measure."; exit 0; }

if [ -n "${5:-}" ]; then
  work="$(realpath -m "$5")"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
flow=(--flow "$ENGINE")

sed -e "s/^\( *GRID_CELL_WIDTH\).*/\1 $WIDTH/" "$control" >control.txt
"$bin/quorlan" control.txt case.bin >quorlan.out
active=$(sed -n 's/.*Number of active cells *[:=]* *\([0-9]*\).*/\1/p' quorlan.out | head -1)

# Runs one step under /usr/bin/time -v and prints its line of the table.
printf '%-22s %10s %12s %14s\n' step "wall s" "peak MB" "workdir MB"
step() {
  local name=$1
  shift
  /usr/bin/time -v -o "$name.time" "$@" >"$name.out" 2>&1 || {
    echo "$name failed:"
    tail -5 "$name.out"
    exit 1
  }
  local wall peak size
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$name.time" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$name.time")
  size=$(du -sb wd 2>/dev/null | cut -f1)
  printf '%-22s %10.1f %12.1f %14.2f\n' "$name" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "${size:-0} / 1048576" | bc -l)"
}

step prepare "$bin/ensemble" prepare case.bin --realizations "$N" --seed 2024 wd "${mf6_option[@]}"
step run "$bin/ensemble" run wd "${mf6_option[@]}" "${flow[@]}" --quiet
step status "$bin/ensemble" status wd
thresholds=(--thresholds 365,3650,36500)
step zonestats-folder "$bin/zonestats" case.bin wd zf "${thresholds[@]}"
if [ "$N" -le 10000 ]; then
  step collect "$bin/ensemble" collect wd completed.csv delcsv
  step zonestats-csv "$bin/zonestats" case.bin completed.csv zc "${thresholds[@]}"
  for f in _T365.txt _T3650.txt _T36500.txt _T365.tif _T3650.tif _T36500.tif _summary.csv \
    _convergence.csv; do
    cmp -s "zf$f" "zc$f" || { echo "ZONESTATS on the folder and on the CSV file differ: $f"; exit 1; }
  done
  echo "ZONESTATS on the work folder and on the collected CSV file: same files"
  echo "completed CSV file: $(du -b completed.csv | cut -f1) bytes"
fi

results=$(du -sb wd/results | cut -f1)
echo "active cells: $active; realizations: $N; engine: $ENGINE"
echo "results: $results bytes, $(echo "$results / $N" | bc) bytes a realization" \
  "(a dense file: $((80 + 8 * active)) bytes)"
grep "wall time" run.out || true
