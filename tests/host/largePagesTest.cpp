// How much of the memory the heaps grow by lies on 2 MB pages: depends on
// the host's transparent huge page setting and on what its memory is backed
// by, so it runs under the ctest label "host" only.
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
