// The read record: a read's bases (the reverse complement made when asked
// for), its latest alignment and one alignment cache per orientation. Contigs
// are loaded as read records too; their bases seed a sequence.
#ifndef OX_DATA_GENERATOR_H
#define OX_DATA_GENERATOR_H

#include <memory>
#include <utility>

#include "oxAlignCache.h"
#include "oxCommon.h"
#include "oxEditString.h"
#include "oxPackedBases.h"

class oxAlign;

// A base vector that is empty for nearly every record: while empty it holds
// one null pointer instead of a vector's three words.
class oxRareBases {
public:
    oxRareBases() = default;
    explicit oxRareBases(oxBaseVec bases) : m_bases(bases.empty() ? nullptr : new oxBaseVec(std::move(bases))) {}
    oxRareBases(const oxRareBases& other) : m_bases(other.m_bases ? new oxBaseVec(*other.m_bases) : nullptr) {}
    oxRareBases(oxRareBases&& other) noexcept = default;
    oxRareBases& operator=(oxRareBases other) noexcept {
        std::swap(m_bases, other.m_bases);
        return *this;
    }
    const oxBaseVec& get() const { return m_bases ? *m_bases : emptyBaseVec; }
    bool empty() const { return m_bases == nullptr; }
    size_t size() const { return get().size(); }
    bool operator==(const oxBaseVec& bases) const { return get() == bases; }

private:
    std::unique_ptr<oxBaseVec> m_bases;
};
inline bool operator==(const oxBaseVec& bases, const oxRareBases& rare) { return rare == bases; }

class oxReadData {
public:
    bool m_isReversed;
    // The orientation of the latest alignment, whose bases the edit lays out.
    bool m_isPlacedReversed;
    oxRareBases m_correctBases;  // reference bases of a simulated read
    oxEditRuns m_edit;
    oxAlignCacheSet m_alignCache;
    oxAlignCacheSet m_alignCacheRev;
    double m_score;
    int m_srcSeq;
    int m_srcOffset;
    int m_srcSite;
    bool m_srcReversed;
    bool m_hasIndel;
    bool m_isAligned;

    oxReadData(oxBaseVec bases, int srcSeq, int srcOffset, int srcSite, bool srcReversed, oxBaseVec correctBases);

    // The bases as loaded, unpacked on each call: the record keeps them
    // packed, and they never change.
    oxBaseVec rawBases() const { return m_packedBases.unpack(); }
    // The reverse complement of rawBases(). Made on each call rather than
    // kept: a read is tried in reverse during its visit only.
    oxBaseVec rawBasesRev() const;
    // The bases of an orientation: as loaded (false) or reverse complement.
    oxBaseVec basesOf(bool reversed) const { return reversed ? rawBasesRev() : rawBases(); }
    // The same into out, whose room is reused.
    void basesInto(bool reversed, oxBaseVec& out) const;
    // The bases as kept, to ask for them ahead of use.
    const void* packedData() const { return m_packedBases.data(); }
    // The bases and the alignment cache of the current orientation.
    oxBaseVec currentBases() const { return basesOf(m_isReversed); }
    // The read's length, that of its bases in either orientation.
    size_t length() const { return m_packedBases.size(); }
    oxAlignCacheSet& currentCache() { return m_isReversed ? m_alignCacheRev : m_alignCache; }
    // The bases as placed on a sequence, one code per position the read
    // covers: after an alignment the aligned orientation's bases laid along
    // m_edit (code 4 where the edit inserts a position, dropped bases left
    // out), before any the bases as loaded. Made on each call, not kept.
    oxBaseVec placedBases() const;
    // The same into out, whose room is reused.
    void placedBasesInto(oxBaseVec& out) const;

    void resetAlignment();
    // Back to the record as loaded, for another sweep: the given
    // orientation, no alignment, empty caches.
    void restart();
    // Gives back the room of the bases, the edit and the caches, as for a
    // record whose bases were copied where they are used.
    void release();
    // Keeps the aligner's latest result; atStart false puts localStart
    // fillers in front of it. The aligner's placed bases must be the current
    // bases laid along its edit.
    void updateAlignment(bool atStart, bool verbose, oxAlign* aligner);
    // Diagnostic print; true when the placed bases equal m_correctBases.
    bool printBoth();

private:
    oxPackedBases m_packedBases;  // as loaded
};

#endif
