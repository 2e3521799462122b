// Alignments filled side by side in vector lanes give exactly what the
// row-by-row fill gives for each of them: the same score to the last bit and
// the same trace-back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "oxAlign2.h"
#include "oxAlign2Kernel.h"

namespace {
struct alignas(32) Lanes {
    double value[oxBatchLanes];
};

struct LaneCase {
    oxAlignCosts costs;
    int lenA;
    int lenB;
    int minBand;
    bool related;  // B copied from A with a few changes, else random
    // Which sides draw undetermined bases too: windows hold them where they
    // pass a contig's end, reads rarely.
    bool undeterminedA = true;
    bool undeterminedB = true;
    // A B gap costing other than an A gap, where nonzero; the scoring
    // command's costs never do, the lanes take either.
    double otherGapB = 0;
};

void checkLanes(const LaneCase& c, std::mt19937& rng) {
    oxAlign2 rows(c.lenA, c.lenB, c.costs);
    oxAlign2 lanes(c.lenA, c.lenB, c.costs);
    if (c.otherGapB != 0) rows.m_gapCostB = lanes.m_gapCostB = c.otherGapB;
    oxPairCosts pairCosts;
    ASSERT_TRUE(lanes.vectorCosts(&pairCosts));
    std::uniform_int_distribution<int> codeA(0, c.undeterminedA ? nBases : nBases - 1);
    std::uniform_int_distribution<int> codeB(0, c.undeterminedB ? nBases : nBases - 1);
    std::vector<oxBaseVec> A(oxBatchLanes), B(oxBatchLanes);
    for (int l = 0; l < oxBatchLanes; l++) {
        A[l].resize(c.lenA);
        B[l].resize(c.lenB);
        for (oxBase& b : A[l]) b = oxBase(codeA(rng));
        for (int k = 0; k < c.lenB; k++) {
            const bool copy = c.related && k < c.lenA && codeB(rng) != 0 && (c.undeterminedB || A[l][k] != nBases);
            B[l][k] = copy ? A[l][k] : oxBase(codeB(rng));
        }
    }
    oxBatchFill f;
    f.lenA = c.lenA;
    f.lenB = c.lenB;
    f.band = std::max(std::abs(c.lenA - c.lenB), c.minBand);
    f.costs = pairCosts;
    f.padCost = c.costs.pad;
    f.gapCostA = c.costs.indel;
    f.gapCostB = lanes.m_gapCostB;
    std::vector<Lanes> scratch(oxBatchScratchDoubles(c.lenA, c.lenB, f.band) / oxBatchLanes + 1);
    f.rows = scratch.front().value;
    for (int l = 0; l < oxBatchLanes; l++) {
        f.A[l] = A[l].data();
        f.B[l] = B[l].data();
    }
    oxFillRowsBatch(f);
    const bool vector = oxAlign2::vectorKernel;
    oxAlign2::vectorKernel = false;  // the reference: row by row
    for (int l = 0; l < oxBatchLanes; l++) {
        const double expected = rows.align(A[l].data(), c.lenA, B[l].data(), c.lenB, c.minBand);
        lanes.alignFromFill(f, l, c.minBand);
        EXPECT_EQ(f.score[l], expected) << "lane " << l;
        EXPECT_EQ(lanes.local_start, rows.local_start) << "lane " << l;
        int rowsLen = 0, lanesLen = 0;
        const oxEditSym* rowsEdit = rows.getEdit(&rowsLen, false);
        const oxEditSym* lanesEdit = lanes.getEdit(&lanesLen, false);
        EXPECT_EQ(oxEditVec(lanesEdit, lanesEdit + lanesLen), oxEditVec(rowsEdit, rowsEdit + rowsLen)) << "lane " << l;
    }
    oxAlign2::vectorKernel = vector;
}
}  // namespace

TEST(AlignLanes, SameAnswerAsTheRowFill) {
    if (!oxAlign2VectorAvailable()) GTEST_SKIP() << "no vector fill on this processor";
    const oxAlignCosts scoring = {std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), 0};
    const oxAlignCosts padded = {std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), std::log(0.01)};
    // Costs that tie often, so that every tie-break is exercised.
    const oxAlignCosts ties = {-1, -1, 0, -0.5, 0};
    const std::vector<LaneCase> cases = {
        {scoring, 115, 100, 9, true},
        {scoring, 115, 100, 9, false},
        {padded, 115, 100, 9, true},
        {ties, 20, 12, 0, false},
        {ties, 12, 12, 0, true},
        {ties, 9, 14, 3, false},
        {scoring, 1, 1, 0, false},
        {scoring, 30, 1, 9, false},
        {ties, 40, 40, 9, true},
        // Rows go in pairs: an even number of rows, rows wider than A is
        // long, and rows shorter than the lead the pair keeps.
        {scoring, 116, 100, 9, true},
        {ties, 16, 40, 2, false},
        {ties, 2, 2, 0, true},
        {ties, 31, 2, 0, false},
        // Known bases only, and undetermined ones in the windows only.
        {scoring, 115, 100, 9, true, false, false},
        {ties, 20, 12, 0, false, false, false},
        {scoring, 115, 100, 9, true, true, false},
        {ties, 12, 12, 0, true, true, false},
        // B gaps costing other than A gaps.
        {ties, 20, 12, 0, false, true, true, -0.5},
        {scoring, 115, 100, 9, true, true, true, std::log(0.02)},
    };
    std::mt19937 rng(7);
    for (const LaneCase& c : cases)
        for (int round = 0; round < 20; round++) checkLanes(c, rng);
}
