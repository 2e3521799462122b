// Packed bases: codes read back as given at every length, with N (four bits a
// base) and without (two bits a base), the reverse complement, and sequences
// that outlive copies, blocks and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "oxPackedBases.h"

namespace {

oxBaseVec randomCodes(size_t n, std::mt19937& rng, oxBase highest = nBases) {
    std::uniform_int_distribution<int> code(0, highest);
    oxBaseVec v(n);
    for (oxBase& b : v) b = oxBase(code(rng));
    return v;
}

oxBaseVec reverseComplement(oxBaseVec v) {
    std::reverse(v.begin(), v.end());
    for (oxBase& b : v) b = b < nBases ? oxBase(3 - b) : b;
    return v;
}

// Every way of reading the codes back gives the bases packed.
void expectHolds(const oxPackedBases& packed, const oxBaseVec& bases) {
    ASSERT_EQ(packed.size(), bases.size());
    EXPECT_EQ(packed.empty(), bases.empty());
    EXPECT_EQ(packed.unpack(), bases);
    EXPECT_TRUE(packed == bases);
    for (size_t i = 0; i < bases.size(); i++) ASSERT_EQ(packed[i], bases[i]) << "at " << i;
    oxBaseVec reverse = {1, 2, 3};  // the output's old content must not show through
    packed.reverseComplementInto(reverse);
    EXPECT_EQ(reverse, reverseComplement(bases));
}

TEST(PackedBases, CodesAndReverseComplementAtEveryLength) {
    std::mt19937 rng(7);
    const size_t ownBlock = oxPackedBases::sharedBlockBytes;  // too long to share a block
    struct Case {
        const char* name;
        oxBaseVec bases;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one base", {2}},
        {"one N", {nBases}},
        {"two", {0, 3}},
        {"three", {3, 0, 2}},
        {"four", {1, 3, 0, 2}},
        {"five", {3, 3, 0, 1, 2}},
        {"odd, N last", {0, 1, 2, 3, nBases}},
        {"N first and last", {nBases, 1, 1, nBases}},
        {"all N", oxBaseVec(9, nBases)},
        {"101 random", randomCodes(101, rng)},
        {"101 random, no N", randomCodes(101, rng, 3)},
        {"102 random, one N",
         [&] {
             oxBaseVec v = randomCodes(102, rng, 3);
             v[57] = nBases;
             return v;
         }()},
        {"own block, odd", randomCodes(ownBlock + 1, rng)},
        {"own block, odd, no N", randomCodes(ownBlock + 3, rng, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectHolds(oxPackedBases(c.bases), c.bases);
    }
    // Bases unequal to the packed ones, by length or by one code.
    const oxPackedBases acgtn(oxBaseVec{0, 1, 2, 3, nBases});
    EXPECT_FALSE(acgtn == (oxBaseVec{0, 1, 2, 3}));
    EXPECT_FALSE(acgtn == (oxBaseVec{0, 1, 2, 3, 3}));
    EXPECT_FALSE(oxPackedBases() == oxBaseVec{0});
}

// Sequences spread over several shared blocks, some dropped and some copied
// (a copy shares its codes): the survivors still read back, also once the
// sequences packed after them reuse their blocks.
TEST(PackedBases, SequencesOutliveCopiesAndNeighbours) {
    std::mt19937 rng(11);
    const size_t count = 3 * oxPackedBases::sharedBlockBytes / oxPackedBases::bytesFor(101);
    std::vector<oxBaseVec> bases;
    std::vector<oxPackedBases> packed;
    for (size_t i = 0; i < count; i++) {
        bases.push_back(randomCodes(50 + i % 101, rng));
        packed.emplace_back(bases.back());
    }
    std::vector<oxPackedBases> copies;
    for (size_t i = 0; i < count; i += 3) copies.push_back(packed[i]);
    for (size_t i = 0; i < count; i++)
        if (i % 2 == 0) packed[i] = oxPackedBases();
    std::vector<oxPackedBases> later;
    for (size_t i = 0; i < count; i++) later.emplace_back(randomCodes(77, rng));
    for (size_t i = 0; i < count; i++) {
        if (i % 3 == 0) {
            ASSERT_TRUE(copies[i / 3] == bases[i]) << "copy of " << i;
        }
        if (i % 2 == 1) {
            ASSERT_TRUE(packed[i] == bases[i]) << "sequence " << i;
        }
    }
    packed.clear();
    for (size_t i = 0; i < copies.size(); i++) ASSERT_TRUE(copies[i] == bases[3 * i]) << "copy of " << 3 * i;
}

// Packed on threads that end before their sequences are read and dropped here.
TEST(PackedBases, SequencesOutliveTheThreadsThatPackedThem) {
    const int threads = 4;
    const size_t perThread = 2 * oxPackedBases::sharedBlockBytes / oxPackedBases::bytesFor(100);
    std::vector<std::vector<oxBaseVec>> bases(threads);
    std::vector<std::vector<oxPackedBases>> packed(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            std::mt19937 rng{unsigned(t)};
            for (size_t i = 0; i < perThread; i++) {
                bases[size_t(t)].push_back(randomCodes(100, rng));
                packed[size_t(t)].emplace_back(bases[size_t(t)].back());
            }
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < threads; t++)
        for (size_t i = 0; i < perThread; i++)
            ASSERT_TRUE(packed[size_t(t)][i] == bases[size_t(t)][i]) << "thread " << t << ", sequence " << i;
}

}  // namespace
