// Work cut into parts: every part runs once, and a failure on any thread is
// raised on the calling one after all parts have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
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
