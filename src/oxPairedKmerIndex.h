// The k-mer index of an alignment-only state as one flat table: the entries
// of slot s are entries[bucketStart[s] .. bucketStart[s + 1]), each a
// k-mer's position in the joined coordinates of the table's layout, four
// bytes an entry. A slot lists the places of its k-mer in bucket order (by
// sequence identity, then position), as oxKmerBucket would. A k-mer and its
// reverse complement, the k-mer the read's other orientation has in its
// place, have neighbouring slots, so that a read's look-ups in both
// orientations share their cache lines: slots 2k and 2k + 1 hold the buckets
// of k and of its reverse complement r where k < r, slot 2k alone that of k
// where k = r; the other slots are empty.
#ifndef OX_PAIRED_KMER_INDEX_H
#define OX_PAIRED_KMER_INDEX_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "oxCommon.h"
#include "oxHugePages.h"
#include "oxKmerRuns.h"

class oxSequence;

// Where each sequence lies in the joined coordinates: a hit at offset o of sequence s is at
// origin[s] + o, inside [from[s], to[s]); regions ascend and do not overlap.
struct oxSpikeLayout {
    std::vector<uint32_t> origin, from, to;
    // Where sequences repeat the one before them in every base and position
    // and the table's entries of each bucket ascend: copyOf[s] is the first
    // sequence of s's stretch of copies (s itself for most), and
    // [copyFrom[i], copyTo[i]) the joined coordinates of the i-th stretch's
    // copies after its first. Empty where none are noted.
    std::vector<int> copyOf;
    std::vector<uint32_t> copyFrom, copyTo;
    // Lays out sequences holding positions [first[s], end[s]) for offsets
    // down to reach below their first position. False when the joined
    // coordinates would not fit in 32 bits.
    bool plan(const std::vector<int>& first, const std::vector<int>& end, int reach);
    // Notes the copies: repeatsPrevious[s] where sequence s repeats s - 1.
    void noteCopies(const std::vector<bool>& repeatsPrevious);
    // The sequence whose region holds place at, which lies in some region.
    size_t regionOf(uint32_t at) const;
};

class oxPairedKmerIndex {
public:
    // Keys of 32 bits at most.
    static constexpr int maxK = 16;

    // The slot of a key, given also the key's reverse complement.
    static uint32_t slotOf(unsigned key, unsigned reverse) {
        return 2 * std::min(key, reverse) + (key > reverse ? 1 : 0);
    }
    static uint32_t slotOfKey(unsigned key);

    // Indexes every k-mer of the sequences' covered regions, as
    // oxSequence::forEachKmer gives them, with the sequences laid out in
    // their order here for offsets down to reach below each one's window,
    // and finds the table's runs; in parts threads, the result the same for
    // any. False, leaving the table empty, where the layout does not fit.
    bool build(const std::vector<oxSequence*>& sequences, int reach, size_t parts);
    // Empties the table.
    void clear();
    bool built() const { return !m_bucketStart.empty(); }

    // The layout and the sequences it lays out, in its order.
    const oxSpikeLayout& layout() const { return m_layout; }
    oxSequence* const* sequences() const { return m_sequences.data(); }
    size_t sequenceCount() const { return m_sequences.size(); }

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
    oxSpikeLayout m_layout;
    std::vector<oxSequence*> m_sequences;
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
