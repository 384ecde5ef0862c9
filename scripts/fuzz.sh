#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, ASan, UBSan)
# and runs each for a fixed number of inputs, or for a time:
#
#   scripts/fuzz.sh                      # every target, 20000 inputs each
#   scripts/fuzz.sh --runs 100000        # more inputs each
#   scripts/fuzz.sh --seconds 600        # ten minutes each
#   scripts/fuzz.sh --seconds 600 track_file_fuzz   # one target
#
# Each target starts from its seed corpus (tests/fuzz/corpus/<name>, never
# changed) plus what earlier runs found (build-fuzz/corpus/<name>), with its
# dictionary if there is one. Whatever makes a target fail is kept in
# build-fuzz/findings/<name>/; the script then ends with status 1. Every
# finding belongs in the ordinary tests as a small fixture.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20000
seconds=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# Absolute paths: the targets work in a scratch folder of their own.
root=$(pwd)
build="$root/build-fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DSUITE_FUZZ=ON > /dev/null
# Without names, every target the build has: those of readers that are part
# of the project (see tests/fuzz/CMakeLists.txt).
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" --target "${targets[@]}"
else
  cmake --build "$build"
  for b in "$build"/bin/*_fuzz; do targets+=("$(basename "$b")"); done
fi

# Longest input each target is given: a few kilobytes reach every branch of
# these formats, and short inputs keep the runs fast.
max_len() {
  case "$1" in
    case_file_fuzz|budget_file_fuzz) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# The targets write shapefiles and model files over and over: in memory
# where the system offers it, as replacing files on a disk costs far more
# than the reading under test.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  args=(-max_len="$(max_len "$t")" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="$root/tests/fuzz/$name.dict")
  if [ -n "$seconds" ]; then args+=(-max_total_time="$seconds"); else args+=(-runs="$runs"); fi
  log="$build/$name.log"
  start=$(date +%s.%N)
  if TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/bin/$t" "${args[@]}" "$corpus" "$root/tests/fuzz/corpus/$name" > "$log" 2>&1; then
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    awk -v t="$t" -v n="$n" -v s="$start" -v e="$(date +%s.%N)" \
      'BEGIN { printf "%-26s %9d inputs in %7.1f s: %7.0f inputs/s, nothing found\n", t, n, e - s, n / (e - s) }'
  else
    status=1
    tail -n 40 "$log"
    echo "!! $t found a fault; the input is in $findings"
  fi
done
exit $status
