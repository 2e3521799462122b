// The rules of placing one read, as pure functions: the sweep (sampleInstance,
// sampleO, logPy_align) and its look-ahead (oxVisitReplay) both follow them,
// so that a visit decided ahead is the visit the sweep would make.
#ifndef OX_PLACEMENT_RULE_H
#define OX_PLACEMENT_RULE_H

#include "oxAlign.h"
#include "oxCommon.h"

// The window a read is aligned to around a candidate offset: its first index
// in the sequence's bases (negative before the sequence's first base) and its
// length.
struct oxAlignmentWindow {
    int start;
    int length;
};

// The length of every window a read of readLength bases is aligned to.
inline int oxWindowLength(int readLength) { return readLength + 3 * oxAlign::extend; }

// Where the window around offset starts on a sequence whose first position
// is left.
inline int oxWindowStart(int offset, int left) { return offset - oxAlign::extend - left; }

inline oxAlignmentWindow oxWindowAround(int offset, int left, int readLength) {
    return {oxWindowStart(offset, left), oxWindowLength(readLength)};
}

// The spare's one spike: its window starts at the spare's first position.
inline int oxSpareSpike() { return oxAlign::extend; }

// The candidate offset moved to where the read's alignment in its window
// begins.
inline int oxAlignedOffset(int offset, int localStart) { return offset + localStart - oxAlign::extend; }

// The garbage rule: the chosen candidate, or the last one (the spare) where
// the chosen value per read base is below threshold. A ratio that is not a
// number (a read without bases) keeps the choice.
inline int oxSpareIfGarbage(const oxDVec& values, int choice, double readLength, double threshold) {
    return threshold > values[choice] / readLength ? int(values.size()) - 1 : choice;
}

#endif
