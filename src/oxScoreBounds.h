// Bounds on the score of a read's best banded alignment against a window,
// cheap next to the alignment itself: they tell, before aligning, windows
// whose score is too far below another to change any choice or sum.
#ifndef OX_SCORE_BOUNDS_H
#define OX_SCORE_BOUNDS_H

#include "oxAlign2Kernel.h"

class oxScoreBounds {
public:
    // Reads longer than this get no upper bound.
    static constexpr int maxReadBases = 128;

    // False when the costs allow no bounds: a pad that gains, a pair that
    // gains or scores below an edit, or a cost that is not finite.
    static bool fromCosts(const oxPairCosts& pair, double gapCostA, double gapCostB, double padCost,
                          oxScoreBounds* out);

    // At least the best alignment's score up to rounding, for a read of
    // known bases only (lenB <= maxReadBases). An alignment makes at least
    // oxEditsAtLeast edits inside the read's span (an unequal pair, a read or
    // a window base against a gap), each scoring at most the best of a miss
    // and the two gaps; every other read base pairs with an equal or an
    // undetermined base, scoring at most the better of match and unobserved.
    double upper(const oxBase* read, int lenB, const oxBase* window, int lenA) const;
    // The same, given those edits.
    double upper(int lenB, int edits) const { return lenB * m_paired + edits * (m_edit - m_paired); }
    // The fewest edits, at most maxEdits, whose upper bound for lenB bases
    // lies below `below`; -1 where more are needed.
    int editsBelow(int lenB, double below, int maxEdits) const;

    // The score of one alignment inside the band, so at most the best
    // one's up to rounding: the read of known bases against window bases
    // shift onwards without a gap, the window's other bases padded. Needs
    // shift <= band and lenA - lenB - shift <= band.
    double straight(const oxBase* read, int lenB, const oxBase* window, int lenA, int shift) const;

private:
    oxPairCosts m_pair;
    double m_padCost = 0;
    double m_paired = 0;  // a read base against an equal or undetermined base, at most
    double m_edit = 0;    // an edit, at most
};

// At most the fewest edits (unequal pairs, read or window bases against
// gaps) of any alignment of the whole read against a stretch of the window,
// an undetermined window base pairing with any read base: the fewest edits
// of the read's first half against its best stretch, plus those of its
// second half against its own. 0 < lenB <= oxScoreBounds::maxReadBases.
int oxEditsAtLeast(const oxBase* read, int lenB, const oxBase* window, int lenA);

// Whether every alignment of the whole read against a stretch of the window
// makes at least `pieces` edits, told by cutting the read into that many
// near-equal pieces of oxPieceBases or more: an alignment with fewer edits
// leaves a piece unedited, equal to the window's bases it lies on. False
// where a piece occurs in the window, where the window or the read holds an
// undetermined base (which pairs with any base), or where the pieces would
// be shorter. Cheaper than oxEditsAtLeast, and as good where a window shares
// with the read no stretch as long as a piece.
const int oxPieceBases = 8;
bool oxEditsReachByPieces(const oxBase* read, int lenB, const oxBase* window, int lenA, int pieces);

// The same for count windows of lenA bases, each against its read of lenB
// bases: edits[w] for reads[w] and windows[w]. Up to four at a time run
// side by side in vector lanes where the processor allows; the counts are
// the same.
void oxEditsAtLeastMany(const oxBase* const* reads, int lenB, const oxBase* const* windows, int lenA, int count,
                        int* edits);

#endif
