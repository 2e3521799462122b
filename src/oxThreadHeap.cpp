#include "oxThreadHeap.h"

#include <cstdlib>
#include <vector>

void oxGrowThreadHeap(size_t bytes) {
#if defined(__GLIBC__)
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
