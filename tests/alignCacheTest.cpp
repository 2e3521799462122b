// The aligner front end (oxAlign): window cutting, conversion of the core's
// result to the read alphabet, the per-read alignment cache and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "oxAlign.h"
#include "oxEditString.h"

namespace {

// Small binary fractions: every path sum is exact, so scores compare with ==.
const oxAlignCosts exactCosts = {-3.0, -2.0, -0.5, -1.25, 0.0};  // indel miss match unobserved pad

oxBaseVec randomBases(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> code(0, 3);
    oxBaseVec v(n);
    for (oxBase& b : v) b = oxBase(code(rng));
    return v;
}

oxBaseVec fromText(const std::string& s) {
    oxBaseVec v;
    for (char c : s) v.push_back(oxBase(std::string("ACGTN").find(c)));
    return v;
}

// What a front end answered last.
struct Answer {
    double score;
    oxBaseVec aligned;
    oxEditVec edit;
    int localStart;
};
Answer answerOf(const oxAlign& fe) {
    return {fe.getScore(), oxBaseVec(fe.getAligned(), fe.getAligned() + fe.getAlignedLen()),
            oxEditVec(fe.getEdit(), fe.getEdit() + fe.getEditLen()), fe.localStart};
}
void expectSameAnswer(const Answer& a, const Answer& b) {
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.aligned, b.aligned);
    EXPECT_EQ(a.edit, b.edit);
    EXPECT_EQ(a.localStart, b.localStart);
}

class AlignFrontEnd : public ::testing::Test {
protected:
    AlignFrontEnd() {
        testing::internal::CaptureStdout();  // the core prints its costs line
        fe = new oxAlign(200, 200, exactCosts);
        testing::internal::GetCapturedStdout();
    }
    ~AlignFrontEnd() override { delete fe; }
    oxAlign* fe;
};

// Restores oxAlign::with_cache whatever the test does.
struct WithCacheGuard {
    bool saved = oxAlign::with_cache;
    ~WithCacheGuard() { oxAlign::with_cache = saved; }
};

}  // namespace

TEST_F(AlignFrontEnd, WindowIsCutWithUndeterminedBasesOutsideTheSequence) {
    const oxBaseVec seq = {0, 1, 2, 3, 3, 2, 1, 0, 1, 2};
    const oxBaseVec read = {0, 1, 2};
    struct Case {
        int start, end;
    };
    const std::vector<Case> cases = {{-3, 5}, {2, 7}, {7, 13}, {-2, 12}, {10, 14}, {12, 15}, {-8, -2}};
    for (const Case& c : cases) {
        fe->align(&seq, c.start, c.end, &read, nullptr, false);
        // Position start + i of the sequence, or N where there is none.
        oxBaseVec expected;
        for (int x = c.start; x < c.end; x++) expected.push_back(x >= 0 && x < 10 ? seq[x] : nBases);
        ASSERT_EQ(fe->buffAlen, c.end - c.start);
        EXPECT_EQ(oxBaseVec(fe->buffA, fe->buffA + fe->buffAlen), expected) << "window " << c.start << ".." << c.end;
    }
    // The documented case spelled out: three N, then bases 0 to 4.
    fe->align(&seq, -3, 5, &read, nullptr, false);
    EXPECT_EQ(oxBaseVec(fe->buffA, fe->buffA + 8), (oxBaseVec{4, 4, 4, 0, 1, 2, 3, 3}));
}

TEST_F(AlignFrontEnd, WindowBeyondTheSequenceCostsUnobservedPerKnownBase) {
    const oxBaseVec seq = {0, 1, 2, 3, 3, 2, 1, 0, 1, 2};
    const oxBaseVec read = {0, 4, 2, 3, 4, 1};  // four known bases
    // Each known base against N costs unobserved, a read N costs 0; any gap
    // would cost more, so nothing beats 4 x unobserved.
    EXPECT_EQ(fe->align(&seq, 12, 12 + 6 + 15, &read, nullptr, false), 4 * exactCosts.unobserved);
    EXPECT_EQ(fe->align(&seq, 10, 10 + 6 + 15, &read, nullptr, false), 4 * exactCosts.unobserved);
}

// The read's alphabet: N for a kept base, I where the read lacks the window's
// base, D for a read base with no place. Expectations are by hand: the
// window is X from its start, the read a piece of X with one edit.
TEST_F(AlignFrontEnd, AlignedReadAndEditInTheReadAlphabet) {
    const oxBaseVec X = fromText("GATCCAGTTACGCTAGCCATTCGAACTGGTCAAGTCGCTA");
    ASSERT_EQ(X.size(), 40u);
    auto piece = [&](int from, int to) { return oxBaseVec(X.begin() + from, X.begin() + to); };
    auto join = [](oxBaseVec a, const oxBaseVec& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // X[15] differs from both neighbours, so the missing base has one place;
    // the extra base (T) differs from X[14] and X[15] likewise.
    ASSERT_TRUE(X[14] != X[15] && X[15] != X[16] && X[14] != 3 && X[15] != 3);
    struct Case {
        std::string name;
        oxBaseVec read;
        std::string edit;
        oxBaseVec aligned;
        double score;
    };
    const double m = exactCosts.match, g = exactCosts.indel;
    const std::vector<Case> cases = {
        {"exact", piece(5, 25), "20N", piece(5, 25), 20 * m},
        {"missing base", join(piece(5, 15), piece(16, 30)), "10N-1I-14N",
         join(join(piece(5, 15), {nBases}), piece(16, 30)), 24 * m + g},
        {"extra base", join(join(piece(5, 15), {3}), piece(15, 25)), "10N-1D-10N", piece(5, 25), 20 * m + g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int end = int(c.read.size()) + 15;
        EXPECT_EQ(fe->align(&X, 0, end, &c.read, nullptr, false), c.score);
        EXPECT_EQ(fe->localStart, 5);
        EXPECT_EQ(get_edit(oxEditVec(fe->getEdit(), fe->getEdit() + fe->getEditLen())), c.edit);
        EXPECT_EQ(oxBaseVec(fe->getAligned(), fe->getAligned() + fe->getAlignedLen()), c.aligned);
    }
}

TEST_F(AlignFrontEnd, ReadMatchingFromWindowPositionFive) {
    std::mt19937 rng(7);
    const oxBaseVec seq = randomBases(rng, 60);
    const oxBaseVec read(seq.begin() + 15, seq.begin() + 35);
    const oxBaseVec window(seq.begin() + 10, seq.begin() + 45);
    // Precondition: the read occurs in the window once, at 5.
    ASSERT_EQ(std::search(window.begin(), window.end(), read.begin(), read.end()) - window.begin(), 5);
    ASSERT_EQ(std::search(window.begin() + 6, window.end(), read.begin(), read.end()), window.end());

    EXPECT_EQ(fe->align(&seq, 10, 45, &read, nullptr, false), 20 * exactCosts.match);
    EXPECT_EQ(fe->localStart, 5);
    EXPECT_EQ(oxEditVec(fe->getEdit(), fe->getEdit() + fe->getEditLen()), oxEditVec(20, EDIT_KEEP));
    EXPECT_EQ(oxBaseVec(fe->getAligned(), fe->getAligned() + fe->getAlignedLen()), read);
}

TEST_F(AlignFrontEnd, CacheAnswersEqualWindowsAndHoldsAtMostThree) {
    std::mt19937 rng(11);
    const oxBaseVec X = randomBases(rng, 40);
    oxBaseVec seq = X;
    seq.insert(seq.end(), X.begin(), X.end());  // the same 40 bases twice
    const oxBaseVec read(X.begin() + 8, X.begin() + 20);
    const oxBaseVec other = randomBases(rng, 12);
    const int w = 12 + 15;
    // Windows starting at 3..6 must differ from each other for the count to hold.
    for (int a = 3; a <= 6; a++)
        for (int b = a + 1; b <= 6; b++)
            ASSERT_FALSE(std::equal(seq.begin() + a, seq.begin() + a + w, seq.begin() + b));
    WithCacheGuard guard;
    oxAlign::with_cache = true;
    oxAlignCacheSet cache;
    fe->getCacheHits(true);

    fe->align(&seq, 3, 3 + w, &read, &cache, false);
    const Answer first = answerOf(*fe);
    EXPECT_EQ(fe->cacheMisses, 1);
    EXPECT_EQ(cache.size(), 1u);

    // Another alignment, without cache, so that the core holds something else.
    const double otherScore = fe->align(&seq, 0, 20, &other, nullptr, false);
    EXPECT_EQ(fe->cacheMisses, 2);

    // Equal bases 40 positions further on: answered from the cache.
    fe->align(&seq, 43, 43 + w, &read, &cache, false);
    expectSameAnswer(answerOf(*fe), first);
    EXPECT_EQ(fe->cacheHits, 1);
    EXPECT_EQ(fe->cacheMisses, 2);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(fe->core.m_score, otherScore) << "a cache hit must not run the core";
    EXPECT_EQ(fe->core.m_lenA, 20);

    fe->align(&seq, 4, 4 + w, &read, &cache, false);
    fe->align(&seq, 5, 5 + w, &read, &cache, false);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(fe->cacheMisses, 4);

    // A fourth window is computed but not stored, and stays a miss.
    fe->align(&seq, 6, 6 + w, &read, nullptr, false);
    const Answer fourth = answerOf(*fe);
    for (int round = 0; round < 2; round++) {
        fe->align(&seq, 6, 6 + w, &read, &cache, false);
        expectSameAnswer(answerOf(*fe), fourth);
        EXPECT_EQ(cache.size(), 3u);
    }
    EXPECT_EQ(fe->cacheHits, 1);
    EXPECT_EQ(fe->cacheMisses, 7);
    // The stored windows still hit.
    fe->align(&seq, 3, 3 + w, &read, &cache, false);
    expectSameAnswer(answerOf(*fe), first);
    EXPECT_EQ(fe->cacheHits, 2);

    EXPECT_DOUBLE_EQ(fe->getCacheHits(true), 2.0 / 9.0);
    EXPECT_EQ(fe->cacheHits, 0);
    EXPECT_EQ(fe->cacheMisses, 0);
    EXPECT_TRUE(std::isnan(fe->getCacheHits(false))) << "0 / 0 after a reset";
}

TEST_F(AlignFrontEnd, WithoutCacheEveryCallIsAMiss) {
    std::mt19937 rng(13);
    const oxBaseVec seq = randomBases(rng, 50);
    const oxBaseVec read(seq.begin() + 10, seq.begin() + 25);
    WithCacheGuard guard;
    oxAlignCacheSet cache;
    struct Case {
        std::string name;
        bool withCache;
        oxAlignCacheSet* set;
    };
    for (const Case& c : std::vector<Case>{{"with_cache false", false, &cache}, {"null cache", true, nullptr}}) {
        SCOPED_TRACE(c.name);
        oxAlign::with_cache = c.withCache;
        fe->getCacheHits(true);
        for (int i = 0; i < 3; i++) fe->align(&seq, 5, 35, &read, c.set, false);
        EXPECT_EQ(fe->cacheHits, 0);
        EXPECT_EQ(fe->cacheMisses, 3);
        EXPECT_TRUE(cache.empty());
    }
}

// Windows of 1000 bases or more do not fit a key: aligned, never cached.
TEST(AlignCacheLimits, LongWindowsBypassTheCache) {
    testing::internal::CaptureStdout();
    oxAlign fe(1100, 1100, exactCosts);
    testing::internal::GetCapturedStdout();
    std::mt19937 rng(17);
    const oxBaseVec seq = randomBases(rng, 1100);
    WithCacheGuard guard;
    oxAlign::with_cache = true;
    struct Case {
        int window;
        size_t stored;
    };
    for (const Case& c : std::vector<Case>{{999, 1}, {1000, 0}, {1050, 0}}) {
        SCOPED_TRACE("window " + std::to_string(c.window));
        const oxBaseVec read(seq.begin() + 10, seq.begin() + 10 + (c.window - 15));
        oxAlignCacheSet cache;
        fe.getCacheHits(true);
        const double score = fe.align(&seq, 5, 5 + c.window, &read, &cache, false);
        EXPECT_EQ(score, (c.window - 15) * exactCosts.match);
        EXPECT_EQ(cache.size(), c.stored);
        fe.align(&seq, 5, 5 + c.window, &read, &cache, false);
        EXPECT_EQ(fe.cacheHits, int(c.stored));
        EXPECT_EQ(cache.size(), c.stored);
    }
}

// The shared placement front end takes windows and reads of up to 1500 bases.
TEST(AlignCacheLimits, SharedAlignerRefusesMoreThan1500Bases) {
    oxAlign& fe = oxAlign::aligner;
    const int savedHits = fe.cacheHits, savedMisses = fe.cacheMisses;
    std::mt19937 rng(19);
    const oxBaseVec seq = randomBases(rng, 1600);
    WithCacheGuard guard;
    oxAlign::with_cache = true;
    struct Case {
        int window, read;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{1501, 20, true}, {1500, 1501, true}, {1500, 20, false}}) {
        SCOPED_TRACE("window " + std::to_string(c.window) + " read " + std::to_string(c.read));
        const oxBaseVec read(seq.begin(), seq.begin() + c.read);
        oxAlignCacheSet cache;
        const int misses = fe.cacheMisses;
        testing::internal::CaptureStderr();
        if (c.refused) {
            EXPECT_THROW(fe.align(&seq, 0, c.window, &read, &cache, false), std::exception);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "oxAlign::alignFast sequences too long\n");
            EXPECT_EQ(fe.cacheMisses, misses);
        } else {
            EXPECT_NO_THROW(fe.align(&seq, 0, c.window, &read, &cache, false));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
        EXPECT_TRUE(cache.empty());
    }
    fe.cacheHits = savedHits;
    fe.cacheMisses = savedMisses;
}
