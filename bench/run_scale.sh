#!/usr/bin/env bash
# Scale benchmark: asmgrade on mock communities that grow the work, S (5 Mbp
# of contigs, 1 M reads), M (25 Mbp, 2 M reads) and L (100 Mbp, 4 M reads),
# made from the E. coli genome by bench/mockCommunity.cpp; and on three
# low-complexity inputs (polyA: a 1 Mbp poly-A contig and 10 poly-A reads;
# AC: 100 kbp of (AC)n and 100 reads; TTAGGG: 120 kbp of (TTAGGG)n and 300
# reads, half of each read set reverse complemented).
#
# Usage: bash bench/run_scale.sh        (or: make bench-scale)
#
# Environment:
#   ASMGRADE_DATA      folder holding ecoli_full/ (default: <repo>/../shared/data)
#   BENCH_BUILD_DIR    build folder with asmgrade (default: <repo>/build)
#   BENCH_SCALE_CACHE  where the generated sets live, reused while the
#                      generator and its arguments are unchanged (default:
#                      $XDG_CACHE_HOME/asmgrade-bench or ~/.cache/asmgrade-bench)
#   BENCH_SIZES        sets to run (default: "S M L polyA AC TTAGGG")
#   BENCH_THREADS      thread counts (default: "1 <nproc>"); the low-complexity
#                      sets, minimap2 and the fits run at the largest only
#   BENCH_DUMP         "0", "1" or "0 1" (default): without and with the dump
#   BENCH_FITS=0       skips the memory fits
#
# Each run is timed by /usr/bin/time -v in <cache>/runs/<set>-T<t>-d<dump>/,
# with ASMGRADE_SPIKE_STATS set, so that the spike stage's time and hits are
# on standard error. minimap2 -x sr -a runs on M and L in the same run. The
# fits: peak memory against reads (half and all of the S reads on the S
# contigs) and against contig bases (the first 100,000 S reads on each of S,
# M and L that is asked for). The table goes to <cache>/runs/results.md.
source "$(dirname "${BASH_SOURCE[0]}")/benchPaths.sh"
genome="$data_root/ecoli_full/genome.fa"
cache="${BENCH_SCALE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/asmgrade-bench}"
sizes="${BENCH_SIZES:-S M L polyA AC TTAGGG}"
ncpu="$(nproc 2>/dev/null || echo 1)"
thread_counts="$(echo ${BENCH_THREADS:-1 $ncpu} | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')"
dumps="${BENCH_DUMP:-0 1}"
seed=1
fit_reads=100000

die() { echo "bench-scale: $*" >&2; exit 1; }

for t in $thread_counts; do
  [[ "$t" =~ ^[1-9][0-9]*$ ]] || die "BENCH_THREADS: '$t' is not a positive thread count"
done
max_threads="$(echo $thread_counts | tr ' ' '\n' | sort -n | tail -n1)"
for s in $sizes; do
  case "$s" in S|M|L|polyA|AC|TTAGGG) ;; *) die "BENCH_SIZES: unknown set '$s'" ;; esac
done
for d in $dumps; do
  case "$d" in 0|1) ;; *) die "BENCH_DUMP: '$d' is neither 0 nor 1" ;; esac
done

generator="$build_dir/bench/asmgrade_mock_community"
[ -x "$asmgrade_bin" ] || die "$asmgrade_bin not found: run 'make build' first"
[ -x "$generator" ] || die "$generator not found: run 'make build' first"
[ -f "$genome" ] || die "$genome not found (set ASMGRADE_DATA)"

bash "$repo/scripts/setup-deps.sh" minimap2 time

# ---------------------------------------------------------------- data
contig_bases() { case "$1" in S) echo 5000000 ;; M) echo 25000000 ;; L) echo 100000000 ;; esac; }
read_count() { case "$1" in S) echo 1000000 ;; M) echo 2000000 ;; L) echo 4000000 ;; esac; }

# A contig of the repeated unit, and reads of 100 bases cut from it at
# every phase, every other one reverse complemented.
periodic_set() {
  local dir="$1" unit="$2" size="$3" reads="$4"
  awk -v unit="$unit" -v size="$size" -v reads="$reads" -v contigs="$dir/contigs.fa" -v out="$dir/reads.fa" 'BEGIN {
    contig = unit; while (length(contig) < size) contig = contig contig;
    contig = substr(contig, 1, size);
    print ">repeat" > contigs; print contig > contigs;
    comp["A"] = "T"; comp["C"] = "G"; comp["G"] = "C"; comp["T"] = "A";
    for (i = 0; i < reads; i++) {
      r = substr(contig, 1 + i % length(unit), 100);
      if (i % 2) { t = ""; for (k = 100; k >= 1; k--) t = t comp[substr(r, k, 1)]; r = t }
      print ">read_" i > out; print r > out;
    }
  }' </dev/null
}

# The generator's source and arguments name a set: a set made by another
# version is made anew.
make_set() {
  local set="$1" dir="$cache/$1" stamp
  case "$set" in
    S|M|L) stamp="$(md5sum "$repo/bench/mockCommunity.cpp" | cut -d' ' -f1) $(contig_bases "$set") $(read_count "$set") $seed" ;;
    *) stamp="periodic-1 $set" ;;
  esac
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "bench-scale: making set $set in $dir"
  local started=$SECONDS
  case "$set" in
    S|M|L) "$generator" "$genome" "$dir" "$(contig_bases "$set")" "$(read_count "$set")" "$seed" ;;
    polyA) periodic_set "$dir" A 1000000 10 ;;
    AC) periodic_set "$dir" AC 100000 100 ;;
    TTAGGG) periodic_set "$dir" TTAGGG 120000 300 ;;
  esac
  echo "bench-scale:   made in $((SECONDS - started)) s"
  echo "$stamp" > "$dir/stamp"
}

for s in $sizes; do make_set "$s"; done
if [ "${BENCH_FITS:-1}" = 1 ]; then
  make_set S
  # Read subsets for the fits: FASTA of one line per sequence.
  for n in $(( $(read_count S) / 2 )) $fit_reads; do
    [ -f "$cache/S/reads-$n.fa" ] || head -n $((2 * n)) "$cache/S/reads.fa" > "$cache/S/reads-$n.fa"
  done
fi

# ---------------------------------------------------------------- runs
to_seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"; }
time_field() { grep -F "$2" "$1" | head -n1 | sed 's/.*: //'; }

runs="$cache/runs"
mkdir -p "$runs"
cp "$asmgrade_bin" "$runs/asmgrade"
asmgrade_bin="$runs/asmgrade"
results="$runs/results.md"
: > "$results.rows"

# run NAME THREADS DUMP READS CONTIGS [minimap2]: one timed run; appends a
# row "name threads dump wall cpu peakMB collections hits spikeSeconds nsPerHit".
run() {
  local name="$1" t="$2" d="$3" reads="$4" contigs="$5" tool="${6:-asmgrade}"
  local dir="$runs/$name-T$t-d$d"
  [ "$tool" = asmgrade ] || dir="$runs/$name-T$t-$tool"
  rm -rf "$dir"
  mkdir -p "$dir/jobs"
  local cmd
  if [ "$tool" = minimap2 ]; then
    cmd="minimap2 -x sr -a -t $t '$contigs' '$reads' > /dev/null"
  else
    cmd="ASMGRADE_SPIKE_STATS=1 ASMGRADE_THREADS=$t '$asmgrade_bin' '$reads' '$contigs'"
    [ "$d" = 0 ] || cmd="$cmd 1"
  fi
  echo "$cmd" > "$dir/command.txt"
  echo "bench-scale: $name T=$t dump=$d $tool ..."
  local rc=0
  (cd "$dir" && /usr/bin/time -v -o time.txt bash -c "$cmd" > stdout.log 2> stderr.log) || rc=$?
  rm -f "$dir/mapping.dump"
  if [ "$rc" -ne 0 ]; then
    echo "bench-scale: $name T=$t failed with status $rc; see $dir/stderr.log" >&2
    echo "$name $t $d failed - - - - - - $tool" >> "$results.rows"
    return 0
  fi
  local wall cpu rss spike
  wall="$(to_seconds "$(time_field "$dir/time.txt" "Elapsed (wall clock) time")")"
  cpu="$(awk -v u="$(time_field "$dir/time.txt" "User time (seconds)")" \
             -v s="$(time_field "$dir/time.txt" "System time (seconds)")" 'BEGIN { printf "%.2f", u + s }')"
  rss="$(awk -v k="$(time_field "$dir/time.txt" "Maximum resident set size (kbytes)")" 'BEGIN { printf "%.0f", k / 1024 }')"
  # "spike stage: C collections, H hits, S s, N ns per hit; of them L listing
  # every sequence hit, with LH hits": the listings left out of the counts
  # per read, kept in the time per hit.
  spike="$(awk '/^spike stage:/ { print $3 - $15, $5 - $21, $7, $9 }' "$dir/stderr.log" | tail -n1)"
  [ -n "$spike" ] || spike="- - - -"
  echo "$name $t $d $wall $cpu $rss $spike $tool" >> "$results.rows"
  echo "bench-scale:   wall $wall s, cpu $cpu s, peak $rss MB, spike stage (collections hits s ns/hit) $spike"
}

revision="$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
load_start="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
for s in $sizes; do
  case "$s" in
    S|M|L)
      for t in $thread_counts; do
        for d in $dumps; do run "$s" "$t" "$d" "$cache/$s/reads.fa" "$cache/$s/contigs.fa"; done
      done
      case "$s" in M|L) run "$s" "$max_threads" - "$cache/$s/reads.fa" "$cache/$s/contigs.fa" minimap2 ;; esac
      ;;
    *) run "$s" "$max_threads" 0 "$cache/$s/reads.fa" "$cache/$s/contigs.fa" ;;
  esac
done
if [ "${BENCH_FITS:-1}" = 1 ]; then
  for d in $dumps; do
    run "fitS-half" "$max_threads" "$d" "$cache/S/reads-$(( $(read_count S) / 2 )).fa" "$cache/S/contigs.fa"
    [ -n "$(awk -v d="$d" -v t="$max_threads" '$1 == "S" && $2 == t && $3 == d' "$results.rows")" ] ||
      run "S" "$max_threads" "$d" "$cache/S/reads.fa" "$cache/S/contigs.fa"
  done
  for s in S M L; do
    [ -f "$cache/$s/contigs.fa" ] || continue
    run "fit100k-$s" "$max_threads" 0 "$cache/S/reads-$fit_reads.fa" "$cache/$s/contigs.fa"
  done
fi

# ---------------------------------------------------------------- table
reads_of() { grep -c '^>' "$1"; }
bases_of() { grep -v '^>' "$1" | tr -d '\n' | wc -c; }
{
  echo "Scale benchmark, $ncpu cores, source tree at $revision, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "load average at start $load_start, at end $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
  echo
  echo "| set | tool | threads | dump | wall s | CPU s | peak MB | hits per read | spike stage s (thread sum) | ns per hit |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  while read -r name t d wall cpu rss coll hits ss nsph tool; do
    case "$name" in fit*) continue ;; esac
    hpr="-"
    [ "$hits" = - ] || hpr="$(awk -v h="$hits" -v c="$coll" 'BEGIN { printf "%.0f", (c > 0 ? 2 * h / c : 0) }')"
    echo "| $name | $tool | $t | $d | $wall | $cpu | $rss | $hpr | $ss | $nsph |"
  done < "$results.rows"
  for s in M L; do
    a="$(awk -v s="$s" -v t="$max_threads" '$1 == s && $2 == t && $3 == 0 && $11 == "asmgrade" { print $4 }' "$results.rows")"
    m="$(awk -v s="$s" -v t="$max_threads" '$1 == s && $2 == t && $11 == "minimap2" { print $4 }' "$results.rows")"
    [ -n "$a" ] && [ -n "$m" ] && [ "$a" != failed ] && [ "$m" != failed ] &&
      echo && echo "$s at $max_threads threads: minimap2 wall / asmgrade wall = $(awk -v a="$a" -v m="$m" 'BEGIN { printf "%.3f", m / a }')"
  done
  if [ "${BENCH_FITS:-1}" = 1 ]; then
    echo
    half="$cache/S/reads-$(( $(read_count S) / 2 )).fa"
    nh="$(reads_of "$half")" nf="$(reads_of "$cache/S/reads.fa")"
    for d in $dumps; do
      a="$(awk -v d="$d" -v t="$max_threads" '$1 == "fitS-half" && $2 == t && $3 == d { print $6 }' "$results.rows")"
      b="$(awk -v d="$d" -v t="$max_threads" '$1 == "S" && $2 == t && $3 == d { print $6 }' "$results.rows")"
      echo "bytes per read (S contigs, $nh and $nf reads, dump $d): $(awk -v a="$a" -v b="$b" -v x="$nh" -v y="$nf" \
        'BEGIN { printf "%.0f", (b - a) * 1048576 / (y - x) }')"
    done
    pts=""
    for s in S M L; do
      r="$(awk -v n="fit100k-$s" '$1 == n { print $6 }' "$results.rows")"
      [ -n "$r" ] && [ "$r" != - ] && pts="$pts $(bases_of "$cache/$s/contigs.fa") $r"
    done
    echo "bytes per contig base ($fit_reads reads; least-squares slope over (bases, peak MB):$pts):" \
      "$(echo $pts | awk '{ n = NF / 2; if (n < 2) { print "needs two sets"; exit }
          for (i = 1; i <= NF; i += 2) { x = $i; y = $(i + 1) * 1048576; sx += x; sy += y; sxx += x * x; sxy += x * y }
          printf "%.1f", (n * sxy - sx * sy) / (n * sxx - sx * sx) }')"
  fi
} > "$results"
cp "$results.rows" "$runs/rows.txt"
echo
cat "$results"
