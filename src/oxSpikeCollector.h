// The spikes of one read in one orientation, from its k-mer hits: for every
// sequence hit, the first offset of each cluster of enough hits, as
// oxSequence::pruneSpikeList gives them, and the sequences' first-hit order.
//
// Most sequences are hit a few times at scattered offsets and keep nothing.
// Hits are therefore also counted per sequence in bins of 2^binWidthBits
// offsets; a cluster lies within two neighbouring bins, so a sequence none
// of whose neighbouring bins hold enough hits together keeps nothing and is
// never sorted. Bins share counters by hash, which can only count too many.
#ifndef OX_SPIKE_COLLECTOR_H
#define OX_SPIKE_COLLECTOR_H

#include <vector>

#include "oxState.h"

class oxSpikeCollector {
public:
    // sequences: hits name sequences 0 .. sequences - 1.
    explicit oxSpikeCollector(size_t sequences);

    // Forgets the hits of the last read.
    void start();
    void add(int sequence, int offset) {
        if (m_mark[sequence] != m_stamp) {
            m_mark[sequence] = m_stamp;
            m_rank[sequence] = m_candidates++;
        }
        m_hits.push_back({sequence, offset});
        m_binCount[binSlot(sequence, bin(offset))]++;
    }
    // Prunes the hits; then kept() lists the sequences with spikes.
    void finish(oxSpikePolicy policy);

    // Sequences hit since start().
    int candidates() const { return m_candidates; }
    // The sequences that keep spikes, in first-hit order.
    const std::vector<int>& kept() const { return m_kept; }
    // A kept sequence's place among all sequences hit, in first-hit order.
    int rank(int sequence) const { return m_rank[sequence]; }
    // A kept sequence's spikes, ascending.
    const std::vector<int>& spikes(int sequence) const { return m_offsets[sequence]; }

private:
    struct Hit {
        int sequence;
        int offset;
    };
    static const int binWidthBits = 4;
    static_assert(oxSequence::clusterReach < (1 << binWidthBits), "a cluster spans at most two bins");
    static const int binSlotBits = 12;
    // Offsets can be negative: bins are counted from the lowest int.
    static unsigned bin(int offset) { return (unsigned(offset) ^ 0x80000000u) >> binWidthBits; }
    static unsigned binSlot(int sequence, unsigned bin) {
        return ((bin * 0x9E3779B1u) ^ (unsigned(sequence) * 0x85EBCA77u)) >> (32 - binSlotBits);
    }

    unsigned m_stamp = 0;
    int m_candidates = 0;
    std::vector<Hit> m_hits;           // in hit order
    std::vector<unsigned> m_binCount;  // hits per bin slot; all zero after finish()
    std::vector<unsigned> m_mark;      // m_stamp when the sequence was first hit
    std::vector<int> m_rank;
    std::vector<unsigned> m_passed;    // m_stamp when the sequence passed the bin count
    std::vector<std::vector<int>> m_offsets;  // hits, then spikes, of passed sequences
    std::vector<int> m_kept;
};

#endif
