// The read record: a read's bases in both orientations, its latest alignment
// and one alignment cache per orientation. Contigs are loaded as read records
// too; their m_bases seed a sequence.
#ifndef OX_DATA_GENERATOR_H
#define OX_DATA_GENERATOR_H

#include "oxAlignCache.h"
#include "oxCommon.h"

class oxAlign;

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
    // Copies the aligner's latest result; atStart false puts localStart
    // fillers in front of it.
    void updateAlignment(bool atStart, bool verbose, oxAlign* aligner);
    // Diagnostic print; true when m_bases equals m_correctBases.
    bool printBoth();
};

#endif
