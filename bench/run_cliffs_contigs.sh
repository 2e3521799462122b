#!/usr/bin/env bash
# Many-contig benchmark: inputs whose cost once grew with the number of
# contigs, or with the copies of one contig, far faster than the work.
#   short25  30,000 reads against 200,000 contigs of 25 bases   target 3 s
#   single1  9,000 reads against 1,000,000 one-base contigs     target 3 s
#   copies   30,000 reads on 1,000 identical contigs of 400 bp  target 10 s
# All on every core. The inputs are made by bench/make_cliffs_contigs.py
# (seeded) into a cache folder outside the repository.
#
# Usage: bash bench/run_cliffs_contigs.sh   (or: make bench-cliffs-contigs)
#
# Environment:
#   BENCH_BUILD_DIR  build folder with asmgrade (default: <repo>/build)
#   BENCH_CACHE      folder for the inputs (default: ~/.cache/asmgrade-bench)
#   BENCH_OLD_BIN    another asmgrade to run on the same inputs, turn about;
#                    its outputs must be the same
#   BENCH_ROUNDS     runs of each case (default: 3); the table gives medians
#   BENCH_CASES      subset of "short25 single1 copies" (default: all)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BENCH_BUILD_DIR:-$repo/build}"
new_bin="$build_dir/asmgrade" old_bin="${BENCH_OLD_BIN:-}"
runs="$build_dir/bench-runs/cliffs-contigs"
cache="${BENCH_CACHE:-$HOME/.cache/asmgrade-bench}/cliffs-contigs"
rounds="${BENCH_ROUNDS:-3}" cases="${BENCH_CASES:-short25 single1 copies}"

die() { echo "bench: $*" >&2; exit 1; }
[ -x "$new_bin" ] || die "$new_bin not found: run 'make build' first"
[ -z "$old_bin" ] || [ -x "$old_bin" ] || die "BENCH_OLD_BIN: $old_bin is not executable"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || die "BENCH_ROUNDS: '$rounds' is not a positive number"
bash "$repo/scripts/setup-deps.sh" python3 time
[ -x /usr/bin/time ] || die "/usr/bin/time missing"

# The generator's text is the inputs' version: a changed generator makes them anew.
stamp="$(cksum < "$repo/bench/make_cliffs_contigs.py")"
if [ "$(cat "$cache/.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "Making the inputs in $cache ..."
  rm -rf "$cache"
  mkdir -p "$cache"
  python3 "$repo/bench/make_cliffs_contigs.py" "$cache"
  echo "$stamp" > "$cache/.stamp"
fi

target() { case "$1" in copies) echo 10 ;; *) echo 3 ;; esac; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run in its own folder; prints "wall cpu peak_MB".
run_one() {
  local bin="$1" case_dir="$2" dir="$3"
  rm -rf "$dir"
  mkdir -p "$dir/jobs"
  (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o time.txt "$bin" "$case_dir/reads.fa" "$case_dir/contigs.fa" \
     > out.txt 2> err.txt) || die "$bin failed on $case_dir (see $dir)"
  awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' "$dir/time.txt"
}

# The output without its two timing figures.
masked() { sed -E 's/(buildHash done in |Done in )[^ ]+( seconds\.)/\1T\2/' "$1/out.txt"; }

mkdir -p "$runs"
table="$runs/results.txt"
{
  printf '%-8s %-4s %8s %8s %8s %7s\n' case bin wall_s cpu_s peak_MB target
  for c in $cases; do
    case_dir="$cache/$c"
    [ -f "$case_dir/reads.fa" ] || die "unknown case '$c'"
    bins="new"
    [ -n "$old_bin" ] && bins="old new"
    for r in $(seq 1 "$rounds"); do
      for b in $bins; do
        bin="$new_bin"
        [ "$b" = old ] && bin="$old_bin"
        run_one "$bin" "$case_dir" "$runs/$c-$b-r$r" > "$runs/$c-$b-r$r.fig"
      done
      if [ -n "$old_bin" ] && ! cmp -s <(masked "$runs/$c-old-r$r") <(masked "$runs/$c-new-r$r"); then
        die "$c: the outputs differ (see $runs/$c-old-r$r and $runs/$c-new-r$r)"
      fi
    done
    for b in $bins; do
      wall=$(cat "$runs/$c-$b"-r*.fig | awk '{print $1}' | median)
      cpu=$(cat "$runs/$c-$b"-r*.fig | awk '{print $2}' | median)
      peak=$(cat "$runs/$c-$b"-r*.fig | awk '{print $3}' | median)
      verdict=""
      [ "$b" = new ] && verdict=$(awk -v w="$wall" -v t="$(target "$c")" 'BEGIN {print (w <= t) ? "met" : "missed"}')
      printf '%-8s %-4s %8s %8s %8s %4ss %s\n' "$c" "$b" "$wall" "$cpu" "$peak" "$(target "$c")" "$verdict"
    done
  done
} | tee "$table"
echo "Medians of $rounds round(s) on $(nproc) cores; table saved as $table"
