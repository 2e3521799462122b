// One look-ahead worker: prepares the reads of a batch, one after another,
// in sweep order. For each read it finds the k-mers (oxKmerPrefetcher),
// collects the candidate spikes in both orientations (oxSpikeCollector),
// plans the windows to align (oxWindowPlanner); then it aligns the batch's
// windows (oxAlignmentQueue), decides the visits it can (oxVisitReplay) and
// aligns the windows the sweep will still need. Each worker has its own
// aligner and scratch; workers share only the snapshot, which nobody writes.
#ifndef OX_BATCH_PREPARER_H
#define OX_BATCH_PREPARER_H

#include <deque>
#include <vector>

#include "oxAlignmentQueue.h"
#include "oxBatchMemory.h"
#include "oxKmerPrefetcher.h"
#include "oxReadAhead.h"
#include "oxSpikeCollector.h"
#include "oxSweepSnapshot.h"
#include "oxVisitReplay.h"
#include "oxWindowPlanner.h"

class oxBatchPreparer {
public:
    explicit oxBatchPreparer(const oxSweepSnapshot& snapshot);
    oxBatchPreparer(const oxBatchPreparer&) = delete;
    oxBatchPreparer& operator=(const oxBatchPreparer&) = delete;

    // The count reads from position first of the sweep order, prepared into
    // reads. A read that fails, or that the look-ahead does not take, is
    // left unprepared, and a batch that fails (such as for want of memory)
    // is left without reads: the sweep computes them and reports any failure.
    void prepare(size_t first, size_t count, std::vector<oxReadAhead>& reads) {
        prepare(m_snapshot.order, first, count, reads);
    }
    // The same from another order of reads, such as the reads of one batch
    // that another process sent.
    void prepare(const std::vector<oxReadAss*>& order, size_t first, size_t count, std::vector<oxReadAhead>& reads);

    oxBatchMemory& memory() { return m_memory; }

    // The batches this worker prepared and that are not freed yet, in order;
    // under the look-ahead's lock. A batch is freed on the thread that made
    // it, where its blocks go back to that thread's heap without a lock.
    std::deque<size_t> m_unfreedBatches;

private:
    const oxSweepSnapshot& m_snapshot;
    oxBatchMemory m_memory;
    oxAlignmentQueue m_queue;
    oxWindowPlanner m_planner;
    oxKmerPrefetcher m_prefetcher;
    oxVisitReplay m_replay;
    oxSpikeCollector m_spikes;

    void collectBatch(const std::vector<oxReadAss*>& order, size_t first, std::vector<oxReadAhead>& reads);
    void collect(const oxReadData* record, const oxKmerPrefetcher::ReadKmers& k, oxReadAhead& out);
    void collectSpikes(const oxKmerPrefetcher::ReadKmers& k, int o, oxPreparedOrientation& r);
    // The sequences a read hits in both orientations, for a visit the sweep
    // makes itself.
    void listHitSequences(oxReadAhead& read);
};

#endif
