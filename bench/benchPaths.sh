# What the benchmark scripts start with; sourced by them. Bash stops at the
# first failing command, unset variable or failing pipe stage. The data
# folder holding ecoli_full/ (ASMGRADE_DATA) and the build folder with
# asmgrade (BENCH_BUILD_DIR) default to places beside the repository.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data_root="${ASMGRADE_DATA:-$repo/../shared/data}"
build_dir="${BENCH_BUILD_DIR:-$repo/build}"
asmgrade_bin="$build_dir/asmgrade"
