#include "oxSweepSnapshot.h"

#include <algorithm>

oxSweepSnapshot::oxSweepSnapshot(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy)
    : order(order),
      policy(policy),
      decides(state.visitsFollowSharedRules(policy)),
      index(state.m_kmerTable),
      layout(index.layout()),
      longestRead(oxLongestAlignedRead()) {
    // The table lists a bucket's entries by identity, then position: they
    // ascend in the joined coordinates where the sequences' identities do.
    // A sequence shorter than a k-mer holds none.
    std::vector<bool> repeats(state.m_seq.size(), false);
    bool identitiesAscend = true;
    for (size_t i = 0; i < state.m_seq.size(); i++) {
        oxSequence* seq = state.m_seq[i];
        seq->m_sweepIndex = int(i);
        sequences.push_back(seq);
        consensus.push_back(Consensus{seq->m_left, seq->m_bases});
        if (i == 0) continue;
        identitiesAscend = identitiesAscend && seq->m_serial > state.m_seq[i - 1]->m_serial;
        repeats[i] = seq->m_repeats == state.m_seq[i - 1] && seq->getRight() - seq->getLeft() >= oxState::K;
    }
    // The state's table lays the sequences out for the offsets of every
    // read the look-ahead prepares, which reach at most their length below
    // a sequence's start.
    collects = policy.m_tag == 0 && longestRead > 0 && index.built();
    ox_assert(!index.built() || std::equal(sequences.begin(), sequences.end(), index.sequences(),
                                           index.sequences() + index.sequenceCount()));
    if (collects && identitiesAscend && index.runs().empty()) layout.noteCopies(repeats);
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
