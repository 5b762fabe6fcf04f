#include "ShortRunHeap.h"

// Any library header tells whether this is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <cstdint>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Blocks of every size come from the heap, and what is freed stays there for the next table, so that a
// program that frees and makes its tables again phase after phase pays the page faults once.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // glibc's ceiling for the threshold
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

// Even so, the heap is touched a 4 KB page at a time, a fault each. The heap is grown once by room for a
// large run, and the kernel is asked to back that room with 2 MB pages where it has them (it ignores the
// request where they are turned off). Untouched room costs nothing; a heap that outgrows it goes on in
// small pages, and so does a run that cannot have the room.
void preferLargePagesForHeap() {
#if defined(__GLIBC__) && defined(__linux__)
    constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
    constexpr int ROOM = 64 << 20;
    constexpr int DEFAULT_TOP_PAD = 128 << 10; // glibc's
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    // A block larger than the heap's free top makes glibc grow the heap by the padding as well; it goes
    // back at once. (An allocator's call, unlike a new-expression, is not optimized away.)
    mallopt(M_TOP_PAD, ROOM);
    try {
        std::allocator<char> allocator;
        allocator.deallocate(allocator.allocate(LARGE_PAGE), LARGE_PAGE);
    } catch (const std::bad_alloc&) {
    }
    mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t first = (before + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t last = after & ~(LARGE_PAGE - 1);
    if (before != static_cast<uintptr_t>(-1) && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

} // namespace

void prepareHeapForShortRun() {
    keepFreedMemoryForReuse();
    preferLargePagesForHeap();
}
