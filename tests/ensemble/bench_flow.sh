#!/usr/bin/env bash
# The built-in flow engine against MODFLOW 6, side by side in one run, on
# the well sample's control file (../shared/fixtures/mf6/well/control.txt)
# at finer grids, realization 1 of FENTISK's seed 1111.
#
#   tests/ensemble/bench_flow.sh [build-dir] [rounds] [workdir] [1|2]
#
# (the last argument runs only that part)
# 1. GRID_CELL_WIDTH 1.875, WELL_DIAMETER 0.15 (808 x 664 grid, 373 810
#    active cells), in interleaved rounds (each command once per round, so
#    the load of a shared machine falls on all alike; medians reported):
#      mf6 flow, hand-tuned   MODFLOW 6 on the realization's flow model with
#                             the settings a modeller would choose by hand
#                             (COMPLEXITY SIMPLE, BiCGSTAB, INNER_MAXIMUM
#                             2000): QUORLAN's own do not converge here
#      ensemble --flow mf6    the whole realization that way: its files,
#                             that MODFLOW 6 run, the built-in tracker on
#                             the flows it saved, the result
#      ensemble (built-in)    the whole realization by the built-in engine,
#                             its flow worker's set-up included
#    and build/bin/flow_bench on the same realization for the built-in
#    engine's steps: set-up (once per worker), flow solve and tracking (per
#    realization).
# 2. A table from 10^4 to 10^6 cells (GRID_CELL_WIDTH 11.5, 3.6, 1.875 and
#    1.15 with WELL_DIAMETER 0.10, which QUORLAN requires there): the
#    built-in engine's set-up, flow solve, tracking, and the peak memory of
#    a whole `ensemble run` of one realization (the pool and its worker).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
work=${3:-$(mktemp -d)}
part=${4:-all}
source "$root/scripts/find-mf6.sh"
mf6=$(mf6_path "$root")
[ -n "$mf6" ] || { echo "mf6 not found"; exit 1; }
control=$root/../shared/fixtures/mf6/well/control.txt
[ -f "$control" ] || { echo "no $control"; exit 1; }
bin=$build/bin

# A case folder for a cell width and well diameter: QUORLAN's files, one
# realization, and the built-in engine's work folder.
make_case() {
  local d=$work/w$1
  mkdir -p "$d/model"
  sed -E -e "s/^([[:space:]]*GRID_CELL_WIDTH[[:space:]]+).*/\1$1/" \
    -e "s/^([[:space:]]*WELL_DIAMETER[[:space:]]+).*/\1$2/" "$control" >"$d/model/control.txt"
  (cd "$d/model" && "$bin/quorlan" control.txt case.bin >/dev/null &&
     "$bin/fentisk" case.bin real.csv delcsv 1 1111 >/dev/null)
  rm -rf "$d/builtin"
  "$bin/ensemble" prepare "$d/model/case.bin" "$d/model/real.csv" "$d/builtin" >/dev/null
}

# Median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Milliseconds per iteration of one flow_bench benchmark: real and CPU.
bench_ms() {
  "$bin/flow_bench" "$1" 1 --benchmark_filter="^$2" --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="\"$2/min_time:0.010\"" '$1 == n {printf "%.1f %.1f\n", $3, $4}'
}

if [ "$part" != 2 ]; then
echo "== 1. GRID_CELL_WIDTH 1.875, WELL_DIAMETER 0.15"
make_case 1.875 0.15
d=$work/w1.875
grid=$(awk '$1 == "NROW" || $1 == "NCOL" {printf "%s ", $2}' "$d/model/wellmodel.dis")
echo "   NROW NCOL $grid, $(grep NRELEASEPTS "$d/model/wellmodel.prp" | awk '{print $2}') active cells"
# The hand-tuned model: QUORLAN's files, its closure kept, with the solver
# a modeller would choose for a large linear problem.
mkdir -p "$d/tuned"
cp "$d/model"/* "$d/tuned/"
sed -E -e 's/COMPLEXITY MODERATE/COMPLEXITY SIMPLE/' -e 's/(INNER_MAXIMUM) .*/\1 2000/' \
  -e 's/^END LINEAR/  LINEAR_ACCELERATION BICGSTAB\nEND LINEAR/' "$d/model/wellmodel.ims" \
  >"$d/tuned/wellmodel.ims"
rm -rf "$d/viamf6" "$d/scratch"
"$bin/ensemble" prepare "$d/model/case.bin" "$d/model/real.csv" "$d/viamf6" --model-dir "$d/tuned" \
  --mf6 "$mf6" >/dev/null
# A run folder of the realization's flow model, for MODFLOW 6 alone.
"$bin/ensemble" run "$d/viamf6" --flow mf6 --jobs 1 --keep all --scratch "$d/scratch" --quiet \
  --mf6 "$mf6" >/dev/null
rm -rf "$d/viamf6/results"
flow=$(ls -d "$d"/scratch/*/)
: >"$d/times.txt"
for i in $(seq "$rounds"); do
  (cd "$flow" && /usr/bin/time -f "mf6 %e %U %S %M" -a -o "$d/times.txt" "$mf6" >/dev/null)
  /usr/bin/time -f "viamf6 %e %U %S %M" -a -o "$d/times.txt" "$bin/ensemble" run "$d/viamf6" \
    --flow mf6 --jobs 1 --quiet --mf6 "$mf6" --scratch "$d/scratch2" >/dev/null
  rm -rf "$d/viamf6/results"
  /usr/bin/time -f "builtin %e %U %S %M" -a -o "$d/times.txt" "$bin/ensemble" run "$d/builtin" \
    --jobs 1 --quiet >/dev/null
  rm -rf "$d/builtin/results"
  for b in SetUp FlowSolve Track Realization; do
    echo "$b $(bench_ms "$d/builtin" $b)" >>"$d/times.txt"
  done
done
grep -q "Normal termination" "$flow/mfsim.lst" && ! grep -qi "convergence failure" "$flow/mfsim.lst" ||
  echo "   (MODFLOW 6 did not converge with the hand-tuned settings)"
python3 - "$d/times.txt" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
def med(name, k):
    return statistics.median(float(r[k]) for r in rows if r[0] == name)
print(f"   {'command':34s} {'wall s':>8s} {'cpu s':>8s} {'peak MB':>8s}  (median of {sum(r[0] == 'mf6' for r in rows)})")
for name, label in (("mf6", "mf6 flow, hand-tuned"), ("viamf6", "ensemble --flow mf6 (1 realization)"),
                    ("builtin", "ensemble built-in (1 realization)")):
    cpu = statistics.median(float(r[2]) + float(r[3]) for r in rows if r[0] == name)
    print(f"   {label:34s} {med(name, 1):8.2f} {cpu:8.2f} {med(name, 4) / 1024:8.0f}")
for name, label in (("SetUp", "built-in set-up (once per worker)"), ("FlowSolve", "built-in flow solve"),
                    ("Track", "built-in tracking"), ("Realization", "built-in realization")):
    print(f"   {label:34s} {med(name, 1) / 1000:8.2f} {med(name, 2) / 1000:8.2f}")
flow = med("mf6", 1) / (med("FlowSolve", 1) / 1000)
flow_cpu = (statistics.median(float(r[2]) + float(r[3]) for r in rows if r[0] == "mf6")) / (med("FlowSolve", 2) / 1000)
whole = med("viamf6", 1) / med("builtin", 1)
steady = med("viamf6", 1) / (med("Realization", 1) / 1000)
print(f"   flow solve: mf6 hand-tuned / built-in = {flow:.1f}x wall, {flow_cpu:.1f}x cpu")
print(f"   whole realization: ensemble --flow mf6 / built-in = {whole:.1f}x (set-up included), "
      f"{steady:.1f}x (per realization of a worker)")
PY
fi

[ "$part" != 1 ] || exit 0
echo "== 2. From 10^4 to 10^6 cells"
printf '   %-7s %-11s %9s %9s %9s %9s %9s\n' width grid active "set-up s" "flow s" "track s" "peak MB"
for spec in 11.5:0.3 3.6:0.3 1.875:0.15 1.15:0.10; do
  IFS=: read -r w dia <<<"$spec"
  [ -d "$work/w$w/builtin" ] || make_case "$w" "$dia"
  dw=$work/w$w
  g=$(awk '$1 == "NROW" || $1 == "NCOL" {printf "%sx", $2}' "$dw/model/wellmodel.dis")
  n=$(grep NRELEASEPTS "$dw/model/wellmodel.prp" | awk '{print $2}')
  rm -rf "$dw/builtin/results"
  peak=$( { /usr/bin/time -f "%M" "$bin/ensemble" run "$dw/builtin" --jobs 1 --quiet >/dev/null; } 2>&1 | tail -1)
  read -r s _ <<<"$(bench_ms "$dw/builtin" SetUp)"
  read -r f _ <<<"$(bench_ms "$dw/builtin" FlowSolve)"
  read -r t _ <<<"$(bench_ms "$dw/builtin" Track)"
  awk -v w="$w" -v g="${g%x}" -v n="$n" -v s="$s" -v f="$f" -v t="$t" -v p="$peak" \
    'BEGIN {printf "   %-7s %-11s %9s %9.2f %9.2f %9.2f %9.0f\n", w, g, n, s / 1000, f / 1000, t / 1000, p / 1024}' 
done
