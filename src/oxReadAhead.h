// What the sweep's look-ahead prepares for one read: its candidates and
// spikes in both orientations, the alignments of their windows, and its
// visit when it can be decided ahead.
#ifndef OX_READ_AHEAD_H
#define OX_READ_AHEAD_H

#include <climits>
#include <vector>

#include "oxAlign.h"
#include "oxDataGenerator.h"

class oxSequence;

// The visit of a read that makes no random draw, decided ahead: what the
// sweep would leave behind and count for it.
struct oxSweepOutcome {
    bool decided = false;
    bool reversed = false;                           // the orientation kept
    oxSequence* contig = nullptr;                    // the contig it landed on; null for garbage
    int offset = 0;                                  // its instance's offset on the contig
    const oxPreparedAlignment* alignment = nullptr;  // its final alignment
    const oxBaseVec* bases = nullptr;                // its bases in the orientation kept, held by the batch
    int cacheHits = 0;
    int cacheMisses = 0;
    int spikeTotal = 0;      // spikes from k-mer hits over its placements
    int spikeCalls = 0;      // its placements
    int readSpikeCount = 0;  // spikes of its first two placements
    double total = 0;        // log-sum-exp of its two orientations' values
    double chosen = 0;       // the value of its final placement
};

// One orientation of a read: the candidate sequences with spikes, in
// first-hit order, and the alignments of their windows and of the spare's.
struct oxPreparedOrientation {
    std::vector<int> candidates;    // by sweep index
    std::vector<int> candidateEnd;  // end of each candidate's spikes in spikes
    std::vector<int> spikes;
    // The alignment of each spike's window: an index of alignments, or
    // -1 - b for a window left unaligned, bounds[b] standing for its score.
    std::vector<int> spikeAlignment;
    int spareAlignment = -1;  // the alignment of the spare's window
    unsigned hitSpikes = 0;   // spikes from k-mer hits
    // Every sequence hit, in first-hit order, where the visit is left to the
    // sweep: its own spike collection then needs them.
    std::vector<int> hitSeqs;
    bool listed = false;
    std::vector<oxPreparedAlignment> alignments;
    std::vector<double> bounds;
    // The spare's alignment where one serves every read of its length; its
    // index is then sharedSpare.
    const oxPreparedAlignment* shared = nullptr;
    static constexpr int sharedSpare = INT_MAX;

    const oxPreparedAlignment& alignment(int index) const { return index == sharedSpare ? *shared : alignments[index]; }
    // The score of an alignment index, or the bound of a window left unaligned.
    double scoreOf(int index) const { return index >= 0 ? alignment(index).score : bounds[-1 - index]; }
    // Empty again; the lists keep their capacity.
    void clear();
};

// The analyser names the compiler's own loop over the array member.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct oxReadAhead {
    const oxReadData* record = nullptr;
    bool prepared = false;
    oxPreparedOrientation orientation[2];  // as loaded, reverse complement
    oxSweepOutcome outcome;
    // The record's bases in both orientations, made once the read is
    // prepared: the record keeps them packed, and only as loaded.
    oxBaseVec forward;
    oxBaseVec reversed;

    // The read's bases in an orientation: as loaded (0) or reverse complement.
    const oxBaseVec& bases(int o) const { return o == 0 ? forward : reversed; }
    // Makes both orientations' bases from the record.
    void makeBases();
    void clear();
};

#endif
