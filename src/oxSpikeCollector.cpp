#include "oxSpikeCollector.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "oxKmerHits.h"

namespace {
// The measures of the spike stage, summed over the collectors that live at
// once (those of one sweep) and printed when the last of them goes.
struct SpikeStageMeasures {
    const bool enabled = std::getenv("ASMGRADE_SPIKE_STATS") != nullptr;
    std::mutex mutex;
    int live = 0;
    uint64_t collections = 0, hits = 0, nanoseconds = 0, listings = 0, listedHits = 0;
    void print() const {
        const double perHit = hits == 0 ? 0.0 : double(nanoseconds) / double(hits);
        std::fprintf(stderr,
                     "spike stage: %llu collections, %llu hits, %.3f s, %.3f ns per hit; of them %llu listing every "
                     "sequence hit, with %llu hits\n",
                     static_cast<unsigned long long>(collections), static_cast<unsigned long long>(hits),
                     double(nanoseconds) * 1e-9, perHit, static_cast<unsigned long long>(listings),
                     static_cast<unsigned long long>(listedHits));
    }
};
SpikeStageMeasures spikeStage;
}  // namespace

bool oxSpikeStageMeasured() { return spikeStage.enabled; }

unsigned oxSpikeCollector::binMaskFor(const oxSpikeLayout& layout) {
    // A read's k-mers each hit about once per 4^K places of the joined
    // coordinates; the slots are kept about binsPerHit times as many as a
    // long read's hits.
    const double kmersOfLongRead = 150, binsPerHit = 8;
    const double places = layout.to.empty() ? 0 : double(layout.to.back());
    const double hits = kmersOfLongRead * places / double(uint64_t(1) << (2 * oxState::K));
    int bits = minBinBits;
    while (bits < maxBinBits && double(uint64_t(1) << bits) < binsPerHit * hits) bits++;
    return (1u << bits) - 1;
}

oxSpikeCollector::oxSpikeCollector(const oxSpikeLayout& layout, const oxKmerRuns* runs, const uint32_t* table)
    : m_binMask(binMaskFor(layout)),
      m_layout(layout),
      m_runs(runs != nullptr && !runs->empty() && table != nullptr ? runs : nullptr),
      m_table(table),
      m_skipsCopies(m_runs == nullptr && !layout.copyOf.empty()),
      m_measured(oxSpikeStageMeasured()),
      m_binCount(size_t(m_binMask) + 1, 0),
      m_block(layout.to.empty() ? 1 : (layout.to.back() >> blockBits) + 1, 0),
      m_blockOwner(m_block.size(), noOwner),
      m_passed(layout.to.size(), 0),
      m_offsets(layout.to.size()) {
    m_placeOf.assign(layout.to.size(), 0);
    m_listed.assign(layout.to.size(), 0);
    if (m_measured) {
        std::lock_guard<std::mutex> lock(spikeStage.mutex);
        spikeStage.live++;
    }
    for (size_t b = 0; b < m_block.size(); b++) {
        const auto after = std::upper_bound(layout.from.begin(), layout.from.end(), uint32_t(b << blockBits));
        m_blockFirst.push_back(std::max(int(after - layout.from.begin()) - 1, 0));
    }
}

oxSpikeCollector::~oxSpikeCollector() {
    if (!m_measured) return;
    std::lock_guard<std::mutex> lock(spikeStage.mutex);
    spikeStage.collections += m_collections;
    spikeStage.hits += m_measuredHits;
    spikeStage.nanoseconds += m_nanoseconds;
    spikeStage.listings += m_listings;
    spikeStage.listedHits += m_listedHits;
    if (--spikeStage.live > 0) return;
    spikeStage.print();
    spikeStage.collections = spikeStage.hits = spikeStage.nanoseconds = 0;
    spikeStage.listings = spikeStage.listedHits = 0;
}

void oxSpikeCollector::measure(bool listed, uint64_t hits) {
    m_collections++;
    if (listed) {
        m_listings++;
        m_listedHits += hits;
    }
    m_measuredHits += hits;
    m_nanoseconds += uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_startedAt).count());
}

void oxSpikeCollector::start(oxSpikePolicy policy) {
    if (m_measured) m_startedAt = std::chrono::steady_clock::now();
    m_stamp++;
    m_policy = policy;
    m_markFrom = unsigned(oxSequence::minClusterHits(policy) + 1) / 2;
    m_hitCount = 0;
    m_markedCount = 0;
    m_joinedRuns.clear();
    m_runHits = 0;
    m_kept.clear();
    m_passedList.clear();
    m_hitSequencesListed = false;
    m_skippedCopies = false;
}

void oxSpikeCollector::splitAtCopies(const uint32_t* from, const uint32_t* end, const uint32_t*& partEnd,
                                     const uint32_t*& next) {
    const std::vector<uint32_t>& copyTo = m_layout.copyTo;
    const size_t stretch = size_t(std::upper_bound(copyTo.begin(), copyTo.end(), *from) - copyTo.begin());
    if (stretch == copyTo.size() || m_layout.copyFrom[stretch] > end[-1]) {
        partEnd = next = end;
        return;
    }
    partEnd = std::lower_bound(from, end, m_layout.copyFrom[stretch]);
    next = std::lower_bound(partEnd, end, copyTo[stretch]);
    m_skippedCopies = true;
}

void oxSpikeCollector::withCopies(std::vector<int>& sequences) {
    const std::vector<int>& copyOf = m_layout.copyOf;
    m_withCopies.clear();
    for (const int s : sequences) {
        m_withCopies.push_back(s);
        for (size_t c = size_t(s) + 1; c < copyOf.size() && copyOf[c] == s; c++) m_withCopies.push_back(int(c));
    }
    sequences.swap(m_withCopies);
}

int oxSpikeCollector::sequenceAt(uint32_t at) const {
    int s = m_blockFirst[at >> blockBits];
    const int last = int(m_layout.from.size()) - 1;
    while (s < last && m_layout.from[size_t(s) + 1] <= at) s++;
    return s;
}

bool oxSpikeCollector::inReach(uint32_t at, unsigned minHits) const {
    // Each bin that counts any hit adds at least one: the walks end within
    // minHits bins.
    const uint8_t* const binCount = m_binCount.data();
    const unsigned binMask = m_binMask;
    const uint32_t slot = (at >> binWidthBits) & binMask;
    unsigned sum = binCount[slot];
    for (uint32_t b = slot - 1; sum < minHits && binCount[b & binMask] != 0; b--) sum += binCount[b & binMask];
    for (uint32_t b = slot + 1; sum < minHits && binCount[b & binMask] != 0; b++) sum += binCount[b & binMask];
    return sum >= minHits;
}

void oxSpikeCollector::pass(int sequence) {
    m_passed[sequence] = m_stamp;
    m_passedList.push_back(sequence);
}

void oxSpikeCollector::markPassedBlocks() {
    // Sequences lie in the joined coordinates in their order.
    std::sort(m_passedList.begin(), m_passedList.end());
    m_passedFrom.clear();
    for (size_t place = 0; place < m_passedList.size(); place++) {
        const int s = m_passedList[place];
        m_placeOf[size_t(s)] = int(place);
        m_passedFrom.push_back(m_layout.from[s]);
        const uint32_t last = m_layout.to[s] > m_layout.from[s] ? m_layout.to[s] - 1 : m_layout.from[s];
        for (uint32_t b = m_layout.from[s] >> blockBits; b <= last >> blockBits; b++) {
            m_blockOwner[b] = m_block[b] == m_stamp ? sharedBlock : int(place);
            m_block[b] = m_stamp;
        }
    }
}

int oxSpikeCollector::sharedOwnerOf(uint32_t at, int& known) const {
    known = sequenceNear(at, known);
    return m_passed[size_t(known)] == m_stamp ? m_placeOf[size_t(known)] : noOwner;
}

void oxSpikeCollector::shareOutByBlocks() {
    markPassedBlocks();
    // Every hit in a block a passed sequence meets, in hit order.
    m_near.resize(m_hitCount);
    m_nearIndex.resize(m_hitCount);
    uint32_t* const near = m_near.data();
    uint32_t* const nearIndex = m_nearIndex.data();
    const unsigned* const block = m_block.data();
    const unsigned stamp = m_stamp;
    size_t nearCount = 0;
    const uint32_t* const hits = m_hits.data();
    for (size_t k = 0; k < m_hitCount; k++) {
        const uint32_t at = hits[k];
        near[nearCount] = at;
        nearIndex[nearCount] = uint32_t(k);
        nearCount += block[at >> blockBits] == stamp;
    }
    m_nearCount = nearCount;
    const size_t passed = m_passedList.size();
    m_ownedCount.assign(passed, 0);
    m_ownedFirst.assign(passed, 0);
    m_nearOwner.resize(nearCount);
    int known = 0;
    for (size_t k = 0; k < nearCount; k++) {
        const uint32_t at = near[k];
        const int owner = m_blockOwner[at >> blockBits];
        const int holder = owner == sharedBlock ? sharedOwnerOf(at, known) : holds(owner, at) ? owner : noOwner;
        m_nearOwner[k] = holder;
        if (holder == noOwner) continue;
        if (m_ownedCount[size_t(holder)]++ == 0) m_ownedFirst[size_t(holder)] = k;
    }
    m_ownedStart.resize(passed);
    size_t needed = 0;
    for (size_t p = 0; p < passed; p++) {
        m_ownedStart[p] = needed;
        needed += m_ownedCount[p] + 1;
    }
    m_heldCount = needed - passed;
    if (m_scratch.size() < needed) m_scratch.resize(std::max(needed, 2 * m_scratch.size()));
    int* const scratch = m_scratch.data();
    m_ownedCount.assign(passed, 0);
    for (size_t k = 0; k < nearCount; k++) {
        if (m_nearOwner[k] == noOwner) continue;
        const size_t p = size_t(m_nearOwner[k]);
        scratch[m_ownedStart[p] + m_ownedCount[p]++] = int(int64_t(near[k]) - m_layout.origin[m_passedList[p]]);
    }
}

void oxSpikeCollector::listFromShares() {
    m_hitSequences.clear();
    m_firstHits.clear();
    const size_t nearCount = m_nearCount;
    int known = -1;
    size_t j = 0;
    for (size_t k = 0; k < m_hitCount; k++) {
        if (j < nearCount && m_nearIndex[j] == k) {
            if (m_nearOwner[j++] != noOwner) continue;
        }
        const uint32_t at = m_hits[k];
        if (known >= 0 && regionHolds(known, at)) continue;
        known = known < 0 ? sequenceAt(at) : sequenceAfter(at, known);
        if (m_listed[size_t(known)] == m_stamp) continue;
        m_listed[size_t(known)] = m_stamp;
        m_firstHits.push_back({k, known});
    }
    const size_t others = m_firstHits.size();
    for (size_t p = 0; p < m_passedList.size(); p++)
        m_firstHits.push_back({m_nearIndex[m_ownedFirst[p]], m_passedList[p]});
    std::sort(m_firstHits.begin() + std::ptrdiff_t(others), m_firstHits.end());
    std::inplace_merge(m_firstHits.begin(), m_firstHits.begin() + std::ptrdiff_t(others), m_firstHits.end());
    for (const auto& first : m_firstHits) m_hitSequences.push_back(first.second);
    m_hitSequencesListed = true;
}

void oxSpikeCollector::shareOutByRegions() {
    const size_t passed = m_passedList.size();
    const size_t perSequence = m_hitCount + oxShareSlack;
    if (m_scratch.size() < passed * perSequence) m_scratch.resize(std::max(passed * perSequence, 2 * m_scratch.size()));
    oxRegionShare share;
    share.hits = m_hits.data();
    share.count = m_hitCount;
    share.regions = int(passed);
    m_ownedStart.resize(passed);
    for (size_t p = 0; p < passed; p++) {
        const int s = m_passedList[p];
        share.from[p] = m_layout.from[s];
        share.length[p] = m_layout.to[s] - m_layout.from[s];
        share.origin[p] = m_layout.origin[s];
        m_ownedStart[p] = p * perSequence;
        share.out[p] = m_scratch.data() + m_ownedStart[p];
    }
    oxShareHits(share);
    m_ownedCount.assign(share.owned, share.owned + passed);
    m_ownedFirst.assign(share.first, share.first + passed);
}

void oxSpikeCollector::grow(size_t hits) {
    // The marked list is never shorter than the hit list that adding checks,
    // even when an allocation fails between the two.
    const size_t size = std::max(2 * m_hits.size(), hits + oxShareSlack);
    m_marked.resize(size);
    m_hits.resize(size);
}

void oxSpikeCollector::clearBins() {
    // The whole table at once, unless the hits are few against its size: a
    // table grown for long joined coordinates that are mostly the space
    // before many short sequences takes longer to fill than a few hundred
    // hits' bins one by one.
    const size_t bins = size_t(m_binMask) + 1, binsPerHitCleared = 32;
    if (m_hitCount * binsPerHitCleared >= bins) {
        std::fill(m_binCount.begin(), m_binCount.end(), 0);
        return;
    }
    uint8_t* const binCount = m_binCount.data();
    for (size_t k = 0; k < m_hitCount; k++) binCount[(m_hits[k] >> binWidthBits) & m_binMask] = 0;
}

void oxSpikeCollector::pruneHits() {
    if (!m_joinedRuns.empty()) {
        pruneWithRuns();
        return;
    }
    const oxSpikePolicy policy = m_policy;
    const unsigned minHits = unsigned(oxSequence::minClusterHits(policy));
    const uint32_t* const tested = m_marked.data();
    const uint32_t* const testedEnd = tested + m_markedCount;
    // The walks read the tables through locals: the stores of pass() could
    // otherwise be taken to change where they lie.
    const uint8_t* const binCount = m_binCount.data();
    const unsigned binMask = m_binMask;
    uint32_t knownFrom = 0, knownTo = 0;  // the region of the last passing hit's sequence
    for (const uint32_t* hit = tested; hit != testedEnd; ++hit) {
        const uint32_t at = *hit;
        if (at - knownFrom < knownTo - knownFrom) continue;
        const uint32_t slot = (at >> binWidthBits) & binMask;
        // The hit's bin is either of the cluster's two.
        const unsigned count = binCount[slot];
        if (count + std::max(binCount[(slot - 1) & binMask], binCount[(slot + 1) & binMask]) < minHits) continue;
        const int known = sequenceAt(at);
        knownFrom = m_layout.from[size_t(known)];
        knownTo = m_layout.to[size_t(known)];
        if (m_passed[size_t(known)] != m_stamp) pass(known);
    }
    if (m_passedList.empty()) {
        clearBins();
        return;
    }
    if (m_passedList.size() <= size_t(oxShareMaxRegions))
        shareOutByRegions();
    else {
        shareOutByBlocks();
        // The hits none of them holds are looked up one by one: worth it
        // where they are at most half.
        if (2 * m_heldCount >= m_hitCount) listFromShares();
    }
    int* const scratch = m_scratch.data();
    const size_t passed = m_passedList.size();
    m_firstNear.clear();
    // What is kept depends on a sequence's offsets alone: the copies of a
    // repeated contig, one after another here, take the last one's.
    m_lastOwned.clear();
    m_lastKept.clear();
    for (size_t p = 0; p < passed; p++) {
        const size_t owned = m_ownedCount[p];
        if (owned == 0) continue;
        const int s = m_passedList[p];
        int* const offsets = scratch + m_ownedStart[p];
        if (owned != m_lastOwned.size() || !std::equal(offsets, offsets + owned, m_lastOwned.begin())) {
            m_lastOwned.assign(offsets, offsets + owned);
            // Only the hits a cluster can reach.
            const uint32_t line = m_layout.origin[s];
            size_t n = 0;
            for (size_t i = 0; i < owned; i++)
                if (inReach(uint32_t(offsets[i]) + line, minHits)) offsets[n++] = offsets[i];
            m_lastKept.assign(offsets, offsets + oxSequence::pruneSpikeRange(offsets, n, policy));
        }
        if (m_lastKept.empty()) continue;
        m_offsets[s] = m_lastKept;
        m_firstNear.push_back({m_ownedFirst[p], s});
    }
    clearBins();
    std::sort(m_firstNear.begin(), m_firstNear.end());
    for (const auto& first : m_firstNear) m_kept.push_back(first.second);
}

void oxSpikeCollector::listSequencesOfHits() {
    m_hitSequences.clear();
    if (!m_joinedRuns.empty()) {
        // The groups of the runs' path are made in first-hit order.
        for (size_t p = 0; p < m_groupCount; p++) m_hitSequences.push_back(m_groups[p].sequence);
        return;
    }
    int known = -1;
    for (size_t k = 0; k < m_hitCount; k++) listSequenceAt(m_hits[k], known);
}

bool oxSpikeCollector::listSequencesHit(const oxKmerTableView& table, const oxBaseVec& read, oxSpikePolicy policy) {
    if (table.bucketStart == nullptr || int(read.size()) > table.longestRead) return false;
    const auto startedAt = m_measured ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    m_stamp++;
    m_hitSequences.clear();
    int known = -1;
    uint64_t walked = 0;
    // Each look-up misses the caches for its slot, then for its entries:
    // the slots are prefetched slotsAhead k-mers ahead, the entries (their
    // first few cache lines) half as many, so that the misses overlap
    // instead of following one another.
    const size_t slotsAhead = 16, entriesAhead = slotsAhead / 2;
    const uint32_t entriesPerLine = 16, maxPrefetchedEntries = 8 * entriesPerLine;
    m_listedSlots.clear();
    forEachReadKmer(read, policy, [&](unsigned code, int) { m_listedSlots.push_back(table.slotOfKey(code)); });
    const size_t kmers = m_listedSlots.size();
    for (size_t t = 0; t < std::min(kmers, slotsAhead); t++) oxPrefetch(table.bucketStart + m_listedSlots[t]);
    for (size_t t = 0; t < kmers; t++) {
        if (t + slotsAhead < kmers) oxPrefetch(table.bucketStart + m_listedSlots[t + slotsAhead]);
        if (t + entriesAhead < kmers) {
            const uint32_t ahead = m_listedSlots[t + entriesAhead];
            const uint32_t first = table.bucketStart[ahead], end = table.bucketStart[ahead + 1];
            for (uint32_t e = first; e < std::min(end, first + maxPrefetchedEntries); e += entriesPerLine)
                oxPrefetch(table.entries + e);
        }
        const uint32_t slot = m_listedSlots[t];
        const uint32_t from = table.bucketStart[slot], to = table.bucketStart[slot + 1];
        walked += to - from;
        // An entry's place lies in the region of the sequence of the hit it
        // makes; a run's entries all in the region of its first.
        const oxEntryStretch* const none = nullptr;
        const auto stretches = m_runs != nullptr ? m_runs->stretches(from, to - from) : std::make_pair(none, none);
        if (stretches.first == stretches.second) {
            for (uint32_t e = from; e < to; e++) listSequenceAt(table.entries[e], known);
            continue;
        }
        for (const oxEntryStretch* s = stretches.first; s != stretches.second; ++s) {
            if (s->step != 0) {
                listSequenceAt(table.entries[s->from], known);
                continue;
            }
            for (uint32_t e = s->from; e < s->to; e++) listSequenceAt(table.entries[e], known);
        }
    }
    if (m_measured) {
        m_startedAt = startedAt;
        measure(true, walked);
    }
    return true;
}

bool oxSpikeCollector::addWithRuns(const oxHitRange& r) {
    const auto stretches = m_runs->stretches(uint32_t(r.from - m_table), uint32_t(r.to - r.from));
    if (stretches.first == stretches.second) return false;
    for (const oxEntryStretch* s = stretches.first; s != stretches.second; ++s) {
        if (s->step == 0) {
            addRanges(1, [&](size_t) { return oxHitRange{m_table + s->from, m_table + s->to, r.back}; });
            continue;
        }
        m_joinedRuns.push_back(JoinedRun{m_table[s->from] - r.back, s->step, s->to - s->from, m_hitCount});
        m_runHits += s->to - s->from;
    }
    return true;
}

oxSpikeCollector::RunGroup& oxSpikeCollector::groupOf(int sequence, size_t hit) {
    if (m_passed[sequence] != m_stamp) {
        m_passed[sequence] = m_stamp;
        m_placeOf[sequence] = int(m_groupCount);
        if (m_groups.size() == m_groupCount) m_groups.emplace_back();
        RunGroup& g = m_groups[m_groupCount++];
        g.sequence = sequence;
        g.firstHit = hit;
        g.offsets.clear();
        g.runs.clear();
    }
    return m_groups[size_t(m_placeOf[sequence])];
}

void oxSpikeCollector::pruneWithRuns() {
    // Single hits and runs in the order they came, each hit's place among
    // all counting the runs' hits before it.
    m_groupCount = 0;
    size_t runHitsBefore = 0, run = 0;
    const auto takeRun = [&]() {
        const JoinedRun& r = m_joinedRuns[run++];
        RunGroup& g = groupOf(sequenceAt(r.at), r.hitsBefore + runHitsBefore);
        g.runs.push_back(oxOffsetRun{int(int64_t(r.at) - m_layout.origin[g.sequence]), int(r.step), int(r.count)});
        runHitsBefore += r.count;
    };
    for (size_t k = 0; k < m_hitCount; k++) {
        while (run < m_joinedRuns.size() && m_joinedRuns[run].hitsBefore <= k) takeRun();
        const uint32_t at = m_hits[k];
        RunGroup& g = groupOf(sequenceAt(at), k + runHitsBefore);
        g.offsets.push_back(int(int64_t(at) - m_layout.origin[g.sequence]));
    }
    while (run < m_joinedRuns.size()) takeRun();
    m_firstNear.clear();
    for (size_t p = 0; p < m_groupCount; p++) {
        RunGroup& g = m_groups[p];
        oxPruneSpikesWithRuns(g.offsets, g.runs, m_policy, m_keptScratch);
        if (m_keptScratch.empty()) continue;
        m_offsets[g.sequence] = m_keptScratch;
        m_firstNear.push_back({g.firstHit, g.sequence});
    }
    clearBins();
    std::sort(m_firstNear.begin(), m_firstNear.end());
    for (const auto& first : m_firstNear) m_kept.push_back(first.second);
}

namespace {
// The runs of one step and one phase (first offset modulo step) as a
// coverage of their common lattice phase + m * step: segment i holds the
// lattice indexes [at[i], at[i + 1]), each as often as cover[i] runs hold
// it, and before[i] is the count of all offsets below at[i]. Queries come
// with rising values, so each keeps a cursor.
struct Lattice {
    int64_t phase, step;
    std::vector<int64_t> at, cover, before;
    size_t low = 0, high = 0;  // the cursors of the two ends of a stretch

    // Offsets with lattice index below m; the cursor only moves up.
    int64_t below(int64_t m, size_t& cursor) const {
        while (cursor + 1 < at.size() && at[cursor + 1] <= m) cursor++;
        if (m <= at[cursor]) return before[cursor];
        return before[cursor] + cover[cursor] * (m - at[cursor]);
    }
    // The least lattice index at or above m that some run holds, or none.
    int64_t firstHeld(int64_t m, size_t& cursor) const {
        while (cursor + 1 < at.size() && at[cursor + 1] <= m) cursor++;
        for (size_t i = cursor; i + 1 < at.size(); i++)
            if (cover[i] > 0) return std::max(m, at[i]);
        return INT64_MAX;
    }
    // Lattice indexes of values at or above v, and above v.
    int64_t indexFrom(int64_t v) const { return v <= phase ? 0 : (v - phase + step - 1) / step; }
};

// Floor division by a positive divisor.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void oxPruneSpikesWithRuns(std::vector<int>& offsets, const std::vector<oxOffsetRun>& runs, oxSpikePolicy policy,
                           std::vector<int>& kept) {
    // Clusters as pruneSpikeRange walks them: each starts at the least
    // offset above the last one's reach and counts every offset within
    // reach of its start. The runs' offsets are counted by the stretch, on
    // the lattice they share with the runs of the same step and phase.
    kept.clear();
    const int64_t minHits = oxSequence::minClusterHits(policy);
    std::sort(offsets.begin(), offsets.end());
    std::vector<Lattice> lattices;
    {
        // (step, phase, lattice index, +1 or -1), sorted: every lattice's
        // run ends in order.
        std::vector<std::array<int64_t, 4>> ends;
        int64_t lowest = INT64_MAX;
        for (const oxOffsetRun& r : runs) lowest = std::min<int64_t>(lowest, r.first);
        for (const oxOffsetRun& r : runs) {
            const int64_t phase = lowest + (int64_t(r.first) - lowest) % r.step;
            const int64_t m = (int64_t(r.first) - phase) / r.step;
            ends.push_back({r.step, phase, m, 1});
            ends.push_back({r.step, phase, m + r.count, -1});
        }
        std::sort(ends.begin(), ends.end());
        for (size_t i = 0; i < ends.size(); i++) {
            const auto& e = ends[i];
            if (i == 0 || e[0] != ends[i - 1][0] || e[1] != ends[i - 1][1]) {
                lattices.push_back(Lattice{e[1], e[0], {}, {}, {}});
            }
            Lattice& l = lattices.back();
            if (!l.at.empty() && l.at.back() == e[2]) {
                l.cover.back() += e[3];
                continue;
            }
            const int64_t cover = l.at.empty() ? 0 : l.cover.back();
            const int64_t before = l.at.empty() ? 0 : l.before.back() + cover * (e[2] - l.at.back());
            l.at.push_back(e[2]);
            l.cover.push_back(cover + e[3]);
            l.before.push_back(before);
        }
    }
    const int64_t none = INT64_MAX;
    // The least offset at or above v.
    const auto nextStart = [&](size_t single, int64_t v) {
        int64_t next = single < offsets.size() ? offsets[single] : none;
        for (Lattice& l : lattices) {
            const int64_t m = l.firstHeld(l.indexFrom(v), l.low);
            if (m != none) next = std::min(next, l.phase + m * l.step);
        }
        return next;
    };
    size_t single = 0;
    int64_t start = nextStart(0, INT64_MIN / 4);
    while (start != none) {
        const int64_t reach = start + oxSequence::clusterReach;
        const size_t from = single;
        while (single < offsets.size() && offsets[single] <= reach) single++;
        int64_t count = int64_t(single - from);
        for (Lattice& l : lattices) {
            const int64_t high = floorDiv(reach - l.phase, l.step) + 1;
            if (high <= 0) continue;
            count += l.below(high, l.high) - l.below(l.indexFrom(start), l.low);
        }
        if (count >= minHits) kept.push_back(int(start));
        start = nextStart(single, reach + 1);
    }
}

bool oxCollectFromTable(const oxKmerTableView& table, oxSpikeCollector& collector, const oxBaseVec& read,
                        oxSpikePolicy policy) {
    if (table.bucketStart == nullptr || int(read.size()) > table.longestRead) return false;
    // The slots, then the ranges, asked for before they are read.
    thread_local std::vector<std::pair<uint32_t, int>> slots;
    slots.clear();
    forEachReadKmer(read, policy, [&](unsigned code, int j) {
        const uint32_t slot = table.slotOfKey(code);
        oxPrefetch(&table.bucketStart[slot]);
        slots.push_back({slot, j});
    });
    for (const auto& slot : slots) oxPrefetch(&table.entries[table.bucketStart[slot.first]]);
    collector.start(policy);
    const int lastOfKmer = oxState::K - 1;
    collector.addRanges(slots.size(), [&](size_t t) {
        const uint32_t slot = slots[t].first;
        return oxHitRange{table.entries + table.bucketStart[slot], table.entries + table.bucketStart[slot + 1],
                          uint32_t(slots[t].second - lastOfKmer)};
    });
    collector.finish(true);
    return true;
}

int oxSpikesFromTable(const oxKmerTableView& table, const oxBaseVec& read, oxSpikePolicy policy,
                      std::vector<oxSequence*>& spiked) {
    if (table.collector == nullptr || !oxCollectFromTable(table, *table.collector, read, policy)) return -1;
    const oxSpikeCollector& collector = *table.collector;
    const std::vector<int>& kept = collector.kept();
    return int(oxSpikedSequences(
        table.sequences, collector.hitSequences(), kept,
        [&](size_t k, std::vector<int>& spikes) { spikes = collector.spikes(kept[k]); }, spiked));
}
