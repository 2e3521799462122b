// The alignment-only sweep leaves exactly the same state and prints exactly
// the same lines whether it computes ahead or not, with any number of
// threads, also on reads whose placement involves random draws.
#include <gtest/gtest.h>

#include <string>

#include "sweepSupport.h"

using sweepsupport::Data;
using sweepsupport::makeData;
using sweepsupport::makeRepeatData;
using sweepsupport::readData;
using sweepsupport::sweep;

TEST(SweepAhead, SameResultWithAndWithoutLookAhead) {
    const Data d = makeData();
    for (bool construct : {false, true}) {
        const std::string plain = sweep(d, construct, false, 1);
        ASSERT_NE(plain.find("Total 430 moving reads (out of 430)"), std::string::npos) << plain;
        ASSERT_NE(plain.find("drew\n"), std::string::npos);
        // Ties between the repeat's copies and between the orientations of
        // random reads make the sweep draw.
        for (int threads : {1, 2, 7})
            EXPECT_EQ(sweep(d, construct, true, threads), plain) << "construct " << construct << " threads " << threads;
    }
}

TEST(SweepAhead, SameResultOnRepeatsAndOverhangs) {
    const Data d = makeRepeatData();
    const std::string plain = sweep(d, true, false, 1);
    ASSERT_NE(plain.find("Total 260 moving reads (out of 260)"), std::string::npos) << plain;
    for (int threads : {1, 3}) EXPECT_EQ(sweep(d, true, true, threads), plain) << "threads " << threads;
}

TEST(SweepAhead, SameResultOnOverhangsWithNAndContigCopies) {
    const Data d = readData("tests/data/overhangs/reads.fa", "tests/data/overhangs/contigs.fa");
    for (bool construct : {false, true}) {
        const std::string plain = sweep(d, construct, false, 1);
        ASSERT_NE(plain.find("Total 176 moving reads (out of 176)"), std::string::npos) << plain;
        ASSERT_NE(plain.find("drew\n"), std::string::npos);
        for (int threads : {1, 2, 5})
            EXPECT_EQ(sweep(d, construct, true, threads), plain) << "construct " << construct << " threads " << threads;
    }
}
