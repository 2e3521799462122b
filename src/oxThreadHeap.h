// Room for a thread's coming allocations, made ahead in a few large steps.
#ifndef OX_THREAD_HEAP_H
#define OX_THREAD_HEAP_H

#include <cstddef>

// Grows the calling thread's heap so that about `bytes` more can be
// allocated without asking the system again. The C library grows the heap
// of a thread other than the first a page at a time, each step a call that
// holds the process's whole memory map and stops the page faults of every
// other thread: many threads filling long-lived records at once wait on each
// other. Elsewhere, and under a sanitizer's allocator, this does nothing.
void oxGrowThreadHeap(size_t bytes);

#endif
