// Edit-vector text forms and the banded aligner core (oxAlign2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "oxAlign.h"
#include "oxAlign2.h"
#include "oxAlign2Kernel.h"
#include "oxEditString.h"

namespace {

const oxEditSym N = -1, D = -2, I = 4;

// Costs that are small binary fractions, so that every path sum is exact and
// scores can be compared with ==.
const oxAlignCosts exactCosts = {-3.0, -2.0, -0.5, -1.25, 0.0};  // indel miss match unobserved pad

// The core edit as a vector, full or trimmed.
oxEditVec coreEdit(oxAlign2& core, bool trimmed) {
    int n = 0;
    const oxEditSym* e = core.getEdit(&n, trimmed);
    return oxEditVec(e, e + n);
}

// Keeps the console quiet for a block, also when an assertion leaves early.
struct QuietStdout {
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout() { testing::internal::GetCapturedStdout(); }
};

oxBaseVec coreApply(oxAlign2& core, const oxBaseVec& B, bool trimmed, int capacity) {
    oxBaseVec out(capacity + 8, 99);
    int len = capacity;
    core.applyEdit(B.data(), int(B.size()), out.data(), &len, trimmed);
    out.resize(len);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- edit text

TEST(AlignEditText, RunsAreCountedAndJoined) {
    struct Case {
        oxEditVec edit;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{N, N, N, I, N, N}, "3N-1I-2N"},
        {{D}, "1D"},
        {oxEditVec(150, N), "150N"},
        {{D, N, N, N}, "1D-3N"},
        {{D, N}, "1D-1N"},
        // A read record's edit before any alignment: 2 x 36 zero symbols.
        {oxEditVec(72, 0), "72A"},
        {{1, 2, 3, 5}, "1C-1G-1T-1E"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_edit(c.edit), c.text) << "expected " << c.text;
}

// Runs longer than one stored run, runs in and beyond the object, and fillers
// that continue the first run: the symbols, their count, the text and the
// equality come back as from the plain vector.
TEST(AlignEditRuns, KeepEverySymbolInOrder) {
    oxEditVec many;
    for (int i = 0; i < 40; i++) many.insert(many.end(), {N, N, I, D});
    oxEditVec longRuns(20000, 0);
    longRuns.insert(longRuns.end(), 9000, N);
    const std::vector<oxEditVec> cases = {{}, {N}, oxEditVec(100, N), {I, I, I, N, N, D, N}, many, longRuns};
    for (const oxEditVec& symbols : cases) {
        const oxEditRuns runs(symbols);
        EXPECT_EQ(runs.symbols(), symbols);
        EXPECT_EQ(runs.size(), symbols.size());
        EXPECT_EQ(runs.empty(), symbols.empty());
        std::string text;
        for (size_t i = 0; i < symbols.size();) {
            size_t end = i;
            while (end < symbols.size() && symbols[end] == symbols[i]) end++;
            text += (text.empty() ? "" : "-") + std::to_string(end - i) + "DNACGTIE"[symbols[i] + 2];
            i = end;
        }
        EXPECT_EQ(get_edit(runs), text);
        oxEditRuns copy;
        copy = runs;
        EXPECT_EQ(copy, runs);
        const oxEditRuns moved(std::move(copy));
        EXPECT_EQ(moved.symbols(), symbols);
    }
    oxEditVec tail(9000, I);
    tail.push_back(N);
    oxEditRuns filled;
    filled.assign(8000, I, tail.data(), tail.size());
    oxEditVec whole(17000, I);
    whole.push_back(N);
    EXPECT_EQ(filled, oxEditRuns(whole));
    EXPECT_EQ(get_edit(filled), "17000I-1N");
    EXPECT_NE(oxEditRuns(oxEditVec{N, N}), oxEditRuns(oxEditVec{N}));
}

TEST(AlignEditText, PrintEditAndPrintBasesWriteOneLine) {
    testing::internal::CaptureStdout();
    print_edit(oxEditVec());
    print_edit(oxEditVec{N, N, I});
    const oxBaseVec bases = {0, 1, 4, 3, 2};
    print_bases(&bases);
    const oxBaseVec none;
    print_bases(&none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Empty.\n2N-1I\n12.43\n\n");
}

TEST(AlignEditTextDeathTest, PrintBasesRefusesCodesAboveN) {
    const oxBaseVec bad = {0, 5};
    EXPECT_EXIT(print_bases(&bad), ::testing::ExitedWithCode(3), "Assertion .*nBases");
}

// ---------------------------------------------------------------- core

namespace {
// Every alignment test runs with both fills of the core: row by row, and by
// anti-diagonals in vector lanes where the processor has them.
class AlignCoreFill : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !oxAlign2VectorAvailable()) GTEST_SKIP() << "no vector fill on this processor";
        oxAlign2::vectorKernel = GetParam();
    }
    void TearDown() override { oxAlign2::vectorKernel = saved; }
    bool saved = oxAlign2::vectorKernel;
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Fill, AlignCoreFill, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("Diagonals") : std::string("Rows");
                         });

TEST(AlignCore, CostLinesPrintedByConstructionAndInit) {
    testing::internal::CaptureStdout();
    oxAlign2 core(10, 10, exactCosts);
    const double l01 = std::log(0.01);
    core.init({l01, l01, std::log(0.97), std::log(0.25), 0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "setting costs to: indel=-3 miss=-2 unobserved=-1.25 pad=0\n"
              "setting costs to: indel=-4.60517 miss=-4.60517 unobserved=-1.38629 pad=0\n");
}

// With equal lengths and minimum band 0 only the diagonal exists, so a
// one-base alignment scores exactly the pair cost of the two codes.
TEST_P(AlignCoreFill, PairCostTableFollowsBaseCodes) {
    oxAlign2 core(4, 4, exactCosts);
    for (oxBase a = 0; a <= nBases; a++) {
        for (oxBase b = 0; b <= nBases; b++) {
            const double expected = b == nBases   ? 0.0
                                    : a == nBases ? exactCosts.unobserved
                                    : a == b      ? exactCosts.match
                                                  : exactCosts.miss;
            EXPECT_EQ(core.align(&a, 1, &b, 1, 0), expected) << "A=" << int(a) << " B=" << int(b);
        }
    }
    // Several unknowns mixed: 0 for the read's N, unobserved twice, match once.
    const oxBaseVec A = {0, 4, 4, 1}, B = {4, 0, 1, 1};
    EXPECT_EQ(core.align(A.data(), 4, B.data(), 4, 0), 2 * exactCosts.unobserved + exactCosts.match);
}

TEST_P(AlignCoreFill, EqualSequencesAlignWithoutEdits) {
    oxAlign2 core(20, 20, exactCosts);
    const oxBaseVec A = {0, 1, 2, 3, 2, 1, 0, 3};
    EXPECT_EQ(core.align(A.data(), 8, A.data(), 8, 9), 8 * exactCosts.match);
    EXPECT_EQ(core.local_start, 0);
    EXPECT_EQ(coreEdit(core, false), oxEditVec(8, 0));
    EXPECT_EQ(coreEdit(core, true), oxEditVec(8, 0));
    EXPECT_EQ(coreApply(core, A, true, 9), A);
}

// B sits inside A after three extra bases and before two; with pad 0 the
// flanks are free, so the score is that of B against its own stretch.
TEST_P(AlignCoreFill, ReadInsideWindowIsTrimmedToItsSpan) {
    oxAlign2 core(20, 20, exactCosts);
    const oxBaseVec B = {0, 0, 1, 1, 2, 2, 3, 3};
    const oxBaseVec A = {3, 2, 1, 0, 0, 1, 1, 2, 2, 3, 3, 0, 1};  // B occurs only at 3
    const double stretchScore = core.align(A.data() + 3, 8, B.data(), 8, 0);
    EXPECT_EQ(stretchScore, 8 * exactCosts.match);

    EXPECT_EQ(core.align(A.data(), 13, B.data(), 8, 0), stretchScore);
    EXPECT_EQ(core.local_start, 3);
    oxEditVec full = {1, 1, 1};
    full.insert(full.end(), 8, 0);
    full.insert(full.end(), {1, 1});
    EXPECT_EQ(coreEdit(core, false), full);
    int n = 0;
    const oxEditSym* trimmed = core.getEdit(&n, true);
    EXPECT_EQ(trimmed, core.edit + 3);
    EXPECT_EQ(oxEditVec(trimmed, trimmed + n), oxEditVec(8, 0));

    EXPECT_EQ(coreApply(core, B, true, 9), B);
    // Untrimmed: one code per A base, N outside B's span.
    const oxBaseVec untrimmed = {4, 4, 4, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    EXPECT_EQ(coreApply(core, B, false, 14), untrimmed);
}

// Tie-breaks, worked through the band by hand (minimum band 0, so band 1).
TEST_P(AlignCoreFill, TiesPreferGapsAndPlaceTheReadLeftmost) {
    oxAlign2 core(5, 5, exactCosts);
    // A = A A, B = A: up wins the tie in the last cell, so B pairs with the
    // first A.
    const oxBaseVec AA = {0, 0}, A = {0};
    EXPECT_EQ(core.align(AA.data(), 2, A.data(), 1, 0), exactCosts.match);
    EXPECT_EQ(coreEdit(core, false), (oxEditVec{0, 1}));
    EXPECT_EQ(core.local_start, 0);
    EXPECT_EQ(coreEdit(core, true), oxEditVec{0});
    // A = A, B = A A: in the last cell left (-0.5 - 3) ties with the
    // diagonal (-3 - 0.5) and wins, so the second read base is dropped.
    EXPECT_EQ(core.align(A.data(), 1, AA.data(), 2, 0), exactCosts.match + exactCosts.indel);
    EXPECT_EQ(coreEdit(core, false), (oxEditVec{0, -1}));
    EXPECT_EQ(core.local_start, 0);
}

TEST_P(AlignCoreFill, ApplyEditNeedsRoomForOneMoreCode) {
    oxAlign2 core(10, 10, exactCosts);
    const oxBaseVec A = {0, 1, 2, 3};
    core.align(A.data(), 4, A.data(), 4, 0);
    EXPECT_EQ(coreApply(core, A, false, 5), A);
    oxBaseVec out(8, 99);
    int len = 4;
    testing::internal::CaptureStderr();
    EXPECT_THROW(core.applyEdit(A.data(), 4, out.data(), &len, false), std::exception);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "oxAlign::applyEdit output string too short\n");
    EXPECT_EQ(out[3], 99) << "nothing may be written at the capacity";
}

TEST_P(AlignCoreFill, LengthLimitsOfTheMatrices) {
    oxAlign2 core(50, 50, exactCosts);
    const oxBaseVec longA(51, 2), B(10, 2);
    EXPECT_EQ(core.align(longA.data(), 50, B.data(), 10, 0), 10 * exactCosts.match);
    EXPECT_EQ(core.align(longA.data(), 50, longA.data(), 50, 0), 50 * exactCosts.match);
    struct Case {
        int lenA, lenB;
    };
    for (const Case& c : std::vector<Case>{{51, 10}, {10, 51}, {51, 51}}) {
        testing::internal::CaptureStderr();
        EXPECT_THROW(core.align(longA.data(), c.lenA, longA.data(), c.lenB, 0), std::exception);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "oxAlign::alignFast sequences too long\n")
            << c.lenA << " x " << c.lenB;
    }
}

TEST(AlignCoreDeathTest, EditNeedsATraceBack) {
    oxAlign2 fresh(10, 10, exactCosts);
    oxBase out[16];
    int len = 16;
    const oxBase b = 0;
    EXPECT_EXIT(fresh.getEdit(&len, false), ::testing::ExitedWithCode(3), "!m_scoreOnly");
    EXPECT_EXIT(fresh.applyEdit(&b, 1, out, &len, true), ::testing::ExitedWithCode(3), "!m_scoreOnly");
    // Filling alone (no trace-back) leaves the core score-only again.
    oxAlign2 filled(10, 10, exactCosts);
    filled.align(&b, 1, &b, 1, 0);
    filled.alignFast();
    EXPECT_EXIT(filled.getEdit(&len, true), ::testing::ExitedWithCode(3), "!m_scoreOnly");
}

// ---------------------------------------------------------------- brute force

namespace {

// The documented cost rules, independent of the core.
struct PathRules {
    const oxBaseVec& A;
    const oxBaseVec& B;
    oxAlignCosts c;
    int band;

    double pair(oxBase a, oxBase b) const {
        if (b == nBases) return 0;
        if (a == nBases) return c.unobserved;
        return a == b ? c.match : c.miss;
    }
    bool inBand(int i, int k) const { return std::abs(i - k) <= band; }
    // Cost of the move that leaves (i, k): 1 = up (A base), -1 = left (B base), 0 = pair.
    double moveCost(oxEditSym sym, int i, int k) const {
        const int lenB = int(B.size());
        if (sym == 1) return (0 < k && k < lenB) ? c.indel : c.pad;
        if (sym == -1) return c.indel;
        return pair(A[i], B[k]);
    }
    // Best score over every path from (i, k) to the end, depth first.
    void enumerate(int i, int k, double sum, double* best) const {
        const int lenA = int(A.size()), lenB = int(B.size());
        if (i == lenA && k == lenB) {
            if (sum > *best) *best = sum;
            return;
        }
        if (i < lenA && inBand(i + 1, k)) enumerate(i + 1, k, sum + moveCost(1, i, k), best);
        if (k < lenB && inBand(i, k + 1)) enumerate(i, k + 1, sum + moveCost(-1, i, k), best);
        if (i < lenA && k < lenB) enumerate(i + 1, k + 1, sum + moveCost(0, i, k), best);
    }
    // The same optimum for longer cases: best score of reaching each cell.
    double optimum() const {
        const int lenA = int(A.size()), lenB = int(B.size());
        std::vector<std::vector<double>> S(lenA + 1, std::vector<double>(lenB + 1, -INFINITY));
        S[0][0] = 0;
        for (int i = 0; i <= lenA; i++)
            for (int k = 0; k <= lenB; k++) {
                if (!inBand(i, k)) continue;
                if (i > 0 && inBand(i - 1, k)) S[i][k] = std::max(S[i][k], S[i - 1][k] + moveCost(1, i - 1, k));
                if (k > 0 && inBand(i, k - 1)) S[i][k] = std::max(S[i][k], S[i][k - 1] + moveCost(-1, i, k - 1));
                if (i > 0 && k > 0) S[i][k] = std::max(S[i][k], S[i - 1][k - 1] + moveCost(0, i - 1, k - 1));
            }
        return S[lenA][lenB];
    }
};

// The core's answer against the optimum: its score, and an edit that is an
// in-band path of that score whose aligned forms follow from the pairs it
// makes.
void checkAgainstOptimum(oxAlign2& core, const PathRules& rules, double score, double best) {
    const oxBaseVec& B = rules.B;
    const int nA = int(rules.A.size()), nB = int(B.size());
    ASSERT_NEAR(score, best, 1e-9);

    const oxEditVec full = coreEdit(core, false);
    int i = 0, k = 0, leading = 0, pairsOrDrops = 0, pairsOrUps = 0;
    double walked = 0;
    bool sawNonUp = false;
    oxBaseVec untrimmed, trimmed;
    for (oxEditSym s : full) {
        ASSERT_TRUE(s == 0 || s == 1 || s == -1);
        if (s != 1) sawNonUp = true;
        if (!sawNonUp) leading++;
        walked += rules.moveCost(s, i, k);
        if (s == 1) {
            untrimmed.push_back(nBases);
            if (0 < k && k < nB) trimmed.push_back(nBases);
            i++;
        } else if (s == -1) {
            k++;
        } else {
            untrimmed.push_back(B[k]);
            trimmed.push_back(B[k]);
            i++;
            k++;
        }
        ASSERT_TRUE(rules.inBand(i, k)) << "path leaves the band at " << i << "," << k;
        if (s != 1) pairsOrDrops++;
        if (s != -1) pairsOrUps++;
    }
    EXPECT_EQ(i, nA);
    EXPECT_EQ(k, nB);
    EXPECT_EQ(pairsOrDrops, nB);
    EXPECT_EQ(pairsOrUps, nA);
    EXPECT_NEAR(walked, score, 1e-9);
    EXPECT_EQ(core.local_start, leading);

    // Trimmed edit: the full one without its leading and trailing 1s.
    size_t end = full.size();
    while (end > 0 && full[end - 1] == 1) end--;
    EXPECT_EQ(coreEdit(core, true), oxEditVec(full.begin() + leading, full.begin() + end));

    EXPECT_EQ(coreApply(core, B, false, nA + 1), untrimmed);
    EXPECT_EQ(coreApply(core, B, true, nA + 1), trimmed);
}

}  // namespace

// Small random cases against an enumeration of every in-band path.
TEST_P(AlignCoreFill, MatchesExhaustivePathSearchOnSmallCases) {
    std::mt19937 rng(20240531);
    std::uniform_int_distribution<int> code(0, 4), lenA(1, 12), lenB(1, 8), minBand(0, 3);
    std::uniform_real_distribution<double> cost(-5.0, -0.01);
    oxAlign2 core(12, 8, def_costs);
    QuietStdout quiet;  // init prints one costs line per case
    for (int t = 0; t < 400; t++) {
        oxBaseVec A(lenA(rng)), B(lenB(rng));
        for (oxBase& x : A) x = oxBase(code(rng));
        for (oxBase& x : B) x = oxBase(code(rng));
        const oxAlignCosts c = {cost(rng), cost(rng), cost(rng), cost(rng), cost(rng)};
        const int mb = minBand(rng);
        const int nA = int(A.size()), nB = int(B.size());
        core.init(c);
        const double score = core.align(A.data(), nA, B.data(), nB, mb);
        const PathRules rules{A, B, c, std::max(std::abs(nA - nB), mb)};
        double best = -INFINITY;
        rules.enumerate(0, 0, 0.0, &best);
        SCOPED_TRACE("case " + std::to_string(t) + " lenA " + std::to_string(nA) + " lenB " + std::to_string(nB) +
                     " minBand " + std::to_string(mb));
        checkAgainstOptimum(core, rules, score, best);
        if (HasFatalFailure()) return;
    }
}

// Longer cases, read-like (a read in a window 15 longer, a few edits) and
// unrelated, against a cell-by-cell optimum of the same rules.
TEST_P(AlignCoreFill, MatchesPathOptimumOnLongerCases) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> code(0, 4), len(1, 140), minBand(0, 20), pos(0, 1000);
    std::uniform_real_distribution<double> cost(-5.0, -0.01);
    oxAlign2 core(160, 160, def_costs);
    QuietStdout quiet;
    for (int t = 0; t < 150; t++) {
        oxBaseVec A(len(rng)), B;
        for (oxBase& x : A) x = oxBase(code(rng));
        if (t % 2 == 0 && A.size() > 20) {
            // B: A without its flanks, with a substitution, an extra and a missing base.
            B.assign(A.begin() + 5, A.end() - 10);
            B[pos(rng) % B.size()] = oxBase(code(rng));
            B.insert(B.begin() + pos(rng) % B.size(), oxBase(code(rng)));
            B.erase(B.begin() + pos(rng) % B.size());
        } else {
            B.resize(len(rng));
            for (oxBase& x : B) x = oxBase(code(rng));
        }
        const oxAlignCosts c = t % 3 == 0
                                   ? oxAlignCosts{std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), 0}
                                   : oxAlignCosts{cost(rng), cost(rng), cost(rng), cost(rng), cost(rng)};
        const int mb = t % 2 == 0 ? 9 : minBand(rng);
        const int nA = int(A.size()), nB = int(B.size());
        core.init(c);
        const double score = core.align(A.data(), nA, B.data(), nB, mb);
        const PathRules rules{A, B, c, std::max(std::abs(nA - nB), mb)};
        SCOPED_TRACE("case " + std::to_string(t) + " lenA " + std::to_string(nA) + " lenB " + std::to_string(nB) +
                     " minBand " + std::to_string(mb));
        checkAgainstOptimum(core, rules, score, rules.optimum());
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------- straight matches

namespace {

// Shifts at which B equals the stretch of A it would lie along.
int exactShifts(const oxBaseVec& A, const oxBaseVec& B) {
    int n = 0;
    for (size_t s = 0; s + B.size() <= A.size(); s++) n += std::equal(B.begin(), B.end(), A.begin() + long(s));
    return n;
}

}  // namespace

// Reads laid into windows 0 to 15 bases longer, the other bases random and
// some undetermined: where the read has one exact stretch, the straight
// answer is taken and is the fill's, score bit for bit, edit and start.
TEST_P(AlignCoreFill, StraightMatchIsTheFillsAnswer) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> known(0, 3), any(0, 4);
    const double l01 = std::log(0.01);
    QuietStdout quiet;
    const oxAlignCosts model = {l01, l01, std::log(0.97), std::log(0.25), 0};
    oxAlign2 straight(200, 200, model), fill(200, 200, model);
    int taken = 0;
    for (int t = 0; t < 300; t++) {
        const int lenB = 1 + t % 120, extra = t % 16, shift = int(rng() % unsigned(extra + 1));
        oxBaseVec B(static_cast<size_t>(lenB)), A(static_cast<size_t>(lenB + extra));
        for (oxBase& b : B) b = oxBase(known(rng));
        for (oxBase& a : A) a = oxBase(any(rng));
        std::copy(B.begin(), B.end(), A.begin() + shift);
        SCOPED_TRACE("case " + std::to_string(t));
        const bool once = exactShifts(A, B) == 1;
        ASSERT_EQ(straight.alignStraight(A.data(), int(A.size()), B.data(), lenB, oxAlign::minBand), once);
        if (!once) continue;
        taken++;
        const double score = fill.align(A.data(), int(A.size()), B.data(), lenB, oxAlign::minBand);
        EXPECT_EQ(std::memcmp(&straight.m_score, &score, sizeof score), 0) << straight.m_score << " " << score;
        EXPECT_EQ(straight.local_start, fill.local_start);
        EXPECT_EQ(coreEdit(straight, false), coreEdit(fill, false));
        EXPECT_EQ(coreApply(straight, B, true, 300), coreApply(fill, B, true, 300));
    }
    EXPECT_GT(taken, 250);
}

// Where the fill may find another answer, or one as good, the straight one
// is refused.
TEST(AlignCore, StraightMatchRefusedWhereTheFillDecides) {
    QuietStdout quiet;
    oxAlign2 core(50, 50, exactCosts);
    const oxBaseVec B = {0, 1, 2, 3, 1, 2};
    struct Case {
        const char* what;
        oxBaseVec A, B;
    };
    const std::vector<Case> cases = {
        {"read not in the window", {3, 3, 0, 1, 2, 2, 1, 2, 3}, B},
        {"two stretches", {0, 1, 2, 3, 1, 2, 0, 1, 2, 3, 1, 2}, B},
        {"undetermined read base", {3, 0, 1, 4, 3, 1, 2, 0}, {0, 1, 4, 3, 1, 2}},
        {"undetermined window base", {3, 0, 1, 4, 3, 1, 2, 0}, B},
        {"empty read", {0, 1}, {}},
        {"window shorter than the read", {0, 1, 2}, B},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(core.alignStraight(c.A.data(), int(c.A.size()), c.B.data(), int(c.B.size()), 0)) << c.what;

    // A gap inside the read's span that costs no more than a pad ties with
    // the straight answer: here the fill pairs the read's first base with
    // the A base before its stretch and puts a gap after it.
    const oxAlignCosts gapLikePad = {-2.0, -2.0, -0.5, -1.25, -2.0};
    oxAlign2 even(50, 50, gapLikePad);
    const oxBaseVec A = {3, 0, 0, 1, 2, 3, 1, 2, 3};  // B at 2, its first base also at 1
    EXPECT_FALSE(even.alignStraight(A.data(), int(A.size()), B.data(), int(B.size()), 0));
    even.align(A.data(), int(A.size()), B.data(), int(B.size()), 0);
    EXPECT_EQ(even.local_start, 1);
}
