#include "oxPairedKmerIndex.h"

#include "oxParallel.h"
#include "oxSequence.h"
#include "oxState.h"
#include "oxThreadHeap.h"

namespace {
// The key of a k-mer's reverse complement.
unsigned reverseComplementKey(unsigned key) {
    // A base's complement is its code with both bits flipped; the bases'
    // order is reversed as the 2-bit groups of a 32-bit word, then shifted
    // down to the key's width.
    unsigned v = ~key;
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - 2 * oxState::K);
}
}  // namespace

bool oxSpikeLayout::plan(const std::vector<int>& first, const std::vector<int>& end, int reach) {
    origin.clear();
    from.clear();
    to.clear();
    copyOf.clear();
    copyFrom.clear();
    copyTo.clear();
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

void oxSpikeLayout::noteCopies(const std::vector<bool>& repeatsPrevious) {
    copyOf.clear();
    copyFrom.clear();
    copyTo.clear();
    for (size_t s = 0; s < repeatsPrevious.size(); s++) {
        if (!repeatsPrevious[s] || s == 0) {
            copyOf.push_back(int(s));
            continue;
        }
        copyOf.push_back(copyOf[s - 1]);
        if (copyOf[s - 1] == int(s) - 1) {
            copyFrom.push_back(from[s]);
            copyTo.push_back(to[s]);
        } else {
            copyTo.back() = to[s];
        }
    }
    if (copyFrom.empty()) copyOf.clear();
}

size_t oxSpikeLayout::regionOf(uint32_t at) const {
    const auto after = std::upper_bound(from.begin(), from.end(), at);
    return size_t(std::max<std::ptrdiff_t>(after - from.begin() - 1, 0));
}

uint32_t oxPairedKmerIndex::slotOfKey(unsigned key) { return slotOf(key, reverseComplementKey(key)); }

void oxPairedKmerIndex::clear() {
    m_layout = oxSpikeLayout();
    m_sequences.clear();
    oxHugeVector<uint32_t>().swap(m_bucketStart);
    oxHugeVector<uint32_t>().swap(m_entries);
    m_runs = oxKmerRuns();
}

bool oxPairedKmerIndex::build(const std::vector<oxSequence*>& sequences, int reach, size_t parts) {
    clear();
    std::vector<int> first, end;
    for (const oxSequence* seq : sequences) {
        first.push_back(seq->m_left);
        end.push_back(seq->m_left + int(seq->m_bases.size()));
    }
    if (!m_layout.plan(first, end, reach)) {
        m_layout = oxSpikeLayout();
        return false;
    }
    m_sequences = sequences;
    // Entries go in bucket order: the sequences by identity, each one's
    // k-mers by position.
    std::vector<uint32_t> byIdentity(sequences.size());
    for (size_t s = 0; s < sequences.size(); s++) byIdentity[s] = uint32_t(s);
    std::sort(byIdentity.begin(), byIdentity.end(),
              [&](uint32_t a, uint32_t b) { return sequences[a]->m_serial < sequences[b]->m_serial; });
    for (oxSequence* seq : sequences) seq->getRight();  // fills its cache, so that the threads only read it
    // Each thread owns a range of slots, and with it a range of entries: it
    // walks every k-mer and takes those of its slots, first to count them,
    // then to place them. Nothing is listed in between, so the build needs
    // no room beyond the table. A k-mer taken misses the caches for its
    // slot's count and then for its entry: ahead(slot) is called when it is
    // met, near(slot) nearAhead k-mers before take(slot, place), which comes
    // takeAhead k-mers after it is met.
    const size_t slots = size_t(2) << (2 * oxState::K);
    parts = std::max<size_t>(std::min(parts, slots), 1);
    constexpr size_t takeAhead = 16, nearAhead = 8;
    const auto forEachKmerOfPart = [&](size_t part, auto ahead, auto near, auto take) {
        const uint32_t low = uint32_t(slots * part / parts), high = uint32_t(slots * (part + 1) / parts);
        struct Kmer {
            uint32_t slot, place;
        };
        Kmer pending[takeAhead];  // met and not yet taken, as a ring
        size_t met = 0;
        const auto takeOldest = [&](size_t oldest) {
            if (oldest + nearAhead < met) near(pending[(oldest + nearAhead) % takeAhead].slot);
            const Kmer& kmer = pending[oldest % takeAhead];
            take(kmer.slot, kmer.place);
        };
        for (const uint32_t s : byIdentity) {
            const uint32_t origin = m_layout.origin[s];
            sequences[s]->forEachKmerBothWays(MIN_INDEX, MAX_INT, [&](unsigned key, unsigned reverse, int at) {
                const uint32_t slot = slotOf(key, reverse);
                if (slot - low >= high - low) return;
                ahead(slot);
                if (met >= takeAhead) takeOldest(met - takeAhead);
                pending[met++ % takeAhead] = Kmer{slot, origin + uint32_t(at)};
            });
        }
        for (size_t oldest = met > takeAhead ? met - takeAhead : 0; oldest < met; oldest++) takeOldest(oldest);
    };
    oxReserveWithPages(m_bucketStart, slots + 1, parts);
    m_bucketStart.assign(slots + 1, 0);
    uint32_t* const at = m_bucketStart.data();
    const auto prefetchCount = [&](uint32_t slot) { oxPrefetchForWrite(&at[slot]); };
    oxRunInParts(parts, [&](size_t part) {
        forEachKmerOfPart(
            part, prefetchCount, [](uint32_t) {}, [&](uint32_t slot, uint32_t) { at[slot]++; });
    });
    uint32_t entries = 0;
    for (uint32_t& start : m_bucketStart) {
        const uint32_t size = start;
        start = entries;
        entries += size;
    }
    // One more entry, zero, keeps the address of the end valid.
    m_entries.resize(size_t(entries) + 1);
    m_entries.back() = 0;
    // Each slot's start advances to its end as its entries are placed;
    // the starts are then one slot further on.
    uint32_t* const out = m_entries.data();
    oxRunInParts(parts, [&](size_t part) {
        forEachKmerOfPart(
            part, prefetchCount, [&](uint32_t slot) { oxPrefetchForWrite(&out[at[slot]]); },
            [&](uint32_t slot, uint32_t place) { out[at[slot]++] = place; });
    });
    std::copy_backward(at, at + slots, at + slots + 1);
    at[0] = 0;
    m_runs.find(m_bucketStart.data(), slots, m_entries.data(), m_layout, parts);
    return true;
}
