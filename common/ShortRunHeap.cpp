#include "ShortRunHeap.h"

// Any library header tells whether this is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Blocks of every size come from the heap, and what is freed stays there for the next table, so that a
// program that frees and makes its tables again phase after phase pays the page faults once.
//
// The heap stays in 4 KB pages. Asking for 2 MB pages gave a tenth of the faults, but the pages came from
// free blocks that a virtual machine's host had taken back: a link run after a few idle seconds then took
// nearly four times the processor time (the host backs each such page anew). In them, runs straight after
// one another were a few percent faster at the median, but a quarter of them took three times as long.
// Small pages come from memory the system has just used.
void prepareHeapForShortRun() {
#ifdef __GLIBC__
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // glibc's ceiling for the threshold
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}
