#include "oxBatchPreparer.h"

oxBatchPreparer::oxBatchPreparer(const oxSweepSnapshot& snapshot)
    : m_snapshot(snapshot),
      m_queue(m_memory),
      m_planner(snapshot, m_queue),
      m_prefetcher(snapshot),
      m_replay(snapshot),
      m_spikes(snapshot.layout, &snapshot.index.runs(), snapshot.index.entries()) {}

void oxBatchPreparer::prepare(const std::vector<oxReadAss*>& order, size_t first, size_t count,
                              std::vector<oxReadAhead>& reads) {
    try {
        reads = m_memory.readList(count);
        collectBatch(order, first, reads);
        m_queue.alignAll();
        for (oxReadAhead& read : reads) {
            m_replay.decide(read);
            if (read.outcome.decided) continue;
            listHitSequences(read);
            // Where the sweep replays the visit, bounds serve it as they
            // served the decision; where it makes the visit in full, it
            // aligns every window.
            if (!m_replay.replayable(read)) m_planner.alignBounded(read);
        }
        m_queue.alignAll();
    } catch (...) {
        m_queue.clear();
        std::vector<oxReadAhead>().swap(reads);
    }
}

void oxBatchPreparer::collectBatch(const std::vector<oxReadAss*>& order, size_t first,
                                   std::vector<oxReadAhead>& reads) {
    // A read's index look-ups are prefetched while the read before it is
    // collected (oxKmerPrefetcher). Its record, read for its k-mers, is
    // prefetched further ahead: collecting a read takes long enough for a
    // load from memory to arrive.
    const auto record = [&](size_t i) { return order[first + i]->m_read; };
    if (!reads.empty()) m_prefetcher.startBatch(record(0));
    for (size_t i = 0; i < reads.size(); i++) {
        oxPrefetchReadsAhead(order, first + i + 2, 1);
        const oxKmerPrefetcher::ReadKmers& k = m_prefetcher.moveTo(i, i + 1 < reads.size() ? record(i + 1) : nullptr);
        // A read left unprepared takes its alignments with it.
        const size_t queuedBefore = m_queue.size();
        try {
            collect(record(i), k, reads[i]);
        } catch (...) {
            reads[i] = oxReadAhead();
        }
        if (!reads[i].prepared) m_queue.dropFrom(queuedBefore);
    }
}

void oxBatchPreparer::collect(const oxReadData* record, const oxKmerPrefetcher::ReadKmers& k, oxReadAhead& out) {
    out.record = record;
    out.prepared = false;
    if (!m_snapshot.prepares(record)) return;
    out.makeBases();
    // Both orientations' spikes first: their windows' bases, prefetched
    // meanwhile, are then in the cache when the windows are cut.
    for (int o = 0; o < 2; o++) {
        collectSpikes(k, o, out.orientation[o]);
        m_planner.prefetchWindows(out.orientation[o], int(record->length()));
    }
    out.prepared = m_planner.planWindows(out);
}

void oxBatchPreparer::listHitSequences(oxReadAhead& read) {
    if (!read.prepared) return;
    const oxKmerTableView table = m_snapshot.table(nullptr);
    for (int o = 0; o < 2; o++) {
        oxPreparedOrientation& r = read.orientation[o];
        if (r.listed) continue;
        if (!m_spikes.listSequencesHit(table, read.bases(o), m_snapshot.policy)) return;
        r.hitSeqs = m_spikes.hitSequences();
        r.listed = true;
    }
}

void oxBatchPreparer::collectSpikes(const oxKmerPrefetcher::ReadKmers& k, int o, oxPreparedOrientation& r) {
    m_spikes.start(m_snapshot.policy);
    const auto& kmers = k.kmers[o];
    const auto& buckets = k.buckets[o];
    const uint32_t* const entries = m_snapshot.index.entries();
    const int lastOfKmer = oxState::K - 1;
    m_prefetcher.beginLookUps(o);
    m_spikes.addRanges(kmers.size(), [&](size_t t) {
        m_prefetcher.prefetchBetween(t);
        // A hit's position less this is where the read's first base would lie.
        const uint32_t back = uint32_t(kmers[t].second - lastOfKmer);
        return oxHitRange{entries + buckets[t].first, entries + buckets[t].second, back};
    });
    m_prefetcher.endLookUps(kmers.size());
    m_spikes.finish();
    if (m_spikes.hitSequencesListed()) {
        r.hitSeqs = m_spikes.hitSequences();
        r.listed = true;
    }
    // Capacity reserved once, not grown spike by spike.
    size_t total = 0;
    for (const int s : m_spikes.kept()) total += m_spikes.spikes(s).size();
    r.candidates.reserve(m_spikes.kept().size());
    r.candidateEnd.reserve(m_spikes.kept().size());
    r.spikes.reserve(total);
    for (const int s : m_spikes.kept()) {
        const std::vector<int>& spikes = m_spikes.spikes(s);
        r.hitSpikes += unsigned(spikes.size());
        r.candidates.push_back(s);
        r.spikes.insert(r.spikes.end(), spikes.begin(), spikes.end());
        r.candidateEnd.push_back(int(r.spikes.size()));
    }
}
