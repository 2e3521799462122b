// Decides a read's visit ahead by replaying what the sweep does with it
// (visitRead, sampleInstance, sampleO): both orientations placed, reverse
// complement first, the more likely kept and placed once more when that is
// the reverse one, with the read's alignment caches counted as the sweep's
// would count. It follows the rules of oxPlacementRule, oxSampler and
// oxAlign::cacheStep that the sweep follows. A worker decides the visits that
// need no random draw; the sweep replays the others with its draws, in the
// order its own visit would make them, where the worker listed every
// sequence the read hits.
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
    // On the sweep's thread, for a read in the state a visit starts from:
    // its visit replayed with the generator's draws where they are needed,
    // into out. False, with nothing drawn, where the read's preparation
    // lacks what the visit needs (the sequences hit in both orientations,
    // candidates that are all contigs); the sweep then visits it in full.
    bool replayWithDraws(const oxReadAhead& read, oxSweepOutcome& out);
    // Whether replayWithDraws takes the read. Its visit then needs no
    // alignment beyond those the worker's decision used: the windows left to
    // their bounds are not aligned.
    bool replayable(const oxReadAhead& read) const;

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
    // A choice among values: without a draw (-1 where one is needed), or
    // the generator's (oxSampler::lmnrnd), as the sweep makes it.
    struct Pick {
        bool draws;
        int operator()(const oxDVec& values) const;
    };
    struct Placement {
        double logSum = 0;
        double logChosen = 0;
        oxSequence* contig = nullptr;  // null: the spare
        int offset = 0;
        int alignment = -1;
    };

    const oxSweepSnapshot& m_snapshot;
    oxDVec m_values;   // of each candidate, the spare last
    oxDVec m_weights;  // of each spike of a candidate
    // Of each candidate: its sweep index (-1: the spare), and the offset
    // and alignment index of its chosen spike (a sequence hit that keeps no
    // spike has neither, and is never chosen).
    struct Choice {
        int sequence;
        int offset;
        int alignment;
    };
    std::vector<Choice> m_choices;

    // The visit in both orientations; false where pick gives up or the read
    // would land on a non-contig.
    bool replayVisit(const oxReadAhead& read, Pick pick, oxSweepOutcome& out);
    // One placement; with every sequence hit (r.hitSeqs) among the
    // candidates where allHit, as the sweep's own spike collection gives them.
    bool replayPlacement(const oxPreparedOrientation& r, double readLength, CacheReplay& cache, Pick pick, bool allHit,
                         Placement* p);
};

#endif
