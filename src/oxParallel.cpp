#include "oxParallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

int oxThreadsFor(int setting) {
    if (setting > 0) return setting;
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void oxRunInParts(size_t parts, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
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
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
}
