#!/usr/bin/env bash
# Times ENSEMBLE against bare MODFLOW 6 on the shipped examples and prints two
# ratios, measured side by side in one run:
#   overhead: the share of `ensemble all --jobs 1` wall time not spent inside
#             MODFLOW 6 (prepare, writing run folders, judging and parsing
#             outputs, storing results, collect); the goal is under 3 %.
#   jobs 2:   wall time of `ensemble run --jobs 2` over that of two bare mf6
#             processes side by side on the same prepared run folders; the
#             goal is under 1.05.
# Each measurement is taken ROUNDS times, alternating, and the fastest kept:
# the machine is shared and noisy.
#
#   tests/ensemble/bench_ensemble.sh [NREAL] [ROUNDS]     (build first)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$root/build/bin"
NREAL="${1:-8}"
ROUNDS="${2:-2}"
source "$root/scripts/find-mf6.sh"
mf6="$(mf6_path "$root")"
[ -z "$mf6" ] && { echo "MODFLOW 6 (mf6) not found: nothing to measure."; exit 0; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
min() { python3 -c "import sys; print(min(float(a) for a in sys.argv[1:]))" "$@"; }

for model in well spring; do
  d="$work/$model"
  mkdir -p "$d"
  cp "$root/examples/${model}_model.ctl" "$d/"
  cd "$d"
  "$bin/quorlan" "${model}_model.ctl" case.bin >/dev/null
  "$bin/fentisk" case.bin stoch.csv delcsv "$NREAL" >/dev/null

  # The run folders of every realization, kept, for the bare runs.
  "$bin/ensemble" all case.bin stoch.csv kept kept.csv delcsv --flow mf6 --mf6 "$mf6" --jobs 2 \
    --keep all --quiet >/dev/null
  folders=(kept/scratch/*)
  half=$(( ${#folders[@]} / 2 ))

  all1=() mf6sum=() run2=() bare2=()
  for round in $(seq "$ROUNDS"); do
    rm -rf w1 w2 o1.csv
    t0=$(now)
    out=$("$bin/ensemble" all case.bin stoch.csv w1 o1.csv delcsv --flow mf6 --mf6 "$mf6" \
      --jobs 1 --quiet)
    t1=$(now)
    all1+=("$(echo "$t1 - $t0" | bc -l)")
    mean=$(echo "$out" | sed -n 's/.*mean MODFLOW 6 time per realization \([0-9.]*\) s.*/\1/p')
    mf6sum+=("$(echo "$mean * $NREAL" | bc -l)")

    "$bin/ensemble" prepare case.bin stoch.csv w2 --mf6 "$mf6" >/dev/null
    t0=$(now)
    "$bin/ensemble" run w2 --flow mf6 --mf6 "$mf6" --jobs 2 --quiet >/dev/null
    t1=$(now)
    run2+=("$(echo "$t1 - $t0" | bc -l)")

    t0=$(now)
    ( for f in "${folders[@]:0:$half}"; do (cd "$f" && "$mf6" >/dev/null); done ) &
    ( for f in "${folders[@]:$half}"; do (cd "$f" && "$mf6" >/dev/null); done ) &
    wait
    t1=$(now)
    bare2+=("$(echo "$t1 - $t0" | bc -l)")
  done
  a=$(min "${all1[@]}")
  s=$(min "${mf6sum[@]}")
  r=$(min "${run2[@]}")
  b=$(min "${bare2[@]}")
  printf '%s model, %d realizations:\n' "$model" "$NREAL"
  printf '  ensemble all --jobs 1: %.2f s, of which in mf6 %.2f s: overhead %.2f %%\n' \
    "$a" "$s" "$(echo "100 * ($a - $s) / $a" | bc -l)"
  printf '  ensemble run --jobs 2: %.2f s; two bare mf6 side by side: %.2f s; ratio %.3f\n' \
    "$r" "$b" "$(echo "$r / $b" | bc -l)"
  cd "$root"
done
