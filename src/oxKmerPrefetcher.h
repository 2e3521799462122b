// The k-mers of the reads a look-ahead worker collects, in both orientations,
// with the index look-ups they need, and the prefetches that bring those
// look-ups into the cache ahead of use. Reads come in random order, so each
// read's look-ups miss the cache: the next read's are prefetched while the
// read at hand is collected, one between each two of its own look-ups, so
// that they never wait for a free outstanding-miss buffer: the next read's
// index slots while the first orientation is collected, its entries while
// the second is, when its buckets are read from the slots. A k-mer's slot
// and entries lie next to those of the other orientation's k-mer in its
// place (oxPairedKmerIndex).
#ifndef OX_KMER_PREFETCHER_H
#define OX_KMER_PREFETCHER_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "oxSweepSnapshot.h"

class oxKmerPrefetcher {
public:
    // A read's k-mers in both orientations: index slot and last read position.
    struct ReadKmers {
        std::vector<std::pair<unsigned, int>> kmers[2];
        // Of each k-mer, its entries [first, second) in the index, once
        // bucketed: read from its slot when its entries are looked up.
        std::vector<std::pair<uint32_t, uint32_t>> buckets[2];
        bool bucketed = false;
        // The read's bases as loaded, unpacked from its record.
        oxBaseVec bases;
    };

    explicit oxKmerPrefetcher(const oxSweepSnapshot& snapshot) : m_snapshot(snapshot) {}

    // Starts a batch at its first read: finds its k-mers and prefetches
    // their slots and entries.
    void startBatch(const oxReadData* first);
    // Moves to the i-th read of a batch, next being the record of the read
    // after it or null: finds next's k-mers, and returns those of the read
    // at hand, with their buckets.
    const ReadKmers& moveTo(size_t i, const oxReadData* next);

    // Around the look-ups of the read at hand in orientation o:
    // beginLookUps, then prefetchBetween(t) after its t-th, then
    // endLookUps(count) with the number of its look-ups.
    void beginLookUps(int o) {
        m_orientation = o;
        m_bucketing = m_next != nullptr && o == 1;
        if (m_bucketing)
            for (int n = 0; n < 2; n++) m_next->buckets[n].resize(m_next->kmers[n].size());
        m_prefetched = m_next != nullptr ? m_next->kmers[0].size() : 0;
        m_prefetchedBoth = m_next != nullptr ? std::max(m_prefetched, m_next->kmers[1].size()) : 0;
    }
    void prefetchBetween(size_t t) {
        if (t < m_prefetched) m_snapshot.index.prefetchPair(m_next->kmers[0][t].first, m_orientation);
        if (m_bucketing)
            for (int n = 0; n < 2; n++)
                if (t < m_next->kmers[n].size()) readBucket(*m_next, n, t);
    }
    void endLookUps(size_t count) {
        for (size_t t = count; t < m_prefetchedBoth; t++) prefetchBetween(t);
        if (m_bucketing) m_next->bucketed = true;
    }

private:
    static constexpr size_t ringSize = 2;

    const oxSweepSnapshot& m_snapshot;
    ReadKmers m_ring[ringSize];
    ReadKmers* m_next = nullptr;  // of the read after the one at hand, if any
    int m_orientation = 0;
    bool m_bucketing = false;
    size_t m_prefetched = 0, m_prefetchedBoth = 0;

    void findKmers(const oxReadData* record, ReadKmers& k);
    void readBucket(ReadKmers& k, int o, size_t t) const {
        k.buckets[o][t] = m_snapshot.index.bucket(k.kmers[o][t].first);
    }
    void readAllBuckets(ReadKmers& k) const;
};

#endif
