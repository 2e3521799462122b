// The walks over a read's k-mers and over their hits in the index, shared by
// candidate collection in the sweep and by its look-ahead.
#ifndef OX_KMER_HITS_H
#define OX_KMER_HITS_H

#include "oxState.h"

// Calls kmer(code, j, reverseCode, reverseJ) for every usable window of K
// known bases of the read, j being the window's last position, in read
// order; with the k-mer also as the read's reverse complement has it: its key
// and its window's last position there, which descends. Under a policy that
// looks up every position, those are all the reverse complement's windows.
template <class Kmer>
void forEachReadKmerBothWays(const oxBaseVec& read, oxSpikePolicy policy, Kmer kmer) {
    const int K = oxState::K;
    const int length = int(read.size());
    if (!(policy.m_flags & SPIKE_HITS) || length < K) return;
    const int last = length - 1 + K - 1;
    const unsigned mask = (1u << (2 * K)) - 1;
    // The reverse complement's key rolls the other way: each base comes in
    // complemented (both bits flipped) at the top. An undetermined base
    // brings in bits that leave with it, its windows being skipped.
    const int top = 2 * (K - 1);
    unsigned code = 0, reverse = 0, valid = 0;
    for (int j = 0; j < length; j++) {
        const oxBase b = read[j];
        code = (code * 4 + b) & mask;
        reverse = (reverse >> 2) | (unsigned(b ^ 3) & 3) << top;
        valid = (valid * 4 + (b < nBases ? 3 : 0)) & mask;
        if (valid != mask) continue;
        if ((policy.m_flags & SPIKE_EVERY_TENTH) && j % 10 != 0) continue;
        kmer(code, j, reverse, last - j);
    }
}

// The same, calling kmer(code, j).
template <class Kmer>
void forEachReadKmer(const oxBaseVec& read, oxSpikePolicy policy, Kmer kmer) {
    forEachReadKmerBothWays(read, policy, [&](unsigned code, int j, unsigned, int) { kmer(code, j); });
}

// The offset of the read's first base for a hit at position pos of the
// window that ends at read position j.
inline int hitOffset(int pos, int j) { return pos + oxState::K - 1 - j; }

// Calls walk(bucket, j) for every k-mer of the read, bucket being the look-up
// of its key, in read order. A look-up misses the caches twice, for its
// bucket and then for the bucket's entries: each look-up's bucket is found
// and prefetched (prefetchBucket(key) gives it) lookAhead k-mers before it is
// walked, its entries (prefetchEntries(bucket)) half as many.
template <class PrefetchBucket, class PrefetchEntries, class Walk>
void forEachKmerLookUp(const oxBaseVec& read, oxSpikePolicy policy, PrefetchBucket prefetchBucket,
                       PrefetchEntries prefetchEntries, Walk walk) {
    constexpr size_t lookAhead = 8, entriesAhead = lookAhead / 2;
    struct Kmer {
        decltype(prefetchBucket(0u)) bucket;
        int j;
    };
    Kmer pending[lookAhead];  // the k-mers prefetched and not yet walked, as a ring
    size_t asked = 0, walked = 0;
    const auto walkNext = [&]() {
        if (walked + entriesAhead < asked) prefetchEntries(pending[(walked + entriesAhead) % lookAhead].bucket);
        const Kmer& kmer = pending[walked++ % lookAhead];
        walk(kmer.bucket, kmer.j);
    };
    forEachReadKmer(read, policy, [&](unsigned code, int j) {
        pending[asked++ % lookAhead] = Kmer{prefetchBucket(code), j};
        if (asked - walked == lookAhead) walkNext();
    });
    while (walked < asked) walkNext();  // NOLINT(bugprone-infinite-loop): walkNext advances walked
}

// Calls hit(sequence, offset) for every hit, in read-position order and,
// within a position, in bucket order.
template <class Hit>
void forEachKmerHit(const std::vector<oxKmerBucket>& hash, const oxBaseVec& read, oxSpikePolicy policy, Hit hit) {
    forEachKmerLookUp(
        read, policy,
        [&](unsigned code) {
            oxPrefetch(&hash[code]);
            return code;
        },
        [&](unsigned code) { hash[code].prefetchEntries(); },
        [&](unsigned code, int j) {
            for (const oxKmerEntry& entry : hash[code]) {
                oxSequence* seq = entry.first;
                if (policy.m_tag != 0 && policy.m_tag != seq->m_tag) continue;
                hit(seq, hitOffset(entry.second, j));
            }
        });
}

// The same from an alignment-only state's table, whose entries are places in
// joined coordinates: the hits and their order are those of the buckets the
// state would otherwise have built.
template <class Hit>
void forEachKmerHit(const oxPairedKmerIndex& table, const oxBaseVec& read, oxSpikePolicy policy, Hit hit) {
    const uint32_t* const starts = table.bucketStarts();
    const uint32_t* const entries = table.entries();
    const oxSpikeLayout& layout = table.layout();
    // Neighbouring entries mostly lie in one sequence's region: the region
    // of the last one is tried first.
    size_t region = 0;
    forEachKmerLookUp(
        read, policy,
        [&](unsigned code) {
            const uint32_t slot = oxPairedKmerIndex::slotOfKey(code);
            oxPrefetch(&starts[slot]);
            return slot;
        },
        [&](uint32_t slot) { oxPrefetch(&entries[starts[slot]]); },
        [&](uint32_t slot, int j) {
            for (uint32_t e = starts[slot]; e < starts[slot + 1]; e++) {
                const uint32_t at = entries[e];
                if (at - layout.from[region] >= layout.to[region] - layout.from[region]) region = layout.regionOf(at);
                oxSequence* seq = table.sequences()[region];
                if (policy.m_tag != 0 && policy.m_tag != seq->m_tag) continue;
                hit(seq, hitOffset(int(int64_t(at) - int64_t(layout.origin[region])), j));
            }
        });
}

#endif
