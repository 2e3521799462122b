// The look-ahead's threads may run out of memory anywhere in preparing a
// batch: the reads they could not prepare are computed by the sweep, and
// the results stay those of a run without the look-ahead. This binary's
// allocator fails on request, so it runs on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "oxSweepAhead.h"
#include "sweepSupport.h"

namespace {
// Allocations by threads other than the test's own, or by every thread while
// everyThread is set, count down while this is not negative; the one that
// finds it at zero fails.
std::atomic<long> countdown(-1);
std::atomic<long> counted(0);
std::atomic<bool> everyThread(false);
const std::thread::id testThread = std::this_thread::get_id();
}  // namespace

void* operator new(size_t bytes) {
    if (countdown.load(std::memory_order_relaxed) >= 0 &&
        (everyThread.load(std::memory_order_relaxed) || std::this_thread::get_id() != testThread)) {
        counted++;
        if (countdown.fetch_sub(1) == 0) throw std::bad_alloc();
    }
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

TEST(LookAheadFailure, ReadsNotPreparedForWantOfMemoryAreComputedBySweep) {
    // Several batches: the sweep prepares some of them itself rather than
    // wait, and the look-ahead's thread the others.
    sweepsupport::Data d = sweepsupport::makeData();
    const std::vector<oxBaseVec> once = d.reads;
    while (d.reads.size() < 3 * oxSweepAhead::batchSize) d.reads.insert(d.reads.end(), once.begin(), once.end());
    const std::string plain = sweepsupport::sweep(d, true, false, 1);
    // How many allocations the look-ahead's thread makes, then failures
    // spread over them.
    countdown = std::numeric_limits<long>::max();
    counted = 0;
    ASSERT_EQ(sweepsupport::sweep(d, true, true, 2), plain);
    const long total = counted;
    ASSERT_GT(total, 1000);
    // The index build and the drawing of the order also run on threads of
    // their own, and a failure there ends the sweep with it; they make few
    // of the allocations.
    const long tries = 60;
    long completed = 0;
    for (long k = 0; k < tries; k++) {
        const long failing = total * k / tries + k % 7;
        countdown = failing;
        try {
            const std::string failed = sweepsupport::sweep(d, true, true, 2);
            countdown = -1;
            completed++;
            EXPECT_EQ(failed, plain) << "allocation " << failing << " of " << total << " failed";
        } catch (const std::bad_alloc&) {
            countdown = -1;
        }
    }
    EXPECT_GT(completed, tries / 2);
}

TEST(LookAheadFailure, CollectorStaysUsableWhenMakingRoomFailsHalfway) {
    // The collector's first hits make room for two lists; the second fails.
    oxSpikeLayout layout;
    ASSERT_TRUE(layout.plan({0}, {1000}, 200));
    std::vector<int> kept;
    std::thread([&] {
        oxSpikeCollector collector(layout);
        const std::vector<uint32_t> six(6, layout.origin[0] + 50);
        collector.start(oxSpikePolicy{SPIKE_HITS, 0});
        countdown = 1;
        EXPECT_THROW(collector.addAll(six.data(), six.data() + six.size(), 0), std::bad_alloc);
        countdown = -1;
        collector.start(oxSpikePolicy{SPIKE_HITS, 0});
        collector.addAll(six.data(), six.data() + six.size(), 0);
        collector.finish();
        kept = collector.kept();
    }).join();
    EXPECT_EQ(kept, std::vector<int>{0});
}

TEST(LookAheadFailure, SweepRunningOutOfMemoryOnAnyThreadRaisesBadAlloc) {
    // What the command turns into its out-of-memory message: wherever an
    // allocation fails, the sweep's own thread included, the sweep ends as
    // without the failure or raises std::bad_alloc; it never ends the
    // process otherwise.
    sweepsupport::Data d = sweepsupport::makeRepeatData();
    const std::string plain = sweepsupport::sweep(d, true, false, 1);
    everyThread = true;
    countdown = std::numeric_limits<long>::max();
    counted = 0;
    ASSERT_EQ(sweepsupport::sweep(d, true, true, 3), plain);
    const long total = counted;
    const long tries = 40;
    long raised = 0;
    for (long k = 0; k < tries; k++) {
        countdown = total * k / tries + k % 5;
        try {
            const std::string failed = sweepsupport::sweep(d, true, true, 3);
            countdown = -1;
            EXPECT_EQ(failed, plain);
        } catch (const std::bad_alloc&) {
            countdown = -1;
            raised++;
        }
    }
    everyThread = false;
    // Both outcomes occur: failures on the sweep's own thread raise, and
    // failures in the look-ahead's batches leave their reads to the sweep.
    // Their shares follow how the allocations fall between the threads.
    EXPECT_GE(raised, tries / 10);
    EXPECT_GE(tries - raised, tries / 10);
}
