#include "oxKmerPrefetcher.h"

#include "oxKmerHits.h"

void oxKmerPrefetcher::startBatch(const oxReadData* first) {
    findKmers(first, m_ring[0]);
    for (int step = 0; step < 2; step++)
        for (const auto& kmer : m_ring[0].kmers[0]) m_snapshot.index.prefetchPair(kmer.first, step);
}

const oxKmerPrefetcher::ReadKmers& oxKmerPrefetcher::moveTo(size_t i, const oxReadData* next) {
    m_next = nullptr;
    if (next != nullptr) {
        m_next = &m_ring[(i + 1) % ringSize];
        findKmers(next, *m_next);
    }
    ReadKmers& k = m_ring[i % ringSize];
    // Bucketed while the read before was collected, unless that read was
    // not collected to its end, or this read is a batch's first.
    if (!k.bucketed) readAllBuckets(k);
    return k;
}

void oxKmerPrefetcher::findKmers(const oxReadData* record, ReadKmers& k) {
    k.bucketed = false;
    if (!m_snapshot.prepares(record)) {
        k.kmers[0].clear();
        k.kmers[1].clear();
        return;
    }
    // Written in place: a pair pushed back is stored in halves and read back
    // whole, which the processor cannot forward from its store buffer.
    // Resized from the last read's k-mers: only the pairs past them are
    // constructed.
    record->basesInto(false, k.bases);
    const oxBaseVec& bases = k.bases;
    std::vector<std::pair<unsigned, int>>& forward = k.kmers[0];
    std::vector<std::pair<unsigned, int>>& reverse = k.kmers[1];
    forward.resize(bases.size());
    reverse.resize(bases.size());
    // The reverse complement has the reverse complements of the same k-mers,
    // in reverse order, unless only some positions are looked up: they are
    // written from the end, then moved to the front. A k-mer's slot needs
    // its reverse complement's key.
    std::pair<unsigned, int>* out = forward.data();
    const oxSpikePolicy policy = m_snapshot.policy;
    if (!(policy.m_flags & SPIKE_EVERY_TENTH)) {
        std::pair<unsigned, int>* back = reverse.data() + reverse.size();
        forEachReadKmerBothWays(bases, policy, [&](unsigned code, int j, unsigned other, int at) {
            *out++ = {oxPairedKmerIndex::slotOf(code, other), j};
            *--back = {oxPairedKmerIndex::slotOf(other, code), at};
        });
        forward.resize(size_t(out - forward.data()));
        const size_t n = size_t(reverse.data() + reverse.size() - back);
        std::copy(back, back + n, reverse.data());
        reverse.resize(n);
        return;
    }
    for (int o = 0; o < 2; o++) {
        std::vector<std::pair<unsigned, int>>& kmers = k.kmers[o];
        out = kmers.data();
        forEachReadKmer(record->basesOf(o == 1), policy, [&](unsigned code, int j) {
            *out++ = {oxPairedKmerIndex::slotOfKey(code), j};
        });
        kmers.resize(size_t(out - kmers.data()));
    }
}

void oxKmerPrefetcher::readAllBuckets(ReadKmers& k) const {
    for (int o = 0; o < 2; o++) {
        k.buckets[o].resize(k.kmers[o].size());
        for (size_t t = 0; t < k.kmers[o].size(); t++) readBucket(k, o, t);
    }
    k.bucketed = true;
}
