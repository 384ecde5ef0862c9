#!/usr/bin/env bash
# Whole realizations with the built-in tracker against MODFLOW 6's tracking,
# side by side in one run, on the well example at several grid sizes (the
# example with a smaller GRID_CELL_WIDTH).
#
#   tests/ensemble/bench_tracker.sh [build-dir] [widths...]
#
# For each width: one FENTISK realization through `ensemble run` with each
# tracker (--jobs 1), timing
#   flow only      mf6 on the flow-only simulation that the built-in path runs
#   flow + mf6 PRT mf6 on the coupled simulation
#   ensemble builtin / ensemble mf6   the whole realization as users run it
# and tracker_bench for the built-in tracking alone. MODFLOW 6's tracking is
# the coupled run less the flow-only run.
#
# With BASELINE=other-build-dir, the built-in tracking of that build (an
# earlier commit, say) is timed beside this one's, in turns, on the same
# flows, and the ratio given: tests/ensemble/bench_tracker.sh compares the
# tracker across commits. RUNS sets how many turns (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(26.7 13.3 6.67)
source "$root/scripts/find-mf6.sh"
mf6=$(mf6_path "$root")
[ -n "$mf6" ] || { echo "mf6 not found"; exit 1; }
bin=$build/bin

# The built-in tracking (budget to ends, one realization) of BASELINE's
# build and of this one, in turns, RUNS times each: CPU time of one
# BuildFieldAndTrack iteration, medians and their ratio.
compare_builds() {
  local casefile=$1 folder=$2 out
  out=$(mktemp)
  for i in $(seq "${RUNS:-5}"); do
    for b in base this; do
      local exe=$bin/tracker_bench
      [ $b = base ] && exe=$BASELINE/bin/tracker_bench
      "$exe" "$casefile" "$folder" --benchmark_filter='^BuildFieldAndTrack$' \
        --benchmark_min_time=0.001 --benchmark_format=csv 2>/dev/null |
        awk -F, -v b=$b '$1 ~ /BuildFieldAndTrack/ {print b, $4}' >>"$out"
    done
  done
  python3 - "$out" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
med = {b: statistics.median(float(r[1]) for r in rows if r[0] == b) for b in ("base", "this")}
print(f"  built-in tracking, cpu per realization: baseline {med['base']:.0f} ms, "
      f"this build {med['this']:.0f} ms, ratio {med['base'] / med['this']:.2f}x "
      f"(median of {len(rows) // 2} turns)")
PY
  rm -f "$out"
}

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
  # The four commands in turn, runs times, each under /usr/bin/time: on a
  # shared machine the interleaving keeps load swings from favouring one
  # command, and CPU time (user + system, children included) is reported
  # beside wall time because it suffers far less from other users' load.
  names=("flow only" "flow + mf6 PRT" "ensemble builtin" "ensemble mf6")
  : >"$d/times.txt"
  for i in $(seq "$runs"); do
    (cd "$flow" && /usr/bin/time -f "0 %e %U %S" -a -o "$d/times.txt" "$mf6" >/dev/null)
    (cd "$coupled" && /usr/bin/time -f "1 %e %U %S" -a -o "$d/times.txt" "$mf6" >/dev/null)
    rm -rf "$d/builtin/results"
    /usr/bin/time -f "2 %e %U %S" -a -o "$d/times.txt" "$bin/ensemble" run "$d/builtin" \
      --mf6 "$mf6" --tracker builtin --jobs 1 --quiet >/dev/null
    rm -rf "$d/mf6/results"
    /usr/bin/time -f "3 %e %U %S" -a -o "$d/times.txt" "$bin/ensemble" run "$d/mf6" \
      --mf6 "$mf6" --tracker mf6 --jobs 1 --quiet >/dev/null
  done
  python3 - "$d/times.txt" "${names[@]}" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
names = sys.argv[2:]
med = {}
for k, name in enumerate(names):
    wall = [float(r[1]) for r in rows if r[0] == str(k)]
    cpu = [float(r[2]) + float(r[3]) for r in rows if r[0] == str(k)]
    med[k] = (statistics.median(wall), statistics.median(cpu))
    print(f"  {name:18s} wall {med[k][0]:8.2f} s   cpu {med[k][1]:8.2f} s   (median of {len(wall)})")
for label, a, b in (("whole realization, mf6 / builtin", 3, 2),):
    print(f"  {label}: wall {med[a][0] / med[b][0]:.1f}x, cpu {med[a][1] / med[b][1]:.1f}x")
print(f"  mf6 tracking (coupled - flow): wall {med[1][0] - med[0][0]:.2f} s, cpu {med[1][1] - med[0][1]:.2f} s")
PY
  "$bin/tracker_bench" "$d/model/case.bin" "$flow" --benchmark_filter=BuildFieldAndTrack 2>/dev/null |
    grep BuildFieldAndTrack
  if [ -n "${BASELINE:-}" ]; then
    compare_builds "$d/model/case.bin" "$flow"
  fi
done
