#!/usr/bin/env bash
# A Slurm job array that converts one list of GIF and Targa files to JPEG:
# each task takes its share of the list and runs picvane-convert --batch on
# the cores Slurm gave it.
#
#   sbatch --array=0-15 picvane-convert-array.sh [-0] LIST REPORT_DIR [OPTION...]
#
# LIST holds one name a line, or with -0 names ending in NUL (find -print0).
# Task k of n takes the k-th of n consecutive slices of the list and writes
# its report to REPORT_DIR/part-K.jsonl (K with six digits), so the parts
# joined in name order are one report in list order. OPTIONs go to
# picvane-convert (--quality 90, --skip-up-to-date, ...); PICVANE_CONVERT
# names another picvane-convert than the one on PATH.
#
#SBATCH --job-name=picvane-convert
#SBATCH --cpus-per-task=4
#SBATCH --output=picvane-convert-%A_%a.out

set -euo pipefail

separator=$'\n'
if [[ ${1-} == -0 ]]; then
    separator=''
    shift
fi
if (($# < 2)); then
    echo "usage: sbatch --array=0-N $0 [-0] LIST REPORT_DIR [OPTION...]" >&2
    exit 2
fi
list=$1 report_dir=$2
shift 2

# Slurm's values are read as decimal numbers only: bash arithmetic would run
# a command substitution hidden in one, and take 010 for octal.
decimal() {
    local name=$1 value=$2
    if [[ ! $value =~ ^[0-9]{1,9}$ ]]; then
        echo "$0: $name is not a decimal number: $value" >&2
        exit 2
    fi
    echo $((10#$value))
}

task=${SLURM_ARRAY_TASK_ID:?"not a job array task: SLURM_ARRAY_TASK_ID is unset"}
count=${SLURM_ARRAY_TASK_COUNT:?"not a job array task: SLURM_ARRAY_TASK_COUNT is unset"}
task=$(decimal SLURM_ARRAY_TASK_ID "$task")
count=$(decimal SLURM_ARRAY_TASK_COUNT "$count")
first_task=$(decimal SLURM_ARRAY_TASK_MIN "${SLURM_ARRAY_TASK_MIN:-0}")
# picvane-convert takes at most 256 workers; a larger node still runs 256.
jobs=$(decimal SLURM_CPUS_PER_TASK "${SLURM_CPUS_PER_TASK:-1}")
if ((jobs > 256)); then jobs=256; fi
if ((jobs < 1)); then jobs=1; fi
index=$((task - first_task))
if ((count < 1 || index < 0 || index >= count)); then
    echo "$0: task $task is not one of $count consecutive tasks; give --array a range without steps" >&2
    exit 2
fi

mapfile -t -d "$separator" names < "$list"
first=$((${#names[@]} * index / count))
end=$((${#names[@]} * (index + 1) / count))

mkdir -p "$report_dir"
report=$(printf '%s/part-%06d.jsonl' "$report_dir" "$index")
if ((first == end)); then
    : > "$report"
    exit 0
fi
printf '%s\0' "${names[@]:first:end-first}" |
    "${PICVANE_CONVERT:-picvane-convert}" --batch -0 --files-from - \
        -j "$jobs" --report "$report" "$@"
