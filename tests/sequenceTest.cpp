// Sequences: contig layout, coverage and consensus counting, the offset
// prior, and the position window (pad, shift, center).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "oxInstance.h"
#include "oxSequence.h"

namespace {

oxBaseVec basesOf(const std::string& s) {
    oxBaseVec v;
    for (char c : s) v.push_back(oxBase(std::string("ACGTN").find(c)));
    return v;
}

int coverageAt(const oxSequence& s, int x) { return (x >= s.m_left && x < s.m_right) ? s.m_map[s.pos(x)] : 0; }

// The per-position invariants of a sequence and its offset prior, with the
// pseudo-counts 1 and 100 written out so that their values are checked too.
::testing::AssertionResult consistent(const oxSequence& s) {
    const size_t n = size_t(s.m_right - s.m_left);
    if (s.m_bases.size() != n || s.m_map.size() != n || s.m_counts.size() != n || s.m_ins2.size() != n)
        return ::testing::AssertionFailure() << "per-position vectors do not have the window size " << n;
    if (!(s.m_left <= 0 && 0 < s.m_right))
        return ::testing::AssertionFailure() << "position 0 outside [" << s.m_left << "," << s.m_right << ")";
    size_t instances = 0;
    for (size_t i = 0; i < n; i++) {
        const int x = s.m_left + int(i);
        const int sum = s.m_counts[i][0] + s.m_counts[i][1] + s.m_counts[i][2] + s.m_counts[i][3];
        if (sum != s.m_map[i]) return ::testing::AssertionFailure() << "counts do not sum to coverage at " << x;
        if (s.m_bases[i] > nBases) return ::testing::AssertionFailure() << "base code above 4 at " << x;
        if ((s.m_bases[i] == nBases) != (s.m_map[i] == 0))
            return ::testing::AssertionFailure() << "consensus 4 and coverage 0 disagree at " << x;
        instances += s.m_ins2[i].size();
    }
    if (int(instances) != s.m_M)
        return ::testing::AssertionFailure() << "m_M " << s.m_M << " but " << instances << " instances in m_ins2";
    const double p = (s.m_M + 1.0) / (double(s.m_sumAbsOffsets + s.m_M) + 1.0 + 100.0);
    if (s.m_p != p || s.m_logP != std::log(p) || s.m_logOneMinusP != std::log(1 - p))
        return ::testing::AssertionFailure() << "offset prior " << s.m_p << " instead of " << p;
    return ::testing::AssertionSuccess();
}

TEST(SequenceLayout, SpareStartsEmptyOnPositionZero) {
    oxSequence s;
    EXPECT_EQ(s.m_left, 0);
    EXPECT_EQ(s.m_right, 1);
    EXPECT_EQ(s.m_bases, oxBaseVec{nBases});
    EXPECT_EQ(s.getLeft(), 0);
    EXPECT_EQ(s.getRight(), 1);
    EXPECT_EQ(s.m_M, 0);
    EXPECT_EQ(s.m_sumAbsOffsets, 0);
    EXPECT_DOUBLE_EQ(s.m_p, 1.0 / 101.0);
    EXPECT_FALSE(s.m_isInstanceFrozen);
    EXPECT_FALSE(s.m_isContig);
    EXPECT_EQ(s.m_tag, 0);
    EXPECT_EQ(s.m_stateHash, nullptr);
    EXPECT_TRUE(consistent(s));
}

TEST(SequenceLayout, ContigBasesStartAtMinusHalfTheLength) {
    struct Case {
        std::string bases;
        int windowLeft, windowRight;  // from the growth rule of pad, worked out by hand
        int left, right;              // getLeft(), getRight()
    };
    const std::vector<Case> cases = {
        {"A", 0, 1, 0, 1},
        // pad(-5,5): right to [0,5), then left by max(5,5).
        {"ACGTACGTAC", -5, 5, -5, 5},
        // pad(-5,6): right to [0,6), then left by max(5,6).
        {"ACGTACGTACG", -6, 6, -5, 6},
        // pad(-2,3): [0,3) then left by 3; the N at 0 and 1 stay uncovered.
        {"ACNNT", -3, 3, -2, 3},
        // Leading N: the covered region starts at 0.
        {"NNAC", -2, 2, 0, 2},
        // Only m_left is covered; getRight never looks at m_left and says 1.
        {"GN", -1, 1, -1, 1},
        // Nothing covered at all.
        {"NN", -1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bases);
        oxBaseVec b = basesOf(c.bases);
        oxSequence s(&b);
        EXPECT_EQ(s.m_left, c.windowLeft);
        EXPECT_EQ(s.m_right, c.windowRight);
        EXPECT_EQ(s.getLeft(), c.left);
        EXPECT_EQ(s.getRight(), c.right);
        EXPECT_TRUE(s.m_isContig);
        EXPECT_TRUE(s.m_isInstanceFrozen);
        EXPECT_TRUE(s.m_ins.empty());
        EXPECT_EQ(s.m_M, 0);
        EXPECT_EQ(s.m_sumAbsOffsets, 100000);
        EXPECT_DOUBLE_EQ(s.m_p, 1.0 / 100101.0);
        EXPECT_EQ(s.m_stateHash, nullptr);
        const int first = -int(b.size() / 2);
        for (int x = s.m_left; x < s.m_right; x++) {
            const int i = x - first;
            const oxBase want = (i >= 0 && i < int(b.size())) ? b[i] : nBases;
            const oxBaseCount& cnt = s.m_counts[s.pos(x)];
            EXPECT_EQ(s.m_bases[s.pos(x)], want) << "at " << x;
            EXPECT_EQ(s.m_map[s.pos(x)], want == nBases ? 0 : 1) << "at " << x;
            for (int k = 0; k < 4; k++) EXPECT_EQ(cnt[k], (k == want) ? 1 : 0) << "at " << x << " base " << k;
        }
        EXPECT_TRUE(consistent(s));
    }
}

TEST(SequenceCounting, ReadCountedInAndOutRestoresEverything) {
    oxBaseVec contig = basesOf("ACGTACGTAC");  // positions -5..4
    oxSequence s(&contig);
    const oxBaseVec bases0 = s.m_bases;
    std::vector<int> map0;
    oxBaseCountsVec counts0;
    for (size_t i = 0; i < s.m_map.size(); i++) {
        map0.push_back(s.m_map[i]);
        counts0.push_back(s.m_counts[i]);
    }
    const int left0 = s.m_left;

    // T T N T T over positions 3..7: 3 and 4 are covered by A and C, 5..7 are
    // new and the N at 5 is not counted.
    const oxBaseVec read = basesOf("TTNTT");
    s.updateReadCounts(read, 3, +1);
    EXPECT_TRUE(consistent(s));
    EXPECT_EQ(s.m_bases[s.pos(3)], basesOf("A")[0]);  // first base in stays the consensus
    EXPECT_EQ(s.m_bases[s.pos(4)], basesOf("C")[0]);
    EXPECT_EQ(s.m_counts[s.pos(3)], (oxBaseCount{{1, 0, 0, 1}}));
    EXPECT_EQ(s.m_counts[s.pos(4)], (oxBaseCount{{0, 1, 0, 1}}));
    EXPECT_EQ(coverageAt(s, 5), 0);
    EXPECT_EQ(s.m_bases[s.pos(5)], nBases);
    EXPECT_EQ(s.m_bases[s.pos(6)], basesOf("T")[0]);
    EXPECT_EQ(coverageAt(s, 7), 1);
    EXPECT_EQ(s.getRight(), 8);

    s.updateReadCounts(read, 3, -1);
    EXPECT_TRUE(consistent(s));
    EXPECT_EQ(s.getRight(), 5);
    for (int x = s.m_left; x < s.m_right; x++) {
        const int i = x - left0;
        const bool old = i >= 0 && i < int(bases0.size());
        EXPECT_EQ(s.m_bases[s.pos(x)], old ? bases0[i] : nBases) << "at " << x;
        EXPECT_EQ(s.m_map[s.pos(x)], old ? map0[i] : 0) << "at " << x;
        EXPECT_EQ(s.m_counts[s.pos(x)], old ? counts0[i] : emptyBaseCount) << "at " << x;
    }
}

TEST(SequenceCounting, ConsensusIsTheFirstBaseInNotTheMajority) {
    oxSequence s;
    const oxBaseVec a = basesOf("A"), c = basesOf("C");
    s.updateReadCounts(a, 0, +1);
    for (int i = 0; i < 3; i++) s.updateReadCounts(c, 0, +1);
    EXPECT_EQ(s.m_bases[s.pos(0)], a[0]);
    // Taking the first base out leaves only C counted, but the consensus
    // changes only when the coverage passes through 0.
    s.updateReadCounts(a, 0, -1);
    EXPECT_EQ(s.m_bases[s.pos(0)], a[0]);
    EXPECT_EQ(s.m_counts[s.pos(0)], (oxBaseCount{{0, 3, 0, 0}}));
    for (int i = 0; i < 3; i++) s.updateReadCounts(c, 0, -1);
    EXPECT_EQ(s.m_bases[s.pos(0)], nBases);
    s.updateReadCounts(c, 0, +1);
    EXPECT_EQ(s.m_bases[s.pos(0)], c[0]);
    EXPECT_TRUE(consistent(s));
}

TEST(SequenceCounting, CountsOfEveryKindSurviveGrowthOnBothSides) {
    // Coverage beyond a byte, below zero, and mixed bases, each at its own
    // position of a contig; then the window grows on both sides, far, and
    // everything is taken out again.
    oxBaseVec contig = basesOf("ACGTACGT");  // positions -4..3
    oxSequence s(&contig);
    const oxBaseVec a = basesOf("A"), c = basesOf("C"), g = basesOf("G");
    for (int i = 0; i < 300; i++) s.updateReadCounts(a, -4, +1);
    s.updateReadCounts(c, -4, +1);
    s.updateReadCounts(g, 10, -1);  // uncovered: G counted out first
    s.updateReadCounts(g, -2, +1);
    s.updateReadCounts(g, -2, +1);
    EXPECT_EQ(coverageAt(s, -4), 302);
    EXPECT_EQ(s.m_counts[s.pos(-4)], (oxBaseCount{{301, 1, 0, 0}}));
    EXPECT_EQ(coverageAt(s, 10), -1);
    EXPECT_EQ(s.m_bases[s.pos(10)], g[0]);
    EXPECT_EQ(s.m_counts[s.pos(10)], (oxBaseCount{{0, 0, -1, 0}}));
    EXPECT_EQ(coverageAt(s, -2), 3);
    EXPECT_EQ(s.m_counts[s.pos(-2)], (oxBaseCount{{0, 0, 3, 0}}));
    EXPECT_TRUE(consistent(s));

    s.pad(-500, 700);
    EXPECT_TRUE(consistent(s));
    EXPECT_EQ(s.m_counts[s.pos(-4)], (oxBaseCount{{301, 1, 0, 0}}));
    EXPECT_EQ(s.m_counts[s.pos(10)], (oxBaseCount{{0, 0, -1, 0}}));
    EXPECT_EQ(s.m_counts[s.pos(-3)], (oxBaseCount{{0, 1, 0, 0}}));
    EXPECT_EQ(s.getLeft(), -4);

    for (int i = 0; i < 300; i++) s.updateReadCounts(a, -4, -1);
    s.updateReadCounts(c, -4, -1);
    s.updateReadCounts(g, 10, +1);
    s.updateReadCounts(g, -2, -1);
    s.updateReadCounts(g, -2, -1);
    EXPECT_TRUE(consistent(s));
    EXPECT_EQ(s.m_counts[s.pos(-4)], (oxBaseCount{{1, 0, 0, 0}}));
    EXPECT_EQ(s.m_bases[s.pos(10)], nBases);
    EXPECT_EQ(s.m_counts[s.pos(10)], emptyBaseCount);
    EXPECT_EQ(s.m_counts[s.pos(-2)], (oxBaseCount{{0, 0, 1, 0}}));
}

TEST(SequenceCounting, InstanceCountsMoveThePriorAndRestore) {
    oxSequence s;
    oxInstance ins(&s, -7);
    s.updateInstanceCounts(&ins, -7, +1, 1);
    EXPECT_EQ(s.m_M, 1);
    EXPECT_EQ(s.m_sumAbsOffsets, 7);
    // (1 + 1) / (7 + 1 + 1 + 100)
    EXPECT_DOUBLE_EQ(s.m_p, 2.0 / 109.0);
    EXPECT_DOUBLE_EQ(s.m_logOneMinusP, std::log(107.0 / 109.0));
    ASSERT_LE(s.m_left, -7);
    EXPECT_EQ(s.m_ins2[s.pos(-7)].size(), 1u);
    EXPECT_EQ(s.m_ins2[s.pos(-7)].count(&ins), 1u);
    EXPECT_TRUE(consistent(s));

    s.updateInstanceCounts(&ins, -7, -1, 1);
    EXPECT_EQ(s.m_M, 0);
    EXPECT_EQ(s.m_sumAbsOffsets, 0);
    EXPECT_DOUBLE_EQ(s.m_p, 1.0 / 101.0);
    EXPECT_TRUE(s.m_ins2[s.pos(-7)].empty());
    EXPECT_TRUE(consistent(s));
}

// pad on the 8-base contig ACGTACGT, window [-4,4), with an assigned instance
// at 2: existing positions keep their data, new ones get the fill values.
TEST(SequenceWindow, PadGrowsByTheDocumentedAmounts) {
    struct Case {
        int left, right;
        int windowLeft, windowRight;  // worked out by hand from the growth rule
    };
    const std::vector<Case> cases = {
        {-2, 3, -4, 4},    // inside: nothing changes
        {1, 1, -4, 4},     // empty range inside
        {-4, 5, -4, 12},   // one past m_right: size 8 doubles to 16, not 9
        {-5, 4, -12, 4},   // one below m_left: grows left by the size 8
        {-30, 0, -30, 4},  // far left: by m_left - left = 26 > 8
        {-4, 40, -4, 40},  // far right: to r = 44 > 16
        // Right first (to size 16), then left by max(1, 16).
        {-5, 5, -20, 12},
    };
    const oxBaseVec contig = basesOf("ACGTACGT");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pad(" << c.left << ", " << c.right << ")");
        oxBaseVec b = contig;
        oxSequence s(&b);
        ASSERT_EQ(s.m_left, -4);
        ASSERT_EQ(s.m_right, 4);
        s.setFreeze(false);
        oxInstance ins(&s, 2);
        ins.assign(true);
        s.pad(c.left, c.right);
        EXPECT_EQ(s.m_left, c.windowLeft);
        EXPECT_EQ(s.m_right, c.windowRight);
        EXPECT_TRUE(consistent(s));
        for (int x = s.m_left; x < s.m_right; x++) {
            const bool old = x >= -4 && x < 4;
            EXPECT_EQ(s.m_bases[s.pos(x)], old ? contig[x + 4] : nBases) << "at " << x;
            EXPECT_EQ(s.m_map[s.pos(x)], old ? 1 : 0) << "at " << x;
            EXPECT_EQ(s.m_ins2[s.pos(x)].size(), x == 2 ? 1u : 0u) << "at " << x;
        }
        EXPECT_EQ(s.m_ins2[s.pos(2)].count(&ins), 1u);
        EXPECT_EQ(s.getLeft(), -4);
        EXPECT_EQ(s.getRight(), 4);
    }
}

TEST(SequenceWindow, PadOnALongContigGrowsByLittleMoreThanAsked) {
    // A 1000-base contig, window [-500, 500), an instance at 0: one more
    // position asked for on either side gives maxGrowthSlack, a read's
    // length beyond that gives exactly it; the contig never doubles.
    const int slack = oxSequence::maxGrowthSlack;
    oxBaseVec contig(1000, 2);
    oxSequence s(&contig);
    s.setFreeze(false);
    oxInstance ins(&s, 0);
    ins.assign(true);
    ASSERT_EQ(s.m_left, -500);
    ASSERT_EQ(s.m_right, 500);
    s.pad(-500, 501);
    EXPECT_EQ(s.m_right, 500 + slack);
    s.pad(-501, 0);
    EXPECT_EQ(s.m_left, -500 - slack);
    s.pad(0, 500 + slack + 150);
    EXPECT_EQ(s.m_right, 500 + slack + 150);
    s.pad(-500 - slack - 150, 0);
    EXPECT_EQ(s.m_left, -500 - slack - 150);
    EXPECT_EQ(s.m_bases.capacity(), s.m_bases.size());
    EXPECT_EQ(s.m_ins2[s.pos(0)].count(&ins), 1u);
    EXPECT_EQ(s.getLeft(), -500);
    EXPECT_EQ(s.getRight(), 500);
    EXPECT_TRUE(consistent(s));
    ins.assign(false);
}

TEST(SequenceWindow, PadOnTheSpareGrowsRightThenLeft) {
    oxSequence s;
    s.pad(-5, 6);  // right to [0,6), then left by max(5, 6)
    EXPECT_EQ(s.m_left, -6);
    EXPECT_EQ(s.m_right, 6);
    EXPECT_TRUE(consistent(s));
}

// Instances a and b assigned on a spare, c created but never assigned; the
// sequence is then frozen. In every case the position that becomes 0 already
// lies inside the window, so the window moves by exactly the shift.
TEST(SequenceWindow, ShiftAndCenterRenumberAssignedInstances) {
    struct Case {
        const char* what;
        int offA, offB;
        bool center;     // else shift(3)
        int result;      // return value
        int newA, newB;  // offsets afterwards
    };
    const std::vector<Case> cases = {
        {"shift(3)", -4, 2, false, -3, -1, 5},
        {"center 10 20", 10, 20, true, 15, -5, 5},
        {"center 20 10 (created right to left)", 20, 10, true, 15, 5, -5},
        {"center 0 3: ceil(1.5) = 2", 0, 3, true, 2, -2, 1},
        {"center -3 0: ceil(-1.5) = -1", -3, 0, true, -1, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxSequence s;
        oxInstance a(&s, c.offA), b(&s, c.offB), unassigned(&s, 1);
        a.assign(true);
        b.assign(true);
        s.setFreeze(true);
        ASSERT_EQ(s.m_ins.size(), 2u);
        const int left = s.m_left, right = s.m_right;
        const int shiftBy = c.center ? -c.result : 3;

        EXPECT_EQ(c.center ? s.center() : s.shift(3), c.result);
        EXPECT_EQ(a.m_offset, c.newA);
        EXPECT_EQ(b.m_offset, c.newB);
        EXPECT_EQ(unassigned.m_offset, 1);
        EXPECT_EQ(s.m_left, left + shiftBy);
        EXPECT_EQ(s.m_right, right + shiftBy);
        EXPECT_EQ(s.m_sumAbsOffsets, std::abs(c.newA) + std::abs(c.newB));
        EXPECT_EQ(s.m_ins2[s.pos(c.newA)].count(&a), 1u);
        EXPECT_EQ(s.m_ins2[s.pos(c.newB)].count(&b), 1u);
        EXPECT_TRUE(consistent(s));  // includes the recomputed prior
    }
}

TEST(SequenceWindow, ShiftMovesCoveredPositionsAndTheirEnds) {
    oxBaseVec contig = basesOf("ACGTACGTAC");
    oxSequence s(&contig);
    ASSERT_EQ(s.getRight(), 5);  // caches the right end before the shift
    EXPECT_EQ(s.shift(3), -3);
    EXPECT_EQ(s.getLeft(), -2);
    EXPECT_EQ(s.getRight(), 8);
    for (int i = 0; i < 10; i++) EXPECT_EQ(s.m_bases[s.pos(-2 + i)], contig[i]);
    EXPECT_EQ(s.m_sumAbsOffsets, 100000);  // no instance moved
    EXPECT_TRUE(consistent(s));
}

TEST(SequenceWindow, CenterWithoutInstancesChangesNothing) {
    oxBaseVec contig = basesOf("ACGTACGTACG");
    oxSequence s(&contig);
    oxInstance ins(&s, 4);  // never assigned, so not in m_ins
    const oxBaseVec before = s.m_bases;
    EXPECT_EQ(s.center(), 0);
    EXPECT_EQ(s.m_left, -6);
    EXPECT_EQ(s.m_right, 6);
    EXPECT_EQ(s.m_bases, before);
    EXPECT_EQ(ins.m_offset, 4);
}

TEST(SequenceDeathTest, WindowOperationsGuardTheirPreconditions) {
    EXPECT_EXIT(
        {
            oxSequence s;
            s.shift(1);
        },
        ::testing::ExitedWithCode(3), "m_isInstanceFrozen");
    EXPECT_EXIT(
        {
            oxSequence s;
            s.center();
        },
        ::testing::ExitedWithCode(3), "m_isInstanceFrozen");
    EXPECT_EXIT(
        {
            oxBaseVec none;
            oxSequence s(&none);
        },
        ::testing::ExitedWithCode(3), "N > 0");
}

}  // namespace
