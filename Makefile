# GNU make front end for the CMake build.

BUILD_DIR  := build
ASAN_DIR   := build-asan
TSAN_DIR   := build-tsan
LINT_DIR   := build-lint
JOBS       := $(shell nproc 2>/dev/null || echo 2)
EXAMPLES   := examples
# WERROR=ON makes every compiler warning an error (CI sets it).
WERROR     := OFF
CMAKE_ARGS := -DASMGRADE_WERROR=$(WERROR)

ASAN_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The tests that run threads: in-process ones and whole runs on several threads.
TSAN_TESTS := Threads|RunInParts|ThreadHeap|SweepAhead|FastaFiles|KmerIndex|StateContainer|RobustConcurrency

.PHONY: all setup build demo test test-host sanitize tsan lint format-check install clean

all: build

setup:
	bash scripts/setup-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Runs build/<dir>/asmgrade on examples/ in <dir>/demo and prints its summary
# line: $(call run-demo,<build dir>,<environment>)
define run-demo
	rm -rf $(1)/demo
	mkdir -p $(1)/demo/jobs
	cp $(EXAMPLES)/reads.fa $(EXAMPLES)/contigs.fa $(1)/demo/
	cd $(1)/demo && $(2) ../asmgrade reads.fa contigs.fa
	cat $(1)/demo/jobs/contigs.fa.done
endef

demo: setup
	$(MAKE) build
	$(call run-demo,$(BUILD_DIR),)

# Everything but the host-dependent checks (label "host").
test: setup
	$(MAKE) build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) -LE host

# The checks whose outcome depends on the host (2 MB pages).
test-host: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -L host

sanitize: setup
	cmake -S . -B $(ASAN_DIR) -DASMGRADE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(ASAN_DIR) -j$(JOBS)
	$(ASAN_ENV) ctest --test-dir $(ASAN_DIR) --output-on-failure -j$(JOBS) -LE host
	$(call run-demo,$(ASAN_DIR),$(ASAN_ENV))

tsan: setup
	cmake -S . -B $(TSAN_DIR) -DASMGRADE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(TSAN_DIR) -j$(JOBS)
	$(TSAN_ENV) ctest --test-dir $(TSAN_DIR) --output-on-failure -j$(JOBS) -LE host -R '$(TSAN_TESTS)'

# clang-tidy (bugprone-*, performance-*; see .clang-tidy) over src/ and app/.
lint:
	bash scripts/setup-deps.sh clang-tidy clang-format
	cmake -S . -B $(LINT_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	run-clang-tidy -quiet -p $(LINT_DIR) -j $(JOBS) '$(CURDIR)/(src|app)/'

# Fails on any file clang-format (.clang-format) would change; changes nothing.
format-check:
	bash scripts/setup-deps.sh clang-format
	clang-format --dry-run --Werror src/*.h src/*.cpp app/*.h app/*.cpp tests/*.h tests/*.cpp tests/*/*.cpp

# Installs build/asmgrade (PREFIX=/usr/local by default).
PREFIX := /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(LINT_DIR)

# Whole-command benchmark against read mappers on the full E. coli run, then
# the aligner-core micro-benchmark. Takes several minutes; not part of CI.
.PHONY: bench
bench: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_bench.sh

# Inputs whose cost once grew with the number of contigs or of copies of
# one contig, timed on every core (see bench/run_cliffs_contigs.sh). Set
# BENCH_OLD_BIN to time another build beside it. Not part of CI.
.PHONY: bench-cliffs-contigs
bench-cliffs-contigs: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_cliffs_contigs.sh

# asmgrade-mpi on one machine against asmgrade (bench/run_mpi.sh); not part of CI.
.PHONY: bench-mpi
bench-mpi: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_mpi.sh

# libFuzzer targets (clang, ASan + UBSan) for the FASTA reader, for FASTQ and
# gzip input, and for a whole
# in-process run, built into build-fuzz/. `make fuzz-run` fuzzes each for
# FUZZ_SECONDS, keeping new inputs in build-fuzz/corpus/ and any crashing
# input in build-fuzz/artifacts/. Not part of CI.
FUZZ_DIR     := build-fuzz
FUZZ_SECONDS := 60
.PHONY: fuzz fuzz-run
fuzz:
	bash scripts/setup-deps.sh clang libclang-rt-14-dev
	$(MAKE) -f fuzz/fuzz.mk FUZZ_DIR=$(FUZZ_DIR) -j$(JOBS)

fuzz-run: fuzz
	mkdir -p $(FUZZ_DIR)/corpus/fastaFuzz $(FUZZ_DIR)/corpus/fastqFuzz $(FUZZ_DIR)/corpus/runFuzz $(FUZZ_DIR)/artifacts
	$(FUZZ_DIR)/fastaFuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -close_fd_mask=3 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/fastaFuzz- $(FUZZ_DIR)/corpus/fastaFuzz fuzz/corpus/fastaFuzz
	$(FUZZ_DIR)/fastqFuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -close_fd_mask=3 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/fastqFuzz- $(FUZZ_DIR)/corpus/fastqFuzz fuzz/corpus/fastqFuzz
	$(FUZZ_DIR)/runFuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -close_fd_mask=3 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/runFuzz- $(FUZZ_DIR)/corpus/runFuzz fuzz/corpus/runFuzz

# Scale benchmark on generated mock communities (S, M, L) and low-complexity
# inputs, with minimap2 beside it; data in a cache folder outside the tree.
# BENCH_SIZES, BENCH_THREADS and BENCH_DUMP choose the runs
# (bench/run_scale.sh). Takes long at one thread; not part of CI.
.PHONY: bench-scale
bench-scale: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_scale.sh
