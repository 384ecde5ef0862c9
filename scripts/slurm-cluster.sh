#!/usr/bin/env bash
# Starts or stops a complete single-node Slurm cluster inside one folder, for
# the tests that submit real job arrays. Needs root and Debian's slurm-wlm and
# munge packages; uses no systemd.
#
#   scripts/slurm-cluster.sh start DIR   # prints: export SLURM_CONF=DIR/slurm.conf
#   scripts/slurm-cluster.sh stop DIR
#
# Everything lives under DIR: its own munged (own key, socket, pid, log and
# seed file, so a system munge is never touched), slurmctld and slurmd with
# their state, spool, logs and pid files, on ports found free at start. The
# daemons' process ids are recorded in DIR/daemons.pids as each one starts;
# `stop` ends exactly those processes (never anything found by name), so it is
# safe after a failed or partial start and when nothing runs at all.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR | stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
[ -n "$2" ] || usage
dir=$(realpath -m -- "$2")
conf=$dir/slurm.conf
pids=$dir/daemons.pids
export SLURM_CONF=$conf

fail() {
  echo "slurm-cluster: $*" >&2
  exit 1
}

# True when PID is alive and was started with this cluster's folder in its
# command line: guards against a pid reused by an unrelated process.
ours() {
  local pid=$1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir/"
}

# The recorded pid of a daemon, or nothing.
pid_of() {
  [ -f "$pids" ] || return 0
  awk -v n="$1" '$1 == n { p = $2 } END { if (p != "") print p }' "$pids"
}

record() {
  echo "$1 $2" >>"$pids"
}

# Waits up to $2 tenths of a second for a file to appear with content.
wait_file() {
  local i
  for ((i = 0; i < $2; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

show_logs() {
  local f
  for f in "$dir"/munge/munged.log "$dir"/log/slurmctld.log "$dir"/log/slurmd.log; do
    [ -f "$f" ] || continue
    echo "---- $f (last 30 lines)" >&2
    tail -n 30 "$f" >&2
  done
}

# A TCP port nobody listens on, above the range Linux hands out for outgoing
# connections, chosen at random so two clusters on one machine rarely collide.
free_port() {
  local p i
  for ((i = 0; i < 200; i++)); do
    p=$((20000 + RANDOM % 12000))
    [ "$p" = "${1:-}" ] && continue
    # Nothing answers a connection there (bash's own /dev/tcp, so no
    # networking tools need be installed).
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

stop_pid() {
  local name=$1 pid=$2 i
  ours "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 100; i++)); do
    ours "$pid" || return 0
    sleep 0.1
  done
  echo "slurm-cluster: $name ($pid) ignored SIGTERM for 10 s, killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    ours "$pid" || return 0
    sleep 0.1
  done
}

stop_cluster() {
  local pid i
  [ -f "$pids" ] || return 0
  # Jobs still running would leave their slurmstepd behind once slurmd is
  # gone: cancel them while the controller can still reach them.
  pid=$(pid_of slurmctld)
  if [ -n "$pid" ] && ours "$pid" && [ -f "$conf" ]; then
    local jobs
    jobs=$(squeue -h -o %A 2>/dev/null || true)
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086
      scancel $jobs 2>/dev/null || true
      for ((i = 0; i < 150; i++)); do
        [ -z "$(squeue -h -o %A 2>/dev/null || true)" ] && break
        sleep 0.2
      done
    fi
  fi
  local name
  for name in slurmd slurmctld munged; do
    pid=$(pid_of "$name")
    [ -n "$pid" ] && stop_pid "$name" "$pid"
  done
  rm -f "$pids"
}

# The line a caller evaluates to reach this cluster with the client commands.
print_export() {
  printf 'export SLURM_CONF=%q\n' "$conf"
}

running() {
  local name pid
  for name in munged slurmctld slurmd; do
    pid=$(pid_of "$name")
    [ -n "$pid" ] && ours "$pid" || return 1
  done
}

start_cluster() {
  [ "$(id -u)" -eq 0 ] || fail "must run as root (it starts munged as the munge user and slurmd as root)"
  local exe
  for exe in munged mungekey slurmctld slurmd sinfo runuser; do
    command -v "$exe" >/dev/null 2>&1 || fail "'$exe' not found: install the Debian packages slurm-wlm and munge"
  done
  getent passwd munge >/dev/null || fail "no 'munge' user: install the Debian package munge"

  if running; then
    print_export
    return 0
  fi
  # Leftovers of an earlier, failed start: stop what is still ours.
  stop_cluster

  mkdir -p "$dir"
  # munged refuses folders others may write to, and runs as the munge user,
  # who must be able to reach its own folder below this one.
  chmod 755 "$dir"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/run"
  # The socket's folder must be reachable by every user who submits jobs.
  chown munge: "$dir/munge"
  chmod 755 "$dir/munge"

  local key=$dir/munge/munge.key socket=$dir/munge/munge.socket
  if [ ! -s "$key" ]; then
    runuser -u munge -- mungekey --create --keyfile="$key" ||
      fail "could not make a munge key in $dir/munge"
  fi
  runuser -u munge -- munged --socket="$socket" --key-file="$key" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
    --seed-file="$dir/munge/munged.seed" --force </dev/null ||
    { show_logs; fail "munged did not start"; }
  wait_file "$dir/munge/munged.pid" 50 || { show_logs; fail "munged wrote no pid file"; }
  record munged "$(cat "$dir/munge/munged.pid")"

  local cpus mem ctld_port d_port
  cpus=$(nproc)
  # Leave a tenth of the memory to the system; slurmd rejects a node that
  # claims more than it has.
  mem=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
  ctld_port=$(free_port) || fail "no free TCP port found"
  d_port=$(free_port "$ctld_port") || fail "no free TCP port found"

  cat >"$conf" <<EOF
# Single-node test cluster made by scripts/slurm-cluster.sh; everything below $dir.
ClusterName=suitetest
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SchedulerType=sched/backfill
# Start each array task as soon as a CPU frees up; Slurm's default lets a
# batch job wait up to 3 s, which would triple the test's waiting.
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
# Cancelled tasks get SIGTERM, then SIGKILL this many seconds later.
KillWait=5
MinJobAge=30
NodeName=localhost CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

  slurmctld -f "$conf" </dev/null || { show_logs; fail "slurmctld did not start"; }
  wait_file "$dir/run/slurmctld.pid" 100 || { show_logs; fail "slurmctld wrote no pid file"; }
  record slurmctld "$(cat "$dir/run/slurmctld.pid")"
  slurmd -f "$conf" -N localhost </dev/null || { show_logs; fail "slurmd did not start"; }
  wait_file "$dir/run/slurmd.pid" 100 || { show_logs; fail "slurmd wrote no pid file"; }
  record slurmd "$(cat "$dir/run/slurmd.pid")"

  local i state=""
  for ((i = 0; i < 300; i++)); do
    state=$(sinfo -h -n localhost -o %t 2>/dev/null || true)
    [ "$state" = idle ] && break
    running || break
    sleep 0.1
  done
  if [ "$state" != idle ]; then
    show_logs
    fail "the node did not become idle within 30 s (state: '${state:-none}')"
  fi
  print_export
}

case $action in
  start)
    if ! (start_cluster); then
      stop_cluster
      exit 1
    fi
    ;;
  stop) stop_cluster ;;
  *) usage ;;
esac
