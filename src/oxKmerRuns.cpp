#include "oxKmerRuns.h"

#include <algorithm>

#include "oxPairedKmerIndex.h"
#include "oxParallel.h"

namespace {
// Where the arithmetic stretch that starts at entry i of [i, end) ends: the
// last entry that keeps the step of the first two, which is positive.
uint32_t stretchEnd(const uint32_t* entries, uint32_t i, uint32_t end) {
    if (i + 1 >= end || entries[i + 1] <= entries[i]) return i + 1;
    const uint32_t step = entries[i + 1] - entries[i];
    uint32_t j = i + 2;
    while (j < end && entries[j] > entries[j - 1] && entries[j] - entries[j - 1] == step) j++;
    return j;
}
}  // namespace

void oxKmerRuns::find(const uint32_t* bucketStart, size_t buckets, const uint32_t* entries, const oxSpikeLayout& layout,
                      size_t parts) {
    m_bucketFrom.clear();
    m_stretchStart.clear();
    m_stretches.clear();
    parts = std::max<size_t>(parts, 1);
    struct Part {
        std::vector<uint32_t> bucketFrom, stretchStart;
        std::vector<oxEntryStretch> stretches;
    };
    std::vector<Part> found(parts);
    oxRunInParts(parts, [&](size_t part) {
        Part& p = found[part];
        for (size_t b = buckets * part / parts; b < buckets * (part + 1) / parts; b++) {
            const uint32_t from = bucketStart[b], to = bucketStart[b + 1];
            if (to - from < minRun) continue;
            const size_t first = p.stretches.size();
            bool anyRun = false;
            uint32_t plain = from;  // the first entry not yet in a stretch
            for (uint32_t i = from; i < to;) {
                if (to - i < minRun) break;
                const uint32_t end = stretchEnd(entries, i, to);
                if (end - i < minRun) {
                    // Not a run from i: the next one may start at the entry
                    // that broke this one.
                    i = std::max(i + 1, end - 1);
                    continue;
                }
                // The stretch cut at the borders of sequences' regions.
                uint32_t taken = i;
                for (uint32_t k = i; k < end;) {
                    const uint32_t regionTo = layout.to[layout.regionOf(entries[k])];
                    uint32_t e = k + 1;
                    while (e < end && entries[e] < regionTo) e++;
                    if (e - k >= minRun) {
                        if (plain < k) p.stretches.push_back({plain, k, 0});
                        p.stretches.push_back({k, e, entries[k + 1] - entries[k]});
                        anyRun = true;
                        plain = taken = e;
                    }
                    k = e;
                }
                // The stretch's last entry may start the next one, unless a
                // run took it.
                i = taken == end ? end : end - 1;
            }
            if (!anyRun) {
                p.stretches.resize(first);
                continue;
            }
            if (plain < to) p.stretches.push_back({plain, to, 0});
            p.bucketFrom.push_back(from);
            p.stretchStart.push_back(uint32_t(first));
        }
    });
    for (const Part& p : found) {
        const uint32_t base = uint32_t(m_stretches.size());
        m_bucketFrom.insert(m_bucketFrom.end(), p.bucketFrom.begin(), p.bucketFrom.end());
        for (const uint32_t start : p.stretchStart) m_stretchStart.push_back(base + start);
        m_stretches.insert(m_stretches.end(), p.stretches.begin(), p.stretches.end());
    }
    m_stretchStart.push_back(uint32_t(m_stretches.size()));
}

std::pair<const oxEntryStretch*, const oxEntryStretch*> oxKmerRuns::stretches(uint32_t from, uint32_t count) const {
    const oxEntryStretch* none = m_stretches.data();
    if (count < minRun || m_bucketFrom.empty()) return {none, none};
    const auto at = std::lower_bound(m_bucketFrom.begin(), m_bucketFrom.end(), from);
    if (at == m_bucketFrom.end() || *at != from) return {none, none};
    const size_t b = size_t(at - m_bucketFrom.begin());
    return {m_stretches.data() + m_stretchStart[b], m_stretches.data() + m_stretchStart[b + 1]};
}
