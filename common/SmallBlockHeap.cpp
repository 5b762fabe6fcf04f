// The console programs' operator new and delete. Blocks of up to 512 bytes come by size class, 16 bytes
// apart: each class carves its blocks from spans of 64 KB one after the other, and keeps the blocks freed
// on a list of its own for its next ones. Larger blocks come from malloc.
//
// A link makes a few hundred thousand blocks of a few dozen bytes and frees few of them. malloc gives each
// a header and looks through its bins for it: a 5,000-object link took an eighth less processor time
// here than there. A freed block stays with its class until the program ends, which a short run can
// afford; only a class's own blocks take its place.
//
// The programs link this unit, and so do the benchmarks that run their work in process and this unit's
// own tests; nothing else does. A sanitizer build leaves it out and keeps a heap of its own to check every
// block.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <sys/single_threaded.h>
#endif

namespace {

constexpr size_t GRAIN = 16; // the blocks' sizes and alignment, as operator new must give them
constexpr size_t LARGEST_SMALL = 512;
constexpr size_t CLASSES = LARGEST_SMALL / GRAIN;
constexpr size_t SPAN_BYTES = 64 * 1024;
// Spans are handed out of regions this large, aligned to their size, so that the region of any block is
// found from its address.
constexpr size_t REGION_BYTES = 1024 * 1024;
constexpr size_t SPANS_PER_REGION = REGION_BYTES / SPAN_BYTES;
// Slots of the table of regions; it is never filled beyond half, 4 GB of small blocks. Past that, malloc
// gives the small blocks too.
constexpr size_t REGION_SLOTS = 8192;
constexpr size_t MOST_REGIONS = REGION_SLOTS / 2;

static_assert(REGION_BYTES % SPAN_BYTES == 0 && SPANS_PER_REGION <= 255);

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* freed = nullptr;
    char* next = nullptr; // the current span's first block not given out yet
    char* end = nullptr;
};

struct Region {
    uintptr_t base = 0;                       // 0: an empty slot
    uint8_t spanClass[SPANS_PER_REGION] = {}; // 0 for a span not handed out, else its class plus one
};

// All of it starts zero, before any constructor runs: operator new may be called from any of them.
constinit SizeClass gClasses[CLASSES];
constinit Region gRegions[REGION_SLOTS];
constinit size_t gRegionCount = 0;
constinit Region* gCurrentRegion = nullptr;
constinit size_t gSpansHandedOut = SPANS_PER_REGION;
constinit std::atomic_flag gLock;

size_t blockBytes(size_t sizeClass) {
    return (sizeClass + 1) * GRAIN;
}

size_t classOf(size_t bytes) {
    return bytes == 0 ? 0 : (bytes - 1) / GRAIN;
}

size_t firstSlotOf(uintptr_t base) {
    return static_cast<size_t>((base / REGION_BYTES) * 0x9E3779B97F4A7C15ull >> 51) % REGION_SLOTS;
}

// The region that holds `at`, or null for a block that malloc gave.
Region* regionOf(const void* at) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(at) & ~uintptr_t{REGION_BYTES - 1};
    for (size_t slot = firstSlotOf(base);; slot = (slot + 1) % REGION_SLOTS) {
        if (gRegions[slot].base == base)
            return &gRegions[slot];
        if (gRegions[slot].base == 0)
            return nullptr;
    }
}

bool takeRegion() {
    if (gRegionCount >= MOST_REGIONS)
        return false;
    void* memory = std::aligned_alloc(REGION_BYTES, REGION_BYTES);
    if (!memory)
        return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory);
    size_t slot = firstSlotOf(base);
    while (gRegions[slot].base != 0)
        slot = (slot + 1) % REGION_SLOTS;
    gRegions[slot].base = base;
    ++gRegionCount;
    gCurrentRegion = &gRegions[slot];
    gSpansHandedOut = 0;
    return true;
}

bool takeSpan(SizeClass& blocks, size_t sizeClass) {
    if (gSpansHandedOut == SPANS_PER_REGION && !takeRegion())
        return false;
    const size_t span = gSpansHandedOut++;
    gCurrentRegion->spanClass[span] = static_cast<uint8_t>(sizeClass + 1);
    blocks.next = reinterpret_cast<char*>(gCurrentRegion->base + span * SPAN_BYTES);
    blocks.end = blocks.next + SPAN_BYTES / blockBytes(sizeClass) * blockBytes(sizeClass);
    return true;
}

void* takeSmall(size_t sizeClass) {
    SizeClass& blocks = gClasses[sizeClass];
    if (FreeBlock* block = blocks.freed) {
        // The next block to give is asked for now: freed blocks lie anywhere, and the one after it is
        // found only in it.
        blocks.freed = block->next;
        __builtin_prefetch(blocks.freed);
        return block;
    }
    if (blocks.next == blocks.end && !takeSpan(blocks, sizeClass))
        // A block of the class's whole size: one freed by its size goes to the class's list.
        return std::malloc(blockBytes(sizeClass));
    void* block = blocks.next;
    blocks.next += blockBytes(sizeClass);
    return block;
}

void giveBack(void* block, size_t sizeClass) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = gClasses[sizeClass].freed;
    gClasses[sizeClass].freed = freed;
}

// Held by every call while the program has threads; a program that never starts one never waits.
class HeapLock {
public:
    HeapLock() : cTaken(hasThreads()) {
        if (cTaken)
            while (gLock.test_and_set(std::memory_order_acquire)) {
            }
    }
    ~HeapLock() {
        if (cTaken)
            gLock.clear(std::memory_order_release);
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    static bool hasThreads() {
#if defined(__GLIBC__)
        return !__libc_single_threaded;
#else
        return true;
#endif
    }
    bool cTaken;
};

void* tryAllocate(size_t bytes) {
    if (bytes > LARGEST_SMALL)
        return std::malloc(bytes);
    HeapLock lock;
    return takeSmall(classOf(bytes));
}

void* allocate(size_t bytes) {
    for (;;) {
        if (void* block = tryAllocate(bytes))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void release(void* block) {
    if (!block)
        return;
    HeapLock lock;
    if (Region* region = regionOf(block)) {
        const size_t span = (reinterpret_cast<uintptr_t>(block) - region->base) / SPAN_BYTES;
        giveBack(block, region->spanClass[span] - 1u);
        return;
    }
    std::free(block);
}

// A block whose size its owner tells: one of up to LARGEST_SMALL bytes is of that size's class, whether a
// span or malloc gave it.
void release(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes > LARGEST_SMALL) {
        std::free(block);
        return;
    }
    HeapLock lock;
    giveBack(block, classOf(bytes));
}

} // namespace

void* operator new(size_t bytes) {
    return allocate(bytes);
}

void* operator new[](size_t bytes) {
    return allocate(bytes);
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, size_t bytes) noexcept {
    release(block, bytes);
}

void operator delete[](void* block, size_t bytes) noexcept {
    release(block, bytes);
}
