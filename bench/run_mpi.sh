#!/usr/bin/env bash
# Cluster benchmark on one machine: asmgrade against asmgrade-mpi on the M
# mock community of the scale benchmark (25 Mbp of contigs, 2 M reads, made
# by bench/mockCommunity.cpp), at 1 process x all threads, 3 processes x a
# third of them and one process per core x 1 thread. Every run's standard
# output (timings aside), summary line and (with the dump) mapping.dump must
# equal asmgrade's. Reports wall time, peak memory of the first process and
# of the largest other one, the batches the other processes prepared and the
# bytes sent each way per read they prepared.
#
# Also asmgrade at a third of the threads, from which the sequential share S
# of T(t) = S + W / t follows.
#
# Usage: bash bench/run_mpi.sh        (or: make bench-mpi)
#
# Environment:
#   ASMGRADE_DATA     folder holding ecoli_full/ (default: <repo>/../shared/data)
#   BENCH_BUILD_DIR   build folder with asmgrade-mpi (default: <repo>/build)
#   BENCH_MPI_DIR     where the set and the runs go (default: $XDG_CACHE_HOME/asmgrade-bench/mpi)
#   BENCH_CONTIGS, BENCH_READS  the set's size (default: 25000000 and 2000000, the M set)
#   BENCH_SET         a folder with reads.fa and contigs.fa to use instead of making the set
#   BENCH_CONFIGS     the configurations to run, by name (default: all of them)
#   BENCH_REPEATS     runs of each configuration; the median is reported (default: 3)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
genome="${ASMGRADE_DATA:-$repo/../shared/data}/ecoli_full/genome.fa"
build_dir="${BENCH_BUILD_DIR:-$repo/build}"
work="${BENCH_MPI_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/asmgrade-bench/mpi}"
contig_bases="${BENCH_CONTIGS:-25000000}"
reads="${BENCH_READS:-2000000}"
repeats="${BENCH_REPEATS:-3}"
cores="$(nproc 2>/dev/null || echo 1)"
third=$(( cores / 3 > 0 ? cores / 3 : 1 ))
seed=1

die() { echo "bench-mpi: $*" >&2; exit 1; }
for bin in asmgrade asmgrade-mpi bench/asmgrade_mock_community; do
  [ -x "$build_dir/$bin" ] || die "$build_dir/$bin not found: run 'make build' with MPI installed"
done
command -v mpirun >/dev/null || die "mpirun not found (scripts/setup-deps.sh installs Open MPI)"

set_dir="${BENCH_SET:-$work/set-$contig_bases-$reads-$seed}"
if [ -n "${BENCH_SET:-}" ]; then
  [ -f "$set_dir/reads.fa" ] && [ -f "$set_dir/contigs.fa" ] || die "$set_dir holds no reads.fa and contigs.fa"
elif [ ! -f "$set_dir/reads.fa" ]; then
  [ -f "$genome" ] || die "$genome not found (set ASMGRADE_DATA)"
  mkdir -p "$set_dir"
  "$build_dir/bench/asmgrade_mock_community" "$genome" "$set_dir" "$contig_bases" "$reads" "$seed"
fi

mpirun_args=(--oversubscribe --allow-run-as-root --mca btl self,vader --bind-to none)
mask() { sed -E 's/(buildHash done in |Done in )[^ ]+ seconds\./\1T seconds./' "$1"; }

# run NAME THREADS [PROCESSES]: one run in its own folder; prints "seconds
# peak_kb peak_kb_of_the_largest_other_process" (each process writes its own
# peak to time.RANK.txt).
run() {
  local name="$1" threads="$2" ranks="${3:-}" dir="$work/runs/$1"
  rm -rf "$dir" && mkdir -p "$dir/jobs"
  ln -s "$set_dir/reads.fa" "$dir/reads.fa"
  ln -s "$set_dir/contigs.fa" "$dir/contigs.fa"
  local start end
  start=$(date +%s.%N)
  if [ -z "$ranks" ]; then
    (cd "$dir" && ASMGRADE_THREADS=$threads /usr/bin/time -f "%M" -o time.0.txt \
      "$build_dir/asmgrade" reads.fa contigs.fa 1 > out.txt 2> err.txt)
  else
    (cd "$dir" && ASMGRADE_THREADS=$threads ASMGRADE_MPI_TRAFFIC=1 \
      mpirun "${mpirun_args[@]}" -np "$ranks" bash -c \
      'exec /usr/bin/time -f "%M" -o "time.${OMPI_COMM_WORLD_RANK:-0}.txt" "$@"' rank \
      "$build_dir/asmgrade-mpi" reads.fa contigs.fa 1 > out.txt 2> err.txt)
  fi
  end=$(date +%s.%N)
  local others=0 r
  for r in "$dir"/time.[1-9]*.txt; do
    [ -f "$r" ] || continue
    others=$(( $(tail -n1 "$r") > others ? $(tail -n1 "$r") : others ))
  done
  echo "$(echo "$end - $start" | bc) $(tail -n1 "$dir/time.0.txt") $others"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# asmgrade at a third of the threads too: with all of them, the two times
# give the run's sequential share, S in T(t) = S + W / t.
configs=("asmgrade $cores" "asmgrade-$third $third" "mpi-1x$cores $cores 1" "mpi-3x$third $third 3" "mpi-${cores}x1 1 $cores")
if [ -n "${BENCH_CONFIGS:-}" ]; then
  chosen=("${configs[0]}")  # asmgrade at all threads: every other run is checked against it
  for config in "${configs[@]}"; do
    case " $BENCH_CONFIGS " in *" ${config%% *} "*) [ "$config" = "${configs[0]}" ] || chosen+=("$config") ;; esac
  done
  configs=("${chosen[@]}")
fi
results="$work/runs/results.md"
mkdir -p "$work/runs"
{
  echo "| configuration | wall s (median of $repeats) | against asmgrade | peak MB, first process | peak MB, largest other | batches elsewhere | bytes sent per read | bytes back per read | sweep's own s | sweeping s |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
} > "$results"
for config in "${configs[@]}"; do
  set -- $config
  name="$1"
  times=()
  for r in $(seq "$repeats"); do
    read -r seconds peak other < <(run "$name" "$2" "${3:-}")
    times+=("$seconds")
  done
  dir="$work/runs/$name"
  [ "$name" = asmgrade ] && all_wall="$(printf '%s\n' "${times[@]}" | median)"
  [ "$name" = "asmgrade-$third" ] && third_wall="$(printf '%s\n' "${times[@]}" | median)"
  if [ "$name" != asmgrade ]; then
    base="$work/runs/asmgrade"
    cmp -s <(mask "$dir/out.txt") <(mask "$base/out.txt") || die "$name: standard output differs from asmgrade's"
    cmp -s "$dir/mapping.dump" "$base/mapping.dump" || die "$name: mapping.dump differs from asmgrade's"
    cmp -s "$dir/jobs/contigs.fa.done" "$base/jobs/contigs.fa.done" || die "$name: summary line differs"
  fi
  traffic="$(grep '^cluster: ' "$dir/err.txt" || true)"
  batches="$(echo "$traffic" | awk '{print $2}')"
  # "cluster: B batches of R reads prepared on other processes, S bytes sent,
  # R bytes received, O s of the sweep's own in W s of sweeping"
  sent="$(echo "$traffic" | awk '{if (NF && $5) printf "%.0f", $11 / $5}')"
  back="$(echo "$traffic" | awk '{if (NF && $5) printf "%.0f", $14 / $5}')"
  own="$(echo "$traffic" | awk '{if (NF) printf "%.1f", $17}')"
  sweeping="$(echo "$traffic" | awk '{if (NF) printf "%.1f", $24}')"
  seconds="$(printf '%s\n' "${times[@]}" | median)"
  wall="$(echo "$seconds" | awk '{printf "%.1f", $1}')"
  others="-"
  [ "$other" -gt 0 ] && others=$(( other / 1024 ))
  ratio="$(echo "$seconds $all_wall" | awk '{printf "%.2f", $1 / $2}')"
  echo "| $name | $wall | $ratio | $(( peak / 1024 )) | $others | ${batches:--} | ${sent:--} | ${back:--} | ${own:--} | ${sweeping:--} |" >> "$results"
done
# T(t) = S + W / t through the two asmgrade runs.
[ -n "${third_wall:-}" ] || { cat "$results"; exit 0; }
echo "" >> "$results"
echo "$all_wall $third_wall $cores $third" | awk '{w = ($2 - $1) / (1 / $4 - 1 / $3); s = $1 - w / $3;
  printf "sequential share: S = %.1f s of %.1f s at %d threads (parallel work W = %.1f thread-seconds)\n", s, $1, $3, w}' >> "$results"
cat "$results"
