// Hits counted per run of a periodic k-mer keep exactly the spikes that
// listing and sorting every one of them keeps, and whole sweeps over
// low-complexity sequence leave the same results as the sweep that lists
// every vote.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "oxKmerRuns.h"
#include "oxSequence.h"
#include "oxSpikeCollector.h"
#include "sweepSupport.h"

namespace {
const oxSpikePolicy regular = {SPIKE_HITS | SPIKE_SPARE, 0};
const oxSpikePolicy everyTenth = {SPIKE_HITS | SPIKE_SPARE | SPIKE_EVERY_TENTH, 0};

// What pruning the listed offsets keeps.
std::vector<int> pruneListed(std::vector<int> offsets, const std::vector<oxOffsetRun>& runs, oxSpikePolicy policy) {
    for (const oxOffsetRun& r : runs)
        for (int k = 0; k < r.count; k++) offsets.push_back(r.first + k * r.step);
    oxSequence::pruneSpikeList(offsets, policy);
    return offsets;
}

std::vector<int> prunePerRun(std::vector<int> offsets, const std::vector<oxOffsetRun>& runs, oxSpikePolicy policy) {
    std::vector<int> kept;
    oxPruneSpikesWithRuns(offsets, runs, policy, kept);
    return kept;
}
}  // namespace

TEST(SpikeRuns, CountedPerRunAsListed) {
    struct Case {
        const char* name;
        std::vector<int> offsets;
        std::vector<oxOffsetRun> runs;
    };
    const std::vector<Case> cases = {
        {"one run of step 1", {}, {{-90, 1, 300}}},
        {"a run too sparse for any cluster", {}, {{0, 3, 40}}},
        {"runs of one lattice overlapping", {}, {{0, 6, 50}, {6, 6, 50}, {12, 6, 10}, {300, 6, 5}}},
        {"two phases of one step", {}, {{0, 2, 100}, {1, 2, 30}}},
        {"steps of 1, 2 and 7 with singles between",
         {5, 5, 5, 400, 401, 402, 403, 404, 1000},
         {{0, 2, 60}, {100, 7, 40}, {390, 1, 3}}},
        {"singles alone", {100, 100, 101, 105, 110, 110}, {}},
        {"runs of one hit and a gap", {}, {{0, 1, 1}, {0, 1, 1}, {4, 1, 1}, {10, 1, 3}, {11, 5, 1}, {40, 1, 20}}},
    };
    for (const Case& c : cases)
        for (oxSpikePolicy policy : {regular, everyTenth})
            EXPECT_EQ(prunePerRun(c.offsets, c.runs, policy), pruneListed(c.offsets, c.runs, policy)) << c.name;

    std::mt19937 rng(3);
    std::uniform_int_distribution<int> small(0, 15), place(-200, 2000);
    for (int trial = 0; trial < 2000; trial++) {
        std::vector<int> offsets;
        std::vector<oxOffsetRun> runs;
        for (int k = small(rng) * small(rng) / 3; k > 0; k--) offsets.push_back(place(rng));
        for (int k = small(rng) / 2; k > 0; k--)
            runs.push_back({place(rng), 1 + small(rng) % 8, 1 + small(rng) * small(rng)});
        ASSERT_EQ(prunePerRun(offsets, runs, regular), pruneListed(offsets, runs, regular)) << "trial " << trial;
    }
}

TEST(SpikeRuns, RunsStayInsideOneSequenceAndAreLongEnough) {
    // Two sequences on the line, one bucket: a run of step 3 that goes on
    // across the border of the first (and is cut there), a run too short,
    // and single entries around them.
    oxSpikeLayout layout;
    ASSERT_TRUE(layout.plan({0, 0}, {1000, 1000}, 50));
    const uint32_t border = layout.to[0];
    const uint32_t runLength = oxKmerRuns::minRun;
    std::vector<uint32_t> entries = {7};
    const uint32_t firstRun = border - 3 * (runLength - 1) - 3;
    for (uint32_t k = 0; k < runLength + 4; k++) entries.push_back(firstRun + 3 * k);  // crosses the border
    for (uint32_t k = 0; k < runLength - 1; k++) entries.push_back(border + 600 + k);  // one short of a run
    const std::vector<uint32_t> bucketStart = {0, uint32_t(entries.size())};
    oxKmerRuns runs;
    runs.find(bucketStart.data(), 1, entries.data(), layout, 2);
    const auto found = runs.stretches(0, uint32_t(entries.size()));
    ASSERT_EQ(found.second - found.first, 3);
    EXPECT_EQ(found.first[0].step, 0u);
    EXPECT_EQ(found.first[1].step, 3u);
    EXPECT_EQ(found.first[1].from, 1u);
    // Every entry of the run lies before the border; the rest are single.
    EXPECT_LT(entries[found.first[1].to - 1], border);
    EXPECT_GE(entries[found.first[1].to], border);
    EXPECT_EQ(found.first[2].step, 0u);
    EXPECT_EQ(found.first[2].to, entries.size());
    // A bucket too small for a run is never looked for.
    const std::vector<uint32_t> small = {0, 10};
    runs.find(small.data(), 1, entries.data(), layout, 1);
    EXPECT_TRUE(runs.empty());
}

TEST(SpikeRuns, LowComplexityAndTiedSweepsLeaveTheSameResults) {
    const sweepsupport::Data d = sweepsupport::makePeriodicData();
    const std::string listed = sweepsupport::sweep(d, true, false, 1);
    ASSERT_NE(listed.find("moving reads"), std::string::npos) << listed;
    for (int threads : {1, 3}) EXPECT_EQ(sweepsupport::sweep(d, true, true, threads), listed) << "threads " << threads;
}
