// Sampling utilities: permutations, draws from log-weights with the
// most-likely mode, log-sum-exp, the element-wise logarithm and the oxDVec
// operators.
#include <gtest/gtest.h>

#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "oxSampler.h"

namespace {

// Sets up the generator if needed, reseeds it for repeatable draws, and
// restores the mode flag afterwards.
class SamplingUtils : public ::testing::Test {
protected:
    bool savedMAP = false;
    void SetUp() override {
        if (oxSampler::r == nullptr) oxSampler::init(0);
        gsl_rng_set(oxSampler::r, 0);
        savedMAP = oxSampler::m_isMAP;
    }
    void TearDown() override { oxSampler::m_isMAP = savedMAP; }

    // True when f leaves the generator where it was: the next value equals
    // that of a clone taken before.
    template <class F>
    bool drawsNothing(F f) {
        gsl_rng* before = gsl_rng_clone(oxSampler::r);
        f();
        const bool same = gsl_rng_get(before) == gsl_rng_get(oxSampler::r);
        gsl_rng_free(before);
        return same;
    }
};

TEST_F(SamplingUtils, PermutationUsesOneRandDrawPerPositionAfterTheFirst) {
    struct Case {
        unsigned n;
        bool identity;
        int draws;  // the shuffle starts at position 1
    };
    const std::vector<Case> cases = {{0, false, 0}, {0, true, 0},  {1, false, 0},
                                     {2, false, 1}, {7, false, 6}, {7, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " identity " << c.identity);
        // The next rand() value after the call tells how many were drawn.
        srand(4242);
        const std::vector<int> perm = oxSampler::randomPermutation(c.n, c.identity);
        const int next = rand();
        srand(4242);
        for (int i = 0; i < c.draws; i++) rand();
        EXPECT_EQ(next, rand());

        ASSERT_EQ(perm.size(), c.n);
        std::vector<int> sorted = perm;
        std::sort(sorted.begin(), sorted.end());
        for (unsigned i = 0; i < c.n; i++) {
            EXPECT_EQ(sorted[i], int(i));
            if (c.identity) {
                EXPECT_EQ(perm[i], int(i));
            }
        }
    }
    // A long shuffle is no longer the identity (probability 1/50!).
    const std::vector<int> perm = oxSampler::randomPermutation(50, false);
    std::vector<int> identity(50);
    for (int i = 0; i < 50; i++) identity[i] = i;
    EXPECT_NE(perm, identity);
    srand(1);  // the default sequence, as in a run
}

TEST_F(SamplingUtils, PermutationSwapsEachPositionWithItsDraw) {
    for (const unsigned n : {2u, 17u, 18u, 10000u}) {
        std::vector<int> expected(n);
        for (unsigned i = 0; i < n; i++) expected[i] = int(i);
        srand(7);
        for (unsigned i = 1; i < n; i++) std::swap(expected[i], expected[unsigned(rand()) % (i + 1)]);
        srand(7);
        EXPECT_EQ(oxSampler::randomPermutation(n, false), expected) << n;
    }
    srand(1);
}

TEST_F(SamplingUtils, ClearChoicesReturnWithoutDrawing) {
    struct Case {
        oxDVec l;
        bool isMAP, maximise;
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {{-3.0}, false, false, 0},
        {{-3.0}, true, false, 0},
        {{-10.0, -2.0, -7.0}, true, false, 1},
        {{-10.0, -2.0, -7.0}, false, true, 1},
        // -0.011 is just beyond ln 0.99 = -0.01005 below the maximum.
        {{-5.011, -5.0}, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.l.size() << " MAP " << c.isMAP << " maximise " << c.maximise);
        oxSampler::m_isMAP = c.isMAP;
        unsigned got = 99;
        EXPECT_TRUE(drawsNothing([&] { got = oxSampler::lmnrnd(c.l, c.maximise); }));
        EXPECT_EQ(got, c.expected);
        // The look-ahead decides ahead exactly the choices made without a draw.
        EXPECT_EQ(oxSampler::choiceWithoutDraw(c.l, c.maximise), int(c.expected));
    }
}

// Draw frequencies over many draws against the weights exp(l - max), with
// entries below 0.99 of the maximum zeroed in most-likely mode. With 20000
// draws one standard deviation of a frequency is at most 0.0036.
TEST_F(SamplingUtils, DrawsFollowTheWeightsOfTheRemainingCandidates) {
    const double near = 1.0 / (1.0 + std::exp(-0.005));  // weights 1 and e^-0.005
    struct Case {
        const char* what;
        oxDVec l;
        bool isMAP, maximise;
        std::vector<double> p;
    };
    const std::vector<Case> cases = {
        {"near tie, far third", {-2.0, -2.005, -50.0}, true, false, {near, 1 - near, 0}},
        // The third would be drawn about a quarter of the time if kept.
        {"near tie, third below 0.99", {-2.0, -2.005, -2.5}, true, false, {near, 1 - near, 0}},
        {"maximise outside the mode", {-2.5, -2.0, -2.005}, false, true, {0, near, 1 - near}},
        {"equal maxima", {-1.0, -1.0}, true, false, {0.5, 0.5}},
        // Weights 4 : 2 : 1.
        {"plain draw", {0.0, std::log(0.5), std::log(0.25)}, false, false, {4 / 7.0, 2 / 7.0, 1 / 7.0}},
    };
    const int draws = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxSampler::m_isMAP = c.isMAP;
        EXPECT_EQ(oxSampler::choiceWithoutDraw(c.l, c.maximise), -1);
        std::vector<int> hits(c.l.size(), 0);
        for (int i = 0; i < draws; i++) {
            const unsigned k = oxSampler::lmnrnd(c.l, c.maximise);
            ASSERT_LT(k, c.l.size());
            hits[k]++;
        }
        for (size_t k = 0; k < c.l.size(); k++) {
            if (c.p[k] == 0) {
                EXPECT_EQ(hits[k], 0) << "index " << k;
            } else {
                EXPECT_NEAR(double(hits[k]) / draws, c.p[k], 0.02) << "index " << k;
            }
        }
    }
}

TEST_F(SamplingUtils, ReseededGeneratorRepeatsTheDraws) {
    oxSampler::m_isMAP = true;
    const oxDVec l = {-2.0, -2.005, -2.002};
    auto run = [&] {
        gsl_rng_set(oxSampler::r, 0);
        std::vector<unsigned> picks;
        for (int i = 0; i < 200; i++) picks.push_back(oxSampler::lmnrnd(l, false));
        return picks;
    };
    const std::vector<unsigned> first = run();
    EXPECT_EQ(run(), first);
    // The run really varies, so the comparison means something.
    for (unsigned k = 0; k < 3; k++) EXPECT_NE(std::count(first.begin(), first.end(), k), 0) << k;
}

TEST(SamplingMath, LogSumExpLeavesOutTermsFarBelowTheMaximum) {
    EXPECT_DOUBLE_EQ(log_sum_exp({0.0, 0.0}), std::log(2.0));
    EXPECT_EQ(log_sum_exp({0.0, -20.0}), 0.0);
    EXPECT_EQ(log_sum_exp({-20.0, 0.0}), 0.0);
    EXPECT_EQ(log_sum_exp({-3.5}), -3.5);
    // Exactly 10 below the maximum is still summed.
    EXPECT_DOUBLE_EQ(log_sum_exp({-10.0, 0.0}), std::log(1.0 + std::exp(-10.0)));
    EXPECT_DOUBLE_EQ(log_sum_exp({-1000.0, -1000.0, -1000.0}), -1000.0 + std::log(3.0));
}

TEST(SamplingMath, LogOfWeights) {
    struct Case {
        oxDVec v, expected;
    };
    const std::vector<Case> cases = {
        {{0.5, 0.0}, {std::log(0.5), std::log(1e-100)}},  // about -230.26
        {{0.5, -0.1}, {0.0, 0.0}},                        // a negative entry: all zeros
        {{}, {}},
    };
    for (const Case& c : cases) {
        const oxDVec got = log(c.v);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << "element " << i;
    }
    EXPECT_NEAR(log(oxDVec{0.0})[0], -230.2585, 1e-4);
}

TEST(SamplingMath, VectorArithmeticAndPrinting) {
    EXPECT_EQ(oxDVec({1.0, 2.0}) + oxDVec({10.0, 20.0}), oxDVec({11.0, 22.0}));
    EXPECT_EQ(oxDVec({1.0, 2.0}) + 0.5, oxDVec({1.5, 2.5}));
    EXPECT_EQ(oxDVec({1.0, -2.0}) * 3.0, oxDVec({3.0, -6.0}));

    std::ostringstream out;
    out << oxDVec{1.5, 2} << oxDVec{} << oxDVec{1.0 / 3, 1e-7};
    EXPECT_EQ(out.str(), "1.5 2 \n\n0.333333 1e-07 \n");
}

TEST(SamplingMathDeathTest, MisuseStopsTheRun) {
    EXPECT_EXIT(oxDVec({1.0}) + oxDVec({1.0, 2.0}), ::testing::ExitedWithCode(3), "v1.size\\(\\) == v2.size\\(\\)");
    EXPECT_EXIT(oxSampler::lmnrnd(oxDVec(), false), ::testing::ExitedWithCode(3), "l.size\\(\\) != 0");
}

}  // namespace
