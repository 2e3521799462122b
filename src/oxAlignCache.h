// The alignment cache of a read: the aligner front end's answers for the
// windows it has aligned the read against, keyed by the window's bases.
#ifndef OX_ALIGN_CACHE_H
#define OX_ALIGN_CACHE_H

#include <cstdint>
#include <set>
#include <vector>

#include "oxCommon.h"

// One cached answer of the aligner front end for one window of sequence
// bases. The window is packed 10 bases to a 32-bit word, 3 bits a base, the
// first base highest; a last word holds the remaining bases. Only the used
// words are stored.
struct oxAlignCache {
    static constexpr int maxKeyWords = 100;  // 99 full groups plus the last word

    std::vector<uint32_t> m_key;
    int16_t m_keyLen;
    double m_score;
    oxEditVec m_edit;
    oxBaseVec m_bases;
    int m_localStart;

    // Whether a window of n bases fits a key.
    static bool fitsKey(int n) { return n / 10 < maxKeyWords; }

    oxAlignCache(const oxBase* first, int n);
    // Fewer words first, then the words from the last towards the first.
    bool operator<(const oxAlignCache& other) const;
};

typedef std::set<oxAlignCache> oxAlignCacheSet;

#endif
