// What the sweep's look-ahead reads, fixed when the sweep starts: the reads
// in sweep order, the sequences with a copy of their consensus, and the
// k-mer index as one flat table. In an alignment-only sweep no consensus
// base changes, so spikes and alignments computed from these are the ones
// the sweep would compute.
#ifndef OX_SWEEP_SNAPSHOT_H
#define OX_SWEEP_SNAPSHOT_H

#include <vector>

#include "oxPairedKmerIndex.h"
#include "oxPlacementRule.h"
#include "oxReadAhead.h"
#include "oxSpikeCollector.h"
#include "oxState.h"

// Reads are visited in random order, and a visit starts with loads that
// miss every cache: the read's assignment, its record, then the record's
// bases. They are prefetched here: the bases of the read step visits after
// position in order, the record of the read two steps after, the assignment
// of the read three steps after. A step is about the visits a load from
// memory takes to arrive.
void oxPrefetchReadsAhead(const std::vector<oxReadAss*>& order, size_t position, size_t step);

struct oxSweepSnapshot {
    struct Consensus {
        int left;
        oxBaseVec bases;
    };

    const std::vector<oxReadAss*>& order;  // the reads in sweep order
    const oxSpikePolicy policy;
    const bool decides;                  // the settings let visits without random draws be decided ahead
    const oxPairedKmerIndex& index;      // the state's table, built by oxState::buildHash
    oxSpikeLayout layout;                // the table's, with the copies noted
    const int longestRead;               // the longest read the aligner takes
    std::vector<oxSequence*> sequences;  // by m_sweepIndex, the table's order
    std::vector<Consensus> consensus;    // by m_sweepIndex
    bool collects;                       // the state's index is the table and the spikes need no tag

    // Numbers the state's sequences (m_sweepIndex) and copies what the
    // look-ahead reads; the index is the state's, as buildHash left it.
    oxSweepSnapshot(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy);

    // The index as a table for spike collections with collector, or one
    // without table where the look-ahead collects nothing.
    oxKmerTableView table(oxSpikeCollector* collector) const;

    // Whether the look-ahead prepares this read; the sweep computes the others.
    bool prepares(const oxReadData* record) const { return collects && int(record->length()) <= longestRead; }

    // Calls window(k, consensus, start, alone) for every spike k in order:
    // the consensus of its candidate, where its window starts there, and
    // whether it is the candidate's only spike.
    template <class Window>
    void forEachSpikeWindow(const oxPreparedOrientation& r, Window window) const {
        int from = 0;
        for (size_t c = 0; c < r.candidates.size(); c++) {
            const Consensus& seq = consensus[r.candidates[c]];
            const bool alone = r.candidateEnd[c] - from == 1;
            for (int k = from; k < r.candidateEnd[c]; k++) window(k, seq, oxWindowStart(r.spikes[k], seq.left), alone);
            from = r.candidateEnd[c];
        }
    }
};

#endif
