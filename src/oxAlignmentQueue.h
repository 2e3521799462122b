// The alignments one look-ahead worker has still to compute for a batch: a
// read's bases in one orientation against one of its windows, answered into
// the read's prepared alignments. They are computed together (alignAll),
// windows of equal length oxBatchLanes at a time in vector lanes where the
// processor and the costs allow; the answers are those of the placement
// aligner either way.
#ifndef OX_ALIGNMENT_QUEUE_H
#define OX_ALIGNMENT_QUEUE_H

#include <map>
#include <utility>
#include <vector>

#include "oxAlign.h"
#include "oxAlign2Kernel.h"
#include "oxBatchMemory.h"
#include "oxReadAhead.h"

class oxAlignmentQueue {
public:
    // Vectors of new alignments come from memory.
    explicit oxAlignmentQueue(oxBatchMemory& memory);

    // The aligner's core: its costs and limits.
    const oxAlign2& core() const { return m_aligner.core; }
    // Whether the aligner takes a window and read of these lengths.
    bool fits(int windowLength, int readLength) const {
        return windowLength <= core().m_rows - 1 && readLength <= core().m_cols - 1;
    }

    // Adds an alignment of bases (the read's in orientation o) against
    // window to the read's and returns its index: computed at once where the
    // read lies along the window without a gap, else by alignAll.
    int addAlignment(oxReadAhead& read, int o, const oxBaseVec& bases, const oxBaseVec& window);
    // The alignment of a read of known bases against a window of undetermined
    // bases only, shared by r: every pair then costs the same whatever the
    // read's bases, so one alignment serves every read of these lengths.
    int addSharedSpare(const oxBaseVec& window, const oxBaseVec& bases, oxPreparedOrientation& r);

    // Computes every alignment added since the last call.
    void alignAll();
    // Drops the alignments still to compute, of a batch given up.
    void clear() { m_jobs.clear(); }
    // How many are still to compute; dropFrom(n) drops those added after
    // the first n, of a read given up.
    size_t size() const { return m_jobs.size(); }
    void dropFrom(size_t n) { m_jobs.resize(n); }

private:
    struct Job {
        oxReadAhead* read;
        int orientation;
        size_t alignment;
        const oxBaseVec* bases;
        // Of the window and of the read, kept here: sorting by them then
        // reads no alignment.
        std::pair<size_t, size_t> lengths;
    };
    struct alignas(32) LaneValues {
        double value[oxBatchLanes];
    };

    oxBatchMemory& m_memory;
    oxAlign m_aligner;
    std::vector<Job> m_jobs;
    std::vector<LaneValues> m_laneRows;                                 // vector-aligned scratch of the lane fill
    std::map<std::pair<int, int>, oxPreparedAlignment> m_sharedSpares;  // by window and read length

    oxPreparedAlignment& answerOf(const Job& job) {
        return job.read->orientation[job.orientation].alignments[job.alignment];
    }
    // Stores the aligner's latest answer, of this score and edit length.
    void storeAnswer(oxPreparedAlignment& a, double score, int editLen);
    void alignOne(const Job& job);
    void alignLanes(size_t first, const oxPairCosts& costs);
};

#endif
