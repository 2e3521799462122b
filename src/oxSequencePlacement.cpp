// The placement operations of a sequence: pruning its raw k-mer hits to
// candidate offsets and the likelihood of a read at each of them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "oxAlign.h"
#include "oxInstance.h"
#include "oxPlacementRule.h"
#include "oxSampler.h"
#include "oxSequence.h"
#include "oxState.h"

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
    m_spikes.push_back(MAX_INT);  // space for the sentinel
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

double oxSequence::logPy_align(const oxBaseVec& read, int* o, oxAlignCacheSet* cache, bool trace) {
    ox_assert(walign);
    const oxAlignmentWindow window = oxWindowAround(*o, m_left, int(read.size()));
    const double score =
        oxAlign::aligner.align(&m_bases, window.start, window.start + window.length, &read, cache, trace);
    *o = oxAlignedOffset(*o, oxAlign::aligner.localStart);
    return score;
}

double oxSequence::sampleInternalO(int o, int* o_read) {
    thread_local oxDVec weights;
    weights.assign(oxInstance::WIDTH, 0.0);
    if (oxState::with_geometric) {
        // Two-sided geometric prior on the instance position o - k.
        for (int k = 0; k < oxInstance::WIDTH; k++) weights[k] = m_logP - logTwo + std::abs(o - k) * m_logOneMinusP;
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
    const oxBaseVec* read = nullptr;       // null: none to repeat
    const oxSequence* sequence = nullptr;  // whose windows are windows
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
// windows null: the candidate's windows are those of the last's sequence.
bool repeatsLastAligned(const oxBaseVec* read, const oxAlignCacheSet* cache, const std::vector<int>& spikes,
                        const oxBaseVec* windows) {
    const oxAlignedCandidate& last = lastAligned;
    return last.read == read && last.cache == cache && (cache == nullptr || cache->size() >= last.cacheSize) &&
           last.rawSpikes == spikes && last.readBases == *read && (windows == nullptr || last.windows == *windows);
}
}  // namespace

void oxSequence::alignSpikes(const oxBaseVec* read, oxAlignCacheSet* cache, bool trace) {
    m_rawSpikes = m_spikes;
    m_logPy.clear();
    if (trace) {
        for (size_t k = 0; k < m_spikes.size(); k++) m_logPy.push_back(logPy_align(*read, &m_spikes[k], cache, trace));
        return;
    }
    oxAlignedCandidate& last = lastAligned;
    oxAlign& aligner = oxAlign::aligner;
    const auto repeatLast = [&]() {
        m_logPy = last.logPy;
        m_spikes = last.spikes;
        aligner.cacheHits += last.inCache;
        aligner.cacheMisses += int(m_spikes.size()) - last.inCache;
        last.sequence = this;
    };
    // A copy of the last candidate's sequence, with the same spikes, cuts
    // the same windows.
    if (m_repeats != nullptr && last.sequence == m_repeats && m_left == m_repeats->m_left &&
        m_right == m_repeats->m_right && repeatsLastAligned(read, cache, m_spikes, nullptr)) {
        repeatLast();
        return;
    }
    thread_local oxBaseVec windows;
    const int length = oxWindowLength(int(read->size()));
    windows.resize(m_spikes.size() * size_t(length));
    for (size_t k = 0; k < m_spikes.size(); k++) {
        const int start = oxWindowStart(m_spikes[k], m_left);
        oxCutWindow(m_bases, start, start + length, windows.data() + k * length);
    }
    if (repeatsLastAligned(read, cache, m_spikes, &windows)) {
        repeatLast();
        return;
    }
    last.inCache = 0;
    for (size_t k = 0; k < m_spikes.size(); k++) {
        m_logPy.push_back(logPy_align(*read, &m_spikes[k], cache, false));
        last.inCache += aligner.inCache ? 1 : 0;
    }
    last.read = read;
    last.sequence = this;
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
