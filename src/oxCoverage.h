// Coverage and base counts per position of a sequence, compact: one byte a
// position while every counted base there is the consensus base and the
// coverage is small, as on a contig and under reads that agree with it;
// the four counts of the other positions in a table on the side.
#ifndef OX_COVERAGE_H
#define OX_COVERAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "oxCommon.h"
#include "oxIndexMap.h"

class oxCoverage {
public:
    size_t size() const { return m_small.size(); }
    // Coverage at index i: the number of counted bases, with the sign of
    // the updates.
    int operator[](size_t i) const { return m_small[i] != onTheSide ? m_small[i] : sum(side(i)); }
    // The counts of A, C, G, T at index i, whose consensus is consensus.
    oxBaseCount counts(size_t i, oxBase consensus) const;
    // Adds delta to the count of base b at index i. consensus is the base
    // the position shows before the change, b where it was uncovered.
    // Returns the new coverage.
    int add(size_t i, oxBase b, int delta, oxBase consensus) {
        // Nearly every counted base agrees with a position kept in its byte.
        const uint8_t small = m_small[i];
        const int coverage = small + delta;
        if (small != onTheSide && (small == 0 || b == consensus) && coverage >= 0 && coverage < onTheSide) {
            m_small[i] = uint8_t(coverage);
            return coverage;
        }
        return addMixed(i, b, delta, consensus);
    }
    // n uncovered positions after the last, or before the first.
    void append(size_t n);
    void prepend(size_t n);

private:
    // The coverage byte of a position whose counts are on the side.
    static constexpr uint8_t onTheSide = 255;
    static int sum(const oxBaseCount& c) { return c[0] + c[1] + c[2] + c[3]; }
    // The counts of a position on the side.
    const oxBaseCount& side(size_t i) const {
        const oxBaseCount* c = m_side->find(uint32_t(i));
        ox_assert(c != nullptr);
        return *c;
    }
    // add where the counts are or go on the side.
    int addMixed(size_t i, oxBase b, int delta, oxBase consensus);

    typedef oxIndexMap<oxBaseCount> Side;  // by index
    std::vector<uint8_t> m_small;
    std::unique_ptr<Side> m_side;  // made when a position first needs it
};

// The counts of every position, as the coverage and the consensus give them.
class oxBaseCountsView {
public:
    oxBaseCountsView(const oxCoverage& coverage, const oxBaseVec& consensus)
        : m_coverage(coverage), m_consensus(consensus) {}
    size_t size() const { return m_coverage.size(); }
    oxBaseCount operator[](size_t i) const { return m_coverage.counts(i, m_consensus[i]); }

private:
    const oxCoverage& m_coverage;
    const oxBaseVec& m_consensus;
};

#endif
