// One sequence of the assembly state: a contig or the empty spare. Holds the
// consensus, coverage and base counts over a signed window of positions, the
// instances that start at each position, the offset prior and the scratch
// data of read placement.
#ifndef OX_SEQUENCE_H
#define OX_SEQUENCE_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "oxCommon.h"
#include "oxCoverage.h"
#include "oxDataGenerator.h"
#include "oxInsSetsByPosition.h"
#include "oxInstance.h"

// The k-mer index over the sequences' consensus lives with the sequences:
// its entries name them and are ordered by their identity.

// One k-mer index entry: a sequence and the position of the k-mer's first base.
typedef std::pair<oxSequence*, int> oxKmerEntry;
// Orders entries by sequence identity, then position.
struct oxKmerEntryLess {
    bool operator()(const oxKmerEntry& a, const oxKmerEntry& b) const;
};

// A k-mer index bucket: a set of entries ordered by sequence identity, then
// position, kept as one sorted array so that lookups walk contiguous memory.
class oxKmerBucket {
public:
    typedef std::vector<oxKmerEntry>::const_iterator const_iterator;
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Adds a missing entry; true when added.
    bool insert(const oxKmerEntry& entry);
    // Removes an entry; the number removed (0 or 1).
    size_t erase(const oxKmerEntry& entry);
    size_t count(const oxKmerEntry& entry) const;
    void reserve(size_t n) { m_entries.reserve(n); }
    // Prefetches, for writing, the place the next appended entry goes.
    void prefetchEnd() const { oxPrefetchForWrite(m_entries.data() + m_entries.size()); }
    // Prefetches the first entries.
    void prefetchEntries() const { oxPrefetch(m_entries.data()); }
    bool operator==(const oxKmerBucket& other) const { return m_entries == other.m_entries; }
    bool operator!=(const oxKmerBucket& other) const { return !(*this == other); }

private:
    std::vector<oxKmerEntry> m_entries;
};

// The empty bucket, which clears a bucket.
extern const oxKmerBucket emptyHashEntry;

struct oxSpikePolicy;
struct oxParticle;

struct oxLogProb {
    double logSum;     // log-sum-exp of all alternatives considered
    double logChosen;  // log-weight of the alternative chosen
};

class oxSequence {
public:
    int m_M;      // assigned instances
    int m_left;   // first position of the window
    int m_right;  // one past the last position of the window
    double m_p;   // parameter of the offset prior
    double m_logP;
    double m_logOneMinusP;
    int64_t m_sumAbsOffsets;
    oxBaseVec m_bases;          // consensus, nBases where nothing is counted
    oxCoverage m_map;           // coverage
    oxBaseCountsView m_counts;  // counts of A, C, G, T, from m_map and m_bases
    bool m_isInstanceFrozen;
    std::vector<oxInstance*> m_ins;  // assigned instances by offset; valid while frozen
    oxDVec m_logPy;                  // log-likelihood per spike
    // Beside the spikes, as a hit on the sequence reads both.
    bool m_isVisited;              // scratch mark of spike collection
    std::vector<int> m_spikes;     // candidate offsets
    std::vector<int> m_rawSpikes;  // the spikes before alignment moved them
    bool m_isContig;
    bool m_getRightDirty;
    int m_getRight;
    int m_tag;
    oxInsSetsByPosition m_ins2;              // per position, the assigned instances at that offset
    std::vector<oxKmerBucket>* m_stateHash;  // the k-mer index; null until registered
    uint64_t m_serial;                       // creation order: the sequence's identity
    int m_sweepIndex;                        // place in the sequence list when the sweep's look-ahead began, else -1
    // The owning state's list of sequences that may be empty, told when the
    // last instance of a sequence other than a contig leaves; null outside
    // a state.
    std::vector<oxSequence*>* m_emptied = nullptr;
    // During an alignment-only sweep, which changes no consensus base: the
    // contig before it in its state where the two are contigs that hold the
    // same bases on the same window and cover the same stretch, so that they
    // hold the same k-mers and cut the same windows; else null.
    const oxSequence* m_repeats = nullptr;

    static double pseudoA;
    static double pseudoB;

    oxSequence();                           // the spare
    explicit oxSequence(oxBaseVec* bases);  // a contig, frozen and centred
    oxSequence(const oxSequence&) = delete;
    oxSequence& operator=(const oxSequence&) = delete;
    // The contigs of bases, made side by side on up to `threads` threads
    // and numbered in the order given, as made one after another.
    static std::vector<std::unique_ptr<oxSequence>> makeContigs(const std::vector<oxBaseVec*>& bases, int threads);

    int pos(int x) const { return x - m_left; }
    // The state's k-mer length (oxState::K).
    static int kmerLength();
    int getM() const { return m_M; }

    void setFreeze(bool frozen);
    int getLeft();
    int getRight();
    void updateReadCounts(const oxBaseVec& bases, int offset, int delta);
    void updateInstanceCounts(oxInstance* ins, int offset, int delta, int weight);

    // Window: grow to hold [left, right); renumber; centre the instances.
    // The side that grows gets at most maxGrowthSlack positions more than
    // asked for, and no more than the window's size: a read hanging over a
    // contig's end widens it by little more than the read, and a small
    // window grows by doubling.
    static constexpr int maxGrowthSlack = 64;
    void pad(int left, int right);
    int shift(int shiftOffset);
    int center();

    // k-mer index upkeep for the k-mers overlapping [from, to).
    void updateHash(int from, int to, int sign);
    // Calls f(key, position of the first base) for every k-mer of known
    // bases of the covered region that overlaps [from, to), in order.
    template <class F>
    void forEachKmer(int from, int to, F f) {
        forEachKmerBothWays(from, to, [&](unsigned key, unsigned, int at) { f(key, at); });
    }
    // The same, calling f(key, reverse, position) with the key of the
    // k-mer's reverse complement too.
    template <class F>
    void forEachKmerBothWays(int from, int to, F f);

    // Placement (spikes and their likelihoods).
    int pruneSpikes(oxSpikePolicy policy);
    // Replaces raw hits by the first offset of every cluster with enough hits.
    // A cluster runs from a hit to the hits at most clusterReach further.
    static int pruneSpikeList(std::vector<int>& spikes, oxSpikePolicy policy);
    // The same on the n hits at spikes, the kept offsets put first; spikes[n]
    // must be writable, for the sentinel.
    static int pruneSpikeRange(int* spikes, size_t n, oxSpikePolicy policy);
    static constexpr int clusterReach = 10;
    static int minClusterHits(oxSpikePolicy policy);
    double logPy_align(const oxBaseVec& read, int* o, oxAlignCacheSet* cache, bool trace);
    double sampleInternalO(int o, int* o_read);
    oxLogProb sampleO(oxInstance* ins, const oxBaseVec* read, oxParticle* particle, bool trace);

private:
    // m_logPy of every spike, which alignment moves; the spikes as they
    // were go to m_rawSpikes.
    void alignSpikes(const oxBaseVec* read, oxAlignCacheSet* cache, bool trace);
    explicit oxSequence(uint64_t serial);
    oxSequence(oxBaseVec* bases, uint64_t serial);
    void updatePrior();
};

template <class F>
void oxSequence::forEachKmerBothWays(int from, int to, F f) {
    const int K = kmerLength();
    const int start = std::max(from - K + 1, getLeft());
    const int end = std::min(to + K - 1, getRight());
    if (start >= end) return;
    const unsigned mask = (1u << (2 * K)) - 1;
    // The reverse complement's key rolls the other way: each base comes in
    // complemented at the top; an undetermined base leaves with its windows.
    const int top = 2 * (K - 1);
    unsigned key = 0, reverse = 0, valid = 0;
    for (int x = start; x < end; x++) {
        const oxBase b = (x >= m_left && x < m_right) ? m_bases[pos(x)] : nBases;
        valid = (valid * 4 + (b < nBases ? 3 : 0)) & mask;
        key = (key * 4 + b) & mask;
        reverse = (reverse >> 2) | (unsigned(b ^ 3) & 3) << top;
        if (valid == mask) f(key, reverse, x - K + 1);
    }
}

#endif
