// Read record: construction in both orientations, deep copies with caches,
// the alignment-cache key, and storing or forgetting an alignment result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "oxAlign.h"
#include "oxDataGenerator.h"

namespace {

const double lowest = -1.7976931348623157e308;

oxReadData makeRecord(const oxBaseVec& bases) { return oxReadData(bases, 0, 0, 0, false, oxBaseVec()); }

oxBaseVec codes(const std::string& letters) {
    oxBaseVec v;
    for (char c : letters) v.push_back(oxBase(std::string("ACGTN").find(c)));
    return v;
}

oxAlignCache cacheEntry(const std::string& window, double score) {
    const oxBaseVec b = codes(window);
    oxAlignCache e(b.data(), int(b.size()));
    e.m_score = score;
    e.m_localStart = 2;
    e.m_bases = b;
    e.m_edit = oxEditVec(b.size(), -1);
    return e;
}

TEST(ReadRecord, Construction) {
    struct Case {
        const char* name;
        oxBaseVec bases;
        oxBaseVec reverse;  // reversed, then 3 - code for codes below 4
    };
    const std::vector<Case> cases = {
        {"ACGTN", {0, 1, 2, 3, 4}, {4, 0, 1, 2, 3}},
        {"empty", {}, {}},
        {"palindrome ACGT", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"AACGN", {0, 0, 1, 2, 4}, {4, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oxReadData r(c.bases, 7, 8, 9, true, oxBaseVec{1, 1});
        EXPECT_EQ(r.placedBases(), c.bases);
        EXPECT_EQ(r.rawBases(), c.bases);
        EXPECT_EQ(r.rawBasesRev(), c.reverse);
        EXPECT_EQ(r.correctBases(), (oxBaseVec{1, 1}));
        EXPECT_EQ(r.m_edit, oxEditVec(2 * c.bases.size(), 0));
        EXPECT_EQ(r.m_score, lowest);
        EXPECT_EQ(r.m_score, std::numeric_limits<double>::lowest());
        EXPECT_FALSE(r.m_isAligned);
        EXPECT_FALSE(r.m_hasIndel);
        EXPECT_FALSE(r.m_isReversed);
        EXPECT_TRUE(r.alignCache().empty());
        EXPECT_TRUE(r.alignCacheRev().empty());
        EXPECT_EQ(r.srcSeq(), 7);
        EXPECT_EQ(r.srcOffset(), 8);
        EXPECT_EQ(r.srcSite(), 9);
        EXPECT_TRUE(r.srcReversed());
        EXPECT_EQ(r.currentBases(), r.rawBases());
        EXPECT_EQ(r.length(), c.bases.size());
    }
}

TEST(ReadRecord, CopiesAreDeepAndKeepOrientationAndCaches) {
    oxReadData src = makeRecord(codes("ACGGT"));
    src.alignCache().insert(cacheEntry("ACGGTACGGTAA", -1.5));
    src.alignCache().insert(cacheEntry("TTTTTTTTTTTT", -2.5));
    src.alignCacheRev().insert(cacheEntry("CCCCCCCCCCCG", -3.5));
    src.m_isReversed = true;

    for (int viaAssignment = 0; viaAssignment < 2; viaAssignment++) {
        SCOPED_TRACE(viaAssignment ? "copy assignment" : "copy constructor");
        oxReadData copy = makeRecord(codes("A"));
        if (viaAssignment)
            copy = src;
        else
            copy = oxReadData(src);
        EXPECT_TRUE(copy.m_isReversed);
        EXPECT_EQ(copy.rawBases(), src.rawBases());
        EXPECT_EQ(copy.rawBasesRev(), src.rawBasesRev());
        ASSERT_EQ(copy.alignCache().size(), 2u);
        ASSERT_EQ(copy.alignCacheRev().size(), 1u);
        for (const oxAlignCache& e : src.alignCache()) {
            auto it = copy.alignCache().find(e);
            ASSERT_NE(it, copy.alignCache().end());
            EXPECT_EQ(it->m_score, e.m_score);
            EXPECT_EQ(it->m_bases, e.m_bases);
        }
        EXPECT_EQ(copy.currentCache().begin()->m_score, -3.5);

        // Changing the copy leaves the source alone.
        copy.m_edit = oxEditVec{4};
        copy.m_isAligned = true;
        copy.alignCache().clear();
        copy.alignCacheRev().insert(cacheEntry("GGGGGGGGGGGG", -4.5));
        copy.m_isReversed = false;
        EXPECT_EQ(src.rawBases(), codes("ACGGT"));
        EXPECT_EQ(src.placedBases(), codes("ACGGT"));
        EXPECT_EQ(src.alignCache().size(), 2u);
        EXPECT_EQ(src.alignCacheRev().size(), 1u);
        EXPECT_TRUE(src.m_isReversed);
    }
}

TEST(ReadRecord, FlippingTwiceRestoresCurrentView) {
    oxReadData r = makeRecord(codes("AACGT"));
    r.alignCache().insert(cacheEntry("AAAAAAAAAAAA", -1));
    r.alignCacheRev().insert(cacheEntry("CCCCCCCCCCCC", -2));
    r.alignCacheRev().insert(cacheEntry("GGGGGGGGGGGG", -3));
    for (bool start : {false, true}) {
        r.m_isReversed = start;
        const oxBaseVec copyOfBases = r.currentBases();
        EXPECT_EQ(copyOfBases, start ? codes("ACGTT") : codes("AACGT"));
        oxAlignCacheSet* cache = &r.currentCache();
        const size_t cacheSize = cache->size();

        r.m_isReversed = !r.m_isReversed;
        // The other orientation really is another view.
        EXPECT_NE(r.currentBases(), copyOfBases);
        EXPECT_NE(&r.currentCache(), cache);
        r.m_isReversed = !r.m_isReversed;

        EXPECT_EQ(r.currentBases(), copyOfBases);
        EXPECT_EQ(&r.currentCache(), cache);
        EXPECT_EQ(r.currentCache().size(), cacheSize);
    }
    EXPECT_EQ(r.rawBasesRev(), codes("ACGTT"));
    EXPECT_EQ(r.rawBases(), codes("AACGT"));
}

TEST(AlignCacheKey, PackingThreeBitsPerBaseFirstBaseHighest) {
    struct Case {
        const char* name;
        oxBaseVec bases;
        std::vector<uint32_t> key;
    };
    // 1 2 3 0 4 0 1 2 3 4 by hand: 1*8^9 + 2*8^8 + 3*8^7 + 4*8^5 + 1*8^3 + 2*8^2 + 3*8 + 4
    //   = 134217728 + 33554432 + 6291456 + 131072 + 512 + 128 + 24 + 4 = 174195356.
    // A partial word 4 3 1: (4*8 + 3)*8 + 1 = 281. Ten T: 3 * (8^10 - 1) / 7 = 460175067.
    const std::vector<Case> cases = {
        {"no bases", {}, {0}},
        {"one partial word", {4, 3, 1}, {281}},
        {"exactly ten", {1, 2, 3, 0, 4, 0, 1, 2, 3, 4}, {174195356, 0}},
        {"ten and three", {1, 2, 3, 0, 4, 0, 1, 2, 3, 4, 4, 3, 1}, {174195356, 281}},
        {"twenty T", oxBaseVec(20, 3), {460175067, 460175067, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oxAlignCache e(c.bases.data(), int(c.bases.size()));
        EXPECT_EQ(e.m_keyLen, int16_t(c.bases.size() / 10 + 1));
        ASSERT_GE(e.m_key.size(), size_t(e.m_keyLen));
        EXPECT_EQ(std::vector<uint32_t>(e.m_key.begin(), e.m_key.begin() + e.m_keyLen), c.key);
    }
}

TEST(AlignCacheKey, OrderAndEquality) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        int order;  // -1: a < b, 0: equal, 1: b < a
    };
    const std::vector<Case> cases = {
        // Word count decides first: one large word still sorts before two zero words.
        {"fewer words first", "TTTTTTTTT", "AAAAAAAAAA", -1},
        // First words say b < a, last words say a < b; the last word decides.
        {"last word decides", "TTTTTTTTTTAAAAA", "AAAAAAAAAACAAAA", -1},
        {"first word decides when last words tie", "CAAAAAAAAAGGG", "AAAAAAAAAAGGG", 1},
        {"same bases", "ACGTNACGTNACG", "ACGTNACGTNACG", 0},
        // The key does not record the length within a word count.
        {"lengths sharing a key", "AAAAAAAAAA", "AAAAAAAAAAA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oxBaseVec va = codes(c.a), vb = codes(c.b);
        const oxAlignCache a(va.data(), int(va.size())), b(vb.data(), int(vb.size()));
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(b<a, c.order> 0);
        EXPECT_FALSE(a < a);
        oxAlignCacheSet set{a};
        EXPECT_EQ(set.count(b), c.order == 0 ? 1u : 0u);
    }
}

// The report quotes the condition as the key check is documented to read it.
TEST(AlignCacheKeyDeathTest, CodeAboveFourIsRejected) {
    const oxBaseVec bad = {0, 1, 5, 2};
    EXPECT_EXIT(oxAlignCache(bad.data(), int(bad.size())), ::testing::ExitedWithCode(3), "\\(first\\+i\\) <= nBases");
}

TEST(ReadRecord, ResetOnReversedRecordUsesLoadedOrientation) {
    oxReadData r = makeRecord(codes("AACGN"));
    r.m_isReversed = true;
    r.m_edit = oxEditVec{4, 4, -1, -1};
    r.m_score = -3.0;
    r.m_isAligned = true;
    r.resetAlignment();
    EXPECT_EQ(r.placedBases(), codes("AACGN"));
    EXPECT_NE(r.placedBases(), r.rawBasesRev());
    EXPECT_EQ(r.m_score, lowest);
    EXPECT_FALSE(r.m_isAligned);
    EXPECT_TRUE(r.m_isReversed);
}

// Runs real alignments on the shared placement aligner with the run's error
// model, and puts the aligner back the way the process started.
class UpdateAlignment : public ::testing::Test {
protected:
    void SetUp() override {
        m_hits = oxAlign::aligner.cacheHits;
        m_misses = oxAlign::aligner.cacheMisses;
        oxAlign::aligner.core.init({std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), 0});
    }
    void TearDown() override {
        oxAlign::aligner.core.init(def_costs);
        oxAlign::aligner.cacheHits = m_hits;
        oxAlign::aligner.cacheMisses = m_misses;
    }
    int m_hits = 0;
    int m_misses = 0;
};

// 20-base window; the reads below occur in it only at position 5.
const oxBaseVec window = codes("CATTGACGTCAGGTAACTGG");

struct AlignCase {
    const char* name;
    std::string read;
    oxBaseVec aligned;  // read laid over the window from localStart
    oxEditVec edit;
    double score;
};

// Exact copy of window[5..11): six N. With one extra A after ACG the read
// drops that base: aligned = window[5..11), edit N N N D N N N.
const std::vector<AlignCase> alignCases = {
    {"exact", "ACGTCA", codes("ACGTCA"), {-1, -1, -1, -1, -1, -1}, 6 * std::log(0.97)},
    {"one extra read base",
     "ACGATCA",
     codes("ACGTCA"),
     {-1, -1, -1, -2, -1, -1, -1},
     6 * std::log(0.97) + std::log(0.01)},
};

TEST_F(UpdateAlignment, FillersThenShrink) {
    for (const AlignCase& c : alignCases) {
        SCOPED_TRACE(c.name);
        oxReadData r = makeRecord(codes(c.read));
        oxAlign& al = oxAlign::aligner;
        const oxBaseVec read = r.currentBases();
        al.align(&window, 0, int(window.size()), &read, nullptr, false);
        ASSERT_EQ(al.localStart, 5);
        ASSERT_NEAR(al.getScore(), c.score, 1e-9);

        // Not at start: five fillers, code 4 in the bases and symbol 4 (I) in the edit.
        r.updateAlignment(false, false, &al);
        oxBaseVec bases = c.aligned;
        bases.insert(bases.begin(), 5, oxBase(4));
        oxEditVec edit = c.edit;
        edit.insert(edit.begin(), 5, oxEditSym(4));
        EXPECT_TRUE(r.m_isAligned);
        EXPECT_EQ(r.m_score, al.getScore());
        EXPECT_EQ(r.placedBases(), bases);
        EXPECT_EQ(r.m_edit, edit);

        // At start, after the longer result: both vectors shrink to the aligner's lengths.
        r.m_isAligned = false;
        r.updateAlignment(true, false, &al);
        EXPECT_TRUE(r.m_isAligned);
        EXPECT_EQ(r.m_score, al.getScore());
        EXPECT_EQ(r.placedBases(), c.aligned);
        EXPECT_EQ(r.m_edit, c.edit);

        // A fresh record's edit of 2L zeros shrinks too.
        oxReadData fresh = makeRecord(codes(c.read));
        fresh.updateAlignment(true, false, &al);
        EXPECT_EQ(fresh.m_edit, c.edit);
        EXPECT_EQ(fresh.placedBases(), c.aligned);

        // Reset forgets the result again.
        r.resetAlignment();
        EXPECT_EQ(r.placedBases(), codes(c.read));
        EXPECT_EQ(r.m_score, lowest);
        EXPECT_FALSE(r.m_isAligned);
    }
}

// The record keeps only the edit: its placed bases must be the aligner's, for
// reads with substitutions, N, extra and missing bases, in both orientations,
// with and without fillers, and stay those of the aligned orientation when the
// record is turned before its next alignment.
TEST_F(UpdateAlignment, PlacedBasesAreTheAlignersAnswer) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> code(0, 3), roll(0, 99);
    oxBaseVec longWindow(200);
    for (oxBase& b : longWindow) b = oxBase(code(rng));
    oxAlign& al = oxAlign::aligner;
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE(trial);
        oxBaseVec read;
        for (size_t i = 40 + size_t(trial); i < 120 + size_t(trial); i++) {
            const int r = roll(rng);
            if (r < 3) continue;                                       // missing base
            if (r < 6) read.push_back(oxBase(code(rng)));              // extra base
            read.push_back(r < 9    ? oxBase((longWindow[i] + 1) % 4)  // substitution
                           : r < 11 ? oxBase(nBases)
                                    : longWindow[i]);
        }
        const bool reversed = trial % 2 == 1;
        const bool atStart = trial % 3 == 0;
        oxBaseVec loaded = read;                 // so that the record's current bases are the read
        if (reversed) complement_bases(loaded);  // reverse complement
        oxReadData r = makeRecord(loaded);
        r.m_isReversed = reversed;
        const oxBaseVec bases = r.currentBases();
        ASSERT_EQ(bases, read);
        al.align(&longWindow, 0, int(longWindow.size()), &bases, nullptr, false);
        oxBaseVec expected(atStart ? 0 : size_t(al.localStart), oxBase(nBases));
        expected.insert(expected.end(), al.getAligned(), al.getAligned() + al.getAlignedLen());
        r.updateAlignment(atStart, false, &al);
        EXPECT_EQ(r.placedBases(), expected);
        r.m_isReversed = !reversed;
        EXPECT_EQ(r.placedBases(), expected);
        r.resetAlignment();
        EXPECT_EQ(r.placedBases(), r.rawBases());
    }
}

TEST_F(UpdateAlignment, CodeAboveFourInAlignedReadIsInternalError) {
    oxReadData r = makeRecord(codes("ACGTCA"));
    const oxBaseVec read = r.currentBases();
    oxAlign::aligner.align(&window, 0, int(window.size()), &read, nullptr, false);
    // The corruption happens in the death-test child only.
    EXPECT_EXIT(
        {
            oxAlign::aligner.aligned[2] = 5;
            r.updateAlignment(true, false, &oxAlign::aligner);
        },
        ::testing::ExitedWithCode(3), "m_bases\\[i\\]<=\\(int\\)nBases");
}

}  // namespace
