#!/usr/bin/env bash
# Whole-command benchmark: asmgrade on a full bacterial run (E. coli, 987,780
# reads of 100 bp, MEGAHIT contigs), side by side with three read mappers on
# the same input, then the aligner-core micro-benchmark.
#
# Usage: bash bench/run_bench.sh        (or: make bench)
#
# Environment:
#   ASMGRADE_DATA    folder holding ecoli_full/ (default: <repo>/../shared/data)
#   BENCH_BUILD_DIR  build folder with asmgrade (default: <repo>/build)
#   BENCH_DATA_DIR   scratch folder for the decompressed reads
#                    (default: <build>/bench-data; reused when intact)
#   BENCH_THREADS    thread counts to run, e.g. "1 15" (default: "1 <nproc>")
#   BENCH_QUICK=1    only T=<nproc>: skips the slow single-thread runs
#   BENCH_TOOLS      subset of "asmgrade bowtie2 bwa minimap2" (default: all)
#   BENCH_ROUNDS     rounds of runs (default: 1). With several, the tools take
#                    turns round by round at each thread count; the table gives
#                    each figure's median over the rounds, and each ratio as the
#                    median of the rounds' own ratios, so that a machine whose
#                    speed drifts between runs moves it less.
#
# Every command runs under /usr/bin/time -v in its own scratch folder
# (<build>/bench-runs/<tool>-T<threads>/, with a jobs/ folder; -r<round> is
# added with several rounds); its output and the time report stay there for
# inspection. The table is also saved as <build>/bench-runs/results.txt.
source "$(dirname "${BASH_SOURCE[0]}")/benchPaths.sh"
src_dir="$data_root/ecoli_full"
scratch="${BENCH_DATA_DIR:-$build_dir/bench-data}"
runs="$build_dir/bench-runs"
core_bench="$build_dir/bench/asmgrade_align_bench"

n_reads=987780
reads_md5=6ead07cbbb532bc123e68cf33b41f46d
reads_size=119410275

ncpu="$(nproc 2>/dev/null || echo 1)"
if [ -n "${BENCH_THREADS:-}" ]; then
  thread_counts="$BENCH_THREADS"
elif [ "${BENCH_QUICK:-0}" = 1 ]; then
  thread_counts="$ncpu"
else
  thread_counts="1 $ncpu"
fi
# Drop repeats (e.g. "1 1" on a one-core machine) but keep the order.
thread_counts="$(echo $thread_counts | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')"
tools="${BENCH_TOOLS:-asmgrade bowtie2 bwa minimap2}"
rounds="${BENCH_ROUNDS:-1}"

die() { echo "bench: $*" >&2; exit 1; }

for t in $thread_counts; do
  [[ "$t" =~ ^[1-9][0-9]*$ ]] || die "BENCH_THREADS: '$t' is not a positive thread count"
done
for tool in $tools; do
  case "$tool" in asmgrade|bowtie2|bwa|minimap2) ;; *) die "BENCH_TOOLS: unknown tool '$tool'" ;; esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || die "BENCH_ROUNDS: '$rounds' is not a positive number of rounds"

[ -x "$asmgrade_bin" ] || die "$asmgrade_bin not found: run 'make build' first"
[ -f "$src_dir/reads.fa.xz" ] || die "$src_dir/reads.fa.xz not found (set ASMGRADE_DATA)"
[ -f "$src_dir/asm_megahit.fa" ] || die "$src_dir/asm_megahit.fa not found (set ASMGRADE_DATA)"

# ---------------------------------------------------------------- tools
bash "$repo/scripts/setup-deps.sh" bowtie2 bwa minimap2 time
[ -x /usr/bin/time ] || die "/usr/bin/time missing"

# ---------------------------------------------------------------- data
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

reads_ok() {
  [ -f "$1" ] || return 1
  [ "$(file_size "$1")" = "$reads_size" ] || return 1
  if command -v md5sum >/dev/null; then
    [ "$(md5sum "$1" | cut -d' ' -f1)" = "$reads_md5" ] || return 1
  fi
}

mkdir -p "$scratch"
if reads_ok "$scratch/reads.fa"; then
  echo "bench: reusing $scratch/reads.fa"
else
  echo "bench: decompressing $src_dir/reads.fa.xz into $scratch/"
  xz -dc "$src_dir/reads.fa.xz" > "$scratch/reads.fa.part"
  mv "$scratch/reads.fa.part" "$scratch/reads.fa"
  reads_ok "$scratch/reads.fa" || die "$scratch/reads.fa: size or md5 differs from the expected one"
fi
if ! cmp -s "$src_dir/asm_megahit.fa" "$scratch/asm_megahit.fa"; then
  cp "$src_dir/asm_megahit.fa" "$scratch/asm_megahit.fa"
fi

# ---------------------------------------------------------------- runs
# The command line of <tool> at <threads>, run by bash -c inside the scratch
# folder. Index building counts: a mapper cannot map without its index and
# asmgrade builds its k-mer index inside the run, so each mapper's index build
# and its mapping run in ONE bash -c under a single time -v. The figures are
# then those of the pair: wall and CPU times are summed over both steps, peak
# memory is the larger of the two. bwa index has no thread option.
command_for() {
  local tool="$1" t="$2"
  case "$tool" in
    asmgrade) echo "ASMGRADE_THREADS=$t '$asmgrade_bin' reads.fa asm_megahit.fa" ;;
    bowtie2) echo "bowtie2-build --threads $t asm_megahit.fa idx && bowtie2 --end-to-end -p $t -f -x idx -U reads.fa -S /dev/null" ;;
    bwa) echo "bwa index -p idx asm_megahit.fa && bwa mem -t $t idx reads.fa > /dev/null" ;;
    minimap2) echo "minimap2 -x sr -a -t $t asm_megahit.fa reads.fa > /dev/null" ;;
  esac
}

# "h:mm:ss" or "m:ss.ss" -> seconds.
to_seconds() {
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"
}

time_field() {
  # The value after the last ": " of the line starting with the field name.
  grep -F "$2" "$1" | head -n1 | sed 's/.*: //'
}

# Figures by "<tool>/<threads>/<round>".
declare -A wall cpu mem status
failures=0

run_one() {
  local tool="$1" t="$2" round="$3" dir="$runs/$1-T$2"
  [ "$rounds" -eq 1 ] || dir="$dir-r$round"
  rm -rf "$dir"
  mkdir -p "$dir/jobs"
  ln -s "$scratch/reads.fa" "$dir/reads.fa"
  ln -s "$scratch/asm_megahit.fa" "$dir/asm_megahit.fa"
  local cmd
  cmd="$(command_for "$tool" "$t")"
  echo "$cmd" > "$dir/command.txt"
  echo "bench: $tool T=$t round $round/$rounds ... ($dir)"
  local rc=0
  (cd "$dir" && /usr/bin/time -v -o time.txt bash -c "$cmd" > stdout.log 2> stderr.log) || rc=$?
  local key="$tool/$t/$round"
  status[$key]=$rc
  if [ "$rc" -ne 0 ]; then
    failures=$((failures + 1))
    echo "bench: $tool T=$t failed with status $rc; see $dir/stderr.log" >&2
    tail -n 5 "$dir/stderr.log" >&2 || true
    return 0
  fi
  local user sys rss
  wall[$key]="$(to_seconds "$(time_field "$dir/time.txt" "Elapsed (wall clock) time")")"
  user="$(time_field "$dir/time.txt" "User time (seconds)")"
  sys="$(time_field "$dir/time.txt" "System time (seconds)")"
  rss="$(time_field "$dir/time.txt" "Maximum resident set size (kbytes)")"
  cpu[$key]="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
  mem[$key]="$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')"
  echo "bench:   wall ${wall[$key]} s, cpu ${cpu[$key]} s, peak ${mem[$key]} MB"
}

# Run private copies of the binaries: a rebuild of the build folder while the
# bench runs (it takes minutes) would otherwise mix two versions in one table.
mkdir -p "$runs"
cp "$asmgrade_bin" "$runs/asmgrade"
asmgrade_bin="$runs/asmgrade"
if [ -x "$core_bench" ]; then
  cp "$core_bench" "$runs/asmgrade_align_bench"
  core_bench="$runs/asmgrade_align_bench"
fi
revision="$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
load_start="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
bench_start=$SECONDS
for t in $thread_counts; do
  for round in $(seq "$rounds"); do
    for tool in $tools; do
      run_one "$tool" "$t" "$round"
    done
  done
done

# ---------------------------------------------------------------- table
# The median of the numbers given; "-" for none.
median() {
  if [ "$#" -eq 0 ]; then
    echo -
    return
  fi
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "-"; else if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio = this tool's wall time / asmgrade's wall time at the same thread
# count, taken round by round: below 1 the peer is faster than asmgrade.
table() {
  printf '%-9s %7s %10s %10s %9s %12s %7s\n' tool threads "wall s" "CPU s" "peak MB" "reads/s" ratio
  local t tool round key failed walls cpus mems ratios w
  for t in $thread_counts; do
    for tool in $tools; do
      failed=""
      walls=() cpus=() mems=() ratios=()
      for round in $(seq "$rounds"); do
        key="$tool/$t/$round"
        if [ "${status[$key]}" -ne 0 ]; then
          failed="${failed:-failed (status ${status[$key]}, round $round)}"
          continue
        fi
        walls+=("${wall[$key]}") cpus+=("${cpu[$key]}") mems+=("${mem[$key]}")
        if [ -n "${wall[asmgrade/$t/$round]:-}" ]; then
          ratios+=("$(awk -v p="${wall[$key]}" -v a="${wall[asmgrade/$t/$round]}" 'BEGIN { if (a > 0) printf "%.4f", p / a }')")
        fi
      done
      if [ -n "$failed" ]; then
        printf '%-9s %7s %10s\n' "$tool" "$t" "$failed"
        continue
      fi
      w="$(median "${walls[@]}")"
      printf '%-9s %7s %10s %10s %9.0f %12s %7s\n' "$tool" "$t" "$w" "$(median "${cpus[@]}")" "$(median "${mems[@]}")" \
        "$(awk -v w="$w" -v n="$n_reads" 'BEGIN { if (w > 0) printf "%.0f", n / w; else print "-" }')" \
        "$(median "${ratios[@]}")"
    done
  done
}

echo
{
  if [ "$rounds" -eq 1 ]; then
    echo "Whole command on ecoli_full ($n_reads reads, asm_megahit.fa), $ncpu cores; ratio = wall / asmgrade wall"
  else
    echo "Whole command on ecoli_full ($n_reads reads, asm_megahit.fa), $ncpu cores; medians of $rounds rounds;" \
      "ratio = median of each round's wall / asmgrade wall"
  fi
  echo "source tree at $revision; load average at start $load_start, at end $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
  table
} | tee "$runs/results.txt"
echo "(whole-command runs took $((SECONDS - bench_start)) s)"

# ---------------------------------------------------------------- core
echo
if [ -x "$core_bench" ]; then
  echo "Aligner core (banded alignment, 100-base reads against 115-base windows, band 15):"
  # Five repetitions: the median resists a busy neighbour better than one
  # run, and the best of them is what the core does when none is busy.
  "$core_bench" --benchmark_counters_tabular=true --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true | tee "$runs/core.txt"
  awk '/_(median|max) / { name = $1; sub(/^BM_/, "", name);
                          kind = name ~ /_median$/ ? "median of 5): " : "best of 5):   ";
                          sub(/_(median|max)$/, "", name);
                          printf "aligner core cells/s (%s%-16s %s\n", kind, name, $NF }' "$runs/core.txt"
else
  echo "bench: $core_bench not built (Google Benchmark missing?): aligner core benchmark skipped"
fi

if [ "$failures" -ne 0 ]; then
  die "$failures run(s) failed"
fi
