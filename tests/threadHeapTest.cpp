#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxThreadHeap.h"

// The parts of a room fault in adjoining ranges that start on a page: every
// page is touched by exactly one thread, also where a part's share of the
// bytes ends inside a page.
TEST(ThreadHeap, PartsShareNoPage) {
    const size_t page = 4096;
    const struct {
        size_t bytes, parts;
    } cases[] = {{size_t(3) << 20, 3}, {(size_t(5) << 20) + 123, 4}, {(size_t(2) << 20) + page / 2, 7}, {page * 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.parts) + " parts");
        EXPECT_EQ(oxPartStart(c.bytes, c.parts, 0, page), 0u);
        EXPECT_EQ(oxPartStart(c.bytes, c.parts, c.parts, page), c.bytes);
        for (size_t part = 1; part < c.parts; part++) {
            const size_t start = oxPartStart(c.bytes, c.parts, part, page);
            EXPECT_EQ(start % page, 0u) << "part " << part;
            EXPECT_GT(start, oxPartStart(c.bytes, c.parts, part - 1, page)) << "part " << part;
        }
    }
}

// Room faulted in on several threads is all there and zeroed where touched;
// under the thread sanitizer this also shows that no two threads write one
// byte.
TEST(ThreadHeap, FaultInOnThreads) {
    const size_t bytes = (size_t(6) << 20) + 1000;
    std::vector<unsigned char> room(bytes, 1);
    oxFaultInPages(room.data(), bytes, 5);
    for (size_t at = 0; at < bytes; at += 4096) ASSERT_EQ(room[at], 0) << "byte " << at;
}
