// Which windows of a read the look-ahead aligns: one per distinct window of
// its spikes, and the spare's, which holds no base. For a read of known bases,
// a window alone on its candidate whose upper bound lies more than
// negligibleBelow under the spare's score or under another window's lower
// bound is left unaligned, its bound standing for its score: that candidate
// is then neither near the best nor within reach of any log-sum-exp, so every
// decision, draw and sum is the one its score would give (oxVisitReplay).
// Where the sweep visits the read in full, those windows are aligned after
// all (alignBounded), since that visit aligns every window.
#ifndef OX_WINDOW_PLANNER_H
#define OX_WINDOW_PLANNER_H

#include <vector>

#include "oxAlignmentQueue.h"
#include "oxReadAhead.h"
#include "oxSampler.h"
#include "oxScoreBounds.h"
#include "oxSweepSnapshot.h"

class oxWindowPlanner {
public:
    oxWindowPlanner(const oxSweepSnapshot& snapshot, oxAlignmentQueue& queue);

    // Prefetches the consensus bases of the windows of r, for a read of
    // readLength bases.
    void prefetchWindows(const oxPreparedOrientation& r, int readLength) const;
    // Cuts the windows of both orientations of a read whose spikes are
    // collected, takes the bounds of those that need one, then adds each to
    // the queue or leaves it to its bound. False where the aligner does not
    // take the read.
    bool planWindows(oxReadAhead& read);
    // Adds the windows left to their bounds to the queue, once each, where
    // the read is undecided.
    void alignBounded(oxReadAhead& read);

private:
    // A bound this far below the best leaves every choice and sum unchanged;
    // the 2 covers rounding.
    static constexpr double negligibleBelow = logSumExpReach + 2;

    // A spike's window not yet aligned, and what decides whether it will be.
    struct Pending {
        oxBaseVec window;
        bool alone;       // every spike with this window is alone on its candidate
        double straight;  // its lower bound, where bounds are taken
        bool bounded;     // whether its upper bound is taken
        double upper;
        int alignment;
    };
    // One orientation's windows, cut and not yet settled: the first count
    // pending ones (the others keep their capacity for the next read), and
    // the highest lower bound, or the spare's score, where bounds are taken.
    struct Cut {
        std::vector<Pending> pending;
        size_t count = 0;
        double reach = 0;
    };

    const oxSweepSnapshot& m_snapshot;
    oxAlignmentQueue& m_queue;
    bool m_boundsHold;  // the aligner's costs admit bounds
    oxScoreBounds m_bounds;
    oxBaseVec m_window;  // the window being cut
    Cut m_cut[2];
    std::vector<const oxBase*> m_boundReads, m_boundWindows;
    std::vector<Pending*> m_boundPending;
    std::vector<int> m_boundEdits;
    std::vector<bool> m_boundQueued;  // by bound, of the read at hand

    bool cutWindows(oxReadAhead& read, int o);
    void boundWindows(const oxReadAhead& read);
    void settleWindows(oxReadAhead& read, int o);
    // The window's alignment if it is the spare's, else -1 - its place in
    // the cut's pending windows, where it is added when new; the cut's reach
    // rises to the window's lower bound where bounds are taken.
    int pendingOf(const oxPreparedOrientation& r, Cut& cut, const oxBaseVec& bases, bool boundable, bool alone);
};

#endif
