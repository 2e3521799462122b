#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "oxThreadHeap.h"

namespace {

bool largePagesOnAdvice() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos || line.find("[always]") != std::string::npos;
}

// Of the memory mapped in [from, to), the share of resident bytes on 2 MB
// pages, from the process's own map.
double largePageShare(uintptr_t from, uintptr_t to) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    double resident = 0, large = 0;
    while (std::getline(maps, line)) {
        // A mapping's first line starts with its address range.
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            inside = start < to && end > from;
            continue;
        }
        if (!inside) continue;
        double kb = 0;
        if (line.rfind("Rss:", 0) == 0 && std::sscanf(line.c_str(), "Rss: %lf", &kb) == 1) resident += kb;
        if (line.rfind("AnonHugePages:", 0) == 0 && std::sscanf(line.c_str(), "AnonHugePages: %lf", &kb) == 1)
            large += kb;
    }
    return resident > 0 ? large / resident : 0;
}

// Grows the calling thread's heap as a piece of a reads file does, makes
// records of the size of a read's bases in the room, and returns the share
// of their memory on 2 MB pages.
double recordsOnLargePages() {
    const size_t room = size_t(64) << 20, recordBytes = 112, records = room / 2 / recordBytes;
    oxGrowThreadHeap(room);
    std::vector<char*> made;
    made.reserve(records);
    for (size_t i = 0; i < records; i++) {
        made.push_back(static_cast<char*>(std::malloc(recordBytes)));
        made.back()[0] = 1;
    }
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (char* p : made) {
        low = std::min(low, reinterpret_cast<uintptr_t>(p));
        high = std::max(high, reinterpret_cast<uintptr_t>(p) + recordBytes);
    }
    const double share = largePageShare(low, high);
    for (char* p : made) std::free(p);
    return share;
}

// Runs the check in a child process: the allocator settings are the
// process's own.
int inChild(bool onOtherThread) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        oxPlanHeaps();
        double share = 0;
        if (onOtherThread)
            std::thread([&] { share = recordsOnLargePages(); }).join();
        else
            share = recordsOnLargePages();
        std::fprintf(stderr, "share of records on 2 MB pages: %.2f\n", share);
        _exit(share >= 0.7 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The room a heap is grown by keeps its 2 MB pages, on the first thread as
// on the others: records made there later are mostly on large pages.
TEST(ThreadHeap, GrownRoomKeepsLargePages) {
    if (!oxGrowsThreadHeaps()) GTEST_SKIP() << "the heaps are grown only under the C library's own allocator";
    if (!largePagesOnAdvice()) GTEST_SKIP() << "the system gives no 2 MB pages on advice";
    EXPECT_EQ(inChild(false), 0) << "first thread";
    EXPECT_EQ(inChild(true), 0) << "another thread";
}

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
