// The read record: a read's bases (the reverse complement made when asked
// for), its latest alignment and one alignment cache per orientation. Contigs
// are loaded as read records too; their bases seed a sequence.
#ifndef OX_DATA_GENERATOR_H
#define OX_DATA_GENERATOR_H

#include <cstdint>
#include <memory>
#include <utility>

#include "oxAlignCache.h"
#include "oxCommon.h"
#include "oxEditString.h"
#include "oxPackedBases.h"

class oxAlign;

// Where a simulated read came from: its reference bases and its place.
struct oxReadSource {
    oxBaseVec correctBases;
    int seq = 0;
    int offset = 0;
    int site = 0;
    bool reversed = false;
};

class oxReadData {
public:
    oxEditRuns m_edit;
    double m_score;
    bool m_isReversed;
    // The orientation of the latest alignment, whose bases the edit lays out.
    bool m_isPlacedReversed;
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
    // The read's length, that of its bases in either orientation; kept in
    // the record, so that asking for it does not reach for the bases.
    size_t length() const { return m_length; }
    oxAlignCacheSet& currentCache() { return m_caches.of(m_isReversed); }
    // The alignment caches of the loaded and the reverse orientation, and
    // whether both are empty; they are made when first asked for.
    oxAlignCacheSet& alignCache() { return m_caches.of(false); }
    oxAlignCacheSet& alignCacheRev() { return m_caches.of(true); }
    const oxAlignCacheSet& alignCache() const { return m_caches.of(false); }
    const oxAlignCacheSet& alignCacheRev() const { return m_caches.of(true); }
    bool cachesEmpty() const { return m_caches.empty(); }
    // Drops both caches and their memory.
    void dropCaches() { m_caches.clear(); }
    // The reference bases and the place of a simulated read; empty and zero
    // for a loaded one.
    const oxBaseVec& correctBases() const { return m_source ? m_source->correctBases : emptyBaseVec; }
    int srcSeq() const { return m_source ? m_source->seq : 0; }
    int srcOffset() const { return m_source ? m_source->offset : 0; }
    int srcSite() const { return m_source ? m_source->site : 0; }
    bool srcReversed() const { return m_source && m_source->reversed; }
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
    // Diagnostic print; true when the placed bases equal the reference bases.
    bool printBoth();

private:
    uint32_t m_length;
    // A read's source is kept only for a simulated read: a loaded one's
    // record holds a null pointer.
    class SourceRef {
    public:
        SourceRef() = default;
        explicit SourceRef(oxReadSource source);
        SourceRef(const SourceRef& other) : m_source(other.m_source ? new oxReadSource(*other.m_source) : nullptr) {}
        SourceRef(SourceRef&& other) noexcept = default;
        SourceRef& operator=(SourceRef other) noexcept {
            m_source.swap(other.m_source);
            return *this;
        }
        explicit operator bool() const { return m_source != nullptr; }
        const oxReadSource* operator->() const { return m_source.get(); }

    private:
        std::unique_ptr<oxReadSource> m_source;
    };

    oxPackedBases m_packedBases;  // as loaded
    oxAlignCachePair m_caches;
    SourceRef m_source;
};

#endif
