#!/usr/bin/env bash
# Agreement of ENSEMBLE's built-in engines with MODFLOW 6, the reference.
#
#   scripts/agreement.sh [build-dir] [nreal] [workdir]
#
# Models: the two sample models beside the project (../shared/fixtures/mf6,
# where present), both shipped examples, and a 202 x 166 grid (the well
# sample's control file with GRID_CELL_WIDTH 7.5). Each is built by QUORLAN
# with MODFLOW 6's closure made tight (CONTROL block: OUTER_DVCLOSE 1E-9,
# INNER_DVCLOSE 1E-10, INNER_RCLOSE 1E-6, INNER_MAXIMUM 1000), then
#   - its mean model is run by MODFLOW 6 (flow and particle tracking) and
#     compared with the built-in engine on the same values
#     (build/bin/flow_agreement): flow, heads, every particle;
#   - FENTISK draws nreal realizations (default 20), `ensemble all` runs them
#     three times: MODFLOW 6 alone (--flow mf6 --tracker mf6), MODFLOW 6's
#     flow with the built-in tracker (--flow mf6), and the built-in engine
#     (the default); the completed CSV files are compared: the built-in
#     tracker on MODFLOW 6's flows byte for byte, the built-in engine within
#     1e-6 relative (flows, travel times) and the same capture class for
#     every particle.
# Where a realization misses the 1e-6 at that closure, MODFLOW 6 runs it once
# more with a closure tighter still (COMPLEXITY SIMPLE, BICGSTAB,
# OUTER_DVCLOSE 1E-13, INNER_DVCLOSE 1E-14, INNER_RCLOSE 1E-10): a
# difference that shrinks then was MODFLOW 6's, and only the second run
# counts. Last, the realizations are run once more by MODFLOW 6 with the closure the
# control files give (QUORLAN's default 1E-4 where they give none): the
# particles that change class and the largest travel-time difference then
# are MODFLOW 6's closure error. Not a test: it runs mf6 about 4 x nreal
# times per model. Exits 1 when an agreement at tight closure fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
nreal=${2:-20}
work=${3:-$(mktemp -d)}
source "$root/scripts/find-mf6.sh"
mf6=$(mf6_path "$root")
[ -n "$mf6" ] || { echo "mf6 not found"; exit 1; }
bin=$build/bin
fixtures=$root/../shared/fixtures/mf6
status=0

# The control file with MODFLOW 6's closure made tight.
tight() {
  sed -E '/^[[:space:]]*(OUTER_DVCLOSE|INNER_DVCLOSE|INNER_RCLOSE|INNER_MAXIMUM)[[:space:]]/Id' "$1" |
    sed -E '/^[[:space:]]*START[[:space:]]+CONTROL/I a\  OUTER_DVCLOSE 1E-9\n  INNER_DVCLOSE 1E-10\n  INNER_RCLOSE 1E-6\n  INNER_MAXIMUM 1000'
}

# The completed CSV files b against a: flows, capture classes, travel times;
# the realizations that miss 1e-6 go to the file $3 when given.
compare() {
  python3 - "$1" "$2" "${3:-}" <<'PY'
import sys
def rows(name):
    d = {}
    for line in open(name):
        f = line.rstrip("\n").split(",")
        d[f[0]] = [float(x) for x in f[1:]] if f[0].startswith(("sim_", "tcell")) else None
    return d
a, b = rows(sys.argv[1]), rows(sys.argv[2])
flow = next(k for k in a if k.startswith("sim_"))
frel = max(abs(x - y) / abs(x) if x != 0 else abs(y) for x, y in zip(a[flow], b[flow]))
n = changed = 0
worst = 0.0
missed = set(r for r, (x, y) in enumerate(zip(a[flow], b[flow]), 1) if abs(x - y) > 1e-6 * abs(x))
for k in a:
    if not k.startswith("tcell"):
        continue
    for r, (x, y) in enumerate(zip(a[k], b[k]), 1):
        n += 1
        if (x < 1e29) != (y < 1e29):
            changed += 1
            missed.add(r)
        elif x < 1e29 and x > 0:
            worst = max(worst, abs(x - y) / x)
            if abs(x - y) > 1e-6 * x:
                missed.add(r)
print(f"flow rel {frel:.1e}  particles {n} class changes {changed}  worst tt rel {worst:.1e}")
if sys.argv[3]:
    open(sys.argv[3], "w").write("".join(f"{r}\n" for r in sorted(missed)))
sys.exit(0 if frel <= 1e-6 and changed == 0 and worst <= 1e-6 else 1)
PY
}

models=()
[ -d "$fixtures/well" ] && models+=("sample-well:$fixtures/well/control.txt")
[ -d "$fixtures/spring" ] && models+=("sample-spring:$fixtures/spring/control.txt")
models+=("example-well:$root/examples/well_model.ctl" "example-spring:$root/examples/spring_model.ctl")
[ -d "$fixtures/well" ] && models+=("grid-202x166:$fixtures/well/control.txt:7.5")

for entry in "${models[@]}"; do
  IFS=: read -r name control width <<<"$entry"
  d=$work/$name
  mkdir -p "$d/tight" "$d/default"
  for closure in tight default; do
    if [ "$closure" = tight ]; then tight "$control"; else cat "$control"; fi >"$d/$closure/control.txt"
    if [ -n "${width:-}" ]; then
      sed -i -E "s/^([[:space:]]*GRID_CELL_WIDTH[[:space:]]+).*/\1$width/I" "$d/$closure/control.txt"
    fi
    (cd "$d/$closure" && "$bin/quorlan" control.txt case.bin >/dev/null)
  done
  # The same realizations for both: the closure does not enter the draws.
  (cd "$d/tight" && "$bin/fentisk" case.bin real.csv delcsv "$nreal" 4711 >/dev/null)
  cp "$d/tight/real.csv" "$d/default/real.csv"
  cd "$d/tight"
  grid=$(awk '$1 == "NROW" || $1 == "NCOL" {printf "%s ", $2}' ./*model.dis)
  echo "== $name (NROW NCOL $grid)"
  # The mean model, MODFLOW 6 against the built-in engine.
  mkdir -p mean && cp ./*model* mfsim.nam.part case.bin mean/ && cp mfsim.nam.part mean/mfsim.nam
  (cd mean && "$mf6" >/dev/null)
  printf '  %-34s' "mean model, tight closure:"
  "$bin/flow_agreement" case.bin mean | tail -1 || status=1
  # The realizations, three ways.
  "$bin/ensemble" all case.bin real.csv w_mf6 mf6.csv delcsv --mf6 "$mf6" --flow mf6 --tracker mf6 \
    --quiet >/dev/null
  "$bin/ensemble" all case.bin real.csv w_track track.csv delcsv --mf6 "$mf6" --flow mf6 \
    --quiet >/dev/null
  "$bin/ensemble" all case.bin real.csv w_builtin builtin.csv delcsv --quiet >/dev/null
  if cmp -s mf6.csv track.csv; then
    echo "  built-in tracker on MODFLOW 6's flows: completed CSV files identical"
  else
    echo "  built-in tracker on MODFLOW 6's flows: completed CSV files DIFFER"
    status=1
  fi
  printf '  %-34s' "$nreal realizations, tight closure:"
  if ! compare mf6.csv builtin.csv missed.txt; then
    # Those realizations again, MODFLOW 6 converged further in its run folder.
    "$bin/ensemble" prepare case.bin real.csv w_again >/dev/null
    while read -r r; do
      "$bin/ensemble" run w_again --mf6 "$mf6" --flow mf6 --tracker mf6 --task $((r - 1)) \
        --tasks "$nreal" --keep all --scratch again --quiet >/dev/null
      folder=$(ls -d again/r"$(printf %07d "$r")"-*)
      ims=$(ls "$folder"/*model.ims)
      printf 'BEGIN OPTIONS\n  COMPLEXITY SIMPLE\nEND OPTIONS\n\nBEGIN NONLINEAR\n  OUTER_DVCLOSE 1E-13\n  OUTER_MAXIMUM 200\nEND NONLINEAR\n\nBEGIN LINEAR\n  INNER_MAXIMUM 5000\n  INNER_DVCLOSE 1E-14\n  INNER_RCLOSE 1E-10\n  LINEAR_ACCELERATION BICGSTAB\nEND LINEAR\n' \
        >"$ims"
      (cd "$folder" && "$mf6" >/dev/null)
      printf '    %-32s' "realization $r, closure 1E-13:"
      "$bin/flow_agreement" case.bin "$folder" w_again "$r" | tail -1 || status=1
    done <missed.txt
  fi
  cd "$d/default"
  "$bin/ensemble" all case.bin real.csv w_mf6 mf6.csv delcsv --mf6 "$mf6" --flow mf6 --tracker mf6 \
    --quiet >/dev/null
  closure=$(awk '$1 == "OUTER_DVCLOSE" {print $2}' ./*model.ims)
  printf '  %-34s' "$nreal realizations, closure $closure:"
  compare mf6.csv "$d/tight/builtin.csv" || true
done
exit $status
