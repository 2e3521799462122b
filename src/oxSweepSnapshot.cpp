#include "oxSweepSnapshot.h"

#include <algorithm>

oxSweepSnapshot::oxSweepSnapshot(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy,
                                 size_t parts)
    : order(order), policy(policy), decides(state.visitsFollowSharedRules(policy)) {
    for (size_t i = 0; i < state.m_seq.size(); i++) {
        oxSequence* seq = state.m_seq[i];
        seq->m_sweepIndex = int(i);
        sequences.push_back(seq);
        consensus.push_back(Consensus{seq->m_left, seq->m_bases});
    }
    // A read longer than the aligner takes is never prepared; the offsets of
    // the others reach at most their length below a sequence's start.
    const oxAlign2& core = oxAlign::aligner.core;
    longestRead = std::min(core.m_rows - 1 - oxWindowLength(0), core.m_cols - 1);
    std::vector<int> first, end;
    for (const Consensus& seq : consensus) {
        first.push_back(seq.left);
        end.push_back(seq.left + int(seq.bases.size()));
    }
    collects = policy.m_tag == 0 && longestRead > 0 && oxState::K <= oxPairedKmerIndex::maxK &&
               layout.plan(first, end, longestRead);
    index.build(state.m_hash, layout, collects, parts);
}

oxKmerTableView oxSweepSnapshot::table(oxSpikeCollector* collector) const {
    oxKmerTableView view;
    if (!collects) return view;
    view.bucketStart = index.bucketStarts();
    view.entries = index.entries();
    view.sequences = sequences.data();
    view.slotOfKey = &oxPairedKmerIndex::slotOfKey;
    view.collector = collector;
    view.longestRead = longestRead;
    return view;
}

void oxPrefetchReadsAhead(const std::vector<oxReadAss*>& order, size_t position, size_t step) {
    const size_t entryAhead = 3 * step, recordAhead = 2 * step, dataAhead = step, cacheLineBytes = 64;
    if (position + entryAhead < order.size()) oxPrefetch(order[position + entryAhead]);
    if (position + recordAhead < order.size()) {
        // A record may straddle a line more than its size covers: its last byte too.
        const char* record = reinterpret_cast<const char*>(order[position + recordAhead]->m_read);
        for (size_t line = 0; line < sizeof(oxReadData); line += cacheLineBytes) oxPrefetch(record + line);
        oxPrefetch(record + sizeof(oxReadData) - 1);
    }
    if (position + dataAhead < order.size()) {
        const oxReadData* record = order[position + dataAhead]->m_read;
        oxPrefetch(record->packedData());
    }
}
