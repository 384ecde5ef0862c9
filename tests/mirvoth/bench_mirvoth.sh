#!/usr/bin/env bash
# Times whole MIRVOTH runs on a study of 30000 active cells x 1000
# realizations, side by side with `cat` and `wc -l` over the same CSV file,
# and reports MIRVOTH's peak memory. The study is made in a temporary
# directory and removed afterwards (about 1.5 GB).
#
#   tests/mirvoth/bench_mirvoth.sh [build-dir] [nactive] [nreal]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
nactive=${2:-30000}
nreal=${3:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/mirvoth_bench_study" "$work" "$nactive" "$nreal"
cd "$work"
ls -l tt.csv
mirvoth="$build/bin/mirvoth case.bin tt.csv 1000 prob.txt prob > /dev/null"
hyperfine --warmup 1 --runs 5 'cat tt.csv > /dev/null' 'wc -l tt.csv' "$mirvoth"
/usr/bin/time -v "$build/bin/mirvoth" case.bin tt.csv 1000 prob.txt prob 2>&1 >/dev/null |
  grep -E 'Elapsed|Maximum resident'
