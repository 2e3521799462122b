// The rules of placing one read, as pure functions: the sweep (sampleInstance,
// sampleO, logPy_align) and its look-ahead (oxVisitReplay) both follow them,
// so that a visit decided ahead is the visit the sweep would make.
#ifndef OX_PLACEMENT_RULE_H
#define OX_PLACEMENT_RULE_H

#include "oxAlign.h"
#include "oxCommon.h"
#include "oxSampler.h"

// The window a read is aligned to around a candidate offset: its first index
// in the sequence's bases (negative before the sequence's first base) and its
// length.
struct oxAlignmentWindow {
    int start;
    int length;
};

// The length of every window a read of readLength bases is aligned to.
inline int oxWindowLength(int readLength) { return readLength + 3 * oxAlign::extend; }

// The longest read the placement aligner takes: its windows must fit the
// aligner's matrices. The look-ahead prepares no longer read.
inline int oxLongestAlignedRead() {
    const oxAlign2& core = oxAlign::aligner.core;
    return std::min(core.m_rows - 1 - oxWindowLength(0), core.m_cols - 1);
}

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

// The choice of a placement among its candidates' values, the spare's last:
// pick(values) takes one (drawing among near-ties, or -1 to give the choice
// up), then, with the garbage rule on, oxSpareIfGarbage. candidate is -1
// where pick gave up.
struct oxPlacementChoice {
    int candidate;
    double logSum;     // log-sum-exp of all values
    double logChosen;  // the chosen candidate's value
};
template <class Pick>
oxPlacementChoice oxChoosePlacement(const oxDVec& values, Pick pick, bool garbageRule, double readLength,
                                    double threshold) {
    int choice = pick(values);
    if (choice < 0) return {-1, 0, 0};
    if (garbageRule) choice = oxSpareIfGarbage(values, choice, readLength, threshold);
    return {choice, log_sum_exp(values), values[choice]};
}

#endif
