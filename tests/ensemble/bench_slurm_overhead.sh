#!/usr/bin/env bash
# What Slurm adds per array task: runs TASKS tasks of WORK seconds each (a
# sleep, so the work itself costs the same everywhere) as one job array on the
# cluster SLURM_CONF names, and the same tasks locally, as many at a time as
# the machine has cores. Prints both wall times and the scheduling cost per
# task in core-seconds: (array - local) x cores / tasks.
#
#   scripts/slurm-cluster.sh start /tmp/cluster && export SLURM_CONF=/tmp/cluster/slurm.conf
#   tests/ensemble/bench_slurm_overhead.sh [TASKS=20] [WORK=0]
set -euo pipefail
: "${SLURM_CONF:?start a cluster with scripts/slurm-cluster.sh and export SLURM_CONF}"
tasks=${1:-20}
work=${2:-0}
cores=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }

start=$(now)
seq "$tasks" | xargs -P "$cores" -I{} sleep "$work"
local_s=$(echo "$(now) - $start" | bc -l)

start=$(now)
id=$(sbatch --parsable --array=0-$((tasks - 1)) --output="$tmp/%A_%a.log" --wrap "sleep $work")
id=${id%%;*}
while [ -n "$(squeue -h -j "$id" -t PD,R,CG,CF -o %i 2>/dev/null)" ]; do sleep 0.05; done
slurm_s=$(echo "$(now) - $start" | bc -l)

printf 'tasks %d of %s s on %d cores\n' "$tasks" "$work" "$cores"
printf 'local        %8.2f s\n' "$local_s"
printf 'job array    %8.2f s\n' "$slurm_s"
printf 'per task     %8.3f core-s of scheduling\n' "$(echo "($slurm_s - $local_s) * $cores / $tasks" | bc -l)"
