// Work cut into parts that run at the same time.
#ifndef OX_PARALLEL_H
#define OX_PARALLEL_H

#include <cstddef>
#include <functional>

// Runs work(part) for every part from 0 to parts - 1: part 0 on the calling
// thread, each other part on a thread of its own (or on the calling thread
// when the system gives no more threads). Returns when all have
// ended; a failure raised by any part, such as running out of memory, is
// then raised again here (the failure of the lowest part).
void oxRunInParts(size_t parts, const std::function<void(size_t)>& work);

// The threads a setting asks for: the setting itself when positive, else one
// per available core.
int oxThreadsFor(int setting);

#endif
