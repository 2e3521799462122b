// The storage of one look-ahead worker's batches, reused from batch to batch:
// the read lists of batches the sweep is done with, and the window and edit
// vectors of their alignments, emptied but keeping their capacity. A later
// batch built from them makes no new heap blocks.
#ifndef OX_BATCH_MEMORY_H
#define OX_BATCH_MEMORY_H

#include <vector>

#include "oxReadAhead.h"

class oxBatchMemory {
public:
    oxBatchMemory() { m_freeLists.reserve(listsKept); }  // recycle() then allocates nothing

    // A read list for a batch of count reads: a list of a batch freed
    // before, its reads cleared in place, or a new one.
    std::vector<oxReadAhead> readList(size_t count);
    // Takes the read list of a batch the sweep is done with, for a later
    // batch. After release() there is no later batch: the list is freed.
    void recycle(std::vector<oxReadAhead>& reads);
    // Frees everything kept for later batches.
    void release();
    bool released() const { return m_released; }

    // An empty window or edit vector, with the capacity of one of a freed
    // batch where there is one.
    oxBaseVec window() { return takeFree(m_freeWindows); }
    oxEditVec edit() { return takeFree(m_freeEdits); }

private:
    // A worker prepares one batch at a time: one kept list would do, a
    // second covers a batch given up.
    static constexpr size_t listsKept = 2;
    std::vector<std::vector<oxReadAhead>> m_freeLists;
    std::vector<oxBaseVec> m_freeWindows;
    std::vector<oxEditVec> m_freeEdits;
    bool m_released = false;

    template <class Vec>
    static Vec takeFree(std::vector<Vec>& free) {
        if (free.empty()) return Vec();
        Vec v = std::move(free.back());
        free.pop_back();
        v.clear();
        return v;
    }
};

#endif
