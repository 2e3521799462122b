// The read record: a read's bases in both orientations, its latest alignment
// and one alignment cache per orientation. Contigs are loaded as read records
// too; their m_bases seed a sequence.
#ifndef OX_DATA_GENERATOR_H
#define OX_DATA_GENERATOR_H

#include <cstdint>
#include <set>

#include "oxCommon.h"

class oxAlign;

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

class oxReadData {
public:
    oxBaseVec m_bases;        // bases as placed on a sequence (aligned form)
    oxBaseVec m_rawBases;     // bases as loaded
    oxBaseVec m_rawBasesRev;  // reverse complement of m_rawBases
    bool m_isReversed;
    oxBaseVec m_correctBases;  // reference bases of a simulated read
    oxEditVec m_edit;
    oxAlignCacheSet m_alignCache;
    oxAlignCacheSet m_alignCacheRev;
    double m_score;
    int m_srcSeq;
    int m_srcOffset;
    int m_srcSite;
    bool m_srcReversed;
    bool m_hasIndel;
    bool m_isAligned;

    oxReadData(oxBaseVec bases, int srcSeq, int srcOffset, int srcSite, bool srcReversed,
               oxBaseVec correctBases);

    // The bases and the alignment cache of the current orientation.
    oxBaseVec& currentBases() { return m_isReversed ? m_rawBasesRev : m_rawBases; }
    const oxBaseVec& currentBases() const { return m_isReversed ? m_rawBasesRev : m_rawBases; }
    oxAlignCacheSet& currentCache() { return m_isReversed ? m_alignCacheRev : m_alignCache; }

    void resetAlignment();
    // Gives back the room of every base vector, the edit and the caches,
    // as for a record whose bases were copied where they are used.
    void release();
    // Copies the aligner's latest result; atStart false puts localStart
    // fillers in front of it.
    void updateAlignment(bool atStart, bool verbose, oxAlign* aligner);
    // Diagnostic print; true when m_bases equals m_correctBases.
    bool printBoth();
};

#endif
