// The binned spike collection keeps exactly what pruning every hit
// sequence's full hit list keeps, in first-hit order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <vector>

#include "oxSequence.h"
#include "oxSpikeCollector.h"
#include "oxSpikeShareKernel.h"
#include "oxState.h"

namespace {
struct Hit {
    int sequence;
    int offset;
};

struct Expected {
    std::vector<int> kept;  // in first-hit order
    std::map<int, std::vector<int>> spikes;
};

Expected pruneAll(const std::vector<Hit>& hits, oxSpikePolicy policy) {
    Expected e;
    std::vector<int> order;
    std::map<int, std::vector<int>> bySequence;
    for (const Hit& h : hits) {
        if (!bySequence.count(h.sequence)) order.push_back(h.sequence);
        bySequence[h.sequence].push_back(h.offset);
    }
    for (int s : order) {
        std::vector<int> spikes = bySequence[s];
        if (oxSequence::pruneSpikeList(spikes, policy) == 0) continue;
        e.kept.push_back(s);
        e.spikes[s] = spikes;
    }
    return e;
}

// Collects the hits at once and compares with pruning each sequence's full
// hit list.
::testing::AssertionResult collectsAsPruningAll(oxSpikeCollector& collector, const oxSpikeLayout& layout,
                                                const std::vector<Hit>& hits, oxSpikePolicy policy) {
    std::vector<uint32_t> places;
    for (const Hit& h : hits) places.push_back(uint32_t(int64_t(layout.origin[h.sequence]) + h.offset));
    collector.start(policy);
    collector.addAll(places.data(), places.data() + places.size(), 0);
    collector.finish();
    const Expected e = pruneAll(hits, policy);
    if (collector.kept() != e.kept)
        return ::testing::AssertionFailure() << "kept " << ::testing::PrintToString(collector.kept()) << ", expected "
                                             << ::testing::PrintToString(e.kept);
    for (int s : e.kept)
        if (collector.spikes(s) != e.spikes.at(s))
            return ::testing::AssertionFailure()
                   << "spikes of " << s << ": " << ::testing::PrintToString(collector.spikes(s)) << ", expected "
                   << ::testing::PrintToString(e.spikes.at(s));
    return ::testing::AssertionSuccess();
}

// Sequences of many lengths, some starting below position 0, so that hits
// of neighbouring sequences share bins and blocks of the line.
struct Sequences {
    std::vector<int> first, end;
    int reach = 120;
    explicit Sequences(int n) {
        for (int s = 0; s < n; s++) {
            first.push_back(s % 5 == 0 ? -7 : 0);
            end.push_back(first.back() + (s % 7 == 0 ? 3 : 20 + (s * 37) % 3000));
        }
        end.back() = 1 << 27;  // one long sequence, hit far along
    }
    int clamp(int s, int offset) const { return std::min(std::max(offset, first[s] - reach), end[s] - 1); }
};

// So many sequences laid out on one line, and a collector of their hits.
struct PlannedLine {
    const Sequences seqs;
    oxSpikeLayout layout;
    const bool planned;
    oxSpikeCollector collector;
    explicit PlannedLine(int n) : seqs(n), planned(layout.plan(seqs.first, seqs.end, seqs.reach)), collector(layout) {}
};

// Clusters of about the threshold's size, spread over a few offsets so that
// they often cross a bin border, with stray hits just before and after that
// move where clusters start; hits below a sequence's start and near its end.
std::vector<Hit> randomHits(std::mt19937& rng, const Sequences& seqs, int used) {
    std::uniform_int_distribution<int> seq(0, used - 1), small(0, 12), centre(0, 3);
    std::vector<Hit> hits;
    const auto hit = [&](int s, int offset) { hits.push_back({s, seqs.clamp(s, offset)}); };
    const int clusters = 1 + small(rng) % 6;
    for (int c = 0; c < clusters; c++) {
        const int s = small(rng) == 0 ? int(seqs.first.size()) - 1 : seq(rng);
        const int centres[] = {seqs.first[s] - seqs.reach + 5, 0, seqs.end[s] / 2, seqs.end[s] - 12};
        const int at = centres[centre(rng)] + small(rng) * 3 - 18;
        const int count = 2 + small(rng) % 7;
        for (int k = 0; k < count; k++) hit(s, at + small(rng));
        if (small(rng) < 4) hit(s, at - 1 - small(rng));
    }
    for (int k = small(rng) * 20; k > 0; k--) {
        const int s = seq(rng);
        hit(s, std::uniform_int_distribution<int>(seqs.first[s] - seqs.reach, seqs.end[s] - 1)(rng));
    }
    std::shuffle(hits.begin(), hits.end(), rng);
    return hits;
}
}  // namespace

TEST(SpikeCollector, KeepsWhatPruningAllHitsKeeps) {
    std::mt19937 rng(3);
    PlannedLine line(3000);
    ASSERT_TRUE(line.planned);
    auto& [seqs, layout, planned, collector] = line;
    for (oxSpikePolicy policy : {oxSpikePolicy{SPIKE_HITS, 0}, oxSpikePolicy{SPIKE_HITS | SPIKE_EVERY_TENTH, 0}}) {
        for (int round = 0; round < 3000; round++) {
            const std::vector<Hit> hits = randomHits(rng, seqs, round % 2 ? 3000 : 3);
            ASSERT_TRUE(collectsAsPruningAll(collector, layout, hits, policy)) << round;
        }
    }
}

TEST(SpikeCollector, FewAndManyHits) {
    const Sequences seqs(4);
    oxSpikeLayout layout;
    ASSERT_TRUE(layout.plan(seqs.first, seqs.end, seqs.reach));
    oxSpikeCollector collector(layout);
    collector.start(oxSpikePolicy{SPIKE_HITS, 0});
    const std::vector<uint32_t> six(6, layout.origin[2] + 5);
    collector.addAll(six.data(), six.data() + six.size(), 0);
    collector.finish();
    ASSERT_EQ(collector.kept(), std::vector<int>{2});
    collector.start(oxSpikePolicy{SPIKE_HITS, 0});
    collector.finish();
    EXPECT_TRUE(collector.kept().empty());
    // So many hits in one bin that an 8- or 16-bit count that wrapped would
    // read 3.
    for (const size_t count : {size_t(256 + 3), size_t(65536 + 3)}) {
        collector.start(oxSpikePolicy{SPIKE_HITS, 0});
        const std::vector<uint32_t> many(count, layout.origin[1] + 9 + 4);
        collector.addAll(many.data(), many.data() + many.size(), 4);  // each less by 4
        collector.finish();
        ASSERT_EQ(collector.kept(), std::vector<int>{1}) << count;
        EXPECT_EQ(collector.spikes(1), std::vector<int>{9}) << count;
    }
}

// A cluster on each of so many sequences, some of them sharing blocks of
// the line, amid stray hits: the few that are tested hit by hit against
// their regions and the many that are tested through their blocks keep the
// same.
TEST(SpikeCollector, AnyNumberOfPassedSequencesKeepTheirHits) {
    std::mt19937 rng(11);
    PlannedLine line(3000);
    ASSERT_TRUE(line.planned);
    auto& [seqs, layout, planned, collector] = line;
    const oxSpikePolicy policy = {SPIKE_HITS, 0};
    std::uniform_int_distribution<int> seq(0, 60), small(0, 12);
    for (const int passing : {1, oxShareMaxRegions - 1, oxShareMaxRegions, oxShareMaxRegions + 1, 40}) {
        for (int round = 0; round < 20; round++) {
            std::vector<Hit> hits;
            for (int c = 0; c < passing; c++) {
                const int s = seq(rng);
                const int at = seqs.clamp(s, small(rng) * 7 - seqs.reach);
                for (int k = 0; k < 6; k++) hits.push_back({s, seqs.clamp(s, at + small(rng) % 4)});
            }
            for (int k = 0; k < 200; k++) {
                const int s = seq(rng);
                hits.push_back(
                    {s, std::uniform_int_distribution<int>(seqs.first[s] - seqs.reach, seqs.end[s] - 1)(rng)});
            }
            std::shuffle(hits.begin(), hits.end(), rng);
            ASSERT_TRUE(collectsAsPruningAll(collector, layout, hits, policy)) << passing << " " << round;
        }
    }
}

// The walk in vector lanes gives what the walk hit by hit gives, for any
// count of hits (whole vectors and a part of one), regions that are empty
// or end at the top of the line, and hits on both sides of every border.
TEST(SpikeShare, LanesShareAsOneHitAtATime) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> small(0, 40);
    for (int round = 0; round < 2000; round++) {
        oxRegionShare lanes;
        lanes.regions = 1 + round % oxShareMaxRegions;
        uint32_t cursor = round % 3 == 0 ? UINT32_MAX - 400 : uint32_t(small(rng));
        std::vector<uint32_t> borders;
        for (int r = 0; r < lanes.regions; r++) {
            lanes.from[r] = cursor;
            lanes.length[r] = small(rng) % 5 == 0 ? 0 : uint32_t(1 + small(rng));
            if (lanes.length[r] > UINT32_MAX - cursor) lanes.length[r] = UINT32_MAX - cursor;
            lanes.origin[r] = cursor + uint32_t(small(rng));
            cursor += lanes.length[r] + uint32_t(small(rng) % 3);
            borders.push_back(lanes.from[r]);
            borders.push_back(lanes.from[r] + lanes.length[r]);
        }
        std::vector<uint32_t> hits(size_t(small(rng)) + oxShareSlack);
        lanes.count = hits.size() - oxShareSlack;
        for (uint32_t& at : hits) at = borders[size_t(small(rng)) % borders.size()] + uint32_t(small(rng) % 3) - 1;
        lanes.hits = hits.data();
        oxRegionShare plain = lanes;
        std::vector<std::vector<int>> laneOut(size_t(lanes.regions)), plainOut(size_t(lanes.regions));
        for (int r = 0; r < lanes.regions; r++) {
            laneOut[size_t(r)].assign(lanes.count + oxShareSlack, -1);
            plainOut[size_t(r)].assign(lanes.count + oxShareSlack, -1);
            lanes.out[r] = laneOut[size_t(r)].data();
            plain.out[r] = plainOut[size_t(r)].data();
        }
        oxShareHits(lanes);
        oxShareHitsPlain(plain);
        for (int r = 0; r < lanes.regions; r++) {
            ASSERT_EQ(lanes.owned[r], plain.owned[r]) << round << " " << r;
            ASSERT_EQ(lanes.first[r], plain.first[r]) << round << " " << r;
            const auto given = [&](const std::vector<int>& out) {
                return std::vector<int>(out.begin(), out.begin() + long(plain.owned[r]));
            };
            ASSERT_EQ(given(laneOut[size_t(r)]), given(plainOut[size_t(r)])) << round << " " << r;
        }
    }
}

// Hits each within reach of the next move where a cluster after them
// starts, however far back they go; a gap wider than the reach ends that.
TEST(SpikeCollector, ChainsOfHitsBeforeAClusterCount) {
    const Sequences seqs(3);
    oxSpikeLayout layout;
    ASSERT_TRUE(layout.plan(seqs.first, seqs.end, seqs.reach));
    oxSpikeCollector collector(layout);
    const oxSpikePolicy policy = {SPIKE_HITS, 0};
    const std::vector<int> cluster = {100, 101, 102, 103, 104, 110};
    for (const int step : {10, 11}) {
        for (const int links : {1, 4, 9}) {
            std::vector<Hit> hits;
            for (const int offset : cluster) hits.push_back({2, offset});
            for (int k = 1; k <= links; k++) hits.push_back({2, 100 - k * step});
            EXPECT_TRUE(collectsAsPruningAll(collector, layout, hits, policy)) << step << " " << links;
        }
    }
}

// Two sequences that meet at places around the multiples of 4096 on the
// line, the first passing by a cluster far from the border: every hit at the
// border goes to its own sequence, whether the second passes too (by
// clusters at the border and further off) or has one hit at the border that
// would complete a cluster of the first's last hits.
TEST(SpikeCollector, SequencesMeetingWithinABlockKeepTheirOwnHits) {
    const int reach = 120;
    const oxSpikePolicy policy = {SPIKE_HITS, 0};
    for (const int border : {4096, 8192, 65536}) {
        for (int shift = -3; shift <= 3; shift++) {
            // The first sequence's region ends where the second's starts.
            const int firstEnd = border + shift - reach;
            oxSpikeLayout layout;
            ASSERT_TRUE(layout.plan({0, 0}, {firstEnd, 5000}, reach));
            ASSERT_EQ(layout.to[0], uint32_t(border + shift));
            oxSpikeCollector collector(layout);
            for (const bool secondPasses : {true, false}) {
                // The second's hits come first: unmarked, a lone one does not
                // make its sequence pass.
                std::vector<Hit> hits;
                for (int k = 0; k < (secondPasses ? 6 : 1); k++) hits.push_back({1, -reach + k});
                for (int k = 0; k < (secondPasses ? 6 : 0); k++) hits.push_back({1, 4000 + k});
                for (int k = 0; k < 6; k++) hits.push_back({0, 50 + 2 * k});
                for (int k = 0; k < (secondPasses ? 6 : 5); k++) hits.push_back({0, firstEnd - 1 - k});
                EXPECT_TRUE(collectsAsPruningAll(collector, layout, hits, policy))
                    << border << " " << shift << " " << secondPasses;
            }
        }
    }
}

TEST(SpikeCollector, LayoutThatDoesNotFitIsRefused) {
    oxSpikeLayout layout;
    EXPECT_FALSE(layout.plan({0, 0}, {INT_MAX, INT_MAX}, 100));
    ASSERT_TRUE(layout.plan({-3, 0}, {10, 0}, 100));
    // Regions ascend, do not overlap, and hold every offset a hit can have.
    EXPECT_EQ(layout.from[0], 0u);
    EXPECT_EQ(layout.origin[0], 103u);
    EXPECT_EQ(layout.to[0], 113u);
    EXPECT_EQ(layout.from[1], 113u);
    EXPECT_EQ(layout.origin[1], 213u);
}

// Buckets of a table where stretches of sequences are copies of the one
// before them, with the same entries: noted copies are left out of the
// hits and take their first's spikes, and the kept and hit sequences come
// in the same order as when every copy's hits are counted, whether few or
// many sequences pass.
TEST(SpikeCollector, NotedCopiesKeepWhatCountingTheirHitsKeeps) {
    std::mt19937 rng(29);
    const int sequences = 40, reach = 120, length = 300, kmers = 30;
    // Copies of 2 (3 to 9), of 14 (15, 16) and of 19 (20); 21 has 20's
    // entries on a longer region, not noted.
    std::vector<int> first(sequences, 0), end(sequences, length), copyOf(sequences);
    end[21] = length + 5;
    std::vector<bool> repeats(sequences, false);
    for (int s = 0; s < sequences; s++) {
        repeats[s] = (s >= 3 && s <= 9) || s == 15 || s == 16 || s == 20;
        copyOf[s] = repeats[s] ? copyOf[s - 1] : s;
    }
    oxSpikeLayout plain, noted;
    ASSERT_TRUE(plain.plan(first, end, reach));
    ASSERT_TRUE(noted.plan(first, end, reach));
    noted.noteCopies(repeats);
    ASSERT_EQ(noted.copyOf, copyOf);
    oxSpikeCollector all(plain), skipping(noted);
    std::uniform_int_distribution<int> seq(0, sequences - 1), pos(0, length - 1), small(0, 5);
    const oxSpikePolicy policy = {SPIKE_HITS, 0};
    for (int round = 0; round < 300; round++) {
        // Per k-mer, the positions of each sequence, copied to its copies;
        // clusters on a few sequences or on many.
        const int clustered = round % 3 == 0 ? 2 : 25;
        std::vector<std::vector<int>> positions(size_t(kmers * sequences));
        const int at = pos(rng);
        for (int t = 0; t < kmers; t++) {
            for (int s = 0; s < sequences; s++) {
                std::vector<int>& p = positions[size_t(t * sequences + s)];
                if (repeats[s] || s == 21) {
                    p = positions[size_t(t * sequences + s - 1)];
                    continue;
                }
                if (s < clustered && small(rng) < 4) p.push_back(std::min(at + t, length - 1));
                if (small(rng) == 0) p.push_back(pos(rng));
                std::sort(p.begin(), p.end());
            }
        }
        std::vector<uint32_t> entries;
        std::vector<size_t> bucketStart(1, 0);
        for (int t = 0; t < kmers; t++) {
            for (int s = 0; s < sequences; s++)
                for (int p : positions[size_t(t * sequences + s)]) entries.push_back(plain.origin[s] + uint32_t(p));
            bucketStart.push_back(entries.size());
        }
        const auto collect = [&](oxSpikeCollector& c) {
            c.start(policy);
            c.addRanges(kmers, [&](size_t t) {
                return oxHitRange{entries.data() + bucketStart[t], entries.data() + bucketStart[t + 1], uint32_t(t)};
            });
            c.finish(true);
        };
        collect(all);
        collect(skipping);
        ASSERT_EQ(skipping.kept(), all.kept()) << round;
        ASSERT_EQ(skipping.hitSequences(), all.hitSequences()) << round;
        for (int s : all.kept()) ASSERT_EQ(skipping.spikes(s), all.spikes(s)) << round << " " << s;
        // The kept ones agree with pruning every sequence's hits.
        std::vector<Hit> hits;
        for (int t = 0; t < kmers; t++)
            for (int s = 0; s < sequences; s++)
                for (int p : positions[size_t(t * sequences + s)]) hits.push_back({s, p - t});
        ASSERT_EQ(all.kept(), pruneAll(hits, policy).kept) << round;
    }
}
