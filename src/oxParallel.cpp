#include "oxParallel.h"

#include <exception>
#include <thread>
#include <vector>

void oxRunInParts(size_t parts, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; part++) threads.emplace_back(run, part);
    if (parts > 0) run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
}
