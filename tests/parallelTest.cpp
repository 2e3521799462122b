// Work cut into parts: every part runs once, and a failure on any thread is
// raised on the calling one after all parts have ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "oxParallel.h"

TEST(RunInParts, EveryPartRunsOnce) {
    for (size_t parts : {size_t(0), size_t(1), size_t(7)}) {
        std::vector<std::atomic<int>> runs(parts);
        oxRunInParts(parts, [&](size_t part) { runs[part]++; });
        for (size_t part = 0; part < parts; part++) EXPECT_EQ(runs[part].load(), 1) << part;
    }
}

TEST(RunInParts, FailureOfAnotherThreadIsRaisedHere) {
    std::atomic<int> ended(0);
    EXPECT_THROW(oxRunInParts(5,
                              [&](size_t part) {
                                  ended++;
                                  if (part == 3) throw std::bad_alloc();
                                  if (part == 4) throw std::runtime_error("later part");
                              }),
                 std::bad_alloc);
    EXPECT_EQ(ended.load(), 5);
}

// Blocks made on threads reach the taker in block order, each once, with
// never more made ahead than the slots allow; a failure of a maker or of the
// taker stops the others and is raised here.
TEST(MakeInOrder, BlocksArriveInOrderWithBoundedLead) {
    const size_t blocks = 2000;
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        std::atomic<size_t> made(0);
        size_t taken = 0;
        size_t mostAhead = 0;
        oxMakeInOrder(
            blocks, threads,
            [&](size_t block, std::string& text) {
                // Uneven work, so that later blocks are often made first.
                for (size_t spin = 0; spin < (block * 7919) % 2000; spin++) made.load();
                text = std::to_string(block);
                made++;
            },
            [&](const std::string& text) {
                EXPECT_EQ(text, std::to_string(taken));
                taken++;
                mostAhead = std::max(mostAhead, made.load() - taken);
            });
        EXPECT_EQ(taken, blocks);
        const size_t makers = threads > 1 ? size_t(threads) - 1 : 1;
        EXPECT_LE(mostAhead, makers * blocksAheadPerThread);
    }
}

TEST(MakeInOrder, FailureStopsTheOthers) {
    const size_t blocks = 1000;
    for (bool makerFails : {true, false}) {
        SCOPED_TRACE(makerFails ? "a maker fails" : "the taker fails");
        std::atomic<size_t> made(0);
        size_t taken = 0;
        EXPECT_THROW(oxMakeInOrder(
                         blocks, 4,
                         [&](size_t block, std::string& text) {
                             if (makerFails && block == 100) throw std::runtime_error("make");
                             text = "x";
                             made++;
                         },
                         [&](const std::string&) {
                             if (!makerFails && taken == 100) throw std::runtime_error("take");
                             taken++;
                         }),
                     std::runtime_error);
        EXPECT_LE(taken, size_t(100));
        EXPECT_LT(made.load(), blocks);
    }
}
