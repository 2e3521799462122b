// Read placement: model settings, candidate offsets (spikes), the likelihood
// of a read at its spikes, placing one read, and a whole sweep on a small
// generated data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "oxAlign.h"
#include "oxKmerHits.h"
#include "oxPlacementRule.h"
#include "oxSampler.h"
#include "oxState.h"

namespace {

const oxSpikePolicy regular = {SPIKE_HITS | SPIKE_SPARE, 0};

oxBaseVec randomBases(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> code(0, 3);
    oxBaseVec v(n);
    for (oxBase& b : v) b = oxBase(code(rng));
    return v;
}

oxBaseVec reverseComplement(oxBaseVec v) {
    std::reverse(v.begin(), v.end());
    for (oxBase& b : v) b = b < 4 ? oxBase(3 - b) : b;
    return v;
}

// n times the same cost, summed one after another as the aligner does.
double repeated(double cost, int n) {
    double s = 0;
    for (int i = 0; i < n; i++) s += cost;
    return s;
}

const double logMatch = std::log(1 - 3 * 0.01);
const double logMiss = std::log(0.01);

// Every process-wide setting the placement code reads or the settings
// operations write, restored when a test ends.
class SavedSettings {
public:
    SavedSettings()
        : garbage(oxState::garbage_thresh),
          alignmentOnly(oxState::alignment_only),
          construct(oxState::construct),
          both(oxState::both_orientations),
          withTemperature(oxState::with_temperature),
          temperature(oxState::temperature),
          geometric(oxState::with_geometric),
          endAl(oxState::endAl),
          width(oxInstance::WIDTH),
          isMAP(oxSampler::m_isMAP),
          model(errorModel),
          hits(oxAlign::aligner.cacheHits),
          misses(oxAlign::aligner.cacheMisses) {
        save(oxAlign::aligner.core, costs[0]);
        save(oxAlign::merge_aligner.core, costs[1]);
        save(oxAlign::edit_aligner.core, costs[2]);
    }
    ~SavedSettings() {
        oxState::garbage_thresh = garbage;
        oxState::alignment_only = alignmentOnly;
        oxState::construct = construct;
        oxState::both_orientations = both;
        oxState::with_temperature = withTemperature;
        oxState::temperature = temperature;
        oxState::with_geometric = geometric;
        oxState::endAl = endAl;
        oxInstance::WIDTH = width;
        oxSampler::m_isMAP = isMAP;
        errorModel = model;
        oxAlign::aligner.cacheHits = hits;
        oxAlign::aligner.cacheMisses = misses;
        restore(oxAlign::aligner.core, costs[0]);
        restore(oxAlign::merge_aligner.core, costs[1]);
        restore(oxAlign::edit_aligner.core, costs[2]);
    }

private:
    struct CoreCosts {
        double table[5][5];
        double pad, gapA, gapB;
    };
    static void save(const oxAlign2& c, CoreCosts& s) {
        std::memcpy(s.table, c.m_cost, sizeof s.table);
        s.pad = c.m_padCost;
        s.gapA = c.m_gapCostA;
        s.gapB = c.m_gapCostB;
    }
    static void restore(oxAlign2& c, const CoreCosts& s) {
        std::memcpy(c.m_cost, s.table, sizeof s.table);
        c.m_padCost = s.pad;
        c.m_gapCostA = s.gapA;
        c.m_gapCostB = s.gapB;
    }
    double garbage;
    bool alignmentOnly, construct, both, withTemperature;
    double temperature;
    bool geometric;
    int endAl, width;
    bool isMAP;
    oxErrorModel model;
    int hits, misses;
    CoreCosts costs[3];
};

// A state built by hand the way the run sequence builds it: reads, settings
// of the scoring run, contigs, and (on request) the k-mer index.
class Placement : public ::testing::Test {
protected:
    void addRead(const oxBaseVec& bases) { reads.emplace_back(bases, 0, 0, 0, false, oxBaseVec()); }

    void build(const std::vector<oxBaseVec>& contigBases, bool construct = false) {
        if (reads.empty()) addRead(oxBaseVec(20, 0));  // the settings need one read
        testing::internal::CaptureStdout();
        state.reset(new oxState(reads, false, 0));
        state->setAuto();
        state->setAlignmentOnly(construct, std::log(0.25));
        state->m_gamma = std::ldexp(1.0, 80);
        for (oxBaseVec b : contigBases) {
            state->newSeq(new oxSequence(&b));
            contigs.push_back(state->m_seq[state->m_seq.size() - 2]);
        }
        testing::internal::GetCapturedStdout();
    }
    void index() {
        testing::internal::CaptureStdout();
        state->buildHash();
        testing::internal::GetCapturedStdout();
    }
    // Sequence position of a contig's base 0: its first covered position.
    int origin(int contig) { return contigs[contig]->getLeft(); }
    oxSequence* spare() { return state->m_seq.back(); }

    // What holds after every placement of one read.
    void expectPlacedButUncounted(oxReadAss& ra) {
        EXPECT_FALSE(ra.m_isAssigned);
        ASSERT_NE(ra.m_ins, nullptr);
        EXPECT_EQ(ra.m_ins, state->m_instances.back());
        EXPECT_TRUE(ra.m_ins->m_isAssigned);
        EXPECT_EQ(ra.m_offset, 0);
        EXPECT_EQ(spare()->getM(), 0);
    }
    // Takes a placement back, as the sweep does between attempts.
    void undo(oxReadAss& ra) {
        ra.m_ins->assign(false);
        ra.setIns(nullptr, 0);
        state->cleanInstances();
        state->cleanSequences();
    }

    SavedSettings saved;
    std::vector<oxReadData> reads;
    std::unique_ptr<oxState> state;
    std::vector<oxSequence*> contigs;
};

// A random contig whose 10-mers all differ, so that every exact match votes
// for one offset only.
oxBaseVec uniqueKmerContig(unsigned seed, int n) {
    std::mt19937 rng(seed);
    const oxBaseVec c = randomBases(rng, n);
    std::set<oxBaseVec> kmers;
    for (int i = 0; i + 10 <= n; i++) kmers.insert(oxBaseVec(c.begin() + i, c.begin() + i + 10));
    EXPECT_EQ(int(kmers.size()), n - 9) << "seed " << seed << " repeats a 10-mer";
    return c;
}

}  // namespace

// ---------------------------------------------------------------- settings

TEST_F(Placement, SettingsOfTheScoringRun) {
    addRead(oxBaseVec(99, 1));
    addRead(oxBaseVec(100, 2));
    state.reset(new oxState(reads, false, 0));
    testing::internal::CaptureStdout();
    state->setAuto();
    state->setAlignmentOnly(false, std::log(0.25));
    // Mean of 99 and 100 truncates to 99 and prints as 100; endAl = 100 * 2.9.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Average read length: 100 bases.\n"
              "Setting endAL=290\n"
              "will check both orientations\n"
              "will gibbs all the reads\n"
              "base insertion prob: 0.01\tbase deletion prob: 0.01\tmismatch prob: 0.01\n"
              "setting costs to: indel=-4.60517 miss=-4.60517 unobserved=-1.38629 pad=0\n"
              "setting costs to: indel=-4.60517 miss=-4.60517 unobserved=-1.38629 pad=0\n"
              "setting costs to: indel=-4.60517 miss=-4.60517 unobserved=-1.38629 pad=-4.60517\n"
              "Setting alignment only.  Geometric and Dirichlet are off.\n"
              "Threshold -1.38629, alignment will not be dumped.\n"
              "Setting with instances false\n"
              "Setting instance width = 1\n"
              "will not use geometric.\n");
    EXPECT_EQ(oxState::endAl, 290);
    EXPECT_TRUE(oxState::both_orientations);
    EXPECT_TRUE(oxState::alignment_only);
    EXPECT_FALSE(oxState::construct);
    EXPECT_FALSE(oxState::with_geometric);
    EXPECT_FALSE(oxState::with_temperature);
    EXPECT_EQ(oxState::garbage_thresh, std::log(0.25));
    EXPECT_EQ(oxInstance::WIDTH, 1);
    EXPECT_TRUE(oxSampler::m_isMAP);
    EXPECT_TRUE(state->m_isAlignmentOnly);
    EXPECT_FALSE(state->m_withInstances);
    EXPECT_EQ(errorModel.m_logMatch, logMatch);

    // The error model reaches all three shared cores.
    for (oxAlign* fe : {&oxAlign::aligner, &oxAlign::merge_aligner, &oxAlign::edit_aligner}) {
        const oxAlign2& c = fe->core;
        EXPECT_EQ(c.m_cost[2][2], logMatch);
        EXPECT_EQ(c.m_cost[2][1], logMiss);
        EXPECT_EQ(c.m_cost[4][3], logBasePrior);
        EXPECT_EQ(c.m_cost[1][4], 0.0);
        EXPECT_EQ(c.m_gapCostA, logMiss);
        EXPECT_EQ(c.m_gapCostB, logMiss);
        EXPECT_EQ(c.m_padCost, fe == &oxAlign::edit_aligner ? logMiss : 0.0);
    }

    testing::internal::CaptureStdout();
    state->setAlignmentOnly(true, std::log(0.25));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Threshold -1.38629, alignment will be dumped to mapping.dump.\n"), std::string::npos);
    EXPECT_TRUE(oxState::construct);
}

TEST_F(Placement, MeanReadLengthUsesTheFirst10000Reads) {
    struct Case {
        std::vector<std::pair<int, int>> runs;  // count x length
        std::string line;
        int endAl;
    };
    // endAl = floor(29 * (mean + 1) / 10).
    const std::vector<Case> cases = {
        {{{1, 35}}, "Average read length: 36 bases.\nSetting endAL=104\n", 104},
        {{{10000, 50}, {2000, 500}}, "Average read length: 51 bases.\nSetting endAL=147\n", 147},
    };
    for (const Case& c : cases) {
        std::vector<oxReadData> rs;
        for (auto run : c.runs)
            for (int i = 0; i < run.first; i++) rs.emplace_back(oxBaseVec(run.second, 0), 0, 0, 0, false, oxBaseVec());
        oxState st(rs, false, 0);
        testing::internal::CaptureStdout();
        st.setAuto();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, c.line.size()), c.line);
        EXPECT_EQ(oxState::endAl, c.endAl);
    }
}

// ---------------------------------------------------------------- spikes

TEST(PlaceSpikes, PruningKeepsTheFirstOffsetOfDenseClusters) {
    const oxSpikePolicy everyTenth = {SPIKE_HITS | SPIKE_SPARE | SPIKE_EVERY_TENTH, 0};
    struct Case {
        oxSpikePolicy policy;
        std::vector<int> hits, kept;
    };
    std::vector<int> threeOffsets;
    for (int r = 0; r < 6; r++) threeOffsets.insert(threeOffsets.end(), {16, 8, 0});
    // Hits over 64 and over 65 offsets, and clusters far apart, in mixed order.
    std::vector<int> span64, span65, farApart;
    for (int r = 0; r < 6; r++) {
        span64.insert(span64.end(), {63, 0});
        span65.insert(span65.end(), {64, 0});
        farApart.insert(farApart.end(), {5000, -3000, 5004, 2});
    }
    const std::vector<Case> cases = {
        {regular, {100, 100, 101, 105, 110, 110}, {100}},
        {regular, {100, 100, 101, 105, 110}, {}},          // five hits
        {regular, {111, 100, 111, 100, 111, 100}, {}},     // two clusters of three
        {regular, {110, 100, 110, 100, 110, 100}, {100}},  // 110 is within 10 of 100
        {regular, threeOffsets, {0, 16}},                  // measured from 0, not from 8
        {regular, {-20, -20, -20, 5, -20, -20, -20, 5, 5, 5, 5, 5}, {-20, 5}},
        {regular, span64, {0, 63}},
        {regular, span65, {0, 64}},
        {regular, farApart, {-3000, 2, 5000}},
        {regular, {}, {}},
        {everyTenth, {100, 100, 100}, {100}},
        {everyTenth, {100, 100}, {}},
    };
    for (const Case& c : cases) {
        oxSequence seq;
        seq.m_spikes = c.hits;
        EXPECT_EQ(seq.pruneSpikes(c.policy), int(c.kept.size()));
        EXPECT_EQ(seq.m_spikes, c.kept) << "first hit " << (c.hits.empty() ? 0 : c.hits[0]);
    }
}

// A read's k-mers as its reverse complement has them, taken from its own:
// the same keys and positions as looking that strand up directly, also
// around undetermined bases and at the read's ends.
TEST(PlaceSpikes, KmersOfTheReverseComplementFromTheRead) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> base(0, nBases), known(0, nBases - 1);
    typedef std::vector<std::pair<unsigned, int>> Kmers;
    const auto kmersOf = [](const oxBaseVec& read) {
        Kmers k;
        forEachReadKmer(read, regular, [&](unsigned code, int j) { k.push_back({code, j}); });
        return k;
    };
    for (const int length : {0, 9, 10, 11, 37, 100}) {
        for (int round = 0; round < 20; round++) {
            oxBaseVec read(static_cast<size_t>(length));
            for (oxBase& b : read) b = oxBase(round % 2 ? base(rng) : known(rng));
            oxBaseVec reverse = read;
            complement_bases(reverse);
            Kmers forward, mirrored;
            forEachReadKmerBothWays(read, regular, [&](unsigned code, int j, unsigned other, int at) {
                forward.push_back({code, j});
                mirrored.push_back({other, at});
            });
            std::reverse(mirrored.begin(), mirrored.end());
            EXPECT_EQ(forward, kmersOf(read)) << length;
            EXPECT_EQ(mirrored, kmersOf(reverse)) << length;
        }
    }
}

TEST(PlaceSpikes, HistogramInPercent) {
    testing::internal::CaptureStdout();
    std::vector<int> bins = {1, 3};
    print_hist(bins);
    std::vector<int> other = {0, 2, 0};
    print_hist(other);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "25 75 \n0 100 0 \n");
}

TEST_F(Placement, SpikesFromSharedKmers) {
    const oxBaseVec contig = uniqueKmerContig(101, 300);
    build({contig});
    index();
    const int o0 = origin(0);
    auto part = [&](int from, int n) { return oxBaseVec(contig.begin() + from, contig.begin() + from + n); };
    oxBaseVec gapped = part(50, 30);
    for (int j : {5, 15, 25}) gapped[j] = nBases;  // every window of 10 holds an N
    std::mt19937 rng(3);
    oxBaseVec overhang = randomBases(rng, 5);
    const oxBaseVec head = part(0, 40);
    overhang.insert(overhang.end(), head.begin(), head.end());

    struct Case {
        std::string name;
        oxBaseVec read;
        bool contigListed;
        std::vector<int> spikes;  // of the contig, when listed
    };
    // An exact match of L bases gives L - 9 hits at its offset: 6 hits
    // (L = 15) make a spike, 5 hits (L = 14) do not.
    const std::vector<Case> cases = {
        {"9 bases", part(100, 9), false, {}},          {"N in every window", gapped, false, {}},
        {"15 bases", part(100, 15), true, {o0 + 100}}, {"14 bases", part(100, 14), true, {}},
        {"60 bases", part(200, 60), true, {o0 + 200}}, {"starts before the contig", overhang, true, {o0 - 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned total = state->computeSpikes(&c.read, regular);
        EXPECT_EQ(total, 1 + c.spikes.size());
        ASSERT_EQ(state->m_spikedSeqs.size(), c.contigListed ? 2u : 1u);
        if (c.contigListed) {
            EXPECT_EQ(state->m_spikedSeqs[0], contigs[0]);
            EXPECT_EQ(contigs[0]->m_spikes, c.spikes);
        }
        EXPECT_EQ(state->m_spikedSeqs.back(), spare());
        EXPECT_EQ(spare()->m_spikes, std::vector<int>{oxAlign::extend});
        for (oxSequence* s : state->m_seq) EXPECT_FALSE(s->m_isVisited);
    }

    // Prior weights: instance counts, the spare's replaced by m_gamma.
    const oxBaseVec read = part(100, 40);
    state->computeSpikes(&read, regular);
    EXPECT_EQ(state->getM(true, true), (oxDVec{0.0, std::ldexp(1.0, 80)}));
    EXPECT_EQ(state->getM(false, false), oxDVec{0.0});
}

// Hits are listed by read position across buckets, also for reads with many
// more k-mers than the look-ups asked for ahead of the walk.
TEST_F(Placement, SpikedSequencesInFirstHitOrder) {
    const oxBaseVec first = uniqueKmerContig(103, 300), second = uniqueKmerContig(104, 300);
    build({first, second});
    index();
    // 30 bases of the second contig, 60 of the first, then 15 of the second:
    // the last six k-mers make a spike of their own.
    oxBaseVec read(second.begin() + 100, second.begin() + 130);
    read.insert(read.end(), first.begin() + 50, first.begin() + 110);
    read.insert(read.end(), second.begin() + 250, second.begin() + 265);
    state->computeSpikes(&read, regular);
    ASSERT_EQ(state->m_spikedSeqs, (std::vector<oxSequence*>{contigs[1], contigs[0], spare()}));
    EXPECT_EQ(contigs[1]->m_spikes, (std::vector<int>{origin(1) + 100, origin(1) + 250 - 90}));
    EXPECT_EQ(contigs[0]->m_spikes, std::vector<int>{origin(0) + 50 - 30});
}

// ---------------------------------------------------------------- offsets

TEST_F(Placement, OffsetLikelihoodAtSpikes) {
    const oxBaseVec contig = uniqueKmerContig(102, 300);
    build({contig});
    const int o = origin(0) + 100;
    const oxBaseVec read(contig.begin() + 100, contig.begin() + 150);
    oxSequence* seq = contigs[0];
    oxAlignCacheSet cache;

    // No spike: nothing is aligned.
    const int misses = oxAlign::aligner.cacheMisses, hits = oxAlign::aligner.cacheHits;
    oxParticle p = {77, 3, nullptr, 99, &cache};
    seq->m_spikes.clear();
    oxLogProb r = seq->sampleO(nullptr, &read, &p, false);
    EXPECT_EQ(r.logSum, -1e100);
    EXPECT_EQ(r.logChosen, 0.0);
    EXPECT_EQ(p.o, 0);
    EXPECT_EQ(p.o_read, 0);
    EXPECT_EQ(p.o_spike, 5);
    EXPECT_EQ(oxAlign::aligner.cacheMisses, misses);
    EXPECT_EQ(oxAlign::aligner.cacheHits, hits);

    // Spike 2 short of the match: the alignment starts at window position 7
    // and moves the spike onto the match. A second spike far off aligns
    // badly (more than 10 below) and counts for nothing.
    seq->m_spikes = {o - 2, o + 60};
    p = {77, 3, nullptr, 99, &cache};
    r = seq->sampleO(nullptr, &read, &p, false);
    const double exact = repeated(logMatch, 50);
    EXPECT_NEAR(r.logChosen, exact, 1e-9);
    EXPECT_EQ(r.logSum, r.logChosen);
    ASSERT_EQ(seq->m_logPy.size(), 2u);
    EXPECT_LT(seq->m_logPy[1], exact - 10);
    EXPECT_EQ(seq->m_rawSpikes, (std::vector<int>{o - 2, o + 60}));
    EXPECT_EQ(seq->m_spikes[0], o);
    EXPECT_EQ(p.o, o);
    EXPECT_EQ(p.o_read, 0);
    EXPECT_EQ(p.o_spike, o - 2);
}

TEST_F(Placement, CopiesOfAContigScoreAndCountCacheAnswersAsAlignedAfresh) {
    // Four spikes, one more than a cache holds: on each copy three windows
    // are answered from the cache and the fourth is aligned again. The
    // third contig differs in one base of its last window only.
    const oxBaseVec contig = uniqueKmerContig(103, 400);
    oxBaseVec changed = contig;
    changed[330] = oxBase((changed[330] + 1) % 4);
    build({contig, contig, changed});
    oxBaseVec read(contig.begin() + 100, contig.begin() + 160);
    const std::vector<int> at = {100, 150, 200, 300};
    oxAlignCacheSet cache;
    const auto place = [&](int c, oxParticle* p) {
        contigs[c]->m_spikes.clear();
        for (int x : at) contigs[c]->m_spikes.push_back(origin(c) + x);
        *p = {0, 0, nullptr, 0, &cache};
        return contigs[c]->sampleO(nullptr, &read, p, false);
    };
    struct Answers {
        int hits, misses;
    };
    const auto counted = [&](int c, oxParticle* p, oxLogProb* r) {
        const int hits = oxAlign::aligner.cacheHits, misses = oxAlign::aligner.cacheMisses;
        *r = place(c, p);
        return Answers{oxAlign::aligner.cacheHits - hits, oxAlign::aligner.cacheMisses - misses};
    };
    oxParticle p0, p1, p2;
    oxLogProb r0, r1, r2;
    const Answers first = counted(0, &p0, &r0);
    const Answers copy = counted(1, &p1, &r1);
    const std::vector<double> logPy1 = contigs[1]->m_logPy;
    const Answers other = counted(2, &p2, &r2);
    EXPECT_EQ(first.hits, 0);
    EXPECT_EQ(first.misses, 4);
    EXPECT_EQ(copy.hits, 3);
    EXPECT_EQ(copy.misses, 1);
    EXPECT_EQ(other.hits, 3);
    EXPECT_EQ(other.misses, 1);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(logPy1, contigs[0]->m_logPy);
    EXPECT_EQ(contigs[1]->m_spikes, contigs[0]->m_spikes);
    EXPECT_EQ(contigs[1]->m_rawSpikes, contigs[0]->m_rawSpikes);
    EXPECT_EQ(r1.logSum, r0.logSum);
    EXPECT_EQ(p1.o - origin(1), p0.o - origin(0));
    // The changed window scores on its own; the others as on the copies.
    ASSERT_EQ(contigs[2]->m_logPy.size(), 4u);
    EXPECT_NE(contigs[2]->m_logPy[3], contigs[0]->m_logPy[3]);
    for (int k = 0; k < 3; k++) EXPECT_EQ(contigs[2]->m_logPy[k], contigs[0]->m_logPy[k]);

    // Without a cache, the same read vector holding other bases is another read.
    const auto placeUncached = [&](int c) {
        oxParticle p = {0, 0, nullptr, 0, nullptr};
        contigs[c]->m_spikes = {origin(c) + at[0]};
        contigs[c]->sampleO(nullptr, &read, &p, false);
        return contigs[c]->m_logPy[0];
    };
    const double before = placeUncached(0);
    read[30] = oxBase((read[30] + 1) % 4);
    EXPECT_LT(placeUncached(1), before);
}

// ---------------------------------------------------------------- one read

TEST_F(Placement, ExactMatchLandsAtItsOffset) {
    const oxBaseVec contig = uniqueKmerContig(103, 300);
    const oxBaseVec bases(contig.begin() + 120, contig.begin() + 170);
    addRead(bases);
    build({contig});
    index();
    oxReadAss& ra = state->m_reads[0];
    state->m_spikeTotal = state->m_spikeCalls = state->m_readSpikeCount = 0;

    const oxLogProb r = state->sampleInstance(nullptr, &ra, regular, false);
    expectPlacedButUncounted(ra);
    EXPECT_EQ(ra.m_ins->m_seq, contigs[0]);
    EXPECT_EQ(ra.m_ins->m_offset, origin(0) + 120);
    EXPECT_EQ(contigs[0]->getM(), 1);
    // 50 x ln 0.97 for the contig; the spare's 50 x ln 0.25 is far below.
    EXPECT_NEAR(r.logChosen, repeated(logMatch, 50), 1e-9);
    EXPECT_EQ(r.logSum, r.logChosen);
    EXPECT_EQ(state->m_seq.size(), 2u);
    EXPECT_EQ(state->m_spikeCalls, 1);
    EXPECT_EQ(state->m_spikeTotal, 1);
    EXPECT_EQ(state->m_readSpikeCount, 1);

    const oxReadData& rec = *ra.m_read;
    EXPECT_TRUE(rec.m_isAligned);
    EXPECT_EQ(rec.m_score, r.logChosen);
    EXPECT_EQ(rec.placedBases(), bases);
    EXPECT_EQ(rec.m_edit, oxEditVec(50, -1));
}

TEST_F(Placement, ReadWithoutSharedKmersGoesToTheSpare) {
    const oxBaseVec contig = uniqueKmerContig(104, 300);
    std::mt19937 rng(5);
    oxBaseVec bases = randomBases(rng, 40);
    for (int j : {0, 13, 27, 39}) bases[j] = nBases;  // 36 known bases
    addRead(bases);
    build({contig});
    index();
    oxReadAss& ra = state->m_reads[0];
    oxSequence* oldSpare = spare();

    const oxLogProb r = state->sampleInstance(nullptr, &ra, regular, false);
    ASSERT_EQ(state->m_spikedSeqs.size(), 1u) << "precondition: no contig is a candidate";
    expectPlacedButUncounted(ra);
    // Each known base against undetermined bases costs ln 0.25, an N nothing.
    EXPECT_NEAR(r.logSum, repeated(logBasePrior, 36), 1e-9);
    EXPECT_NEAR(r.logChosen, repeated(logBasePrior, 36), 1e-9);
    EXPECT_EQ(ra.m_ins->m_seq, oldSpare);
    // The filled spare stays as an ordinary sequence before a fresh spare.
    ASSERT_EQ(state->m_seq.size(), 3u);
    EXPECT_EQ(state->m_seq[1], oldSpare);
    EXPECT_EQ(oldSpare->getM(), 1);
    EXPECT_FALSE(oldSpare->m_isContig);
    EXPECT_NE(spare(), oldSpare);
    EXPECT_EQ(spare()->m_stateHash, &state->m_hash);
}

// The choice shared by sampleInstance and the look-ahead's replay: whatever
// the pick, the garbage rule may only move it to the spare (the last value).
TEST(PlacementChoice, PickThenGarbageRule) {
    const double threshold = std::log(0.25);
    const oxDVec values = {-50.0, 100 * threshold, -400.0};  // per base -0.5, ln 0.25, -4
    const oxDVec noBases = {0.0, 0.0};                       // a read of length 0: the ratio 0 / 0 is not a number
    struct Case {
        const oxDVec* values;
        int picked;
        bool garbageRule;
        double readLength;
        int expected;
    };
    const std::vector<Case> cases = {
        {&values, 0, true, 100, 0},    // above the threshold
        {&values, 1, true, 100, 1},    // equal: kept, the comparison is strict
        {&values, 1, true, 99, 2},     // just below: the spare
        {&values, 1, false, 99, 1},    // no garbage rule
        {&values, -1, true, 100, -1},  // the pick gave up
        {&noBases, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "picked " << c.picked << " length " << c.readLength);
        const oxPlacementChoice got = oxChoosePlacement(
            *c.values, [&](const oxDVec&) { return c.picked; }, c.garbageRule, c.readLength, threshold);
        EXPECT_EQ(got.candidate, c.expected);
        if (c.expected < 0) continue;
        EXPECT_EQ(got.logSum, log_sum_exp(*c.values));
        EXPECT_EQ(got.logChosen, (*c.values)[c.expected]);
    }
}

// The garbage rule compares the chosen value per base with the threshold,
// strictly: at the threshold the read stays, just above it it goes.
TEST_F(Placement, GarbageThresholdIsStrict) {
    const oxBaseVec contig = uniqueKmerContig(105, 300);
    const oxBaseVec bases(contig.begin() + 30, contig.begin() + 80);
    addRead(bases);
    build({contig});
    index();
    oxReadAss& ra = state->m_reads[0];

    const oxLogProb first = state->sampleInstance(nullptr, &ra, regular, false);
    ASSERT_EQ(ra.m_ins->m_seq, contigs[0]);
    const double perBase = first.logChosen / 50.0;
    undo(ra);

    oxState::garbage_thresh = perBase;
    oxLogProb r = state->sampleInstance(nullptr, &ra, regular, false);
    EXPECT_EQ(ra.m_ins->m_seq, contigs[0]);
    EXPECT_EQ(r.logChosen, first.logChosen);
    undo(ra);

    oxState::garbage_thresh = std::nextafter(perBase, 0.0);
    oxSequence* oldSpare = spare();
    r = state->sampleInstance(nullptr, &ra, regular, false);
    expectPlacedButUncounted(ra);
    EXPECT_EQ(ra.m_ins->m_seq, oldSpare);
    EXPECT_EQ(r.logSum, first.logSum) << "the sum over candidates does not change";
    EXPECT_NEAR(r.logChosen, repeated(logBasePrior, 50), 1e-9);
    EXPECT_NEAR(ra.m_read->m_score, r.logChosen, 1e-9);
}

// ---------------------------------------------------------------- sweep

namespace {

struct CutRead {
    int start;
    bool reversed;
    double score;  // the alignment score its place must give
};

class PlacementSweep : public Placement, public ::testing::WithParamInterface<bool> {};

}  // namespace

// 300 reads cut from a contig (half of them reverse-complemented, three
// substitutions away from the ends), 20 random reads and 5 reads of which
// only the first 20 bases come from the contig.
TEST_P(PlacementSweep, EveryReadEndsPlacedOrGarbage) {
    const bool construct = GetParam();
    std::mt19937 rng(2024);
    const oxBaseVec contig = randomBases(rng, 2000);
    std::uniform_int_distribution<int> startAt(0, 1900), inner(5, 94), other(1, 3), coin(0, 1);
    std::vector<CutRead> cut;
    for (int i = 0; i < 300; i++) {
        CutRead c{startAt(rng), coin(rng) == 1, 0};
        oxBaseVec b(contig.begin() + c.start, contig.begin() + c.start + 100);
        std::set<int> at;
        while (at.size() < 3) at.insert(inner(rng));
        for (int j : at) b[j] = oxBase((b[j] + other(rng)) % 4);
        // Isolated substitutions are cheaper as mismatches than as gaps, so
        // the place is the cut position and the score 97 matches, 3 misses.
        double s = 0;
        for (int j = 0; j < 100; j++) s += at.count(j) ? logMiss : logMatch;
        c.score = s;
        addRead(c.reversed ? reverseComplement(b) : b);
        cut.push_back(c);
    }
    for (int i = 0; i < 20; i++) addRead(randomBases(rng, 100));
    for (int i = 0; i < 5; i++) {
        const int p = startAt(rng);
        oxBaseVec b(contig.begin() + p, contig.begin() + p + 20);
        const oxBaseVec tail = randomBases(rng, 80);
        b.insert(b.end(), tail.begin(), tail.end());
        addRead(b);
    }
    build({contig}, construct);
    const int o0 = origin(0);

    testing::internal::CaptureStdout();
    state->gibbsReads(std::vector<oxReadAss*>(), 0);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Regular spikes.\n"), std::string::npos);
    EXPECT_NE(out.find("Cleaned 0 sequences.\n\nTotal 325 moving reads (out of 325).  On average, there are "),
              std::string::npos);
    EXPECT_NE(out.find("Total 325 reads changed location.  There are 0 singletons.  Temperature is 1.\n"),
              std::string::npos);
    const std::string list =
        std::string("There are 1 sequences.  They are (#reads):  ... 2000(") + (construct ? "300" : "0") + ") \n";
    EXPECT_NE(out.find(list), std::string::npos) << out;

    ASSERT_EQ(state->m_seq.size(), 2u);
    EXPECT_EQ(state->m_seq[0], contigs[0]);
    EXPECT_EQ(spare()->getM(), 0);
    EXPECT_EQ(contigs[0]->getM(), construct ? 300 : 0);
    EXPECT_EQ(state->m_instances.size(), construct ? 300u : 0u);
    // Coverage: the contig's own bases, plus 100 per placed read when they
    // are counted in.
    long coverage = 0;
    for (int x = contigs[0]->m_left; x < contigs[0]->m_right; x++) coverage += contigs[0]->m_map[contigs[0]->pos(x)];
    EXPECT_EQ(coverage, 2000 + (construct ? 300 * 100 : 0));

    for (int i = 0; i < 325; i++) {
        SCOPED_TRACE("read " + std::to_string(i));
        const oxReadAss& ra = state->m_reads[i];
        const oxReadData& rec = *ra.m_read;
        if (i >= 300) {
            EXPECT_FALSE(ra.m_isPlaced);
            EXPECT_EQ(ra.m_ins, nullptr);
            continue;
        }
        const CutRead& c = cut[i];
        EXPECT_TRUE(ra.m_isPlaced);
        EXPECT_EQ(rec.m_isReversed, c.reversed);
        // The record holds the alignment of the final orientation.
        EXPECT_EQ(rec.placedBases(), c.reversed ? rec.rawBasesRev() : rec.rawBases());
        EXPECT_EQ(rec.m_edit, oxEditVec(100, -1));
        EXPECT_NEAR(rec.m_score, c.score, 1e-9);
        if (construct) {
            ASSERT_NE(ra.m_ins, nullptr);
            EXPECT_EQ(ra.m_ins->m_seq, contigs[0]);
            EXPECT_EQ(ra.m_ins->m_offset, o0 + c.start);
            EXPECT_TRUE(ra.m_ins->m_isAssigned);
            EXPECT_TRUE(ra.m_isAssigned);
        } else {
            EXPECT_EQ(ra.m_ins, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Construct, PlacementSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? std::string("WithInstances") : std::string("MarkOnly");
});
