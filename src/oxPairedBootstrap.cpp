/*
 * Estimates intervals for per-base score differences between paired results by redrawing the reads
 * with replacement. Each replicate draws one set of read counts and applies it to all pairs, so
 * their differences rest on the same resampled reads. The draws depend only on the seed and the
 * replicate number, so the thread count does not change the result. Sorting each pair's
 * differences then gives the interval's two ends.
 */
#include "oxPairedBootstrap.h"

#include <algorithm>
#include <cmath>

#include "oxCommon.h"
#include "oxParallel.h"

namespace {
// SplitMix64: a small generator of well-mixed 64-bit draws.
struct SplitMix64 {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A draw from 0 to n - 1: the high half of the 128-bit product.
    uint64_t below(uint64_t n) { return uint64_t((unsigned __int128)next() * n >> 64); }
};

// The value at quantile q of sorted values, by the nearest rank below
// (lower) or above (upper).
double lowerRank(const std::vector<double>& sorted, double q) {
    // Rounding goes outward at both ends: with 1000 values, q = 0.025 gives 24.975 and index 24,
    // while q = 0.975 in upperRank gives 974.025 and index 975.
    return sorted[size_t(std::floor(q * double(sorted.size() - 1)))];
}
double upperRank(const std::vector<double>& sorted, double q) {
    return sorted[size_t(std::ceil(q * double(sorted.size() - 1)))];
}
}  // namespace

oxPairedBootstrap::oxPairedBootstrap(int replicates, uint64_t seed) : m_replicates(replicates), m_seed(seed) {
    ox_assert(replicates > 0);
}

// The caller sizes counts to the number of reads n; n draws are made, so the counts sum to n.
void oxPairedBootstrap::drawCounts(int replicate, std::vector<uint32_t>& counts) const {
    SplitMix64 seeding{m_seed};
    // Each replicate gets its own starting state, so it can be computed alone, in any order.
    SplitMix64 draws{seeding.next() ^ (uint64_t(replicate) * 0xd1b54a32d192ed03ULL)};
    std::fill(counts.begin(), counts.end(), 0u);
    const uint64_t n = counts.size();
    for (uint64_t k = 0; k < n; k++) counts[draws.below(n)]++;
}

std::vector<oxInterval> oxPairedBootstrap::intervals(const std::vector<oxScorePair>& pairs, int threads) const {
    if (pairs.empty()) return {};
    // The first pair's lengths serve all pairs, so every gain vector must follow the same reads in
    // the same order.
    const std::vector<int32_t>& lengths = pairs[0].a->m_readLength;
    const size_t n = lengths.size();
    // Per pair, the difference of the reads' gains and of the fixed terms.
    std::vector<std::vector<double>> gainDifference(pairs.size());
    std::vector<double> fixedDifference(pairs.size());
    for (size_t p = 0; p < pairs.size(); p++) {
        ox_assert(pairs[p].a->m_gain.size() == n && pairs[p].b->m_gain.size() == n);
        fixedDifference[p] = pairs[p].a->m_contigTerms - pairs[p].b->m_contigTerms;
        gainDifference[p].resize(n);
        for (size_t i = 0; i < n; i++) gainDifference[p][i] = pairs[p].a->m_gain[i] - pairs[p].b->m_gain[i];
    }
    std::vector<std::vector<double>> differences(pairs.size(), std::vector<double>(size_t(m_replicates)));
    const size_t parts = std::max<size_t>(1, std::min(size_t(std::max(threads, 1)), size_t(m_replicates)));
    oxRunInParts(parts, [&](size_t part) {
        std::vector<uint32_t> counts(n);
        std::vector<double> sums(pairs.size());
        // The bounds split the replicates without gap or overlap: 10 in 4 parts start at 0, 2, 5
        // and 7. Each slot of differences thus has one writer and needs no lock.
        for (size_t r = size_t(m_replicates) * part / parts; r < size_t(m_replicates) * (part + 1) / parts; r++) {
            drawCounts(int(r), counts);
            int64_t bases = 0;
            std::fill(sums.begin(), sums.end(), 0.0);
            for (size_t i = 0; i < n; i++) {
                if (counts[i] == 0) continue;
                // Widened before multiplying, as the total may exceed 32 bits.
                bases += int64_t(counts[i]) * lengths[i];
                for (size_t p = 0; p < pairs.size(); p++) sums[p] += double(counts[i]) * gainDifference[p][i];
            }
            // The fixed terms do not depend on the draw and enter once, before the division by the
            // replicate's own drawn bases.
            for (size_t p = 0; p < pairs.size(); p++)
                differences[p][r] = (fixedDifference[p] + sums[p]) / double(bases);
        }
    });
    std::vector<oxInterval> result;
    for (std::vector<double>& d : differences) {
        std::sort(d.begin(), d.end());
        result.push_back(oxInterval{lowerRank(d, lowerQuantile), upperRank(d, upperQuantile)});
    }
    return result;
}
