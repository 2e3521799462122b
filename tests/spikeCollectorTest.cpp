// The binned spike collection keeps exactly what pruning every hit
// sequence's full hit list keeps, in first-hit order.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "oxSequence.h"
#include "oxSpikeCollector.h"
#include "oxState.h"

namespace {
struct Expected {
    int candidates = 0;
    std::vector<int> kept;                 // in first-hit order
    std::map<int, std::vector<int>> spikes;
    std::map<int, int> rank;
};

Expected pruneAll(const std::vector<std::pair<int, int>>& hits, oxSpikePolicy policy) {
    Expected e;
    std::vector<int> order;
    std::map<int, std::vector<int>> bySequence;
    for (const auto& h : hits) {
        if (!bySequence.count(h.first)) {
            e.rank[h.first] = int(order.size());
            order.push_back(h.first);
        }
        bySequence[h.first].push_back(h.second);
    }
    e.candidates = int(order.size());
    for (int s : order) {
        std::vector<int> spikes = bySequence[s];
        if (oxSequence::pruneSpikeList(spikes, policy) == 0) continue;
        e.kept.push_back(s);
        e.spikes[s] = spikes;
    }
    return e;
}

// Clusters of about the threshold's size, spread over a few offsets so that
// they often cross a bin border, with stray hits just before and after that
// move where clusters start, around offset zero and far along a contig;
// many sequences so that bins share counters.
std::vector<std::pair<int, int>> randomHits(std::mt19937& rng, int sequences) {
    std::uniform_int_distribution<int> seq(0, sequences - 1), small(0, 12), centre(0, 3);
    const int centres[] = {0, 1000, -80, 1 << 27};
    std::vector<std::pair<int, int>> hits;
    const int clusters = 1 + small(rng) % 6;
    for (int c = 0; c < clusters; c++) {
        const int s = seq(rng);
        const int at = centres[centre(rng)] + small(rng) * 3 - 18;
        const int count = 2 + small(rng) % 7;
        for (int k = 0; k < count; k++) hits.push_back({s, at + small(rng)});
        if (small(rng) < 4) hits.push_back({s, at - 1 - small(rng)});
    }
    for (int k = small(rng) * 20; k > 0; k--) hits.push_back({seq(rng), std::uniform_int_distribution<int>(-50, 5000)(rng)});
    std::shuffle(hits.begin(), hits.end(), rng);
    return hits;
}
}  // namespace

TEST(SpikeCollector, KeepsWhatPruningAllHitsKeeps) {
    std::mt19937 rng(3);
    const int sequences = 3000;
    oxSpikeCollector collector(sequences);
    for (oxSpikePolicy policy : {oxSpikePolicy{SPIKE_HITS, 0}, oxSpikePolicy{SPIKE_HITS | SPIKE_EVERY_TENTH, 0}}) {
        for (int round = 0; round < 3000; round++) {
            const std::vector<std::pair<int, int>> hits = randomHits(rng, round % 2 ? sequences : 3);
            collector.start();
            for (const auto& h : hits) collector.add(h.first, h.second);
            collector.finish(policy);
            const Expected e = pruneAll(hits, policy);
            ASSERT_EQ(collector.candidates(), e.candidates) << round;
            ASSERT_EQ(collector.kept(), e.kept) << round;
            for (int s : e.kept) {
                ASSERT_EQ(collector.spikes(s), e.spikes.at(s)) << round;
                ASSERT_EQ(collector.rank(s), e.rank.at(s)) << round;
            }
        }
    }
}

TEST(SpikeCollector, NothingWithoutHits) {
    oxSpikeCollector collector(4);
    collector.start();
    collector.add(2, 5);
    collector.finish(oxSpikePolicy{SPIKE_HITS, 0});
    collector.start();
    collector.finish(oxSpikePolicy{SPIKE_HITS, 0});
    EXPECT_EQ(collector.candidates(), 0);
    EXPECT_TRUE(collector.kept().empty());
}
