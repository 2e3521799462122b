// The alignment-only sweep leaves exactly the same state and prints exactly
// the same lines whether it computes ahead or not, with any number of
// threads, also on reads whose placement involves random draws.
#include <gtest/gtest.h>

#include <string>

#include "oxState.h"
#include "sweepSupport.h"

using sweepsupport::Data;
using sweepsupport::makeCopiesData;
using sweepsupport::makeData;
using sweepsupport::makeRepeatData;
using sweepsupport::readData;
using sweepsupport::sweep;

TEST(SweepAhead, SameResultWithAndWithoutLookAhead) {
    // Ties between the repeat's copies and between the orientations of
    // random reads make the sweep draw. The second set's reads hang over
    // contig ends, with N in reads and contigs, and lie on contig copies.
    const struct {
        Data data;
        const char* visited;
    } sets[] = {
        {makeData(), "Total 430 moving reads (out of 430)"},
        {readData("tests/data/overhangs/reads.fa", "tests/data/overhangs/contigs.fa"),
         "Total 176 moving reads (out of 176)"},
    };
    for (const auto& set : sets) {
        for (bool construct : {false, true}) {
            const std::string plain = sweep(set.data, construct, false, 1);
            ASSERT_NE(plain.find(set.visited), std::string::npos) << plain;
            ASSERT_NE(plain.find("drew\n"), std::string::npos);
            for (int threads : {1, 2, 7}) {
                oxState::VisitKinds visits;
                EXPECT_EQ(sweep(set.data, construct, true, threads, &visits), plain)
                    << set.visited << " construct " << construct << " threads " << threads;
                // Both ways the look-ahead takes visits off the sweep are taken.
                EXPECT_GT(visits.decided, 0u);
                EXPECT_GT(visits.drawn, 0u);
            }
        }
    }
}

TEST(SweepAhead, SameResultOnRepeatsAndOverhangs) {
    const Data d = makeRepeatData();
    const std::string plain = sweep(d, true, false, 1);
    ASSERT_NE(plain.find("Total 260 moving reads (out of 260)"), std::string::npos) << plain;
    for (int threads : {1, 3}) EXPECT_EQ(sweep(d, true, true, threads), plain) << "threads " << threads;
}

TEST(SweepAhead, CopiesShareTheirWorkWithoutChangingIt) {
    // Reads tie between the copies and draw; those that hang over the copies'
    // ends grow the window of the one they land on, which then differs
    // from its copies.
    const Data d = makeCopiesData();
    for (bool construct : {false, true}) {
        oxState::noteRepeats = false;
        const std::string plain = sweep(d, construct, false, 1);
        oxState::noteRepeats = true;
        ASSERT_NE(plain.find("Total 150 moving reads (out of 150)"), std::string::npos) << plain;
        ASSERT_NE(plain.find("drew\n"), std::string::npos);
        EXPECT_EQ(sweep(d, construct, false, 1), plain) << "construct " << construct;
        for (int threads : {1, 3})
            EXPECT_EQ(sweep(d, construct, true, threads), plain) << "construct " << construct << " threads " << threads;
    }
}
