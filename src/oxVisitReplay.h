// Decides a read's visit ahead by replaying what the sweep does with it
// (visitRead, sampleInstance, sampleO): both orientations placed, reverse
// complement first, the more likely kept and placed once more when that is
// the reverse one, with the read's alignment caches counted as the sweep's
// would count. It follows the rules of oxPlacementRule, oxSampler and
// oxAlign::cacheStep that the sweep follows; a visit that needs a random draw
// is left to the sweep.
#ifndef OX_VISIT_REPLAY_H
#define OX_VISIT_REPLAY_H

#include <utility>
#include <vector>

#include "oxReadAhead.h"
#include "oxSweepSnapshot.h"

class oxVisitReplay {
public:
    explicit oxVisitReplay(const oxSweepSnapshot& snapshot) : m_snapshot(snapshot) {}

    // Fills read.outcome where the read is prepared and its visit makes no
    // random draw; otherwise leaves it undecided.
    void decide(oxReadAhead& read);

private:
    // Which windows a read's alignment cache in one orientation holds (by
    // alignment index), and how often it answered.
    struct CacheReplay {
        int stored[oxAlign::cacheCapacity];
        size_t count = 0;
        int hits = 0;
        int misses = 0;
        void align(int alignment, bool used);
    };
    struct Placement {
        double logSum = 0;
        double logChosen = 0;
        oxSequence* contig = nullptr;  // null: the spare
        int offset = 0;
        int alignment = -1;
    };

    const oxSweepSnapshot& m_snapshot;
    oxDVec m_values;                             // of each candidate, the spare last
    oxDVec m_weights;                            // of each spike of a candidate
    std::vector<std::pair<int, int>> m_choices;  // offset and alignment of each candidate's best spike

    bool replayPlacement(const oxPreparedOrientation& r, double readLength, CacheReplay& cache, Placement* p);
};

#endif
