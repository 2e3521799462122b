/*
 * Keeps a sequence's consensus bases, base counts and instances in a window of positions that
 * grows at either end, together with the consensus's entries in a k-mer index. Counting a read
 * pads the window, updates counts and bases, and replaces the affected k-mers; counting an
 * instance updates the totals behind the offset prior. For bulk assignment the index is detached,
 * the consensus changes are returned as a list, and applyKmerChanges writes them later. shift and
 * center need setFreeze(true) first, as they work from the instance list it collects.
 */
#include "oxSequence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "oxInstance.h"
#include "oxParallel.h"

const oxKmerBucket emptyHashEntry;

// Orders by serial rather than by address, so a bucket's order does not depend on where the
// sequences were allocated.
bool oxKmerEntryLess::operator()(const oxKmerEntry& a, const oxKmerEntry& b) const {
    if (a.first != b.first) return a.first->m_serial < b.first->m_serial;
    return a.second < b.second;
}

// Keeps m_entries sorted and free of duplicates, which the binary searches in erase and count rely
// on. Returns false when the entry is already there.
bool oxKmerBucket::insert(const oxKmerEntry& entry) {
    const oxKmerEntryLess less;
    // The index is built sequence by sequence and position by position.
    if (m_entries.empty() || less(m_entries.back(), entry)) {
        m_entries.push_back(entry);
        return true;
    }
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, less);
    if (at != m_entries.end() && *at == entry) return false;
    m_entries.insert(at, entry);
    return true;
}

size_t oxKmerBucket::erase(const oxKmerEntry& entry) {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, oxKmerEntryLess());
    if (at == m_entries.end() || *at != entry) return 0;
    m_entries.erase(at);
    return 1;
}

size_t oxKmerBucket::count(const oxKmerEntry& entry) const {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, oxKmerEntryLess());
    return at != m_entries.end() && *at == entry ? 1 : 0;
}

double oxSequence::pseudoA = 1.0;
double oxSequence::pseudoB = 100.0;

namespace {
uint64_t nextSequenceSerial = 0;
// Pseudo-sum of absolute offsets a contig starts with.
const int64_t contigPseudoOffsets = 100000;
}  // namespace

oxSequence::oxSequence() : oxSequence(nextSequenceSerial++) {}

oxSequence::oxSequence(uint64_t serial)
    : m_M(0),
      m_left(0),
      m_right(1),
      m_sumAbsOffsets(0),
      m_bases(1, nBases),
      m_counts(m_map, m_bases),
      m_isInstanceFrozen(false),
      m_isVisited(false),
      m_isContig(false),
      m_getRightDirty(true),
      m_getRight(1),
      m_tag(0),
      m_stateHash(nullptr),
      m_serial(serial),
      m_sweepIndex(-1) {
    m_map.append(1);
    m_ins2.append(1);
    updatePrior();
}

oxSequence::oxSequence(oxBaseVec* bases) : oxSequence(bases, nextSequenceSerial++) {}

oxSequence::oxSequence(oxBaseVec* bases, uint64_t serial) : oxSequence(serial) {
    const int N = int(bases->size());
    ox_assert(N > 0);
    m_sumAbsOffsets = contigPseudoOffsets;
    updatePrior();
    // The window doubling growth gives a new contig, whatever its length:
    // which position is the window's first shows in getRight.
    const int half = N - N / 2;
    // For five bases half is 3: the window runs from -3 up to but not including 3, and the bases
    // lie at -2 to 2.
    pad(N > 1 ? -half : 0, half);
    updateReadCounts(*bases, -(N / 2), +1);
    // center asserts a frozen list; with no instances yet it returns without moving anything.
    setFreeze(true);
    center();
    m_isContig = true;
}

std::vector<std::unique_ptr<oxSequence>> oxSequence::makeContigs(const std::vector<oxBaseVec*>& bases, int threads) {
    // The counter is not atomic, so the whole block of serials is taken before the threads start.
    // Contig i gets first + i whichever thread builds it.
    const uint64_t first = nextSequenceSerial;
    nextSequenceSerial += bases.size();
    std::vector<std::unique_ptr<oxSequence>> contigs(bases.size());
    // Contigs differ much in length: each thread takes the next one left.
    std::atomic<size_t> next(0);
    oxRunInParts(std::min(bases.size(), size_t(std::max(threads, 1))), [&](size_t) {
        for (size_t i = next++; i < bases.size(); i = next++) contigs[i].reset(new oxSequence(bases[i], first + i));
    });
    return contigs;
}

// The mean of a beta posterior for geometrically distributed absolute offsets: with the default
// pseudo-counts an empty sequence has 1 / 101, a new contig 1 / 100101. Positive pseudo-counts
// keep m_p strictly between 0 and 1, so both logarithms stay finite. It has to follow each change
// of m_M or m_sumAbsOffsets.
void oxSequence::updatePrior() {
    m_p = (m_M + pseudoA) / (double(m_sumAbsOffsets + m_M) + pseudoA + pseudoB);
    m_logP = std::log(m_p);
    m_logOneMinusP = std::log(1 - m_p);
}

// m_ins is a snapshot: updateInstanceCounts does not maintain it, so instances added or removed
// later show only after another setFreeze(true).
void oxSequence::setFreeze(bool frozen) {
    m_isInstanceFrozen = frozen;
    m_ins.clear();
    if (!frozen) return;
    m_ins2.forEachInOrder([this](const oxInsSet& at) {
        for (oxInstance* ins : at)
            if (ins->m_isAssigned) m_ins.push_back(ins);
    });
}

int oxSequence::getLeft() {
    for (int x = m_left; x < m_right; x++)
        if (m_map[pos(x)] != 0) return x;
    return 0;
}

int oxSequence::getRight() {
    if (!m_getRightDirty) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"  // the check compares a position with a size
        ox_assert((pos(m_getRight) == m_map.size()) || (m_map[pos(m_getRight)] == 0));
        ox_assert((m_getRight == 1) || (m_map[pos(m_getRight-1)] > 0));
#pragma GCC diagnostic pop
        return m_getRight;
    }
    int x = m_right - 1;
    while (x > m_left && m_map[pos(x)] == 0) x--;
    // One past the last counted position, or 1 when the scan came down to the window's first
    // position, which it does not test.
    m_getRight = x > m_left ? x + 1 : 1;
    m_getRightDirty = false;
    return m_getRight;
}

void oxSequence::updateReadCounts(const oxBaseVec& bases, int offset, int delta) {
    const int end = offset + int(bases.size());
    pad(offset, end);
    bool mayChange = false;
    for (size_t i = 0; i < bases.size(); i++) {
        if (bases[i] == nBases) continue;
        const int c = m_map[pos(offset + int(i))];
        // A count that leaves zero or falls to zero sets or clears a base; with delta -1 that is a
        // count of 1. The old k-mers must leave the index now, while the bases still spell them,
        // and the new ones enter after counting. One such position is enough to refresh the whole
        // range.
        if (c == 0 || c == -delta) {
            updateHash(offset, end, -1);
            mayChange = true;
            break;
        }
    }
    for (size_t i = 0; i < bases.size(); i++) {
        const oxBase b = bases[i];
        if (b == nBases) continue;
        const int x = pos(offset + int(i));
        // An uncounted position takes the read's base before counting, and turns undetermined
        // again when add returns 0.
        if (m_map[x] == 0) m_bases[x] = b;
        if (m_map.add(x, b, delta, m_bases[x]) == 0) m_bases[x] = nBases;
    }
    if (mayChange) {
        m_getRightDirty = true;
        updateHash(offset, end, +1);
    }
}

void oxSequence::updateInstanceCounts(oxInstance* ins, int offset, int delta, int weight) {
    m_M += delta * weight;
    // The sequence is only listed here, not deleted. A contig is left out even when it has no
    // instances.
    if (m_M == 0 && !m_isContig && m_emptied != nullptr) m_emptied->push_back(this);
    // Weight 3 at offset -4 with delta 1 adds 12 here and 3 to m_M.
    m_sumAbsOffsets += int64_t(delta) * weight * std::abs(offset);
    updatePrior();
    pad(offset, offset + 1);
    if (delta == 1)
        m_ins2.insert(pos(offset), ins);
    else if (delta == -1)
        m_ins2.erase(pos(offset), ins);
    ox_assert(( !m_ins2[pos(offset)].empty() ) || (m_ins2[pos(offset)].begin() == m_ins2[pos(offset)].end() ));
}

namespace {
// Instances come in creation order, their reads in any order: for each
// instance a few ahead, the instance, its read's assignment, the read's
// record and then its packed bases are asked for in turn, each load needing the one
// before. A step is about the instances counted while a load arrives.
void prefetchInstanceReads(const std::vector<oxInstance*>& instances, size_t i) {
    // With a step of 2, instance 10 is asked for at i = 2, its first read's assignment at 4, the
    // record at 6 and the packed bases at 8.
    const size_t step = 2, cacheLineBytes = 64;
    const auto readOf = [&instances](size_t at) -> const oxReadAss* {
        return at < instances.size() && !instances[at]->m_reads.empty() ? *instances[at]->m_reads.begin() : nullptr;
    };
    if (i + 4 * step < instances.size()) oxPrefetch(instances[i + 4 * step]);
    if (const oxReadAss* ra = readOf(i + 3 * step)) oxPrefetch(ra);
    if (const oxReadAss* ra = readOf(i + 2 * step)) {
        const char* record = reinterpret_cast<const char*>(ra->m_read);
        for (size_t line = 0; line < sizeof(oxReadData); line += cacheLineBytes) oxPrefetch(record + line);
    }
    if (const oxReadAss* ra = readOf(i + step)) oxPrefetch(ra->m_read->packedData());
}
}  // namespace

// Assigns the instances with the index detached, then compares the consensus before and after to
// list the k-mers to remove and add. The index stays out of date until applyKmerChanges gets that
// list.
oxSequence::oxKmerChanges oxSequence::assignHoldingIndex(const std::vector<oxInstance*>& instances) {
    std::vector<oxKmerBucket>* const hash = m_stateHash;
    // The consensus before, to find where counting changed it.
    const int oldLeft = m_left;
    const oxBaseVec oldBases = hash != nullptr ? m_bases : oxBaseVec();
    // The destructor puts the index back on every way out, also when assign throws.
    struct Held {
        oxSequence& seq;
        std::vector<oxKmerBucket>* hash;
        ~Held() { seq.m_stateHash = hash; }
    } held{*this, hash};
    m_stateHash = nullptr;
    for (size_t i = 0; i < instances.size(); i++) {
        prefetchInstanceReads(instances, i);
        oxInstance* ins = instances[i];
        ox_assert(ins->m_seq == this);
        ins->assign(true);
    }
    oxKmerChanges changes;
    if (hash == nullptr) return changes;
    // The index holds the k-mers of known bases of the consensus, so the
    // k-mers that take in a changed base are its changes.
    const int oldRight = oldLeft + int(oldBases.size());
    // Counting may have grown the window, so a position outside the old one reads as undetermined.
    const auto oldAt = [&](int x) { return x >= oldLeft && x < oldRight ? oldBases[size_t(x - oldLeft)] : nBases; };
    const auto newAt = [this](int x) { return x >= m_left && x < m_right ? m_bases[size_t(pos(x))] : nBases; };
    const int K = kmerLength();
    const int last = std::max(oldRight, m_right);
    for (int x = std::min(oldLeft, m_left); x < last; x++) {
        if (oldAt(x) == newAt(x)) continue;
        int end = x + 1;
        while (end < last && oldAt(end) != newAt(end)) end++;
        // A k-mer takes in part of the run when it starts at x - K + 1 or later and before end.
        // With K = 3 and a run of 10 and 11, the range 8 up to 14 holds the starts 8 to 11.
        oxForEachKmerOf(x - K + 1, end + K - 1, K, oldAt, [&](unsigned key, unsigned, int at) {
            changes.removed.push_back(oxKmerChange{key, at});
        });
        oxForEachKmerOf(x - K + 1, end + K - 1, K, newAt, [&](unsigned key, unsigned, int at) {
            changes.added.push_back(oxKmerChange{key, at});
        });
        // end is either unchanged or equal to last, so the loop's own increment may step over it.
        x = end;
    }
    return changes;
}

// Runs closer together than K list a shared k-mer twice; the second erase or insert then changes
// nothing. Sequences share buckets and no lock is taken here, so calls on the same index must not
// overlap in time.
void oxSequence::applyKmerChanges(const oxKmerChanges& changes) {
    if (m_stateHash == nullptr) return;
    std::vector<oxKmerBucket>& hash = *m_stateHash;
    for (const oxKmerChange& c : changes.removed) hash[c.key].erase(oxKmerEntry(this, c.position));
    for (const oxKmerChange& c : changes.added) hash[c.key].insert(oxKmerEntry(this, c.position));
}

// Grows the window to take in left up to but not including right, and never shrinks it. m_bases,
// m_map and m_ins2 must keep one common length. Growth on the left moves the stored elements, so a
// pos(x) computed before the call may no longer fit.
void oxSequence::pad(int left, int right) {
    const int l = left - m_left;
    const int r = right - m_left;
    int size = m_right - m_left;
    if (r > size) {
        // Doubles the window while it is no longer than maxGrowthSlack, then adds that much at a
        // time, or goes straight to r where that is further.
        const int newSize = std::max(r, size + std::min(size, maxGrowthSlack));
        // Exactly that room: a vector left to grow itself would double.
        m_bases.reserve(size_t(newSize));
        m_bases.resize(size_t(newSize), nBases);
        m_map.append(size_t(newSize - size));
        m_ins2.append(size_t(newSize - size));
        m_right = m_left + newSize;
        size = newSize;
    }
    if (l < 0) {
        const int g = std::max(-l, std::min(size, maxGrowthSlack));
        oxBaseVec grown(size_t(g + size), nBases);
        std::copy(m_bases.begin(), m_bases.end(), grown.begin() + g);
        m_bases.swap(grown);
        m_map.prepend(size_t(g));
        m_ins2.prepend(size_t(g));
        m_left -= g;
    }
}

// Renumbers the positions without moving a stored base: a window from -3 up to 3 shifted by 2 runs
// from -1 up to 5.
int oxSequence::shift(int shiftOffset) {
    ox_assert(m_isInstanceFrozen);
    // Position -shiftOffset becomes 0, so it must lie inside the window first.
    pad(-shiftOffset, -shiftOffset + 1);
    ox_assert(m_left + shiftOffset <= 0);
    ox_assert(m_right + shiftOffset > 0);
    for (oxInstance* ins : m_ins) {
        m_sumAbsOffsets -= std::abs(ins->m_offset);
        ins->m_offset += shiftOffset;
        m_sumAbsOffsets += std::abs(ins->m_offset);
    }
    m_left += shiftOffset;
    m_right += shiftOffset;
    m_getRight += shiftOffset;
    updatePrior();
    return -shiftOffset;
}

int oxSequence::center() {
    ox_assert(m_isInstanceFrozen);
    if (m_ins.empty()) return 0;
    const int s = m_ins.front()->m_offset + m_ins.back()->m_offset;
    // First and last offsets of 2 and 7 sum to 9, so c is 5 and they end at -3 and 2.
    const int c = int(std::ceil(s * 0.5));
    shift(-c);
    return c;
}

// A sign of 1 inserts and any other value erases; without an index, as while a contig is being
// constructed, nothing happens.
void oxSequence::updateHash(int from, int to, int sign) {
    if (m_stateHash == nullptr) return;
    std::vector<oxKmerBucket>& hash = *m_stateHash;
    forEachKmer(from, to, [&](unsigned key, int at) {
        if (sign == 1)
            hash[key].insert(oxKmerEntry(this, at));
        else
            hash[key].erase(oxKmerEntry(this, at));
    });
}
