# libFuzzer builds of the fuzz targets (clang, ASan + UBSan), run from the
# repository root: make -f fuzz/fuzz.mk [FUZZ_DIR=build-fuzz]
# The top-level `make fuzz` calls this after installing clang.

CXX      := clang++
FUZZ_DIR ?= build-fuzz
SAN      := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
CXXFLAGS := -std=c++17 -O1 -g -Wall -Wextra -ffp-contract=off $(SAN) -Isrc -Iapp -Ifuzz \
            $(shell pkg-config --cflags gsl)
LIBS     := $(shell pkg-config --libs gsl libisal) -pthread

CORE_SRC := $(wildcard src/*.cpp)
CORE_OBJ := $(patsubst src/%.cpp,$(FUZZ_DIR)/core/%.o,$(CORE_SRC))
REPORT_OBJ := $(FUZZ_DIR)/app/asmgradeReport.o $(FUZZ_DIR)/app/asmgradeRun.o
TARGETS  := $(FUZZ_DIR)/fastaFuzz $(FUZZ_DIR)/fastqFuzz $(FUZZ_DIR)/runFuzz

.PHONY: all
all: $(TARGETS)

$(FUZZ_DIR)/core/%.o: src/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer-no-link -MMD -MP -c $< -o $@

$(FUZZ_DIR)/app/%.o: app/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer-no-link -MMD -MP -c $< -o $@

$(FUZZ_DIR)/%.o: fuzz/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer-no-link -MMD -MP -c $< -o $@

$(FUZZ_DIR)/fastaFuzz: $(FUZZ_DIR)/fastaFuzz.o $(CORE_OBJ)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer $^ $(LIBS) -o $@

$(FUZZ_DIR)/fastqFuzz: $(FUZZ_DIR)/fastqFuzz.o $(CORE_OBJ)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer $^ $(LIBS) -o $@

$(FUZZ_DIR)/runFuzz: $(FUZZ_DIR)/runFuzz.o $(REPORT_OBJ) $(CORE_OBJ)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer $^ $(LIBS) -o $@

-include $(wildcard $(FUZZ_DIR)/*.d $(FUZZ_DIR)/*/*.d)
