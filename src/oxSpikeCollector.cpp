#include "oxSpikeCollector.h"

#include <algorithm>
#include <cstring>

bool oxSpikeLayout::plan(const std::vector<int>& first, const std::vector<int>& end, int reach) {
    origin.clear();
    from.clear();
    to.clear();
    int64_t cursor = 0;
    for (size_t s = 0; s < first.size(); s++) {
        const int64_t o = cursor + reach - first[s];
        const int64_t stop = o + std::max(end[s], first[s]);
        if (stop > int64_t(UINT32_MAX)) return false;
        from.push_back(uint32_t(cursor));
        origin.push_back(uint32_t(o));
        to.push_back(uint32_t(stop));
        cursor = stop;
    }
    return true;
}

oxSpikeCollector::oxSpikeCollector(const oxSpikeLayout& layout)
    : m_layout(layout),
      m_binCount(binMask + 1, 0),
      m_block(layout.to.empty() ? 1 : (layout.to.back() >> blockBits) + 1, 0),
      m_passed(layout.to.size(), 0),
      m_offsets(layout.to.size()) {}

void oxSpikeCollector::start() {
    m_stamp++;
    m_hits.clear();
    m_kept.clear();
    m_passedList.clear();
}

int oxSpikeCollector::sequenceAt(uint32_t at) const {
    const auto s = std::upper_bound(m_layout.from.begin(), m_layout.from.end(), at) - m_layout.from.begin() - 1;
    return int(s);
}

void oxSpikeCollector::pass(int sequence) {
    m_passed[sequence] = m_stamp;
    m_passedList.push_back(sequence);
    m_offsets[sequence].clear();
    const uint32_t last = m_layout.to[sequence] > m_layout.from[sequence] ? m_layout.to[sequence] - 1
                                                                          : m_layout.from[sequence];
    for (uint32_t b = m_layout.from[sequence] >> blockBits; b <= last >> blockBits; b++) m_block[b] = m_stamp;
}

void oxSpikeCollector::finish(oxSpikePolicy policy) {
    const unsigned minHits = unsigned(oxSequence::minClusterHits(policy));
    int known = -1;  // the sequence of the last passing hit
    for (const uint32_t at : m_hits) {
        const uint32_t slot = (at >> binWidthBits) & binMask;
        if (m_binCount[slot] + m_binCount[(slot + 1) & binMask] < minHits) continue;
        if (known >= 0 && at >= m_layout.from[known] && at < m_layout.to[known]) continue;
        known = sequenceAt(at);
        if (m_passed[known] != m_stamp) pass(known);
    }
    std::memset(m_binCount.data(), 0, m_binCount.size() * sizeof(m_binCount[0]));
    if (m_passedList.empty()) return;
    // Every hit of a passed sequence, in hit order, which also gives the
    // order of their first hits.
    for (const uint32_t at : m_hits) {
        if (m_block[at >> blockBits] != m_stamp) continue;
        for (const int s : m_passedList) {
            if (at < m_layout.from[s] || at >= m_layout.to[s]) continue;
            if (m_offsets[s].empty()) m_kept.push_back(s);
            m_offsets[s].push_back(int(int64_t(at) - int64_t(m_layout.origin[s])));
            break;
        }
    }
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(),
                                [&](int s) { return oxSequence::pruneSpikeList(m_offsets[s], policy) == 0; }),
                 m_kept.end());
}
