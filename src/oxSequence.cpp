#include "oxSequence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "oxAlign.h"
#include "oxInstance.h"
#include "oxParallel.h"
#include "oxSampler.h"
#include "oxState.h"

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
    pad(N > 1 ? -half : 0, half);
    updateReadCounts(*bases, -(N / 2), +1);
    setFreeze(true);
    center();
    m_isContig = true;
}

std::vector<std::unique_ptr<oxSequence>> oxSequence::makeContigs(const std::vector<oxBaseVec*>& bases,
                                                                 int threads) {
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

void oxSequence::updatePrior() {
    m_p = (m_M + pseudoA) / (double(m_sumAbsOffsets + m_M) + pseudoA + pseudoB);
    m_logP = std::log(m_p);
    m_logOneMinusP = std::log(1 - m_p);
}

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
    if (m_M == 0 && !m_isContig && m_emptied != nullptr) m_emptied->push_back(this);
    m_sumAbsOffsets += int64_t(delta) * weight * std::abs(offset);
    updatePrior();
    pad(offset, offset + 1);
    if (delta == 1)
        m_ins2.insert(pos(offset), ins);
    else if (delta == -1)
        m_ins2.erase(pos(offset), ins);
    ox_assert(( !m_ins2[pos(offset)].empty() ) || (m_ins2[pos(offset)].begin() == m_ins2[pos(offset)].end() ));
}

void oxSequence::pad(int left, int right) {
    const int l = left - m_left;
    const int r = right - m_left;
    int size = m_right - m_left;
    if (r > size) {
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

int oxSequence::shift(int shiftOffset) {
    ox_assert(m_isInstanceFrozen);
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
    const int c = int(std::ceil(s * 0.5));
    shift(-c);
    return c;
}

int oxSequence::kmerLength() { return oxState::K; }

void oxSequence::updateHash(int from, int to, int sign) {
    if (m_stateHash == nullptr) return;
    std::vector<oxHashEntry>& hash = *m_stateHash;
    forEachKmer(from, to, [&](unsigned key, int at) {
        if (sign == 1)
            hash[key].insert(oxHashPair(this, at));
        else
            hash[key].erase(oxHashPair(this, at));
    });
}

namespace {
void forgetLastAligned();
}

int oxSequence::pruneSpikes(oxSpikePolicy policy) {
    // Pruning starts a read's candidate list: the candidate aligned before
    // belongs to another.
    forgetLastAligned();
    // Too few hits for a cluster: none is kept, at no cost worth saving.
    if (m_spikes.size() < size_t(minClusterHits(policy))) {
        m_spikes.clear();
        return 0;
    }
    // The copies of a repeated contig have the same hits one after another:
    // the latest hits pruned and what they left are kept.
    thread_local std::vector<int> lastHits, lastKept;
    thread_local int lastFlags = -1;
    if (policy.m_flags == lastFlags && m_spikes == lastHits) {
        m_spikes = lastKept;
        return int(m_spikes.size());
    }
    lastHits = m_spikes;
    lastFlags = policy.m_flags;
    const int kept = pruneSpikeList(m_spikes, policy);
    lastKept = m_spikes;
    return kept;
}

int oxSequence::minClusterHits(oxSpikePolicy policy) { return (policy.m_flags & SPIKE_EVERY_TENTH) ? 3 : 6; }

int oxSequence::pruneSpikeList(std::vector<int>& m_spikes, oxSpikePolicy policy) {
    if (m_spikes.empty()) return 0;
    const size_t n = m_spikes.size();
    m_spikes.push_back(MAX_INT);  // room for the sentinel
    const int kept = pruneSpikeRange(m_spikes.data(), n, policy);
    m_spikes.resize(size_t(kept));
    return kept;
}

namespace {
// Sorts n hits ascending. The hits of one place mostly lie close together:
// those within narrowSpan of each other are counted into place instead.
void sortSpikes(int* spikes, size_t n) {
    const int narrowSpan = 64;
    const auto range = std::minmax_element(spikes, spikes + n);
    const int low = *range.first;
    const int64_t span = int64_t(*range.second) - low + 1;
    if (span > narrowSpan) {
        std::sort(spikes, spikes + n);
        return;
    }
    unsigned count[narrowSpan] = {};
    for (size_t i = 0; i < n; i++) count[spikes[i] - low]++;
    for (int v = 0; v < int(span); v++)
        for (unsigned c = 0; c < count[v]; c++) *spikes++ = low + v;
}
}  // namespace

int oxSequence::pruneSpikeRange(int* m_spikes, size_t n, oxSpikePolicy policy) {
    const int minHits = minClusterHits(policy);
    // Too few hits for any cluster: nothing is kept.
    if (n < size_t(minHits)) return 0;
    sortSpikes(m_spikes, n);
    m_spikes[n] = MAX_INT;
    int last = m_spikes[0];
    int count = 0;
    size_t kept = 0;
    for (size_t i = 0; i <= n; i++) {
        ox_assert(m_spikes[i] - last >= 0);
        if (m_spikes[i] - last <= clusterReach) {
            count++;
            continue;
        }
        if (count >= minHits) m_spikes[kept++] = last;
        last = m_spikes[i];
        count = 1;
    }
    return int(kept);
}

int oxSequence::windowStart(int o) const { return o - oxAlign::extend - m_left; }

int oxSequence::windowLength(const oxBaseVec& read) { return int(read.size()) + 3 * oxAlign::extend; }

double oxSequence::logPy_align(const oxBaseVec& read, int* o, oxAlignCacheSet* cache, bool trace) {
    ox_assert(walign);
    const int start = windowStart(*o);
    const int end = start + windowLength(read);
    const double score = oxAlign::aligner.align(&m_bases, start, end, &read, cache, trace);
    *o += oxAlign::aligner.localStart - oxAlign::extend;
    return score;
}

double oxSequence::sampleInternalO(int o, int* o_read) {
    thread_local oxDVec weights;
    weights.assign(oxInstance::WIDTH, 0.0);
    if (oxState::with_geometric) {
        // Two-sided geometric prior on the instance position o - k.
        for (int k = 0; k < oxInstance::WIDTH; k++)
            weights[k] = m_logP - logTwo + std::abs(o - k) * m_logOneMinusP;
    }
    *o_read = int(oxSampler::lmnrnd(weights, false));
    return log_sum_exp(weights) - std::log(double(oxInstance::WIDTH));
}

namespace {
// The latest candidate whose windows sampleO aligned. A candidate with the
// same spikes and the same windows for the same read and cache, a copy of
// a repeated contig, has the same scores: it takes them from here, and its
// cache answers count as the cache would have given them.
struct oxAlignedCandidate {
    const oxBaseVec* read = nullptr;  // null: none to repeat
    oxBaseVec readBases;
    const oxAlignCacheSet* cache = nullptr;
    size_t cacheSize = 0;  // the cache's entries after the alignments
    std::vector<int> rawSpikes;
    oxBaseVec windows;  // the spikes' windows, one after another
    oxDVec logPy;
    std::vector<int> spikes;  // as the alignments moved them
    int inCache = 0;          // windows the cache holds after the alignments
};
thread_local oxAlignedCandidate lastAligned;

void forgetLastAligned() { lastAligned.read = nullptr; }

// Entries are never replaced, so a cache that is not smaller still holds
// what the candidate's alignments left there.
bool repeatsLastAligned(const oxBaseVec* read, const oxAlignCacheSet* cache, const std::vector<int>& spikes,
                        const oxBaseVec& windows) {
    const oxAlignedCandidate& last = lastAligned;
    return last.read == read && last.cache == cache && (cache == nullptr || cache->size() >= last.cacheSize) &&
           last.rawSpikes == spikes && last.readBases == *read && last.windows == windows;
}
}  // namespace

void oxSequence::alignSpikes(const oxBaseVec* read, oxAlignCacheSet* cache, bool trace) {
    m_rawSpikes = m_spikes;
    m_logPy.clear();
    if (trace) {
        for (size_t k = 0; k < m_spikes.size(); k++) m_logPy.push_back(logPy_align(*read, &m_spikes[k], cache, trace));
        return;
    }
    thread_local oxBaseVec windows;
    const int length = windowLength(*read);
    windows.resize(m_spikes.size() * size_t(length));
    for (size_t k = 0; k < m_spikes.size(); k++) {
        const int start = windowStart(m_spikes[k]);
        oxCutWindow(m_bases, start, start + length, windows.data() + k * length);
    }
    oxAlignedCandidate& last = lastAligned;
    oxAlign& aligner = oxAlign::aligner;
    if (repeatsLastAligned(read, cache, m_spikes, windows)) {
        m_logPy = last.logPy;
        m_spikes = last.spikes;
        aligner.cacheHits += last.inCache;
        aligner.cacheMisses += int(m_spikes.size()) - last.inCache;
        return;
    }
    last.inCache = 0;
    for (size_t k = 0; k < m_spikes.size(); k++) {
        m_logPy.push_back(logPy_align(*read, &m_spikes[k], cache, false));
        last.inCache += aligner.inCache ? 1 : 0;
    }
    last.read = read;
    last.readBases = *read;
    last.cache = cache;
    last.cacheSize = cache == nullptr ? 0 : cache->size();
    last.rawSpikes = m_rawSpikes;
    last.windows.swap(windows);
    last.logPy = m_logPy;
    last.spikes = m_spikes;
}

oxLogProb oxSequence::sampleO(oxInstance*, const oxBaseVec* read, oxParticle* particle, bool trace) {
    ox_assert(read != __null);
    if (m_spikes.empty()) {
        m_logPy.clear();
        particle->o = 0;
        particle->o_read = 0;
        particle->o_spike = oxAlign::extend;
        return oxLogProb{noOffsetLogProb, 0};
    }
    alignSpikes(read, particle->cache, trace);
    ox_assert(!m_spikes.empty());
    // Scratch of every call, kept to spare allocations.
    thread_local std::vector<int> o_read;
    thread_local oxDVec prior, w;
    o_read.resize(m_spikes.size());
    prior.resize(m_spikes.size());
    for (size_t k = 0; k < m_spikes.size(); k++) prior[k] = sampleInternalO(m_spikes[k], &o_read[k]);
    if (oxState::with_geometric)
        w = m_logPy + prior;
    else
        w = m_logPy;
    if (oxState::with_temperature) w = w * oxState::temperature;
    if (trace) std::cout << "spikes: " << m_spikes.size() << "\nlogPy: " << m_logPy << "prior: " << prior;
    const unsigned c = oxSampler::lmnrnd(w, false);
    const oxLogProb result{log_sum_exp(w), w[c]};
    if (trace) std::cout << "chosen spike " << c << "\n";
    particle->o = m_spikes[c] - o_read[c];
    particle->o_read = o_read[c];
    particle->o_spike = m_rawSpikes[c];
    return result;
}
