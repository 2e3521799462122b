/*
 * Keeps a read as packed bases plus the edit of its latest alignment, and rebuilds the placed
 * bases from the two on demand. updateAlignment stores the aligner's score and edit, then rebuilds
 * the bases to check them against the aligner's. m_isReversed is the orientation in use now,
 * m_isPlacedReversed the one the edit belongs to, so laying out the edit must go by the second.
 */
#include "oxDataGenerator.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "oxAlign.h"
#include "oxEditString.h"

oxReadData::oxReadData(oxBaseVec bases, int srcSeq, int srcOffset, int srcSite, bool srcReversed,
                       oxBaseVec correctBases)
    : m_edit(2 * bases.size(), 0),
      m_score(lowestScore),
      m_isReversed(false),
      m_isPlacedReversed(false),
      m_hasIndel(false),
      m_isAligned(false),
      m_length(uint32_t(bases.size())),
      m_packedBases(bases),
      m_source(oxReadSource{std::move(correctBases), srcSeq, srcOffset, srcSite, srcReversed}) {}

oxReadData::SourceRef::SourceRef(oxReadSource source) {
    const bool loaded =
        source.correctBases.empty() && source.seq == 0 && source.offset == 0 && source.site == 0 && !source.reversed;
    // A source with nothing but defaults leaves the pointer null; the accessors then return the
    // same empty bases and zeros.
    if (!loaded) m_source.reset(new oxReadSource(std::move(source)));
}

oxBaseVec oxReadData::rawBasesRev() const {
    oxBaseVec reverse;
    m_packedBases.reverseComplementInto(reverse);
    return reverse;
}

void oxReadData::basesInto(bool reversed, oxBaseVec& out) const {
    if (reversed)
        m_packedBases.reverseComplementInto(out);
    else
        m_packedBases.unpackInto(out);
}

// Walks the edit with next as the place in the read. Bases ACGTA under 2N-1I-1D-2N give A, C, a
// filler, T, A: the insert takes no read base, the drop skips G.
void oxReadData::placedBasesInto(oxBaseVec& out) const {
    if (!m_isAligned) {
        m_packedBases.unpackInto(out);
        return;
    }
    // Made for each alignment and each count: one vector a thread, reused.
    static thread_local oxBaseVec read;
    basesInto(m_isPlacedReversed, read);
    out.clear();
    size_t next = 0;
    m_edit.forEachRun([&](oxEditSym sym, size_t count) {
        if (sym == EDIT_KEEP) {
            ox_assert(next + count <= read.size());
            out.insert(out.end(), read.begin() + ptrdiff_t(next), read.begin() + ptrdiff_t(next + count));
            next += count;
        } else if (sym == EDIT_DROP) {
            next += count;
        } else {
            out.insert(out.end(), count, oxBase(nBases));
        }
    });
}

oxBaseVec oxReadData::placedBases() const {
    oxBaseVec placed;
    placedBasesInto(placed);
    return placed;
}

// The old edit stays in place; with m_isAligned false, placedBasesInto ignores it and gives the
// bases as loaded.
void oxReadData::resetAlignment() {
    m_isAligned = false;
    m_score = lowestScore;
}

void oxReadData::restart() {
    m_isReversed = false;
    resetAlignment();
    // The same placeholder the constructor sets.
    m_edit = oxEditRuns(2 * length(), 0);
    m_hasIndel = false;
    dropCaches();
}

// Assigns fresh objects so that the old ones' memory goes; m_length drops to 0 with the bases it
// describes.
void oxReadData::release() {
    m_length = 0;
    m_packedBases = oxPackedBases();
    m_source = SourceRef();
    m_edit = oxEditRuns();
    dropCaches();
}

void oxReadData::updateAlignment(bool atStart, bool verbose, oxAlign* aligner) {
    const double score = aligner->getScore();
    const int s = atStart ? 0 : aligner->localStart;
    const int n = aligner->getAlignedLen();
    const oxBase* aligned = aligner->getAligned();
    for (int i = 0; i < n; i++)
        if (aligned[i] > nBases) ox_assert_fail("m_bases[i]<=(int)nBases", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    m_isAligned = true;
    // Must be set, like m_isAligned, before placedBasesInto below, which reads both.
    m_isPlacedReversed = m_isReversed;
    m_score = score;
    const int e = aligner->getEditLen();
    // nBases as an edit symbol equals EDIT_INSERT, so each filler lays out one code 4: with s = 3,
    // an edit of 97N is kept as 3I-97N.
    m_edit.assign(size_t(s), oxEditSym(nBases), aligner->getEdit(), size_t(e));
    // Only the edit is kept: the placed bases it gives must be the aligner's.
    static thread_local oxBaseVec placed;
    placedBasesInto(placed);
    ox_assert(placed.size() == size_t(s + n));
    ox_assert(std::all_of(placed.begin(), placed.begin() + s, [](oxBase b) { return b == nBases; }));
    ox_assert(std::equal(aligned, aligned + n, placed.begin() + s));
    if (verbose) {
        std::cout << score << "\n";
        printBoth();
    }
}

bool oxReadData::printBoth() {
    std::cout << (m_isReversed ? "reversed" : "forward") << "\n";
    const oxBaseVec current = currentBases();
    print_bases(&current);
    const oxBaseVec placed = placedBases();
    print_bases(&placed);
    print_bases(&correctBases());
    print_edit(m_edit);
    // A loaded read has no reference bases, so this is true for it only if nothing is placed.
    return placed == correctBases();
}
