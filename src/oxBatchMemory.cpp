/*
 * Passes a finished batch's heap blocks on: recycle() keeps the whole read list, and the next
 * readList() strips its alignments of the vectors that window() and edit() hand out.
 */
#include "oxBatchMemory.h"

std::vector<oxReadAhead> oxBatchMemory::readList(size_t count) {
    std::vector<oxReadAhead> reads;
    if (!m_freeLists.empty()) {
        reads.swap(m_freeLists.back());
        m_freeLists.pop_back();
    }
    // Surplus reads go before the harvest, their vectors with them: a list of 100 reused for 60
    // yields the vectors of 60.
    if (reads.size() > count) reads.resize(count);
    for (oxReadAhead& read : reads) {
        for (oxPreparedOrientation& r : read.orientation)
            for (oxPreparedAlignment& a : r.alignments) {
                m_freeWindows.push_back(std::move(a.window));
                m_freeEdits.push_back(std::move(a.edit));
            }
        read.clear();
    }
    reads.resize(count);
    return reads;
}

void oxBatchMemory::recycle(std::vector<oxReadAhead>& reads) {
    if (!m_released && m_freeLists.size() < listsKept) m_freeLists.emplace_back().swap(reads);
    std::vector<oxReadAhead>().swap(reads);
}

void oxBatchMemory::release() {
    m_released = true;
    std::vector<std::vector<oxReadAhead>>().swap(m_freeLists);
    std::vector<oxBaseVec>().swap(m_freeWindows);
    std::vector<oxEditVec>().swap(m_freeEdits);
}
