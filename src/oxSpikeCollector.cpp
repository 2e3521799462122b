#include "oxSpikeCollector.h"

#include <algorithm>

oxSpikeCollector::oxSpikeCollector(size_t sequences)
    : m_binCount(size_t(1) << binSlotBits, 0),
      m_mark(sequences, 0),
      m_rank(sequences, 0),
      m_passed(sequences, 0),
      m_offsets(sequences) {}

void oxSpikeCollector::start() {
    m_stamp++;
    m_candidates = 0;
    m_hits.clear();
    m_kept.clear();
}

void oxSpikeCollector::finish(oxSpikePolicy policy) {
    const unsigned minHits = unsigned(oxSequence::minClusterHits(policy));
    for (const Hit& hit : m_hits) {
        if (m_passed[hit.sequence] == m_stamp) continue;
        const unsigned b = bin(hit.offset);
        if (m_binCount[binSlot(hit.sequence, b)] + m_binCount[binSlot(hit.sequence, b + 1)] < minHits) continue;
        m_passed[hit.sequence] = m_stamp;
        m_offsets[hit.sequence].clear();
        m_kept.push_back(hit.sequence);
    }
    for (const Hit& hit : m_hits) {
        m_binCount[binSlot(hit.sequence, bin(hit.offset))] = 0;
        if (m_passed[hit.sequence] == m_stamp) m_offsets[hit.sequence].push_back(hit.offset);
    }
    std::sort(m_kept.begin(), m_kept.end(), [this](int x, int y) { return m_rank[x] < m_rank[y]; });
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(),
                                [&](int s) { return oxSequence::pruneSpikeList(m_offsets[s], policy) == 0; }),
                 m_kept.end());
}
