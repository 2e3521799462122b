// The spikes of one read in one orientation, from its k-mer hits: for every
// sequence hit, the first offset of each cluster of enough hits, as
// oxSequence::pruneSpikeList gives them, for the sequences that keep any,
// in the order of their first hits.
//
// Hits are given in joined coordinates: one 32-bit range of offsets that holds
// every sequence, each in a region of its own wide enough for every offset a read can have on
// it (oxSpikeLayout). Most sequences are hit a few times at scattered offsets
// and keep nothing, so hits are first counted in bins of 2^binWidthBits
// offsets: a cluster lies within two neighbouring bins, and bins share
// counters, which can only count too many. Only the sequences hit where two
// neighbouring bins hold enough hits are pruned, from all their hits. One of
// a cluster's two bins holds at least half its hits, so only the hits that
// bring their bin to half the hits a cluster needs, or come later into it,
// are marked as they are added, and only marked hits are tested.
//
// The hits are shared out among the passed sequences in one walk, not
// walked again for each: a few passed sequences test every hit against
// their regions; more test only the hits in the blocks of the joined
// coordinates they meet.
//
// Of a passed sequence, only the hits in a stretch of bins without an empty
// one that holds enough hits for a cluster are pruned. An empty bin is a gap
// wider than clusterReach, where clusters start anew, so the hits left out
// could neither form a cluster nor move where one starts.
//
// Hits of a k-mer that repeats with a period come as runs (oxKmerRuns): a
// read with any skips the bins, and every sequence it hits is pruned with
// its runs counted per cluster (oxPruneSpikesWithRuns).
//
// Where the layout notes stretches of copies (sequences that repeat the one
// before them), a copy's hits are its first's moved along the joined
// coordinates: they are left out as they are added, and each copy is put
// back after its first in the lists, with its first's spikes.
#ifndef OX_SPIKE_COLLECTOR_H
#define OX_SPIKE_COLLECTOR_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "oxKmerRuns.h"
#include "oxSpikeShareKernel.h"
#include "oxState.h"

// Offsets first, first + step, ..., count of them.
struct oxOffsetRun {
    int first;
    int step;
    int count;
};

// The spikes oxSequence::pruneSpikeRange keeps from the offsets and every
// offset of the runs together, ascending, into kept; offsets is sorted
// here. The runs are counted per cluster, not listed.
void oxPruneSpikesWithRuns(std::vector<int>& offsets, const std::vector<oxOffsetRun>& runs, oxSpikePolicy policy,
                           std::vector<int>& kept);

// Hits at [from, to) in joined coordinates, each less by back.
struct oxHitRange {
    const uint32_t* from;
    const uint32_t* to;
    uint32_t back;
};

class oxSpikeCollector;

// The look-ahead's flat k-mer table: slot slotOfKey(key) holds entries
// [bucketStart[slot], bucketStart[slot + 1]) in the index's order, places in
// the collector's joined coordinates, whose regions are those of sequences[0],
// sequences[1], ...; the collector is the sweep's own, for reads of at most
// longestRead bases.
struct oxKmerTableView {
    const uint32_t* bucketStart = nullptr;  // null where there is no table
    const uint32_t* entries = nullptr;
    oxSequence* const* sequences = nullptr;
    uint32_t (*slotOfKey)(unsigned key) = nullptr;
    oxSpikeCollector* collector = nullptr;
    int longestRead = 0;
};

class oxSpikeCollector {
public:
    // Hits are given as ranges of entries; where those are entries of a
    // table whose runs are known, runs gives them, and table is its first
    // entry.
    explicit oxSpikeCollector(const oxSpikeLayout& layout, const oxKmerRuns* runs = nullptr,
                              const uint32_t* table = nullptr);
    // Adds its measures to the run's (see oxSpikeStageMeasured).
    ~oxSpikeCollector();
    oxSpikeCollector(const oxSpikeCollector&) = delete;
    oxSpikeCollector& operator=(const oxSpikeCollector&) = delete;

    // Forgets the hits of the last read; the next are pruned under policy.
    void start(oxSpikePolicy policy);
    // Adds the hits at [from, to), each less by back.
    void addAll(const uint32_t* from, const uint32_t* to, uint32_t back) {
        addRanges(1, [&](size_t) { return oxHitRange{from, to, back}; });
    }
    // Adds the hits of count ranges in turn, range(t) giving the t-th. The
    // collector's tables stay at hand from one range to the next. A range of
    // the table given to the constructor that holds runs adds them as runs.
    template <class Range>
    void addRanges(size_t count, Range range) {
        uint32_t* hits = m_hits.data();
        uint32_t* marked = m_marked.data();
        size_t capacity = m_hits.size();
        uint8_t* const binCount = m_binCount.data();
        const unsigned markFrom = m_markFrom, binMask = m_binMask;
        const bool skipsCopies = m_skipsCopies;
        size_t hitCount = m_hitCount, markedCount = m_markedCount;
        const auto add = [&](const uint32_t* from, const uint32_t* to, uint32_t back) {
            const size_t n = size_t(to - from);
            if (hitCount + n + oxShareSlack > capacity) {
                grow(hitCount + n);
                hits = m_hits.data();
                marked = m_marked.data();
                capacity = m_hits.size();
            }
            uint32_t* out = hits + hitCount;
            for (; from != to; ++from, ++out) {
                const uint32_t at = *from - back;
                *out = at;
                uint8_t& bin = binCount[(at >> binWidthBits) & binMask];
                const unsigned binHits = bin + (bin != UINT8_MAX);
                bin = uint8_t(binHits);
                marked[markedCount] = at;
                markedCount += binHits >= markFrom;
            }
            hitCount += n;
            // Kept up to date: a failure to allocate for the next range
            // leaves the hits so far.
            m_hitCount = hitCount;
            m_markedCount = markedCount;
        };
        for (size_t t = 0; t < count; t++) {
            const oxHitRange r = range(t);
            const size_t n = size_t(r.to - r.from);
            if (n >= oxKmerRuns::minRun && m_runs != nullptr && addWithRuns(r)) {
                hits = m_hits.data();
                marked = m_marked.data();
                capacity = m_hits.size();
                hitCount = m_hitCount;
                markedCount = m_markedCount;
                continue;
            }
            if (!skipsCopies) {
                add(r.from, r.to, r.back);
                continue;
            }
            // The copies' hits are left out: they are their first's.
            for (const uint32_t* part = r.from; part != r.to;) {
                const uint32_t *partEnd = r.to, *next = r.to;
                splitAtCopies(part, r.to, partEnd, next);
                add(part, partEnd, r.back);
                part = next;
            }
        }
    }
    // Prunes the hits; then kept() lists the sequences with spikes and,
    // where asked for, hitSequences() every sequence hit.
    void finish(bool listHitSequences = false) {
        pruneHits();
        // A list without the copies left out would need them put back:
        // it is made now, from the few hits left.
        if ((listHitSequences || m_skippedCopies) && !m_hitSequencesListed) {
            listSequencesOfHits();
            m_hitSequencesListed = true;
        }
        if (m_skipsCopies) {
            withCopies(m_kept);
            if (m_hitSequencesListed) withCopies(m_hitSequences);
        }
        if (m_measured) measure(listHitSequences, m_hitCount + m_runHits);
    }
    // Every sequence hit, in first-hit order: kept() is part of it.
    const std::vector<int>& hitSequences() const { return m_hitSequences; }
    // Whether finish() listed them, asked or not: where many sequences pass
    // the bin count and hold most hits, the sharing out finds those hits'
    // sequences anyway, and such a read's visit is nearly always left to the
    // sweep; where copies were left out, the hits left are few.
    bool hitSequencesListed() const { return m_hitSequencesListed; }
    // Only lists the sequences the read's k-mers hit in the table, as
    // hitSequences() gives them, without counting the hits; false, doing
    // nothing, where there is no table or the read is too long for it.
    bool listSequencesHit(const oxKmerTableView& table, const oxBaseVec& read, oxSpikePolicy policy);

    // The sequences that keep spikes, in first-hit order.
    const std::vector<int>& kept() const { return m_kept; }
    // A kept sequence's spikes, ascending.
    const std::vector<int>& spikes(int sequence) const {
        return m_offsets[m_skipsCopies ? m_layout.copyOf[size_t(sequence)] : sequence];
    }

private:
    static constexpr int binWidthBits = 4;
    static_assert(oxSequence::clusterReach < (1 << binWidthBits), "a cluster spans at most two bins");
    // Bin slots: at least 2^minBinBits, more on longer joined coordinates,
    // so that the random hits of a read, which grow with them, seldom share
    // a slot.
    static constexpr int minBinBits = 14, maxBinBits = 20;
    const unsigned m_binMask;
    static constexpr int blockBits = 12;

    const oxSpikeLayout& m_layout;
    const oxKmerRuns* m_runs;
    const uint32_t* m_table;
    // The runs of this read's hits, as places in joined coordinates, each
    // with the count of single hits before it; and how many hits they hold.
    struct JoinedRun {
        uint32_t at, step, count;
        size_t hitsBefore;
    };
    std::vector<JoinedRun> m_joinedRuns;
    size_t m_runHits = 0;
    // Per sequence hit, where a read has runs: its offsets and runs, and
    // the place of its first hit among all hits, runs' counted in.
    struct RunGroup {
        int sequence;
        size_t firstHit;
        std::vector<int> offsets;
        std::vector<oxOffsetRun> runs;
    };
    std::vector<RunGroup> m_groups;
    size_t m_groupCount = 0;
    // By sequence, where m_passed holds m_stamp: its place in m_groups on
    // the runs' path, or in m_passedList once that is in order.
    std::vector<int> m_placeOf;
    std::vector<int> m_keptScratch;
    std::vector<int> m_hitSequences;
    std::vector<unsigned> m_listed;  // m_stamp where a sequence is in m_hitSequences
    bool m_hitSequencesListed = false;
    // The layout notes copies, and the table no runs: a copy's hits are left
    // out as they are added, and it takes its first's spikes.
    const bool m_skipsCopies;
    bool m_skippedCopies = false;  // this read's hits had some
    // Sets [partEnd, next) to the entries of [from, end) in the first
    // stretch of copies they meet, or both to end where they meet none.
    void splitAtCopies(const uint32_t* from, const uint32_t* end, const uint32_t*& partEnd, const uint32_t*& next);
    // Puts each stretch's copies right after its first in the list: their
    // first hits come right after its first hit, in the same bucket.
    void withCopies(std::vector<int>& sequences);
    std::vector<int> m_withCopies;
    std::vector<uint32_t> m_listedSlots;  // the read's k-mers' slots, in read order, while it is listed
    // The time from start() to the end of finish() and the hits, summed
    // over the reads, when the run measures them.
    const bool m_measured;
    std::chrono::steady_clock::time_point m_startedAt;
    uint64_t m_collections = 0, m_measuredHits = 0, m_nanoseconds = 0, m_listings = 0, m_listedHits = 0;
    unsigned m_stamp = 0;
    oxSpikePolicy m_policy = oxSpikePolicy();
    unsigned m_markFrom = 0;       // the bin count from which a hit is marked
    std::vector<uint32_t> m_hits;  // in hit order: the first m_hitCount, then space for oxShareSlack
    size_t m_hitCount = 0;
    std::vector<uint32_t> m_marked;  // the marked hits, in hit order: the first m_markedCount
    size_t m_markedCount = 0;
    // Hits per bin slot, all zero after finish(). Counts stop at 255, far
    // above any cluster's needs: a byte each keeps the table in the
    // nearest cache beside the hits.
    std::vector<uint8_t> m_binCount;
    std::vector<unsigned> m_block;  // m_stamp where a block of the joined coordinates meets a passed sequence
    // There, the passed sequence's place in m_passedList, or sharedBlock
    // where several meet it.
    std::vector<int> m_blockOwner;
    static constexpr int noOwner = -1, sharedBlock = -2;
    std::vector<int> m_blockFirst;       // the last sequence to start at or before a block's start
    std::vector<unsigned> m_passed;      // m_stamp when the sequence passed the bin count
    std::vector<int> m_passedList;       // in the order they passed, then in joined-coordinate order
    std::vector<uint32_t> m_passedFrom;  // where each of m_passedList starts in joined coordinates
    std::vector<uint32_t> m_near;        // the hits in blocks of passed sequences, in hit order
    std::vector<uint32_t> m_nearIndex;   // of each, its place among all hits
    size_t m_nearCount = 0;              // how many of m_near and m_nearIndex hold this read's
    size_t m_heldCount = 0;              // of them, held by passed sequences
    std::vector<int> m_nearOwner;        // of each, the place of the passed sequence holding it, or noOwner
    std::vector<std::pair<size_t, int>> m_firstNear;  // where a kept sequence's first hit lies among those shared out
    std::vector<std::pair<size_t, int>> m_firstHits;  // the same for every sequence hit, among all hits
    // By place in m_passedList: how many near hits, where the first is, and
    // where their offsets start in m_scratch.
    std::vector<size_t> m_ownedCount, m_ownedFirst, m_ownedStart;
    std::vector<int> m_scratch;  // the offsets of the passed sequences' hits, each followed by space for a sentinel
    std::vector<std::vector<int>> m_offsets;   // spikes of kept sequences
    std::vector<int> m_lastOwned, m_lastKept;  // the offsets of the last passed sequence pruned, and what it kept
    std::vector<int> m_kept;

    static unsigned binMaskFor(const oxSpikeLayout& layout);
    void pruneHits();
    void listSequencesOfHits();
    // Lists the sequence of the place at, where not yet listed; known
    // is the last place's, or -1 before the first.
    void listSequenceAt(uint32_t at, int& known) {
        if (known >= 0 && regionHolds(known, at)) return;
        known = known < 0 ? sequenceAt(at) : sequenceAfter(at, known);
        if (m_listed[known] == m_stamp) return;
        m_listed[known] = m_stamp;
        m_hitSequences.push_back(known);
    }
    // Adds the range as its stretches of runs and single hits; false where
    // it holds no run.
    bool addWithRuns(const oxHitRange& r);
    // Prunes every sequence hit, all its hits and runs: the path of reads
    // with runs, which are few.
    void pruneWithRuns();
    RunGroup& groupOf(int sequence, size_t hit);
    void measure(bool listed, uint64_t hits);
    int sequenceAt(uint32_t at) const;
    bool regionHolds(int sequence, uint32_t at) const {
        return at - m_layout.from[size_t(sequence)] < m_layout.to[size_t(sequence)] - m_layout.from[size_t(sequence)];
    }
    // The same, tried first at hint and the sequence after it: a bucket's
    // entries ascend, so the hits of copies of one contig come one copy
    // after the next.
    int sequenceNear(uint32_t at, int hint) const { return regionHolds(hint, at) ? hint : sequenceAfter(at, hint); }
    // The same where the hint's region does not hold at.
    int sequenceAfter(uint32_t at, int hint) const {
        const size_t next = size_t(hint) + 1;
        if (next < m_layout.from.size() && regionHolds(int(next), at)) return int(next);
        return sequenceAt(at);
    }
    // Whether the stretch of non-empty bins around the hit at holds at least
    // minHits hits.
    bool inReach(uint32_t at, unsigned minHits) const;
    void clearBins();
    void grow(size_t hits);
    void pass(int sequence);
    // Puts the passed sequences in joined-coordinate order and marks their
    // blocks with their places.
    void markPassedBlocks();
    // Whether the passed sequence at place in m_passedList holds the hit at.
    bool holds(int place, uint32_t at) const { return regionHolds(m_passedList[size_t(place)], at); }
    // The place of the passed sequence holding the hit at, in a block several
    // meet, or noOwner where none holds it; known is the sequence holding
    // the last hit looked up, and becomes this one's.
    int sharedOwnerOf(uint32_t at, int& known) const;
    // Shares the hits out by the passed sequence holding them: each one's
    // hits as offsets, in hit order, from m_ownedStart in m_scratch, with
    // space for a sentinel after them; m_ownedFirst orders the sequences by
    // their first hits. Only the hits in the blocks the passed sequences
    // meet are looked at.
    void shareOutByBlocks();
    // Lists every sequence hit from what shareOutByBlocks found: the passed
    // sequences by their first hits, the others from the hits none of them
    // holds.
    void listFromShares();
    // The same for at most oxShareMaxRegions passed sequences, from all
    // hits tested against their regions.
    void shareOutByRegions();
};

// Collects the read's hits in the table into collector and finishes it,
// listing every sequence hit; false, doing nothing, where there is no table
// or the read is too long for it.
bool oxCollectFromTable(const oxKmerTableView& table, oxSpikeCollector& collector, const oxBaseVec& read,
                        oxSpikePolicy policy);

// The hits part of oxState::computeSpikes from the sequences hit, in
// first-hit order, and those of them that keep spikes (in the same order)
// with theirs: appends them to spiked, each one's m_spikes set to what it
// keeps, and returns their number.
template <class Spikes>
unsigned oxSpikedSequences(oxSequence* const* sequences, const std::vector<int>& hit, const std::vector<int>& kept,
                           Spikes spikesOf, std::vector<oxSequence*>& spiked) {
    size_t next = 0;
    unsigned total = 0;
    // Most sequences hit are strays, each a miss of the caches: their
    // places in the list and then the sequences are asked for ahead.
    const size_t placeAhead = 48, sequenceAhead = 24;
    for (size_t i = 0; i < hit.size(); i++) {
        if (i + placeAhead < hit.size()) oxPrefetch(&sequences[hit[i + placeAhead]]);
        if (i + sequenceAhead < hit.size()) oxPrefetchForWrite(&sequences[hit[i + sequenceAhead]]->m_spikes);
        const int s = hit[i];
        oxSequence* seq = sequences[s];
        if (next < kept.size() && kept[next] == s) {
            spikesOf(next++, seq->m_spikes);
            total += unsigned(seq->m_spikes.size());
        } else {
            seq->m_spikes.clear();
        }
        spiked.push_back(seq);
    }
    ox_assert(next == kept.size());
    return total;
}

// The same from the table with its own collector; -1 where
// oxCollectFromTable does nothing.
int oxSpikesFromTable(const oxKmerTableView& table, const oxBaseVec& read, oxSpikePolicy policy,
                      std::vector<oxSequence*>& spiked);

// Whether the run measures the spike stage: with ASMGRADE_SPIKE_STATS set,
// standard error gets, as a sweep's collectors go, one line with their
// collections (one per read and orientation, and one more for each whose
// visit needs every sequence hit), hits, time summed over threads,
// nanoseconds per hit, and the collections and hits of those listings.
bool oxSpikeStageMeasured();

#endif
