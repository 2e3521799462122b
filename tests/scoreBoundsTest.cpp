// The score bounds hold around the aligner's best score, and the edit count
// is that of the read's two halves, each against its best stretch of the
// window, an undetermined window base matching any read base: at most the
// whole read's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "oxAlign2.h"
#include "oxScoreBounds.h"

namespace {
// The table of edit distances, the window's ends free.
int fewestEditsByTable(const oxBaseVec& read, const oxBaseVec& window) {
    std::vector<std::vector<int>> t(window.size() + 1, std::vector<int>(read.size() + 1, 0));
    for (size_t k = 0; k <= read.size(); k++) t[0][k] = int(k);
    int fewest = int(read.size());
    for (size_t i = 1; i <= window.size(); i++) {
        for (size_t k = 1; k <= read.size(); k++) {
            const bool equal = window[i - 1] == nBases || window[i - 1] == read[k - 1];
            t[i][k] = std::min({t[i - 1][k] + 1, t[i][k - 1] + 1, t[i - 1][k - 1] + (equal ? 0 : 1)});
        }
        fewest = std::min(fewest, t[i][read.size()]);
    }
    return fewest;
}

oxBaseVec randomBases(std::mt19937& rng, int n, double undetermined) {
    std::uniform_int_distribution<int> base(0, nBases - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    oxBaseVec v(n);
    for (oxBase& b : v) b = unit(rng) < undetermined ? nBases : oxBase(base(rng));
    return v;
}

const oxAlignCosts scoring = {std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), 0};
}  // namespace

TEST(ScoreBounds, EditsAreThoseOfTheHalvesAtMostTheWholeReads) {
    std::mt19937 rng(11);
    // Read lengths around the word boundaries of the halves.
    for (const int lenB : {1, 10, 63, 64, 65, 100, 127, 128})
        for (const int lenA : {1, lenB, lenB + 15})
            for (const double undetermined : {0.0, 0.1})
                for (int round = 0; round < 10; round++) {
                    const oxBaseVec read = randomBases(rng, lenB, 0);
                    oxBaseVec window = randomBases(rng, lenA, undetermined);
                    if (round % 2 == 1)  // mostly the read itself
                        for (int i = 0; i < std::min(lenA, lenB); i += 7) window[i] = read[i];
                    const int half = (lenB + 1) / 2;
                    const int halves = fewestEditsByTable(oxBaseVec(read.begin(), read.begin() + half), window) +
                                       fewestEditsByTable(oxBaseVec(read.begin() + half, read.end()), window);
                    const int edits = oxEditsAtLeast(read.data(), lenB, window.data(), lenA);
                    EXPECT_EQ(edits, halves) << lenB << " " << lenA;
                    EXPECT_LE(edits, fewestEditsByTable(read, window)) << lenB << " " << lenA;
                }
}

// Side by side, each window against its own read, the counts are those of
// one at a time; five windows take two rounds of lanes.
TEST(ScoreBounds, EditsOfManyWindowsAreThoseOfEach) {
    std::mt19937 rng(13);
    for (const int lenB : {1, 2, 63, 64, 65, 101, 128})
        for (const int lenA : {1, lenB + 45})
            for (int count = 1; count <= 5; count++) {
                std::vector<oxBaseVec> reads, windows;
                std::vector<const oxBase*> readAt, windowAt;
                for (int w = 0; w < count; w++) {
                    reads.push_back(randomBases(rng, lenB, 0));
                    windows.push_back(randomBases(rng, lenA, w == 1 ? 0.1 : 0));
                    if (w == 2)  // mostly its read
                        for (int i = 0; i < std::min(lenA, lenB); i++) windows[w][i] = reads[w][i];
                }
                for (int w = 0; w < count; w++) {
                    readAt.push_back(reads[w].data());
                    windowAt.push_back(windows[w].data());
                }
                std::vector<int> edits(size_t(count), -1);
                oxEditsAtLeastMany(readAt.data(), lenB, windowAt.data(), lenA, count, edits.data());
                for (int w = 0; w < count; w++)
                    EXPECT_EQ(edits[w], oxEditsAtLeast(readAt[w], lenB, windowAt[w], lenA))
                        << lenB << " " << lenA << " " << count << " " << w;
            }
}

TEST(ScoreBounds, HoldAroundTheBestScore) {
    const oxAlignCosts padded = {std::log(0.01), std::log(0.01), std::log(0.97), std::log(0.25), std::log(0.01)};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> base(0, nBases - 1);
    const int lenB = 100, shift = 5, lenA = lenB + 15;
    for (const oxAlignCosts& costs : {scoring, padded}) {
        oxAlign2 core(lenA, lenB, costs);
        oxPairCosts pair;
        ASSERT_TRUE(oxPairCosts::fromTable(&core.m_cost[0][0], &pair));
        oxScoreBounds bounds;
        ASSERT_TRUE(oxScoreBounds::fromCosts(pair, core.m_gapCostA, core.m_gapCostB, core.m_padCost, &bounds));
        for (int round = 0; round < 200; round++) {
            // Unrelated windows, and copies of the read with errors and an
            // indel or a contig end now and then.
            oxBaseVec window = randomBases(rng, lenA, round % 5 == 0 ? 0.1 : 0);
            oxBaseVec read = randomBases(rng, lenB, 0);
            if (round % 3 != 0) {
                int from = shift + (round % 7 == 0 ? 1 : 0);
                for (int k = 0; k < lenB; k++) {
                    if (round % 11 == 0 && k == 50) from--;  // a base more in the read
                    const oxBase w = window[from + k];
                    read[k] = w == nBases || unit(rng) < 0.03 ? oxBase(base(rng)) : w;
                }
            }
            const double best = core.align(window.data(), lenA, read.data(), lenB, 9);
            EXPECT_LE(bounds.straight(read.data(), lenB, window.data(), lenA, shift), best + 1e-9) << round;
            EXPECT_GE(bounds.upper(read.data(), lenB, window.data(), lenA), best - 1e-9) << round;
        }
    }
}

TEST(ScoreBounds, NoBoundsWhereAPadOrAPairGainsOrAnEditBeatsAPair) {
    oxPairCosts pair = {std::log(0.97), std::log(0.01), std::log(0.25), 0};
    oxScoreBounds bounds;
    EXPECT_TRUE(oxScoreBounds::fromCosts(pair, -1, -1, 0, &bounds));
    EXPECT_FALSE(oxScoreBounds::fromCosts(pair, -1, -1, 0.5, &bounds));
    EXPECT_FALSE(oxScoreBounds::fromCosts(pair, -0.01, -1, 0, &bounds));
    pair.match = 0.1;
    EXPECT_FALSE(oxScoreBounds::fromCosts(pair, -1, -1, 0, &bounds));
    pair.match = std::log(0.97);
    pair.miss = -INFINITY;
    EXPECT_FALSE(oxScoreBounds::fromCosts(pair, -1, -1, 0, &bounds));
}

// Windows holding the read with a few edits, or sharing a stretch of it:
// the pieces tell edits only where the read makes them, and tell them for
// unrelated windows.
TEST(ScoreBounds, PiecesTellOnlyEditsTheReadMakes) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> base(0, nBases - 1), place(0, 1000);
    const int lenB = 100, lenA = lenB + 15;
    int told = 0;
    for (int round = 0; round < 300; round++) {
        const oxBaseVec read = randomBases(rng, lenB, 0);
        oxBaseVec window = randomBases(rng, lenA, round % 10 == 0 ? 0.02 : 0);
        if (round % 3 == 0) {
            // The read with a few substitutions, insertions and deletions.
            oxBaseVec copy = read;
            for (int e = round % 5; e > 0; e--) {
                const size_t at = size_t(place(rng)) % copy.size();
                if (e % 3 == 0)
                    copy[at] = oxBase(base(rng));
                else if (e % 3 == 1)
                    copy.insert(copy.begin() + long(at), oxBase(base(rng)));
                else
                    copy.erase(copy.begin() + long(at));
            }
            std::copy(copy.begin(), copy.begin() + long(std::min(copy.size(), window.size() - 5)), window.begin() + 5);
        } else if (round % 3 == 1) {
            // A shared stretch of 15 to 40 bases.
            const int length = 15 + round % 26, from = place(rng) % (lenB - length);
            std::copy(read.begin() + from, read.begin() + from + length, window.begin() + place(rng) % (lenA - length));
        }
        const int fewest = fewestEditsByTable(read, window);
        for (int pieces = 1; pieces <= lenB / oxPieceBases; pieces++) {
            if (!oxEditsReachByPieces(read.data(), lenB, window.data(), lenA, pieces)) continue;
            told++;
            EXPECT_GE(fewest, pieces) << "round " << round << ", " << pieces << " pieces";
        }
        if (round % 3 == 2 && round % 10 != 0) {  // unrelated: no piece of a third of the read occurs
            EXPECT_TRUE(oxEditsReachByPieces(read.data(), lenB, window.data(), lenA, 3)) << round;
        }
    }
    EXPECT_GT(told, 1000);

    // Nothing told where a base is undetermined or the pieces would be short.
    const oxBaseVec read = randomBases(rng, lenB, 0), window = randomBases(rng, lenA, 0);
    ASSERT_TRUE(oxEditsReachByPieces(read.data(), lenB, window.data(), lenA, 3));
    oxBaseVec undetermined = window;
    undetermined[60] = nBases;
    EXPECT_FALSE(oxEditsReachByPieces(read.data(), lenB, undetermined.data(), lenA, 3));
    oxBaseVec readN = read;
    readN[0] = nBases;
    EXPECT_FALSE(oxEditsReachByPieces(readN.data(), lenB, window.data(), lenA, 3));
    EXPECT_FALSE(oxEditsReachByPieces(read.data(), lenB, window.data(), lenA, lenB / oxPieceBases + 1));
    EXPECT_FALSE(oxEditsReachByPieces(read.data(), lenB, window.data(), lenA, 0));

    // Told where the window holds each piece's first bases but not the
    // piece: a search by those bases alone would refuse.
    const int longPieces = lenB / (oxPieceBases + 1);
    oxBaseVec heads = randomBases(rng, lenA, 0);
    for (int p = 0, at = 0; p < longPieces; p++, at += oxPieceBases + 1) {
        const int from = lenB * p / longPieces;
        std::copy(read.begin() + from, read.begin() + from + oxPieceBases, heads.begin() + at);
        heads[size_t(at + oxPieceBases)] = oxBase((read[size_t(from + oxPieceBases)] + 1) % nBases);
    }
    EXPECT_TRUE(oxEditsReachByPieces(read.data(), lenB, heads.data(), lenA, longPieces));
    EXPECT_GE(fewestEditsByTable(read, heads), longPieces);

    // Refused where any one piece lies at the window's first or last place.
    for (int pieces = 1; pieces <= lenB / oxPieceBases; pieces++)
        for (int p = 0; p < pieces; p++) {
            const int from = lenB * p / pieces, length = lenB * (p + 1) / pieces - from;
            for (const int at : {0, lenA - length}) {
                oxBaseVec holding = window;
                std::copy(read.begin() + from, read.begin() + from + length, holding.begin() + at);
                EXPECT_FALSE(oxEditsReachByPieces(read.data(), lenB, holding.data(), lenA, pieces))
                    << pieces << " pieces, piece " << p << " at " << at;
            }
        }

    // A window too long for its codes to be listed is searched piece by
    // piece, to the same answers.
    const int longWindow = 300;
    oxBaseVec wide = randomBases(rng, longWindow, 0);
    EXPECT_TRUE(oxEditsReachByPieces(read.data(), lenB, wide.data(), longWindow, 3));
    std::copy(read.begin() + 2 * lenB / 3, read.end(), wide.end() - (lenB - 2 * lenB / 3));
    EXPECT_FALSE(oxEditsReachByPieces(read.data(), lenB, wide.data(), longWindow, 3));
}

TEST(ScoreBounds, EditsBelowAreTheFewestWhoseBoundLiesBelow) {
    oxAlign2 core(115, 100, scoring);
    oxPairCosts pair;
    ASSERT_TRUE(oxPairCosts::fromTable(&core.m_cost[0][0], &pair));
    oxScoreBounds bounds;
    ASSERT_TRUE(oxScoreBounds::fromCosts(pair, core.m_gapCostA, core.m_gapCostB, core.m_padCost, &bounds));
    const int lenB = 100;
    const double step = bounds.upper(lenB, 0) - bounds.upper(lenB, 1);
    for (int edits = 0; edits <= 6; edits++) {
        EXPECT_EQ(bounds.editsBelow(lenB, bounds.upper(lenB, edits) + step / 2, 12), edits);
        EXPECT_EQ(bounds.editsBelow(lenB, bounds.upper(lenB, edits), 12), edits + 1) << "strictly below";
    }
    EXPECT_EQ(bounds.editsBelow(lenB, bounds.upper(lenB, 5), 4), -1);
}
