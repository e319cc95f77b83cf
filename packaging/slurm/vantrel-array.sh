#!/bin/bash
#SBATCH --job-name=vantrel
#SBATCH --cpus-per-task=1
#SBATCH --output=vantrel-%A_%a.out
#
# One shard of a vantrel-batch run per task of a Slurm job array. The arguments are those of
# vantrel-batch; each task adds --shard with its place in the array and --report with a file
# of its own, so the tasks share one list with no overlap and their reports together record
# every file once:
#
#   sbatch --array=0-15 vantrel-array.sh --width 800 --height 600 \
#     --pattern /shared/out/%FILE% /shared/photos
#
# Every task must see the same list: the same paths on every node, folders listed in the same
# order (the same locale), and outputs outside the folders being scanned (an absolute
# --pattern), else a late task would scan the outputs of an early one. A list made once with
# find and given with --files-from (-0 for NUL-separated names) meets all of that.
#
# The environment:
#   VANTREL_BATCH    the program (default: vantrel-batch on the PATH)
#   VANTREL_REPORTS  the folder of the reports, report-<job>_<task>.jsonl (default: the
#                    folder sbatch was called in)
#   VANTREL_JOBS     files processed at once by each task (default: the CPUs Slurm gave it)
# Standard input is not a terminal, so existing outputs are skipped (a task run again after a
# node failed goes on where it stopped) unless --overwrite is given.
# The task's exit status is vantrel-batch's, so sacct shows the tasks that had failed files.
set -u

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
  echo "vantrel-array.sh: not a task of a job array (submit it with sbatch --array=0-N)" >&2
  exit 2
fi
first=${SLURM_ARRAY_TASK_MIN:-0}
last=${SLURM_ARRAY_TASK_MAX:-$((first + SLURM_ARRAY_TASK_COUNT - 1))}
# A shard is a position in an unbroken run of task ids: an array with steps or gaps
# (--array=0-15:2, --array=1,5) would leave shards that no task takes.
if [ $((last - first + 1)) -ne "$SLURM_ARRAY_TASK_COUNT" ]; then
  echo "vantrel-array.sh: the task ids must follow one another (such as --array=0-15)" >&2
  exit 2
fi
shard=$((SLURM_ARRAY_TASK_ID - first))

reports=${VANTREL_REPORTS:-${SLURM_SUBMIT_DIR:-.}}
report=$reports/report-${SLURM_ARRAY_JOB_ID:-job}_${SLURM_ARRAY_TASK_ID}.jsonl
jobs=${VANTREL_JOBS:-${SLURM_CPUS_PER_TASK:-1}}

exec "${VANTREL_BATCH:-vantrel-batch}" --shard "$shard/$SLURM_ARRAY_TASK_COUNT" --report "$report" \
  --jobs "$jobs" "$@"
