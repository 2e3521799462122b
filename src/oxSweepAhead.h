// Look-ahead of the alignment-only sweep. While that sweep places reads one
// after another, no consensus base changes and the k-mer index stays as it
// was built, so the candidate spikes of a read and the alignments of its
// windows depend on nothing the sweep decides. They are computed here ahead
// of use, in parallel, for batches of reads taken in sweep order
// (oxBatchPreparer); the sweep takes them from here instead of computing
// them, while every decision, random draw, cache entry and count stays in
// program order. This unit schedules the batches over the threads and hands
// the sweep the read at hand.
#ifndef OX_SWEEP_AHEAD_H
#define OX_SWEEP_AHEAD_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "oxBatchPreparer.h"
#include "oxReadAhead.h"
#include "oxSweepSnapshot.h"

// Preparers of batches beyond this process, such as the other processes of
// a cluster job. Each takes one batch at a time, called on a thread of the
// look-ahead's own; a batch it gives back must be the batch oxBatchPreparer
// makes of those reads, and its failures are its own to report.
class oxRemotePreparers {
public:
    virtual ~oxRemotePreparers() = default;
    // A sweep begins over this snapshot; returns how many preparers serve it.
    virtual size_t start(const oxSweepSnapshot& snapshot) = 0;
    // The count reads from position first of the order, prepared on
    // preparer p into reads, a list from memory (oxBatchMemory::readList),
    // whose spare windows and edits the batch's alignments are to reuse.
    virtual void prepare(size_t p, size_t first, size_t count, oxBatchMemory& memory,
                         std::vector<oxReadAhead>& reads) = 0;
    // The sweep is over; no batch is asked for until the next start.
    // ownSeconds: the sweep's time without its waits for batches and the
    // batches it prepared itself, the share no preparer can take.
    virtual void finish(double ownSeconds) = 0;
};

class oxSweepAhead {
public:
    // Where batches are also prepared, beside this process's threads; null:
    // only here.
    static oxRemotePreparers* remote;

    // order: the reads in sweep order; threads: 1 computes each batch when
    // the sweep reaches it; more run one thread fewer ahead of the sweep,
    // which prepares batches itself rather than wait for one.
    oxSweepAhead(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy, int threads);
    ~oxSweepAhead();
    oxSweepAhead(const oxSweepAhead&) = delete;
    oxSweepAhead& operator=(const oxSweepAhead&) = delete;

    // The sweep is at this position of the order; prepared alignments of
    // the read are offered to the placement aligner until the next call.
    void visit(size_t position);
    // The visit of the current read, which is in the state a visit starts
    // from: decided ahead, or replayed here from its preparation with the
    // sweep's random draws; null, with nothing drawn, where the sweep must
    // make it in full. Called once per visit.
    const oxSweepOutcome* outcome();

    // Where read is the current read's bases in one orientation and its
    // visit is left to the sweep: the hits part of its spike collection,
    // done ahead, as oxSpikedSequences gives it; otherwise -1.
    int preparedSpikes(const oxBaseVec* read, std::vector<oxSequence*>& spiked) const;
    // The look-ahead's k-mer table, for the sweep's own spike collections,
    // or one without table where it has none.
    oxKmerTableView table() const { return m_snapshot.table(m_sweepSpikes.get()); }

    // Reads a batch holds.
    static constexpr size_t batchSize = 1024;

private:
    struct Batch {
        bool done = false;
        std::vector<oxReadAhead> reads;
    };

    oxState& m_state;
    oxSweepSnapshot m_snapshot;
    std::unique_ptr<oxSpikeCollector> m_sweepSpikes;  // the sweep's own, for its own spike collections
    std::vector<Batch> m_batches;
    size_t m_current;     // batch of the current read
    size_t m_released;    // without threads: batches before this one are freed
    size_t m_nextToTake;  // next batch for a thread or the sweep to prepare
    // Batches prepared beyond the current one: aheadPerThread per thread, so
    // that the threads keep on while the sweep prepares a batch itself or
    // waits for a slow one.
    static constexpr size_t aheadPerThread = 4;
    size_t m_maxAhead;
    bool m_stopping;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<oxBatchPreparer>> m_workers;  // one per thread
    std::vector<std::thread> m_threads;
    std::unique_ptr<oxBatchPreparer> m_own;  // the sweep's, for the batches it prepares itself
    // A remote preparer's batches not freed yet, under the lock, and the
    // memory they are decoded into.
    struct RemoteSlot {
        std::deque<size_t> unfreed;
        oxBatchMemory memory;
    };
    std::vector<std::unique_ptr<RemoteSlot>> m_remoteSlots;  // one per remote preparer
    const oxReadAhead* m_currentRead;                        // the current read's data
    oxVisitReplay m_replay;                                  // the sweep's, for visits with draws
    oxSweepOutcome m_replayed;                               // the current read's visit replayed here
    oxState::VisitKinds m_visits;
    // For remote preparers: when the sweep began, and how long it waited
    // for batches or prepared them itself.
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::duration m_waited;

    void prepareBatch(size_t batch, oxBatchPreparer& worker);
    // Under the lock: whether the next batch nobody has taken lies within
    // the batches allowed ahead of the sweep; whether there is one at all.
    bool mayTakeNext() const;
    bool mayTakeMore() const;
    // Under the lock: takes and prepares that batch, letting the lock go
    // meanwhile; false when there is none to take.
    bool prepareNext(std::unique_lock<std::mutex>& lock, oxBatchPreparer& worker);
    bool prepareNext(std::unique_lock<std::mutex>& lock, std::deque<size_t>& unfreed,
                     const std::function<void(size_t batch)>& prepare);
    // Under the lock: whether the sweep is past the oldest batch the worker
    // prepared and has not freed; freeOldest frees it, letting the lock go
    // meanwhile, and is false when there is none to free.
    bool mayFree(const std::deque<size_t>& unfreed) const;
    bool freeOldest(std::unique_lock<std::mutex>& lock, std::deque<size_t>& unfreed, oxBatchMemory& memory);
    bool freeOldest(std::unique_lock<std::mutex>& lock, oxBatchPreparer& worker) {
        return freeOldest(lock, worker.m_unfreedBatches, worker.memory());
    }
    void runThread(oxBatchPreparer* worker);
    // A thread that hands batches to remote preparer p.
    void runRemote(size_t p);
};

#endif
