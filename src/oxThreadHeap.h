// Heap capacity for a thread's coming allocations, reserved ahead in a few
// large steps, and pages faulted in on several threads.
#ifndef OX_THREAD_HEAP_H
#define OX_THREAD_HEAP_H

#include <cstddef>

// Sets the C library's allocator for a run that makes a million small
// records on many threads: the first thread's heap grows in 16 MB steps and
// no heap returns freed memory to the system; blocks below 16 MB come from
// the heaps, so that a heap can grow in a few large steps and a batch's
// lists reuse the memory of earlier batches. Call once, before threads start.
void oxPlanHeaps();

// Grows the calling thread's heap so that about `bytes` more can be
// allocated without asking the system again. The C library grows the heap
// of a thread other than the first a page at a time, each step a call that
// holds the process's whole memory map and stops the page faults of every
// other thread: many threads filling long-lived records at once wait on each
// other. The new memory is advised onto 2 MB pages where the system allows it.
// Elsewhere, and under a sanitizer's allocator, this does nothing.
void oxGrowThreadHeap(size_t bytes);
// Whether oxGrowThreadHeap grows heaps here.
bool oxGrowsThreadHeaps();

// Faults in the pages of `bytes` of fresh memory at `memory` on `parts`
// threads at once: the one thread that fills the memory next does not then
// stop at each page. Advises 2 MB pages where the system allows it. The
// memory holds no objects yet: a byte of each page is overwritten.
void oxFaultInPages(void* memory, size_t bytes, size_t parts);
// Where part `part` of `parts` of that memory starts: a multiple of `page`,
// and `bytes` for the part after the last. Each part ends where the next
// starts, so no page is touched by two threads.
size_t oxPartStart(size_t bytes, size_t parts, size_t part, size_t page);

// Reserves an empty list's capacity for n elements, its pages faulted in on
// `parts` threads, before one thread fills it.
template <class List>
void oxReserveWithPages(List& list, size_t n, size_t parts) {
    list.reserve(n);
    oxFaultInPages(list.data(), n * sizeof(*list.data()), parts);
}

#endif
