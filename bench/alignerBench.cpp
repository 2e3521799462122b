// Throughput of the banded aligner core, the inner loop of read placement:
// 100-base reads aligned against windows 15 bases longer than the read, as the
// placement sweep does, under the default error model's costs. Reported as
// band cells filled per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "oxAlign2.h"
#include "oxAlign2Kernel.h"

namespace {

const int readLength = 100;
const int windowSlack = 15;
const int windowLength = readLength + windowSlack;
const int minBand = 9;  // the band is then max(|lenA - lenB|, 9) = 15
const int pairCount = 1024;
const unsigned seed = 20240607;
const double readErrorRate = 0.01;

const oxAlignCosts benchCosts = {std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), 0};

// Cells alignFast fills for one pair: row i covers columns max(0, i - band)
// to min(i + band, lenB).
long long bandCells(int lenA, int lenB, int band) {
    long long cells = 0;
    for (int i = 0; i <= lenA; i++) cells += std::min(i + band, lenB) - std::max(0, i - band) + 1;
    return cells;
}

struct Pair {
    oxBaseVec window;
    oxBaseVec read;
};

// Random windows; the read is either drawn from the middle of its window with
// 1% substitutions (what placement sees at the true location) or unrelated
// to it (a candidate location that is wrong).
std::vector<Pair> makePairs(bool related) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> base(0, nBases - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Pair> pairs(pairCount);
    for (Pair& p : pairs) {
        p.window.resize(windowLength);
        for (oxBase& b : p.window) b = oxBase(base(rng));
        p.read.resize(readLength);
        for (int k = 0; k < readLength; k++) {
            if (!related) {
                p.read[k] = oxBase(base(rng));
                continue;
            }
            oxBase b = p.window[windowSlack / 2 + k];
            if (unit(rng) < readErrorRate) b = oxBase((b + 1 + base(rng) % 3) % nBases);
            p.read[k] = b;
        }
    }
    return pairs;
}

// The benchmark body runs several times while the library settles the
// iteration count; one aligner (its constructor prints the costs) and one set
// of pairs serve every run.
oxAlign2& sharedAligner() {
    static oxAlign2 aligner(windowLength, readLength, benchCosts);
    return aligner;
}

void alignPairs(benchmark::State& state, const std::vector<Pair>& pairs) {
    oxAlign2& aligner = sharedAligner();
    size_t next = 0;
    for (auto _ : state) {
        const Pair& p = pairs[next];
        next = (next + 1) % pairs.size();
        benchmark::DoNotOptimize(aligner.align(p.window.data(), windowLength, p.read.data(), readLength, minBand));
    }
    // Every pair has the same shape, so the band the aligner picked for the
    // last one holds for all.
    const int band = std::max(windowLength - readLength, minBand);
    if (aligner.m_band != band) state.SkipWithError("aligner used another band than the one counted");
    state.counters["cells/s"] = benchmark::Counter(
        double(bandCells(windowLength, readLength, band)) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["aligns/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AlignMatchingRead(benchmark::State& state) {
    static const std::vector<Pair> pairs = makePairs(true);
    alignPairs(state, pairs);
}

void BM_AlignRandomRead(benchmark::State& state) {
    static const std::vector<Pair> pairs = makePairs(false);
    alignPairs(state, pairs);
}

// Eight pairs at a time in vector lanes, as the sweep's look-ahead aligns
// them, each traced back by the core: the same answers as align gives.
void alignPairsInLanes(benchmark::State& state, const std::vector<Pair>& pairs) {
    oxAlign2& aligner = sharedAligner();
    oxPairCosts costs;
    if (!aligner.vectorCosts(&costs)) {
        state.SkipWithError("no vector fill on this processor");
        return;
    }
    const int band = std::max(windowLength - readLength, minBand);
    struct alignas(32) Lanes {
        double value[oxBatchLanes];
    };
    std::vector<Lanes> rows(oxBatchScratchDoubles(windowLength, readLength, band) / oxBatchLanes + 1);
    oxBatchFill f;
    f.lenA = windowLength;
    f.lenB = readLength;
    f.band = band;
    f.costs = costs;
    f.padCost = aligner.m_padCost;
    f.gapCostA = aligner.m_gapCostA;
    f.gapCostB = aligner.m_gapCostB;
    f.rows = rows.front().value;
    size_t next = 0;
    for (auto _ : state) {
        for (int l = 0; l < oxBatchLanes; l++) {
            const Pair& p = pairs[(next + l) % pairs.size()];
            f.A[l] = p.window.data();
            f.B[l] = p.read.data();
        }
        oxFillRowsBatch(f);
        for (int l = 0; l < oxBatchLanes; l++)
            aligner.alignFromFill(f, l, minBand);
        benchmark::DoNotOptimize(aligner.m_score);
        next = (next + oxBatchLanes) % pairs.size();
    }
    const double alignments = double(state.iterations()) * oxBatchLanes;
    state.counters["cells/s"] = benchmark::Counter(double(bandCells(windowLength, readLength, band)) * alignments,
                                                   benchmark::Counter::kIsRate);
    state.counters["aligns/s"] = benchmark::Counter(alignments, benchmark::Counter::kIsRate);
}

void BM_AlignMatchingReadsInLanes(benchmark::State& state) {
    static const std::vector<Pair> pairs = makePairs(true);
    alignPairsInLanes(state, pairs);
}

// On a shared host a busy neighbour only ever slows a repetition down, so
// beside the median the fastest repetition tells what the core itself can
// do: the "max" row holds the largest cells/s (and the slowest times).
double largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

}  // namespace

BENCHMARK(BM_AlignMatchingRead)->ComputeStatistics("max", largest);
BENCHMARK(BM_AlignRandomRead)->ComputeStatistics("max", largest);
BENCHMARK(BM_AlignMatchingReadsInLanes)->ComputeStatistics("max", largest);

BENCHMARK_MAIN();
