#!/usr/bin/env bash
# What the mapping dump costs: the full E. coli run without and with the dump,
# taking turns, at each thread count, ROUNDS times; prints the median walls
# and their ratio.
#
#   bench/dump_bench.sh BINARY READS CONTIGS [ROUNDS] [THREADS...]   (default 3, 1 and 15)
#
# Runs in a scratch folder below ${TMPDIR:-/tmp}; an earlier dump is there
# to be replaced, as in repeated runs.
set -euo pipefail

bin=$(realpath "$1")
reads=$(realpath "$2")
contigs=$(realpath "$3")
rounds=${4:-3}
shift $(( $# < 4 ? $# : 4 ))
threads=("$@")
[ ${#threads[@]} -eq 0 ] && threads=(1 15)

work=$(mktemp -d "${TMPDIR:-/tmp}/dump-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jobs"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wall() {  # threads, extra argument
    local start end
    start=$(date +%s.%N)
    (cd "$work" && ASMGRADE_THREADS=$1 "$bin" "$reads" "$contigs" $2 > /dev/null)
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

for t in "${threads[@]}"; do
    plain=()
    dumped=()
    for ((i = 0; i < rounds; i++)); do
        plain+=("$(wall "$t" "")")
        dumped+=("$(wall "$t" 1)")
    done
    p=$(printf '%s\n' "${plain[@]}" | median)
    d=$(printf '%s\n' "${dumped[@]}" | median)
    printf 'threads %-3s without dump %6.2f s  with dump %6.2f s  ratio %.3f  (walls: %s | %s)\n' \
        "$t" "$p" "$d" "$(echo "$d / $p" | bc -l)" "${plain[*]}" "${dumped[*]}"
done
