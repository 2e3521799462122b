// Storage for large tables that are read at random, such as the k-mer index:
// backed by 2 MB pages where the system allows it, so that a look-up does
// not also miss the address translation cache. Behaves as std::allocator,
// except that elements made without a value are left uninitialised: a large
// table filled right after its resize does not pay for zeroing it first.
#ifndef OX_HUGE_PAGES_H
#define OX_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Advises 2 MB pages for those that lie wholly inside [memory, memory +
// bytes), where the system allows it. Advice only: small pages still work.
inline void oxAdviseHugePages(void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(memory) + hugePage - 1) / hugePage * hugePage;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(memory) + bytes) / hugePage * hugePage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

template <class T>
struct oxHugePageAllocator {
    using value_type = T;
    static constexpr size_t pageBytes = size_t(2) << 20;

    oxHugePageAllocator() = default;
    template <class U>
    oxHugePageAllocator(const oxHugePageAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < pageBytes) return static_cast<T*>(::operator new(bytes));
        const size_t rounded = (bytes + pageBytes - 1) / pageBytes * pageBytes;
        void* p = std::aligned_alloc(pageBytes, rounded);
        if (p == nullptr) throw std::bad_alloc();
        oxAdviseHugePages(p, rounded);
        return static_cast<T*>(p);
    }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < pageBytes)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const oxHugePageAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const oxHugePageAllocator<U>&) const {
        return false;
    }
};

template <class T>
using oxHugeVector = std::vector<T, oxHugePageAllocator<T>>;

#endif
