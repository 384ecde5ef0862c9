#!/usr/bin/env bash
# Agreement of ENSEMBLE's built-in particle tracker with MODFLOW 6's own
# tracking on both examples: FENTISK draws NREAL heterogeneous realizations,
# `ensemble all` runs them once with each tracker (each realization's files
# written by ENSEMBLE itself), and the two completed CSV files are compared:
# byte for byte, then per realization the captured cells and the worst
# relative difference of their travel times. Not a test: it runs mf6
# 3 x NREAL times per example.
#
#   scripts/tracker-agreement.sh [build-dir] [nreal] [workdir]
#
# For one run folder with a saved budget and MODFLOW 6's track file,
# build/bin/tracker_agreement compares every particle's end cell as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
nreal=${2:-20}
work=${3:-$(mktemp -d)}
source "$root/scripts/find-mf6.sh"
mf6=$(mf6_path "$root")
[ -n "$mf6" ] || { echo "mf6 not found"; exit 1; }
bin=$build/bin

for ex in well spring; do
  d=$work/$ex
  mkdir -p "$d"
  cd "$d"
  "$bin/quorlan" "$root/examples/${ex}_model.ctl" case.bin >/dev/null
  "$bin/fentisk" case.bin real.csv delcsv "$nreal" 4711 >/dev/null
  for t in mf6 builtin; do
    "$bin/ensemble" all case.bin real.csv "w_$t" "$t.csv" delcsv --mf6 "$mf6" --tracker $t \
      --quiet >/dev/null
  done
  if cmp -s mf6.csv builtin.csv; then echo "$ex: completed CSV files identical"; else echo "$ex: completed CSV files differ"; fi
  python3 - "$ex" <<'PY'
import sys
def times(name):
    cols = None
    for line in open(name):
        f = line.rstrip("\n").split(",")
        if f[0].startswith("tcell"):
            v = [float(x) for x in f[1:]]
            cols = [[] for _ in v] if cols is None else cols
            for c, x in zip(cols, v):
                c.append(x)
    return cols
m, b = times("mf6.csv"), times("builtin.csv")
for r, (tm, tb) in enumerate(zip(m, b), start=1):
    cm = [t < 1e29 for t in tm]
    cb = [t < 1e29 for t in tb]
    worst = max([abs(x - y) / abs(x) for x, y, c in zip(tm, tb, cm) if c and x != 0] or [0.0])
    print(f"  {sys.argv[1]} realization {r:3d}: captured mf6 {sum(cm):6d} builtin {sum(cb):6d}"
          f" mismatches {sum(a != c for a, c in zip(cm, cb)):4d} worst relative {worst:.1e}")
PY
done
