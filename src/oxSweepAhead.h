// Look-ahead of the alignment-only sweep. While that sweep places reads one
// after another, no consensus base changes and the k-mer index stays as it
// was built, so the candidate spikes of a read and the alignments of its
// windows depend on nothing the sweep decides. They are computed here ahead
// of use, in parallel, for batches of reads taken in sweep order; the sweep
// takes them from here instead of computing them, while every decision,
// random draw, cache entry and count stays in program order.
#ifndef OX_SWEEP_AHEAD_H
#define OX_SWEEP_AHEAD_H

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "oxAlign.h"
#include "oxHugePages.h"
#include "oxKmerRuns.h"
#include "oxSpikeCollector.h"
#include "oxState.h"

// The visit of a read that makes no random draw, decided ahead: what the
// sweep would leave behind and count for it.
struct oxSweepOutcome {
    bool decided = false;
    bool reversed = false;        // the orientation kept
    oxSequence* contig = nullptr;  // the contig it landed on; null for garbage
    int offset = 0;                // its instance's offset on the contig
    const oxPreparedAlignment* alignment = nullptr;  // its final alignment
    int cacheHits = 0;
    int cacheMisses = 0;
    int spikeTotal = 0;   // spikes from k-mer hits over its placements
    int spikeCalls = 0;   // its placements
    int readSpikeCount = 0;  // spikes of its first two placements
    double total = 0;     // log-sum-exp of its two orientations' values
    double chosen = 0;    // the value of its final placement
};

// Reads are visited in random order, and a visit starts with loads that
// miss every cache: the read's entry, its record, then the record's bases.
// They are asked for here: the bases of the read step turns after position
// in order, the record of the read two steps after, the entry of the read
// three steps after. A step is about the turns a load takes to arrive.
void oxPrefetchReadsAhead(const std::vector<oxReadAss*>& order, size_t position, size_t step);

class oxSweepAhead {
public:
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
    // The current read's visit decided ahead, or null when it must be made
    // (a random draw, or the read is not in the state a visit starts from).
    const oxSweepOutcome* outcome() const;

    // Where read is the current read's bases in one orientation and its
    // visit is left to the sweep: the hits part of its spike collection,
    // done ahead, as oxSpikedSequences gives it; otherwise -1.
    int preparedSpikes(const oxBaseVec* read, std::vector<oxSequence*>& spiked) const;
    // The look-ahead's k-mer table, for the sweep's own spike collections,
    // or one without table where it has none.
    oxKmerTableView table() const;

    // Reads a batch holds.
    static constexpr size_t batchSize = 1024;

private:
    // The candidates with spikes, in first-hit order, and the alignments of
    // their windows and the spare's.
    struct Orientation {
        std::vector<int> seqs;      // by sweep index
        std::vector<int> spikeEnd;  // end of each candidate's spikes in spikes
        std::vector<int> spikes;
        // The alignment of each spike's window: an index of alignments, or
        // -1 - b for a window left unaligned, bounds[b] standing for its score.
        std::vector<int> spikeAlignment;
        int spareAlignment = -1;  // the alignment of the spare's window
        unsigned total = 0;
        // Every sequence hit, in first-hit order, where the visit is left to
        // the sweep: its own spike collection then needs them.
        std::vector<int> hitSeqs;
        bool listed = false;
        std::vector<oxPreparedAlignment> alignments;
        std::vector<double> bounds;
        // The spare's alignment where a worker keeps one for many reads; its
        // index is then sharedSpare.
        const oxPreparedAlignment* shared = nullptr;
        static constexpr int sharedSpare = INT_MAX;
        const oxPreparedAlignment& at(int alignment) const {
            return alignment == sharedSpare ? *shared : alignments[alignment];
        }
        // As made, keeping the lists' room.
        void reset();
    };
    struct ReadAhead {
        const oxReadData* record = nullptr;
        bool prepared = false;
        Orientation orientation[2];  // as loaded, reverse complement
        oxSweepOutcome outcome;
        void reset();
    };
    struct Batch {
        bool done = false;
        std::vector<ReadAhead> reads;
    };
    struct Snapshot {
        int left;
        oxBaseVec bases;
    };
    // The index as one table: the entries of slot s are
    // m_entries[m_bucketStart[s] .. m_bucketStart[s + 1]), each a k-mer's
    // place on the line of m_layout. A k-mer and its reverse complement, the
    // k-mer the read's other orientation has in its place, have neighbouring
    // slots: the read's look-ups in both orientations then share their
    // cache lines. Slots 2k and 2k + 1 hold the buckets of k and of its
    // reverse complement r where k < r, slot 2k alone that of k where k = r;
    // the other slots are empty.
    static uint32_t slotOfKey(unsigned key);
    // The same, given the key's reverse complement.
    static uint32_t slotOf(unsigned key, unsigned reverse);
    static constexpr int maxPairedK = 16;  // keys of 32 bits
    class Worker;

    oxState& m_state;
    const std::vector<oxReadAss*>& m_order;
    oxSpikePolicy m_policy;
    bool m_decides;  // the settings let visits without random draws be decided ahead
    std::vector<Snapshot> m_snapshots;  // consensus of each sequence at the start, by m_sweepIndex
    std::vector<oxSequence*> m_sequences;  // by m_sweepIndex
    oxSpikeLayout m_layout;
    bool m_collects;     // the layout fits and the spikes need no tag
    int m_longestRead;   // the longest read the aligner takes
    oxHugeVector<uint32_t> m_bucketStart;
    oxHugeVector<uint32_t> m_entries;
    oxKmerRuns m_runs;  // of m_entries
    std::unique_ptr<oxSpikeCollector> m_sweepSpikes;  // the sweep's own, for its own spike collections
    std::vector<Batch> m_batches;
    size_t m_current;      // batch of the current read
    size_t m_released;     // without threads: batches before this one are freed
    size_t m_nextToTake;   // next batch for a thread or the sweep to prepare
    // Batches prepared beyond the current one: aheadPerThread per thread, so
    // that the threads keep on while the sweep prepares a batch itself or
    // waits for a slow one; with two, they often found the room full.
    static constexpr size_t aheadPerThread = 4;
    size_t m_maxAhead;
    bool m_stopping;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Worker>> m_workers;  // one per thread
    std::vector<std::thread> m_threads;
    std::unique_ptr<Worker> m_own;     // the sweep's, for the batches it prepares itself
    const ReadAhead* m_read;           // the current read's data

    void prepareBatch(size_t batch, Worker& worker);
    // Under the lock: whether the next batch nobody has taken lies within
    // the window ahead of the sweep; whether there is one at all.
    bool mayTakeNext() const;
    bool mayTakeMore() const;
    // Under the lock: takes and prepares that batch, letting the lock go
    // meanwhile; false when there is none to take.
    bool prepareNext(std::unique_lock<std::mutex>& lock, Worker& worker);
    // Under the lock: whether the sweep is past the oldest batch the worker
    // prepared and has not freed; freeOldest frees it, letting the lock go
    // meanwhile, and is false when there is none to free.
    bool mayFree(const Worker& worker) const;
    bool freeOldest(std::unique_lock<std::mutex>& lock, Worker& worker);
    void runThread(Worker* worker);
};

#endif
