#!/usr/bin/env bash
# A real single-node Slurm on this machine runs packaging/slurm/vantrel-array.sh as a job array
# of four tasks over 200 files: every output is written exactly once, and the four reports
# together record the 200 files.
#   slurm_array_test.sh BIN_DIR SOURCE_DIR
# Needs root (slurmd starts the tasks as their user) and Debian's slurm-wlm and munge; skipped
# (exit 77) with the reason otherwise. munged, slurmctld and slurmd run in the foreground from a
# temporary folder with a configuration of their own (no systemd, nothing under /etc) and are
# stopped by their process ids on every way out. Every wait has a time limit.
set -uo pipefail
bin=$(realpath "$1")
source=$(realpath "$2")

python=/usr/bin/python3  # Debian's, where python3-pil is installed
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root: slurmd runs the tasks as their user (.ci/run runs it as root)"
for tool in munged slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages slurm-wlm and munge)"
done

files=200
tasks=4
work=$(mktemp -d /tmp/vantrel-slurm.XXXXXX) || exit 1
chmod 755 "$work"
pids=()

# Stops what this test started, by process id: politely, then for good.
stop_daemons() {
  local pid deadline
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  deadline=$((SECONDS + 15))
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      echo "$pid did not stop: killed"
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  pids=()
}
show_logs() {
  local log
  for log in "$work"/*.log "$work"/task-*.out; do
    [ -f "$log" ] || continue
    echo "--- $log"
    tail -n 30 "$log"
  done
}
# Processes left from the tasks: those working in the temporary folder. Killed by their ids.
leftovers() {
  local proc pid found=()
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$pid" = $$ ] && continue
    case $(readlink "$proc/cwd" 2>/dev/null) in "$work" | "$work"/*) found+=("$pid") ;; esac
  done
  echo "${found[*]}"
}
cleanup() {
  # Jobs still known to slurmctld are cancelled first, so that no task outlives the daemons.
  if [ -n "${SLURM_CONF:-}" ] && [ ${#pids[@]} -gt 1 ]; then
    timeout 10 scancel --quiet --user=root 2>/dev/null
    local deadline=$((SECONDS + 10))
    while [ -n "$(timeout 5 squeue -h -o %i 2>/dev/null)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  fi
  stop_daemons
  local rest
  rest=$(leftovers)
  if [ -n "$rest" ]; then
    echo "processes of the tasks left behind, killed: $rest"
    # shellcheck disable=SC2086
    kill -KILL $rest 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL  $*"
  show_logs
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: until the command succeeds.
wait_for() {
  local limit=$1 description=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "$description (not within $limit s)"
    sleep 0.1
  done
}

# Two free ports, different ones: both sockets are held until both are known.
free_ports() {
  "$python" -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))'
}

# --- munge ---------------------------------------------------------------------------------
mkdir -p "$work/munge" && chmod 755 "$work/munge"  # munged wants its socket's folder open to all
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/munged.log" --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  >>"$work/munged.log" 2>&1 &
pids+=($!)
wait_for 10 "munged listens on $socket" test -S "$socket"

# --- slurm ---------------------------------------------------------------------------------
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool" "$work/in" "$work/out" "$work/reports"
read -r controller_port daemon_port < <(free_ports)
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=vantreltest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$daemon_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=10 State=UP
EOF
slurmctld -D -i -f "$SLURM_CONF" >>"$work/slurmctld.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >>"$work/slurmd.log" 2>&1 &
pids+=($!)
node_idle() { [ "$(timeout 5 sinfo -h -N -n "$host" -o %t 2>/dev/null)" = idle ]; }
wait_for 40 "the node $host is idle in slurmctld" node_idle

# --- the array -----------------------------------------------------------------------------
sample=$source/tests/suites/png/pngsuite/basn2c08.png
[ -f "$sample" ] || fail "no sample picture at $sample"
for ((i = 0; i < files; i++)); do cp "$sample" "$work/in/photo $i.png"; done

# The outputs go outside the scanned folder, as the script's notes ask.
if ! timeout 60 sbatch --wait --quiet --array=0-$((tasks - 1)) --chdir="$work" --output="$work/task-%a.out" \
  --export=ALL,VANTREL_BATCH="$bin/vantrel-batch",VANTREL_REPORTS="$work/reports" \
  "$source/packaging/slurm/vantrel-array.sh" --width 8 --height 8 --format png \
  --pattern "$work/out/%FILE%" "$work/in"; then
  fail "sbatch --wait: the array did not end well within 60 s"
fi
echo "ok    sbatch --wait ran the array of $tasks tasks"

written=$(find "$work/out" -type f -name "*.png" -printf . | wc -c)
[ "$written" -eq $files ] || fail "$written outputs written, $files expected"
for ((i = 0; i < files; i++)); do
  [ -s "$work/out/photo $i.png" ] || fail "no output for photo $i.png"
done
echo "ok    every one of the $files files has its output"

reports=("$work"/reports/report-*.jsonl)
[ ${#reports[@]} -eq $tasks ] || fail "${#reports[@]} reports, $tasks expected: ${reports[*]}"
# Every line parses as JSON; each source is processed exactly once over all reports (a file
# written by two tasks would show twice), and the summaries' totals add up to the files.
if ! "$python" - "$files" "$tasks" "${reports[@]}" <<'EOF'; then
import collections, json, sys
files, tasks, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
sources = collections.Counter()
total = processed = 0
shards = set()
for path in paths:
    lines = [json.loads(line) for line in open(path, encoding="utf-8")]
    summary = lines[-1]
    assert summary["type"] == "summary", path
    assert all(line["type"] == "file" and line["result"] == "processed" for line in lines[:-1]), path
    sources.update(line["source"] for line in lines[:-1])
    total += summary["total"]
    processed += summary["processed"]
    shards.add(summary["shard"])
twice = [source for source, count in sources.items() if count != 1]
assert not twice, f"recorded more than once: {twice}"
assert len(sources) == files, f"{len(sources)} files recorded"
assert total == files and processed == files, f"summaries: total {total}, processed {processed}"
assert shards == {f"{k}/{tasks}" for k in range(tasks)}, shards
EOF
  fail "the reports do not add up"
fi
echo "ok    the $tasks reports record the $files files once each"

stop_daemons
rest=$(leftovers)
[ -z "$rest" ] || fail "processes of the tasks still run: $rest"
for pid_file in "$work/slurmctld.pid" "$work/slurmd.pid"; do
  if [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    fail "a daemon of $pid_file still runs"
  fi
done
echo "ok    munged, slurmctld and slurmd stopped"
