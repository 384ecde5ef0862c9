#!/usr/bin/env bash
# Agreement of ENSEMBLE's built-in particle tracker with MODFLOW 6's own
# tracking: for each example, the mean model and NREAL heterogeneous
# realizations drawn by FENTISK (their conductivity and porosity in the active
# cells; heads and drain as QUORLAN wrote them) are run through MODFLOW 6 with
# flow and particle tracking together and the budget saved, then compared by
# tracker_agreement (same captured cells, same end cells, worst relative
# travel-time difference). Not a test: it runs mf6 2 x (NREAL + 1) times.
#
#   scripts/tracker-agreement.sh [build-dir] [nreal] [workdir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
nreal=${2:-20}
work=${3:-$(mktemp -d)}
mf6=$(command -v mf6 || true)
[ -n "$mf6" ] || mf6=$root/../shared/tools/mf6/mf6
[ -x "$mf6" ] || { echo "mf6 not found"; exit 1; }
bin=$build/bin

# Flow and tracking in one run, the flows saved in {model}.cbc.
prepare_run() {  # folder model
  local d=$1 m=$2
  cp "$d/mfsim.nam.part" "$d/mfsim.nam"
  sed -i 's/^  NEWTON$/  NEWTON\n  SAVE_FLOWS/' "$d/$m.nam"
  sed -i "s/^  HEAD FILEOUT $m.hds$/  BUDGET FILEOUT $m.cbc\n  HEAD FILEOUT $m.hds/; s/^  SAVE HEAD LAST$/  SAVE HEAD LAST\n  SAVE BUDGET ALL/" "$d/$m.oc"
}

for ex in well spring; do
  m=${ex}model
  base=$work/$ex/base
  mkdir -p "$base"
  (cd "$base" && "$bin/quorlan" "$root/examples/${ex}_model.ctl" case.bin >/dev/null &&
     "$bin/fentisk" case.bin real.csv delcsv "$nreal" 4711 >/dev/null)
  folders=()
  for r in $(seq 0 "$nreal"); do
    d=$work/$ex/r$r
    rm -rf "$d" && mkdir -p "$d"
    cp "$base"/* "$d"/
    if [ "$r" -gt 0 ]; then
      python3 - "$d" "$m" "$r" <<'PY'
import sys
d, m, r = sys.argv[1], sys.argv[2], int(sys.argv[3])
k, p = [], []
for line in open(f"{d}/real.csv"):
    f = line.rstrip("\n").split(",")
    if f[0].startswith("kcell"): k.append(f[r])
    elif f[0].startswith("pcell"): p.append(f[r])
idom = []
for line in open(f"{d}/{m}_idomain.inf"):
    idom += [int(v) for v in line.split()]
for name, vals in (("k", k), ("por", p)):
    old = open(f"{d}/{m}_{name}.ref").read().split("\n")[:-1]
    a = 0
    for i, flag in enumerate(idom):
        if flag:
            old[i] = vals[a]; a += 1
    assert a == len(vals)
    open(f"{d}/{m}_{name}.ref", "w").write("\n".join(old) + "\n")
PY
    fi
    prepare_run "$d" "$m"
    (cd "$d" && "$mf6" >/dev/null && grep -q "Normal termination" mfsim.lst) || echo "$d: mf6 failed"
    folders+=("$d")
  done
  "$bin/tracker_agreement" "$base/case.bin" "${folders[@]}" || true
done
