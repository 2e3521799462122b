// Work cut into parts that run at the same time.
#ifndef OX_PARALLEL_H
#define OX_PARALLEL_H

#include <cstddef>
#include <functional>
#include <string>

// Runs work(part) for every part from 0 to parts - 1: part 0 on the calling
// thread, each other part on a thread of its own (or on the calling thread
// when the system gives no more threads). Returns when all have
// ended; a failure raised by any part, such as running out of memory, is
// then raised again here (the failure of the lowest part).
void oxRunInParts(size_t parts, const std::function<void(size_t)>& work);

// Makes the text of blocks 0 to blocks - 1 with make(block, text) on up to
// `threads` threads and hands each text to take(text) on the calling thread,
// in block order, as soon as it and every block before it are made. At most
// blocksAheadPerThread blocks per making thread are held at once, so memory
// stays bounded however many blocks there are. A failure raised by make or
// take stops the others and is raised again here.
void oxMakeInOrder(size_t blocks, int threads, const std::function<void(size_t, std::string&)>& make,
                   const std::function<void(const std::string&)>& take);
const size_t blocksAheadPerThread = 2;

// The threads a setting asks for: the setting itself when positive, else one
// per available core.
int oxThreadsFor(int setting);

#endif
