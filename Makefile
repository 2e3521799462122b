# GNU make front end for the CMake build.

BUILD_DIR  := build
ASAN_DIR   := build-asan
JOBS       := $(shell nproc 2>/dev/null || echo 2)
EXAMPLES   := examples

ASAN_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all setup build demo test sanitize clean

all: build

setup:
	bash scripts/setup-deps.sh

build: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	rm -rf $(BUILD_DIR)/demo
	mkdir -p $(BUILD_DIR)/demo/jobs
	cp $(EXAMPLES)/reads.fa $(EXAMPLES)/contigs.fa $(BUILD_DIR)/demo/
	cd $(BUILD_DIR)/demo && ../asmgrade reads.fa contigs.fa
	cat $(BUILD_DIR)/demo/jobs/contigs.fa.done

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

sanitize: setup
	cmake -S . -B $(ASAN_DIR) -DASMGRADE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(ASAN_DIR) -j$(JOBS)
	$(ASAN_ENV) ctest --test-dir $(ASAN_DIR) --output-on-failure -j$(JOBS)
	rm -rf $(ASAN_DIR)/demo
	mkdir -p $(ASAN_DIR)/demo/jobs
	cp $(EXAMPLES)/reads.fa $(EXAMPLES)/contigs.fa $(ASAN_DIR)/demo/
	cd $(ASAN_DIR)/demo && $(ASAN_ENV) ../asmgrade reads.fa contigs.fa
	cat $(ASAN_DIR)/demo/jobs/contigs.fa.done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)

# Whole-command benchmark against read mappers on the full E. coli run, then
# the aligner-core micro-benchmark. Takes several minutes; not part of CI.
.PHONY: bench
bench: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_bench.sh

# libFuzzer targets (clang, ASan + UBSan) for the FASTA reader and for a whole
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
	mkdir -p $(FUZZ_DIR)/corpus/fastaFuzz $(FUZZ_DIR)/corpus/runFuzz $(FUZZ_DIR)/artifacts
	$(FUZZ_DIR)/fastaFuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -close_fd_mask=3 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/fastaFuzz- $(FUZZ_DIR)/corpus/fastaFuzz fuzz/corpus/fastaFuzz
	$(FUZZ_DIR)/runFuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -close_fd_mask=3 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/runFuzz- $(FUZZ_DIR)/corpus/runFuzz fuzz/corpus/runFuzz

# Scale benchmark on generated mock communities (S, M, L) and low-complexity
# inputs, with minimap2 beside it; data in a cache folder outside the tree.
# BENCH_SIZES, BENCH_THREADS and BENCH_DUMP choose the runs
# (bench/run_scale.sh). Takes long at one thread; not part of CI.
.PHONY: bench-scale
bench-scale: build
	BENCH_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) bash bench/run_scale.sh
