// zelbind: links object files and libraries into one absolute executable, as the command files describe
// the device's memory.
#include "Linker.h"
#include "OutOfMemory.h"
#include "Parser.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"

#include <cstdio>
#include <iostream>
#include <string>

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

// A link is one short run whose tables grow to megabytes and are freed and made again phase after
// phase. Left to glibc, the first of each size is mapped afresh and unmapped when freed, and the top
// of the heap is given back whenever a phase ends, so every phase pays the page faults again; keeping
// what was freed for the next phase saves about 15% of the faults of a 5,000-object link.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // glibc's ceiling for the threshold
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

// Even so, the heap is touched a 4 KB page at a time, a fault each: 7,800 in a 5,000-object link. The
// heap is grown once by room for a large link, and the kernel is asked to back that room with 2 MB pages
// where it has them (it ignores the request where they are turned off). Untouched room costs nothing; a
// heap that outgrows it goes on in small pages, and so does a run that cannot have the room.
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

int run(int argc, char** argv) {
    Debug master("debug", 0);
    Linker linker;
    Parser parser;

    if (hasQuietArgument(argc, argv))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n", Version::linker(), Version::notice());

    parser.parse(argc, argv, linker);

    std::string err;
    bool linked = linker.run(err);
    if (master)
        linker.print(std::cout);
    if (linked)
        Error::terminate(0);
    if (!err.empty())
        Error::report(Error::error, "main()", err, false);
    Error::terminate(1);
}

} // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    preferLargePagesForHeap();
    return runEndingOutOfMemory(run, argc, argv);
}
