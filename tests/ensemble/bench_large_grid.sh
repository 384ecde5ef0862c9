#!/usr/bin/env bash
# A study drawn in place on a grid of about 10^6 active cells: the well
# fixture's control file at GRID_CELL_WIDTH 1.15 (WELL_DIAMETER 0.10, so the
# well stays inside its cell). Measures, each step timed whole:
#   - prepare --realizations 20000: wall time, peak memory, the folder's size
#     (the case file and the template: nothing grows with the realizations);
#   - what the process that starts the runs spends on each realization
#     before MODFLOW 6 starts (inputs, the run folder's files), side by side
#     for a folder drawn in place and one prepared from FENTISK's CSV file of
#     the same realizations: runs of a stand-in for MODFLOW 6 that fails at
#     once, so only that work is timed; the difference is the draw, which
#     this process does for every run it starts;
#   - RUNS realizations run for real by ENGINE (MODFLOW 6 by default: about
#     5 to 20 minutes each here): their time, and the size of their result
#     files against a dense file.
#
#   tests/ensemble/bench_large_grid.sh [RUNS] [ENGINE] [BUILD] [KEEP]
#
#   RUNS    realizations run for real (default 1; 0 skips them)
#   ENGINE  mf6 (default) or builtin (passed as --flow builtin, for a build
#           that has the built-in flow solver)
#   BUILD   build folder (default build)
#   KEEP    folder to keep the study in (default: a temporary one, removed)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
RUNS="${1:-1}"
ENGINE="${2:-mf6}"
build="$(cd "${3:-$root/build}" && pwd)"
bin="$build/bin"
source "$root/scripts/find-mf6.sh"
mf6="$(mf6_path "$root")"
[ -z "$mf6" ] && { echo "MODFLOW 6 (mf6) not found: nothing to measure."; exit 0; }
control="$root/../shared/fixtures/mf6/well/control.txt"
[ -f "$control" ] || { echo "No well fixture ($control): nothing to measure."; exit 0; }
if [ -n "${4:-}" ]; then
  work="$(realpath -m "$4")"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
flow=(--flow "$ENGINE")
NREAL=20000
PROBES=4  # realizations of the stand-in runs

seconds() {
  sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'
}
peak_mb() { echo "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$1") / 1024" | bc -l; }
timed() {
  local name=$1
  shift
  /usr/bin/time -v -o "$name.time" "$@" >"$name.out" 2>&1 || true
}

sed -e "s/^\( *GRID_CELL_WIDTH\).*/\1 1.15/" -e "s/^\( *WELL_DIAMETER\).*/\1 0.10/" \
  "$control" >control.txt
"$bin/quorlan" control.txt case.bin >quorlan.out
grep -E "Number of (rows|columns|active)" quorlan.out

timed prepare "$bin/ensemble" prepare case.bin --realizations "$NREAL" --seed 1111 wd --mf6 "$mf6"
grep -q "prepared" prepare.out || { cat prepare.out; exit 1; }
printf 'prepare --realizations %d: %.1f s, peak %.0f MB, work folder %s bytes\n' "$NREAL" \
  "$(seconds prepare.time)" "$(peak_mb prepare.time)" "$(du -sb wd | cut -f1)"

# The same first realizations from FENTISK's file, for the side-by-side.
"$bin/fentisk" case.bin probes.csv delcsv "$PROBES" 1111 >/dev/null
"$bin/ensemble" prepare case.bin probes.csv wcsv --mf6 "$mf6" >/dev/null
printf '#!/bin/sh\nexit 1\n' >failing-mf6
chmod +x failing-mf6
"$bin/ensemble" prepare case.bin --realizations "$NREAL" --seed 1111 wprobe --mf6 "$mf6" >/dev/null
# Each kind of folder runs 1 and then PROBES realizations; the difference
# over PROBES - 1 is the work per realization, without what a run does once
# (the folder's checks, making the drawer). Fastest of two rounds.
probe() {  # kind folder count
  local name=$1 folder=$2 count=$3 tasks
  if [ "$name" = drawn ]; then tasks=$((NREAL / count)); else tasks=$((PROBES / count)); fi
  rm -rf "$folder/results"
  timed "probe-$name-$count" "$bin/ensemble" run "$folder" --flow mf6 --mf6 ./failing-mf6 \
    --retries 0 --jobs 1 --task 0 --tasks "$tasks" --quiet
  seconds "probe-$name-$count.time"
}
declare -A best
for round in 1 2; do
  for kind in drawn:wprobe csv:wcsv; do
    for count in 1 "$PROBES"; do
      t=$(probe "${kind%%:*}" "${kind#*:}" "$count")
      key="${kind%%:*}-$count"
      if [ -z "${best[$key]:-}" ] || (($(echo "$t < ${best[$key]}" | bc -l))); then best[$key]=$t; fi
    done
  done
done
per_drawn=$(echo "(${best[drawn-$PROBES]} - ${best[drawn-1]}) / ($PROBES - 1)" | bc -l)
per_csv=$(echo "(${best[csv-$PROBES]} - ${best[csv-1]}) / ($PROBES - 1)" | bc -l)
printf 'before MODFLOW 6 starts, per realization: drawn %.2f s, read from inputs.bin %.2f s' \
  "$per_drawn" "$per_csv"
printf ' (peak %.0f MB drawn, %.0f MB read)\n' "$(peak_mb "probe-drawn-$PROBES.time")" \
  "$(peak_mb "probe-csv-$PROBES.time")"
draw=$(echo "$per_drawn - $per_csv" | bc -l)
printf 'the draw: %.2f s a realization\n' "$draw"

if [ "$RUNS" -gt 0 ]; then
  timed run "$bin/ensemble" run wd --mf6 "$mf6" "${flow[@]}" --jobs 1 --task 0 \
    --tasks $((NREAL / RUNS)) --quiet
  grep -E "realizations done|wall time" run.out
  wall=$(seconds run.time)
  per=$(echo "$wall / $RUNS" | bc -l)
  printf 'realization: %.1f s each (%s, built-in tracker), peak %.0f MB; the draw is %.2f %% of it\n' \
    "$per" "$ENGINE" "$(peak_mb run.time)" "$(echo "100 * $draw / $per" | bc -l)"
  active=$(sed -n 's/.*Number of active cells *[:=]* *\([0-9]*\).*/\1/p' quorlan.out | head -1)
  results=$(du -sb wd/results | cut -f1)
  printf 'result files: %d bytes a realization (a dense file: %d bytes); work folder %s bytes\n' \
    "$((results / RUNS))" "$((80 + 8 * active))" "$(du -sb wd | cut -f1)"
fi
