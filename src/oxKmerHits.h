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

// The key of a k-mer's reverse complement.
inline unsigned oxReverseComplementKey(unsigned key) {
    // A base's complement is its code with both bits flipped; the bases'
    // order is reversed as the 2-bit groups of a 32-bit word, then shifted
    // down to the key's width.
    unsigned v = ~key;
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - 2 * oxState::K);
}

// The offset of the read's first base for a hit at position pos of the
// window that ends at read position j.
inline int hitOffset(int pos, int j) { return pos + oxState::K - 1 - j; }

// Calls hit(sequence, offset) for every hit, in read-position order and,
// within a position, in bucket order. A look-up misses the caches twice, for
// its bucket and then for the bucket's entries: the buckets are prefetched
// lookAhead k-mers before they are walked, their entries half as many.
template <class Hit>
void forEachKmerHit(const std::vector<oxKmerBucket>& hash, const oxBaseVec& read, oxSpikePolicy policy, Hit hit) {
    constexpr size_t lookAhead = 8, entriesAhead = lookAhead / 2;
    struct Kmer {
        unsigned code;
        int j;
    };
    Kmer pending[lookAhead];  // the k-mers prefetched and not yet walked, as a ring
    size_t asked = 0, walked = 0;
    const auto walkNext = [&]() {
        if (walked + entriesAhead < asked) hash[pending[(walked + entriesAhead) % lookAhead].code].prefetchEntries();
        const Kmer& kmer = pending[walked++ % lookAhead];
        for (const oxKmerEntry& entry : hash[kmer.code]) {
            oxSequence* seq = entry.first;
            if (policy.m_tag != 0 && policy.m_tag != seq->m_tag) continue;
            hit(seq, hitOffset(entry.second, kmer.j));
        }
    };
    forEachReadKmer(read, policy, [&](unsigned code, int j) {
        oxPrefetch(&hash[code]);
        pending[asked++ % lookAhead] = Kmer{code, j};
        if (asked - walked == lookAhead) walkNext();
    });
    while (walked < asked) walkNext();  // NOLINT(bugprone-infinite-loop): walkNext advances walked
}

#endif
