// A paired bootstrap over reads: every replicate draws as many reads as there
// are, with replacement, and recomputes the normalised score of each
// assembly on that same draw, so that the noise both assemblies share
// cancels out of their difference. The contigs' own terms are not drawn.
// Replicate r draws from a generator seeded by (seed, r) alone, so the
// intervals depend neither on the thread count nor on the machine.
#ifndef OX_PAIRED_BOOTSTRAP_H
#define OX_PAIRED_BOOTSTRAP_H

#include <cstdint>
#include <vector>

#include "oxContributionTable.h"

struct oxInterval {
    double lower;
    double upper;
};

// Two assemblies of the same reads; the difference is a's score minus b's.
struct oxScorePair {
    const oxContributionTable* a;
    const oxContributionTable* b;
};

class oxPairedBootstrap {
public:
    // The replicates' quantiles that bound the interval.
    static constexpr double lowerQuantile = 0.025;
    static constexpr double upperQuantile = 0.975;

    oxPairedBootstrap(int replicates, uint64_t seed);

    // For each pair, the interval of the score difference over the
    // replicates (at least one), each pair on the same draws.
    std::vector<oxInterval> intervals(const std::vector<oxScorePair>& pairs, int threads) const;

    // How often replicate r draws each of counts.size() reads.
    void drawCounts(int replicate, std::vector<uint32_t>& counts) const;

private:
    int m_replicates;
    uint64_t m_seed;
};

#endif
