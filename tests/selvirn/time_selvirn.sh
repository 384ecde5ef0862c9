#!/usr/bin/env bash
# Times whole SELVIRN runs side by side with plain reads of the same track
# file, in one hyperfine session per track file, and prints every mean as a
# ratio to `cat trackfile > /dev/null`. The machine is shared, so only the
# ratios mean anything.
#
#   tests/selvirn/time_selvirn.sh [build/bin/selvirn]
#
# Track files: the MODFLOW 6 sample run of the well (24480 records), and a
# synthetic one of 10^6 records (20000 particles of 50 records each) written
# here; both are mapped with the well sample's case file.
set -euo pipefail
cd "$(dirname "$0")/../.."
selvirn=$(realpath "${1:-build/bin/selvirn}")
samples=../shared/fixtures/mf6/well
[[ -x $selvirn ]] || { echo "no program $selvirn: build it first" >&2; exit 1; }
[[ -d $samples ]] || { echo "no sample runs in $samples" >&2; exit 1; }
command -v hyperfine > /dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sample" "$work/large"
cp "$samples/case.bin" "$samples/wellmodel_part.bin" "$work/sample/"
cp "$samples/case.bin" "$work/large/"

python3 - "$work/large/wellmodel_part.bin" <<'EOF'
import struct, sys
particles, per_particle = 20000, 50
with open(sys.argv[1], "wb") as f:
    for p in range(1, particles + 1):
        recs = []
        for v in range(per_particle):
            ireason = 3 if v == per_particle - 1 else 1
            icell = 987 if (ireason == 3 and p % 3 == 0) else 1 + (p + v) % 1872
            recs.append(struct.pack("<10i5d40s", 1, 1, 2, 1, p, 1, icell, 0, ireason, ireason,
                                    0.0, 10.0 * v, 0.5 * p + v, 0.25 * p - v, 30.0, b" " * 40))
        f.write(b"".join(recs))
EOF

for run in sample large; do
  cd "$work/$run"
  echo "== $run: $(stat -c %s wellmodel_part.bin) bytes of track file"
  hyperfine -N --warmup 3 --runs 30 --export-json times.json \
    "cat wellmodel_part.bin" \
    "cp wellmodel_part.bin copy.bin" \
    "$selvirn case.bin tracks" > /dev/null
  python3 - times.json <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["mean"]
for r in results:
    name = r["command"].split("/")[-1]
    print(f"  {name:32s} {r['mean'] * 1000:9.2f} ms  {r['mean'] / base:6.2f} x cat")
EOF
  cd - > /dev/null
done
