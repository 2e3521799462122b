#include "oxThreadHeap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "oxHugePages.h"
#include "oxParallel.h"

// Only the C library's own allocator grows heaps this way; a sanitizer's
// allocator would only hold the blocks in its quarantine.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OX_OTHER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OX_OTHER_ALLOCATOR 1
#endif
#if defined(__GLIBC__) && !defined(OX_OTHER_ALLOCATOR)
#define OX_GROWS_HEAPS 1
#endif

namespace {
const int heapStepBytes = 16 << 20;
// A block this much below heapStepBytes still comes from the heap, with the
// library's few bytes of its own beside it.
const size_t blockMarginBytes = 64 << 10;
}  // namespace

void oxPlanHeaps() {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, heapStepBytes);
    mallopt(M_MMAP_THRESHOLD, heapStepBytes);
    // Memory returned to the system and requested again would come without
    // the advice of oxGrowThreadHeap: on small pages.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

void oxGrowThreadHeap(size_t bytes) {
#if defined(OX_GROWS_HEAPS)
    // Blocks the library takes from the heap once oxPlanHeaps has run; freed,
    // they join the heap's free top, which keeps its pages. The library
    // writes a few bytes at each block's border before the advice is given,
    // and a 2 MB page that holds them stays small: the blocks are as large
    // as the heap gives them.
    const size_t block = size_t(heapStepBytes) - blockMarginBytes;
    std::vector<void*> blocks;
    blocks.reserve(bytes / block + 1);
    for (size_t done = 0; done < bytes; done += block) {
        void* b = std::malloc(block);
        if (b == nullptr) break;
        blocks.push_back(b);
    }
    // The advice covers whole 2 MB pages only: blocks that follow each other
    // but for the heap's few bytes between them are advised as one, so that
    // the pages across their borders are large too.
    std::sort(blocks.begin(), blocks.end());
    const uintptr_t between = 64;
    for (size_t i = 0; i < blocks.size();) {
        const uintptr_t from = reinterpret_cast<uintptr_t>(blocks[i]);
        uintptr_t to = from + block;
        for (i++; i < blocks.size() && reinterpret_cast<uintptr_t>(blocks[i]) <= to + between; i++)
            to = reinterpret_cast<uintptr_t>(blocks[i]) + block;
        oxAdviseHugePages(reinterpret_cast<void*>(from), to - from);
    }
    for (void* b : blocks) std::free(b);
#else
    (void)bytes;
#endif
}

bool oxGrowsThreadHeaps() {
#if defined(OX_GROWS_HEAPS)
    return true;
#else
    return false;
#endif
}

void oxFaultInPages(void* memory, size_t bytes, size_t parts) {
    const size_t page = 4096;                     // the smallest page: a larger one is then touched more than once
    const size_t leastPerPart = size_t(1) << 20;  // less is not worth a thread
    parts = std::max<size_t>(1, std::min(parts, bytes / leastPerPart));
    unsigned char* const first = static_cast<unsigned char*>(memory);
    oxAdviseHugePages(memory, bytes);
    oxRunInParts(parts, [&](size_t part) {
        volatile unsigned char* const touched = first;
        const size_t end = oxPartStart(bytes, parts, part + 1, page);
        for (size_t at = oxPartStart(bytes, parts, part, page); at < end; at += page) touched[at] = 0;
    });
}

size_t oxPartStart(size_t bytes, size_t parts, size_t part, size_t page) {
    if (part >= parts) return bytes;
    return bytes * part / parts / page * page;
}
