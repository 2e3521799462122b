#include "oxThreadHeap.h"

#include <cstdlib>
#include <vector>

// Only the C library's own allocator grows heaps this way; a sanitizer's
// allocator would only hold the blocks in its quarantine.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_OTHER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OX_OTHER_ALLOCATOR 1
#endif

void oxGrowThreadHeap(size_t bytes) {
#if defined(__GLIBC__) && !defined(OX_OTHER_ALLOCATOR)
    // Blocks below the smallest size the library maps apart from the heap;
    // freed, they join the heap's free top, which keeps its pages.
    const size_t block = size_t(64) << 10;
    std::vector<void*> blocks;
    blocks.reserve(bytes / block + 1);
    for (size_t done = 0; done < bytes; done += block) {
        void* b = std::malloc(block);
        if (b == nullptr) break;
        blocks.push_back(b);
    }
    for (void* b : blocks) std::free(b);
#else
    (void)bytes;
#endif
}
