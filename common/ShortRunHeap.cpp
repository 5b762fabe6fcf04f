#include "ShortRunHeap.h"

// Any library header tells whether this is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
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

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The heap below the first 2 MB boundary stays in small pages, and the next blocks would begin there, the
// file read first among them. glibc carves a block from the top of the heap, where the room's block
// began: its chunk starts 16 bytes before its bytes, and takes 8 bytes more than asked. A block that
// fills the head up to 16 bytes before the boundary makes the next one begin on it. It is kept for the
// run, and costs the one page its header is on.
void keepHeadBelowLargePages(std::allocator<char>& allocator, uintptr_t block, uintptr_t boundary) {
    constexpr uintptr_t SIZE_FIELD = 8;
    constexpr uintptr_t SMALLEST_CHUNK = 32;
    static char* head = nullptr;
    const uintptr_t headBytes = boundary - block;
    if (head != nullptr || boundary < block + SMALLEST_CHUNK)
        return;
    try {
        head = allocator.allocate(headBytes - SIZE_FIELD);
    } catch (const std::bad_alloc&) {
    }
}
#endif

// Even so, the heap is touched a 4 KB page at a time, a fault each. The heap is grown once by room for a
// large run, and the kernel is asked to back that room with 2 MB pages where it has them (it ignores the
// request where they are turned off). Untouched room costs nothing; a heap that outgrows it goes on in
// small pages, and so does a run that cannot have the room.
void preferLargePagesForHeap() {
// The sanitizers' allocator stands in for glibc's, and would only mark a block of the room's size.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
    constexpr size_t ROOM = 64 << 20;
    constexpr int DEFAULT_MMAP_MAX = 65536; // glibc's
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    if (before == static_cast<uintptr_t>(-1))
        return;
    // One block of the room's size grows the heap by it; it goes back at once. Only the ends of the
    // block are written, and no 2 MB page of the room lies around them: a page touched before the
    // request would leave its 2 MB in small pages. The block must come from the heap, not a mapping of
    // its own. (An allocator's call, unlike a new-expression, is not optimized away.)
    std::allocator<char> allocator;
    mallopt(M_MMAP_MAX, 0);
    uintptr_t block = 0;
    try {
        char* room = allocator.allocate(ROOM);
        block = reinterpret_cast<uintptr_t>(room);
        allocator.deallocate(room, ROOM);
    } catch (const std::bad_alloc&) {
    }
    mallopt(M_MMAP_MAX, DEFAULT_MMAP_MAX);
    // Under another allocator than glibc's (such as a checker's), the block lies elsewhere and the heap
    // did not grow.
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    if (block < before - LARGE_PAGE || block + ROOM > after)
        return;
    const uintptr_t first = (before + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t last = (block + ROOM) & ~(LARGE_PAGE - 1);
    if (last <= first)
        return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    keepHeadBelowLargePages(allocator, block, first);
#endif
}

} // namespace

void prepareHeapForShortRun() {
    keepFreedMemoryForReuse();
    preferLargePagesForHeap();
}
