// The runs of a flat k-mer table: where a k-mer repeats with a period along
// a sequence (a homopolymer, a satellite, a telomere), its entries form an
// arithmetic progression, each entry a fixed step above the one before.
// Such stretches are found once, when the table is made, so that the hits of
// a read in them can be counted per run instead of one by one.
#ifndef OX_KMER_RUNS_H
#define OX_KMER_RUNS_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct oxSpikeLayout;

// Entries [from, to) of the table, each step above the one before; step 0
// marks entries that are no run.
struct oxEntryStretch {
    uint32_t from, to;
    uint32_t step;
};

class oxKmerRuns {
public:
    // A run shorter than this is left as plain entries: counting it one by
    // one costs less than its bookkeeping.
    static constexpr uint32_t minRun = 64;

    // Finds the runs of every bucket of the table, entries [bucketStart[b],
    // bucketStart[b + 1]) being bucket b's places in the joined coordinates of layout; a
    // run never leaves one sequence's region. On parts threads.
    void find(const uint32_t* bucketStart, size_t buckets, const uint32_t* entries, const oxSpikeLayout& layout,
              size_t parts);

    // Of a bucket starting at entry from, with count entries, the stretches
    // in entry order, or an empty range where it holds no run.
    std::pair<const oxEntryStretch*, const oxEntryStretch*> stretches(uint32_t from, uint32_t count) const;

    bool empty() const { return m_bucketFrom.empty(); }

private:
    // The buckets that hold runs, by their first entry, ascending, with
    // where their stretches start in m_stretches (one more at the end).
    std::vector<uint32_t> m_bucketFrom;
    std::vector<uint32_t> m_stretchStart;
    std::vector<oxEntryStretch> m_stretches;
};

#endif
