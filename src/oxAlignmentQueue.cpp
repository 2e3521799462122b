/*
 * Answers an alignment without a gap as soon as it is added and turns the others into jobs, which
 * name their slot by read, orientation and index. alignAll sorts the jobs so that equal lengths
 * lie side by side, fills whole groups of vector lanes with them and aligns the rest singly. Both
 * ways go through the one aligner, so storeAnswer has to copy its edit and start before the next
 * alignment overwrites them. Jobs hold pointers to the read and its bases, which must stay in
 * place until alignAll or clear.
 */
#include "oxAlignmentQueue.h"

#include <algorithm>
#include <cstdlib>

oxAlignmentQueue::oxAlignmentQueue(oxBatchMemory& memory) : m_memory(memory), m_aligner(oxAlign::aligner, true) {}

int oxAlignmentQueue::addAlignment(oxReadAhead& read, int o, const oxBaseVec& bases, const oxBaseVec& window) {
    std::vector<oxPreparedAlignment>& alignments = read.orientation[o].alignments;
    // A later push_back may move the elements, so the job keeps the index and a is used within
    // this call only.
    alignments.push_back(oxPreparedAlignment{m_memory.window(), 0, 0, m_memory.edit()});
    oxPreparedAlignment& a = alignments.back();
    a.window.assign(window.begin(), window.end());
    double score = 0;
    int editLen = oxAlign::outputCapacity;
    if (m_aligner.alignStraight(a.window.data(), int(a.window.size()), bases.data(), int(bases.size()), &score,
                                m_aligner.edit, &editLen))
        storeAnswer(a, score, editLen);
    else
        m_jobs.push_back(Job{&read, o, alignments.size() - 1, &bases, {window.size(), bases.size()}});
    return int(alignments.size()) - 1;
}

int oxAlignmentQueue::addSharedSpare(const oxBaseVec& window, const oxBaseVec& bases, oxPreparedOrientation& r) {
    const std::pair<int, int> lengths(int(window.size()), int(bases.size()));
    auto known = m_sharedSpares.find(lengths);
    if (known == m_sharedSpares.end()) {
        int alignedLen = oxAlign::outputCapacity, editLen = oxAlign::outputCapacity;
        const double score = m_aligner.alignFast(window.data(), lengths.first, bases.data(), lengths.second,
                                                 m_aligner.aligned, &alignedLen, m_aligner.edit, &editLen);
        known = m_sharedSpares
                    .emplace(lengths, oxPreparedAlignment{window, score, m_aligner.localStart,
                                                          oxEditVec(m_aligner.edit, m_aligner.edit + editLen)})
                    .first;
    }
    // Nodes of a std::map stay put when others are inserted, so the pointer holds as long as the
    // queue does.
    r.shared = &known->second;
    return oxPreparedOrientation::sharedSpare;
}

void oxAlignmentQueue::alignAll() {
    std::stable_sort(m_jobs.begin(), m_jobs.end(), [](const Job& x, const Job& y) { return x.lengths < y.lengths; });
    oxPairCosts costs;
    const bool lanes = m_aligner.core.vectorCosts(&costs);
    size_t j = 0;
    while (j < m_jobs.size()) {
        // After the sort, equal lengths at both ends of the group mean equal lengths throughout.
        // Were oxBatchLanes 4, seven equal jobs would go as one group and three single ones.
        if (lanes && j + oxBatchLanes <= m_jobs.size() && m_jobs[j].lengths == m_jobs[j + oxBatchLanes - 1].lengths) {
            alignLanes(j, costs);
            j += oxBatchLanes;
        } else {
            alignOne(m_jobs[j]);
            j++;
        }
    }
    m_jobs.clear();
}

void oxAlignmentQueue::storeAnswer(oxPreparedAlignment& a, double score, int editLen) {
    a.score = score;
    a.localStart = m_aligner.localStart;
    a.edit.assign(m_aligner.edit, m_aligner.edit + editLen);
}

void oxAlignmentQueue::alignOne(const Job& job) {
    oxPreparedAlignment& a = answerOf(job);
    int alignedLen = oxAlign::outputCapacity, editLen = oxAlign::outputCapacity;
    const double score =
        m_aligner.alignFast(a.window.data(), int(a.window.size()), job.bases->data(), int(job.bases->size()),
                            m_aligner.aligned, &alignedLen, m_aligner.edit, &editLen);
    storeAnswer(a, score, editLen);
}

void oxAlignmentQueue::alignLanes(size_t first, const oxPairCosts& costs) {
    const oxAlign2& core = m_aligner.core;
    const std::pair<size_t, size_t> len = m_jobs[first].lengths;
    oxBatchFill f;
    f.lenA = int(len.first);
    f.lenB = int(len.second);
    // The last cell lies |lenA - lenB| off the diagonal; a narrower band could not reach it.
    f.band = std::max(std::abs(f.lenA - f.lenB), int(oxAlign::minBand));
    f.costs = costs;
    f.padCost = core.m_padCost;
    f.gapCostA = core.m_gapCostA;
    f.gapCostB = core.m_gapCostB;
    // The size is counted in doubles, an element holds oxBatchLanes of them, and the extra element
    // covers the division's remainder.
    m_laneRows.resize(oxBatchScratchDoubles(f.lenA, f.lenB, f.band) / oxBatchLanes + 1);
    f.rows = reinterpret_cast<double*>(m_laneRows.data());
    for (int l = 0; l < oxBatchLanes; l++) {
        const Job& job = m_jobs[first + l];
        f.A[l] = answerOf(job).window.data();
        f.B[l] = job.bases->data();
    }
    oxFillRowsBatch(f);
    for (int l = 0; l < oxBatchLanes; l++) {
        int editLen = oxAlign::outputCapacity;
        const double score = m_aligner.alignFromFill(f, l, m_aligner.edit, &editLen);
        storeAnswer(answerOf(m_jobs[first + l]), score, editLen);
    }
}
