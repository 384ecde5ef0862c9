#!/usr/bin/env bash
# Times a whole ZONESTATS run with three thresholds side by side with one
# MIRVOTH run on the same completed CSV file: a study of 100000 active cells
# x 300 realizations (1.2 GB) whose travel times scatter at random, so every
# zone is as ragged as it gets. Then the peak memory of ZONESTATS on a study
# with four times the realizations of another, to show it does not grow with
# them. The studies are made in a temporary directory and removed afterwards.
#
#   tests/zonestats/bench_zonestats.sh [build-dir] [nactive] [nreal]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
nactive=${2:-100000}
nreal=${3:-300}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
"$bin/mirvoth_bench_study" . "$nactive" "$nreal"
ls -l tt.csv
zonestats=("$bin/zonestats" case.bin tt.csv zones --thresholds 100,1000,5000)
mirvoth="$bin/mirvoth case.bin tt.csv 1000 prob.txt prob"
# The arrays must agree before the times mean anything.
"${zonestats[@]}" >/dev/null
$mirvoth >/dev/null
cmp prob.txt zones_T1000.txt
farm-bench -n 7 --timeout 600 --vs "$mirvoth" -- "${zonestats[@]}"

echo "peak memory of ZONESTATS, 20000 cells, by realizations:"
for n in 200 800; do
  rm -f tt.csv
  "$bin/mirvoth_bench_study" . 20000 "$n" >/dev/null
  /usr/bin/time -v "$bin/zonestats" case.bin tt.csv zones --thresholds 100,1000,5000 2>&1 \
    >/dev/null | sed -n "s/^.*Maximum resident set size (kbytes): /  $n realizations: kB /p"
done
