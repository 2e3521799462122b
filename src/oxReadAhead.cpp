/*
 * Fills and empties the look-ahead's per-read records; clearing a read resets both orientations
 * and its outcome but leaves its bases in place.
 */
#include "oxReadAhead.h"

void oxPreparedOrientation::clear() {
    candidates.clear();
    candidateEnd.clear();
    spikes.clear();
    spikeAlignment.clear();
    spareAlignment = -1;
    hitSpikes = 0;
    hitSeqs.clear();
    listed = false;
    alignments.clear();
    bounds.clear();
    shared = nullptr;
}

// Needs record set, so it must run before clear().
void oxReadAhead::makeBases() {
    record->basesInto(false, forward);
    record->basesInto(true, reversed);
}

void oxReadAhead::clear() {
    record = nullptr;
    prepared = false;
    for (oxPreparedOrientation& o : orientation) o.clear();
    outcome = oxSweepOutcome();
}
