// The k-mer index rebuilt as one flat table for the sweep's look-ahead: the
// entries of slot s are entries[bucketStart[s] .. bucketStart[s + 1]), each
// a k-mer's position in the joined coordinate space of oxSpikeLayout. A
// k-mer and its reverse complement, the k-mer the read's other orientation
// has in its place, have neighbouring slots, so that a read's look-ups in
// both orientations share their cache lines: slots 2k and 2k + 1 hold the
// buckets of k and of its reverse complement r where k < r, slot 2k alone
// that of k where k = r; the other slots are empty.
#ifndef OX_PAIRED_KMER_INDEX_H
#define OX_PAIRED_KMER_INDEX_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "oxCommon.h"
#include "oxHugePages.h"
#include "oxKmerRuns.h"

class oxKmerBucket;
struct oxSpikeLayout;

class oxPairedKmerIndex {
public:
    // Keys of 32 bits at most.
    static constexpr int maxK = 16;

    // The slot of a key, given also the key's reverse complement.
    static uint32_t slotOf(unsigned key, unsigned reverse) {
        return 2 * std::min(key, reverse) + (key > reverse ? 1 : 0);
    }
    static uint32_t slotOfKey(unsigned key);

    // Copies hash, whose sequences carry their m_sweepIndex, and finds its
    // runs, in parts threads; empty unless filled.
    void build(const std::vector<oxKmerBucket>& hash, const oxSpikeLayout& layout, bool filled, size_t parts);

    // The entries of a slot, as offsets into entries().
    std::pair<uint32_t, uint32_t> bucket(uint32_t slot) const { return {m_bucketStart[slot], m_bucketStart[slot + 1]}; }
    const uint32_t* entries() const { return m_entries.data(); }
    // Where each slot's entries start, one more at the end.
    const uint32_t* bucketStarts() const { return m_bucketStart.data(); }
    const oxKmerRuns& runs() const { return m_runs; }

    // Prefetches what the look-ups of a k-mer in both orientations read:
    // step 0 their slots, step 1 their entries, which need the slots.
    void prefetchPair(uint32_t slot, int step) const {
        const uint32_t* const pair = &m_bucketStart[slot & ~1u];
        if (step == 0)
            prefetchLines(pair, pair + 2);
        else
            prefetchLines(&m_entries[pair[0]], &m_entries[pair[2]]);
    }

private:
    oxHugeVector<uint32_t> m_bucketStart;
    oxHugeVector<uint32_t> m_entries;
    oxKmerRuns m_runs;  // of m_entries

    // Each cache line of [first, last] once: a line prefetched twice takes
    // two of the processor's outstanding-miss buffers.
    static void prefetchLines(const uint32_t* first, const uint32_t* last) {
        const uintptr_t line = 64;
        for (uintptr_t l = reinterpret_cast<uintptr_t>(first) / line; l <= reinterpret_cast<uintptr_t>(last) / line;
             l++)
            oxPrefetch(reinterpret_cast<const void*>(l * line));
    }
};

#endif
