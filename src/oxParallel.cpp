/*
 * Splits work over threads and hands failures back to the caller. oxRunInParts stores each part's
 * exception and raises one once every thread is joined. oxMakeInOrder runs on top of it: part 0
 * takes the texts in block order while the other parts make them into a ring of slots. One mutex
 * guards the counts, the slot marks and the stop flag; the texts are made and taken outside it.
 */
#include "oxParallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int oxThreadsFor(int setting) {
    if (setting > 0) return setting;
    // hardware_concurrency() may return 0 where the count is unknown, hence the floor of 1.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void oxRunInParts(size_t parts, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            // An exception that left a thread's function would end the program. Each part writes
            // only its own element, so no lock is needed.
            failed[part] = std::current_exception();
        }
    };
    // A part whose thread the system does not give runs here.
    std::vector<std::thread> threads;
    std::vector<size_t> here;
    for (size_t part = 1; part < parts; part++) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            here.push_back(part);
        }
    }
    if (parts > 0) run(0);
    for (size_t part : here) run(part);
    // run lets no exception out, so the joins are reached even after a failure; work may refer to
    // the caller's locals, which must outlive the threads.
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
}

void oxMakeInOrder(size_t blocks, int threads, const std::function<void(size_t, std::string&)>& make,
                   const std::function<void(const std::string&)>& take) {
    if (threads <= 1 || blocks <= 1) {
        std::string text;
        for (size_t block = 0; block < blocks; block++) {
            text.clear();
            make(block, text);
            take(text);
        }
        return;
    }
    // The calling thread takes; the others make. Block b is made into slot
    // b % slots once block b - slots has been taken, so a slot is never made
    // into while it is being taken.
    const size_t makers = size_t(threads) - 1;
    // With 4 threads there are 3 makers and 6 slots: block 7 goes into slot 1 and waits until
    // block 1 is taken.
    const size_t slots = makers * blocksAheadPerThread;
    const size_t noBlock = SIZE_MAX;
    std::vector<std::string> text(slots);
    std::vector<size_t> madeInSlot(slots, noBlock);
    std::mutex lock;
    std::condition_variable changed;
    size_t taken = 0;
    size_t claimed = 0;
    bool stopped = false;
    const auto stop = [&] {
        std::lock_guard<std::mutex> hold(lock);
        stopped = true;
        changed.notify_all();
    };
    oxRunInParts(makers + 1, [&](size_t part) {
        try {
            if (part == 0) {
                for (size_t block = 0; block < blocks; block++) {
                    const size_t slot = block % slots;
                    bool makeHere = false;
                    {
                        std::unique_lock<std::mutex> hold(lock);
                        // A block no maker has claimed yet is made here: the
                        // makers may not have threads of their own.
                        if (claimed == block) {
                            claimed++;
                            makeHere = true;
                        } else {
                            // The slot holds the block's number, not a flag, so a text from an
                            // earlier round cannot pass for this one.
                            changed.wait(hold, [&] { return stopped || madeInSlot[slot] == block; });
                            if (stopped) return;
                        }
                    }
                    if (makeHere) {
                        text[slot].clear();
                        make(block, text[slot]);
                    }
                    take(text[slot]);
                    std::lock_guard<std::mutex> hold(lock);
                    madeInSlot[slot] = noBlock;
                    taken = block + 1;
                    changed.notify_all();
                }
                return;
            }
            for (;;) {
                size_t block;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    if (stopped || claimed == blocks) return;
                    block = claimed++;
                    // The block is claimed before the wait, so part 0 will wait for it rather than
                    // make it. The block part 0 needs next equals taken and so never waits here.
                    changed.wait(hold, [&] { return stopped || block < taken + slots; });
                    if (stopped) return;
                }
                std::string& slotText = text[block % slots];
                slotText.clear();
                make(block, slotText);
                std::lock_guard<std::mutex> hold(lock);
                madeInSlot[block % slots] = block;
                changed.notify_all();
            }
        } catch (...) {
            // Wakes the parts waiting on the condition, which then return; the rethrow lets
            // oxRunInParts record the failure.
            stop();
            throw;
        }
    });
}
