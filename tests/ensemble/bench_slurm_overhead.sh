#!/usr/bin/env bash
# What Slurm adds per array task, against the same work run locally on the
# same machine, on the cluster SLURM_CONF names (for instance the private one
# of scripts/slurm-cluster.sh). Prints both wall times and the scheduling cost
# per task in core-seconds: (array - local) x cores / tasks.
#
#   tests/ensemble/bench_slurm_overhead.sh sleep [TASKS=20] [SECONDS=0]
#       TASKS tasks that sleep SECONDS each; locally as many at a time as
#       there are cores.
#   tests/ensemble/bench_slurm_overhead.sh ensemble [NREAL=24] [TASKS=12]
#       the small well model of the MODFLOW 6 fixtures with NREAL
#       realizations: `ensemble run --jobs CORES` against `ensemble slurm
#       --tasks TASKS --submit`; the two completed CSV files must be equal.
set -euo pipefail
: "${SLURM_CONF:?start a cluster with scripts/slurm-cluster.sh and export SLURM_CONF}"
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
mode=${1:-sleep}
cores=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
wait_job() {
  while [ -n "$(squeue -h -j "$1" -t PD,R,CG,CF -o %i 2>/dev/null)" ]; do sleep 0.05; done
}
report() {  # tasks local_s array_s
  printf 'local        %8.2f s\n' "$2"
  printf 'job array    %8.2f s\n' "$3"
  printf 'ratio        %8.2f\n' "$(echo "$3 / $2" | bc -l)"
  printf 'per task     %8.3f core-s of scheduling\n' "$(echo "($3 - $2) * $cores / $1" | bc -l)"
}

case $mode in
  sleep)
    tasks=${2:-20}
    work=${3:-0}
    echo "$tasks tasks of sleep $work on $cores cores"
    start=$(now)
    seq "$tasks" | xargs -P "$cores" -I{} sleep "$work"
    local_s=$(echo "$(now) - $start" | bc -l)
    start=$(now)
    id=$(sbatch --parsable --array=0-$((tasks - 1)) --output="$tmp/%A_%a.log" --wrap "sleep $work")
    wait_job "${id%%;*}"
    report "$tasks" "$local_s" "$(echo "$(now) - $start" | bc -l)"
    ;;
  ensemble)
    nreal=${2:-24}
    tasks=${3:-12}
    source "$root/scripts/find-mf6.sh"
    mf6=$(mf6_path "$root")
    cd "$tmp"
    cp "$root/../shared/fixtures/mf6/well/control.txt" .
    "$bin/quorlan" control.txt case.bin >/dev/null
    "$bin/fentisk" case.bin stoch.csv delcsv "$nreal" >/dev/null
    "$bin/ensemble" prepare case.bin stoch.csv local --mf6 "$mf6" >/dev/null
    "$bin/ensemble" prepare case.bin stoch.csv array --mf6 "$mf6" >/dev/null
    echo "$nreal realizations of the small well model, $tasks array tasks, $cores cores"
    start=$(now)
    "$bin/ensemble" run local --jobs "$cores" --flow mf6 --mf6 "$mf6" >/dev/null
    local_s=$(echo "$(now) - $start" | bc -l)
    start=$(now)
    id=$("$bin/ensemble" slurm array --tasks "$tasks" --flow mf6 --mf6 "$mf6" --submit |
      sed -n 's/^ - submitted job array \([0-9]*\)\.$/\1/p')
    wait_job "$id"
    array_s=$(echo "$(now) - $start" | bc -l)
    "$bin/ensemble" collect local local.csv delcsv >/dev/null
    "$bin/ensemble" collect array array.csv delcsv >/dev/null
    cmp local.csv array.csv && echo "completed CSV files identical"
    report "$tasks" "$local_s" "$array_s"
    ;;
  *) sed -n '2,15p' "$0"; exit 2 ;;
esac
