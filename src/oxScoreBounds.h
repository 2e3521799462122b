// Bounds on the score of a read's best banded alignment against a window,
// cheap next to the alignment itself: they tell, before aligning, windows
// whose score is too far below another to change any choice or sum.
#ifndef OX_SCORE_BOUNDS_H
#define OX_SCORE_BOUNDS_H

#include "oxAlign2Kernel.h"

class oxScoreBounds {
public:
    // Reads longer than this get no upper bound.
    static const int maxReadBases = 128;

    // False when the costs allow no bounds: a gap in the read or a pad that
    // gains, or a cost that is not finite.
    static bool fromCosts(const oxPairCosts& pair, double gapCostA, double gapCostB, double padCost,
                          oxScoreBounds* out);

    // At least the best alignment's score up to rounding, for a read of
    // known bases only (lenB <= maxReadBases): each read base that pairs
    // with an equal base or an undetermined one scores at most the better of
    // match and unobserved, each other one at most the better of a miss and
    // a gap, and no more pair so than the two have bases in common.
    double upper(const oxBase* read, int lenB, const oxBase* window, int lenA) const;

    // The score of one alignment inside the band, so at most the best
    // one's up to rounding: the read of known bases against window bases
    // shift onwards without a gap, the window's other bases padded. Needs
    // shift <= band and lenA - lenB - shift <= band.
    double straight(const oxBase* read, int lenB, const oxBase* window, int lenA, int shift) const;

private:
    oxPairCosts m_pair;
    double m_padCost = 0;
    double m_paired = 0;    // a read base against an equal or undetermined base, at most
    double m_unpaired = 0;  // any other read base, at most
};

// The most bases of the read that any alignment pairs with equal window
// bases, an undetermined window base pairing with any: the length of the
// longest common subsequence. lenB <= oxScoreBounds::maxReadBases.
int oxCommonBases(const oxBase* read, int lenB, const oxBase* window, int lenA);

#endif
