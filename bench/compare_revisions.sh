#!/usr/bin/env bash
# Side-by-side wall times of an old revision of the tool and a new binary, in one run.
#
#   bench/compare_revisions.sh [-o REV] [-n BINARY] [-r ROUNDS] [-c CASES] [-t THREADS] [-s]
#
#   -o REV     old revision to build (default d1654f4, the last one that wrote every
#              output file directly)
#   -n BINARY  new binary (default build/vantrel)
#   -r ROUNDS  rounds per case (default 7)
#   -c CASES   the cases to run, out of "a b c" (default all)
#   -t THREADS OMP_NUM_THREADS of case (c) (default 8; 1 tells contention from work)
#   -s         also count the system calls of one run of case (a) under `strace -c -f`
#              (optional: strace may be missing; `apt-get install strace`)
#
# The old revision is checked out into a detached git worktree under the build folder
# (build/compare-revisions/<commit>/src; never committed, and kept for the next run) and
# built beside it in Release. The data are generated with a fixed seed, so every run
# of the script reads the same values. Each round runs old, then new (odd rounds) or new,
# then old (even rounds), so that a drift of the machine's load weighs on both alike; the
# case's output directory is emptied before every run. Printed per case: the median wall
# time of each, and the ratio new/old of the medians.
#
#   (a) every model written: 200 series of 300 values, one delay, every pair's text
#       model file (39,800 files);
#   (b) the default sweep over three delays with text model files past the default
#       thresholds: with `-e 0.05 -n 1` on the data of (a), and with the inference's
#       default settings on 12 series of 3000 values (a few seconds each);
#   (c) the loop on 8 threads on many short inferences: the first 20 series of the data of
#       (a) as sources of the next 20 (400 pairs), delays 1 to 150 (60,000 inferences),
#       the result log only, and with the JSON model file besides (`-m`).
#
# Nothing here runs in CI: `make bench` runs the Google Benchmarks bench/*_bench.cpp only.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
old_rev=d1654f4
new_bin=$repo/build/vantrel
rounds=7
cases="a b c"
threads=8
count_calls=false
while getopts "o:n:r:c:t:s" opt; do
    case $opt in
    o) old_rev=$OPTARG ;;
    n) new_bin=$(realpath "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    c) cases=$OPTARG ;;
    t) threads=$OPTARG ;;
    s) count_calls=true ;;
    *) sed -n '4,13p' "$0" >&2; exit 2 ;;
    esac
done
[[ -x $new_bin ]] || { echo "no new binary at $new_bin" >&2; exit 1; }

scratch=$repo/build/compare-revisions
old_commit=$(git -C "$repo" rev-parse --verify "$old_rev^{commit}")
old_src=$scratch/${old_commit:0:12}/src
old_bin=$scratch/${old_commit:0:12}/build/vantrel
mkdir -p "$scratch/data"

# The old revision's worktree and Release binary, one of each per revision.
build_old() {
    [[ -d $old_src ]] || git -C "$repo" worktree add --detach "$old_src" "$old_commit" >/dev/null
    cmake -S "$old_src" -B "$(dirname "$old_bin")" -DCMAKE_BUILD_TYPE=Release \
        -DVANTREL_TESTS=OFF >/dev/null
    cmake --build "$(dirname "$old_bin")" -j2 --target vantrel >/dev/null
}

# `series` lines of `length` values in [-0.5, 0.5), one series per line, from the
# minimal standard generator seeded with `seed`; each series after the first leans on the
# one before at the previous step, so that the automata have something to find.
make_data() {
    local series=$1 length=$2 seed=$3 file=$4
    [[ -s $file ]] && return
    awk -v n="$series" -v m="$length" -v s="$seed" 'BEGIN {
        for (i = 0; i < n; i++) {
            line = ""
            for (j = 0; j < m; j++) {
                s = (s * 48271) % 2147483647
                v = s / 2147483647 - 0.5
                if (i > 0 && j > 0) v = 0.5 * v + 0.5 * prev[j - 1]
                cur[j] = v
                line = line (j ? " " : "") sprintf("%.5f", v)
            }
            for (j = 0; j < m; j++) prev[j] = cur[j]
            print line
        }
    }' >"$file.part" && mv "$file.part" "$file"
}

# Nanoseconds of one run of `binary` with the case's arguments, in the case's folder.
time_run() {
    local binary=$1 folder=$2
    shift 2
    rm -rf "$folder/o" && mkdir -p "$folder/o"
    local start end
    start=$(date +%s%N)
    (cd "$folder" && "$binary" "$@" >/dev/null 2>"$folder/stderr") ||
        { echo "run failed: $binary $*" >&2; cat "$folder/stderr" >&2; exit 1; }
    end=$(date +%s%N)
    echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One case: `rounds` alternating runs of each binary, then the medians and their ratio.
compare() {
    local label=$1
    shift
    local folder=$scratch/run
    local old_times=() new_times=()
    for ((r = 1; r <= rounds; r++)); do
        if ((r % 2)); then
            old_times+=("$(time_run "$old_bin" "$folder" "$@")")
            new_times+=("$(time_run "$new_bin" "$folder" "$@")")
        else
            new_times+=("$(time_run "$new_bin" "$folder" "$@")")
            old_times+=("$(time_run "$old_bin" "$folder" "$@")")
        fi
    done
    local old new
    old=$(printf '%s\n' "${old_times[@]}" | median)
    new=$(printf '%s\n' "${new_times[@]}" | median)
    awk -v l="$label" -v o="$old" -v n="$new" -v r="$rounds" \
        'BEGIN { printf "%-44s old %7.3f s  new %7.3f s  new/old %.3f  (%d rounds)\n", l, o / 1e9, n / 1e9, n / o, r }'
}

# The system calls of one run of each binary: the calls per name, old and new side by side,
# the most frequent first.
count_system_calls() {
    command -v strace >/dev/null || { echo "strace not found: no system-call counts" >&2; return; }
    local folder=$scratch/run
    for side in old new; do
        local binary=$old_bin
        [[ $side == new ]] && binary=$new_bin
        rm -rf "$folder/o" && mkdir -p "$folder/o"
        (cd "$folder" && strace -c -f -o "$scratch/strace-$side" "$binary" "$@" >/dev/null 2>&1)
    done
    echo "system calls of case (a), one run each:"
    # A line of `strace -c` ends with the call's name; its fourth field is the number of calls.
    awk '$1 ~ /^[0-9.]+$/ && $NF != "total" {
             if (FILENAME ~ /old$/) { old[$NF] = $4; total_old += $4 } else { new[$NF] = $4; total_new += $4 }
             seen[$NF] = 1
         }
         END {
             printf "  %-20s %10s %10s\n", "call", "old", "new"
             for (c in seen) printf "  %-20s %10d %10d\n", c, old[c], new[c] | "sort -k3,3nr"
             close("sort -k3,3nr")
             printf "  %-20s %10d %10d\n", "total", total_old, total_new
         }' "$scratch/strace-old" "$scratch/strace-new"
}

build_old
data_a=$scratch/data/200x300.dat
data_b=$scratch/data/12x3000.dat
make_data 200 300 20260101 "$data_a"
make_data 12 3000 20260102 "$data_b"
echo "old: $old_rev ($old_bin)"
echo "new: $new_bin"

sources=$(seq -s ' ' 0 19)
targets=$(seq -s ' ' 20 39)
case_a=(-f "$data_a" -p 0 -B 1 -E 1 -n 1 -e 0.05 -q -m -J false -g -1 -A 1e9 -w o/)
case_c=(-f "$data_a" -p 0 -k "$sources : $targets" -B 1 -E 150 -n 1 -e 0.05 -q -l o/r.log)
for c in $cases; do
    case $c in
    a) compare "(a) every model written, 39,800 files" "${case_a[@]}" ;;
    b)
        compare "(b) -B 1 -E 3 -m -J false -e 0.05 -n 1" \
            -f "$data_a" -p 0 -B 1 -E 3 -q -m -J false -w o/ -e 0.05 -n 1
        compare "(b) -B 1 -E 3 -m -J false, default settings" \
            -f "$data_b" -p 0 -B 1 -E 3 -q -m -J false -w o/
        ;;
    c)
        OMP_NUM_THREADS=$threads compare "(c) $threads threads, 400 pairs, 150 delays" "${case_c[@]}"
        OMP_NUM_THREADS=$threads compare "(c) $threads threads, 400 pairs, 150 delays, -m" \
            "${case_c[@]}" -m -w o/
        ;;
    *) echo "no case '$c'" >&2; exit 2 ;;
    esac
done
if $count_calls; then count_system_calls "${case_a[@]}"; fi
