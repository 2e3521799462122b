#include "oxPairedKmerIndex.h"

#include "oxKmerHits.h"
#include "oxParallel.h"
#include "oxSequence.h"
#include "oxSpikeCollector.h"
#include "oxThreadHeap.h"

uint32_t oxPairedKmerIndex::slotOfKey(unsigned key) { return slotOf(key, oxReverseComplementKey(key)); }

void oxPairedKmerIndex::build(const std::vector<oxKmerBucket>& hash, const oxSpikeLayout& layout, bool filled,
                              size_t parts) {
    const size_t keys = filled ? hash.size() : 0;
    // Each slot's size, then where it starts. Both tables are filled in
    // ranges of keys, one range per thread.
    const auto range = [&](size_t part) { return std::make_pair(keys * part / parts, keys * (part + 1) / parts); };
    // Its pages are given on the threads first: zeroing them as they come
    // would hold the others up.
    oxReserveWithPages(m_bucketStart, 2 * keys + 1, parts);
    m_bucketStart.assign(2 * keys + 1, 0);
    oxRunInParts(parts, [&](size_t part) {
        for (size_t key = range(part).first; key < range(part).second; key++)
            m_bucketStart[slotOfKey(unsigned(key))] = uint32_t(hash[key].size());
    });
    uint32_t entries = 0;
    for (uint32_t& start : m_bucketStart) {
        const uint32_t size = start;
        start = entries;
        entries += size;
    }
    // Every entry is written below; one more, zero, keeps the address of the
    // end valid.
    m_entries.resize(size_t(entries) + 1);
    m_entries.back() = 0;
    if (!filled) return;
    oxRunInParts(parts, [&](size_t part) {
        uint32_t* out = m_entries.data();
        for (size_t key = range(part).first; key < range(part).second; key++) {
            if (hash[key].empty()) continue;
            uint32_t at = m_bucketStart[slotOfKey(unsigned(key))];
            for (const oxKmerEntry& entry : hash[key])
                out[at++] = layout.origin[entry.first->m_sweepIndex] + uint32_t(entry.second);
        }
    });
    m_runs.find(m_bucketStart.data(), 2 * keys, m_entries.data(), layout, parts);
}
