// The console programs' operator new and delete. Blocks of up to 512 bytes come by size class, 16 bytes
// apart: each class carves its blocks from spans of 64 KB one after the other, and gives the blocks freed
// in its spans again before it carves more. Larger blocks come from malloc.
//
// A link makes a few hundred thousand blocks of a few dozen bytes and frees few of them. malloc gives each
// a header and looks through its bins for it: a 5,000-object link took an eighth less processor time
// here than there. A freed block stays with its class until the program ends, which a short run can
// afford; only a class's own blocks take its place.
//
// The programs link this unit, and so do the benchmarks that run their work in process and this unit's
// own tests; nothing else does. A sanitizer build leaves it out and keeps a heap of its own to check every
// block.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The head of every span: which of its blocks were freed, one bit each, so that they are given again in
// the order of their addresses. A class takes its freed blocks span by span and, in a span, from the
// lowest one up: a run that frees its tables and makes them again walks memory as it was first carved,
// where blocks taken in the order they were freed lay anywhere, and each cost a cache miss. Linking the
// 10,000-function call graph after the 1,000-function one, again and again in one process, took 11.1 to
// 11.6 times as long when freed blocks were given last freed first, and 10.0 to 10.2 times as long
// in the order of their addresses.
struct SpanHead {
    SpanHead* nextFreeing; // the next span of the class with freed blocks, while this one is listed
    uint32_t freed;        // how many bits are set
    uint32_t firstWord;    // no bit is set in the words before it
    uint32_t listed;
    // The bits follow the head.
    uint64_t* bits() { return reinterpret_cast<uint64_t*>(this + 1); }
};

constexpr size_t MOST_BLOCKS_PER_SPAN = SPAN_BYTES / GRAIN;

// What every block given or freed asks of its class, made once per class: both divide by the block's
// size. A span's first block lies after its head, whose bits are as many as the class's blocks. A block's
// number in its span comes from its offset past the head, in grains, by a multiplication: a reciprocal of
// 32 bits is exact for the offsets of a span's blocks and divisors up to the classes' count.
struct ClassLayouts {
    size_t headBytes[CLASSES];
    uint64_t reciprocal[CLASSES];
    constexpr ClassLayouts() : headBytes{}, reciprocal{} {
        for (size_t sizeClass = 0; sizeClass < CLASSES; ++sizeClass) {
            const size_t blocks = SPAN_BYTES / ((sizeClass + 1) * GRAIN);
            headBytes[sizeClass] = (sizeof(SpanHead) + (blocks + 63) / 64 * 8 + GRAIN - 1) / GRAIN * GRAIN;
            reciprocal[sizeClass] = ((uint64_t{1} << 32) + sizeClass) / (sizeClass + 1);
        }
    }
};
constexpr ClassLayouts LAYOUTS;

constexpr size_t headBytes(size_t sizeClass) {
    return LAYOUTS.headBytes[sizeClass];
}

constexpr uint32_t blockNumber(size_t grains, size_t sizeClass) {
    return static_cast<uint32_t>(grains * LAYOUTS.reciprocal[sizeClass] >> 32);
}

constexpr bool reciprocalsAreExact() {
    for (size_t sizeClass = 0; sizeClass < CLASSES; ++sizeClass)
        for (size_t block = 0; block * (sizeClass + 1) < MOST_BLOCKS_PER_SPAN; ++block)
            if (blockNumber(block * (sizeClass + 1), sizeClass) != block)
                return false;
    return true;
}
static_assert(reciprocalsAreExact());

struct SizeClass {
    SpanHead* freeing = nullptr; // the spans with freed blocks, the one they are taken from first
    char* next = nullptr;        // the current span's first block not given out yet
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

// A region's pages are faulted in one by one as its spans are used. Asking the system to fill each
// region as it is taken (MADV_POPULATE_WRITE) halved the 5,000-object link's page faults and left its
// processor time as it was: making the pages zero is the cost, not the faults.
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
    char* const base = reinterpret_cast<char*>(gCurrentRegion->base + span * SPAN_BYTES);
    std::memset(base, 0, headBytes(sizeClass));
    blocks.next = base + headBytes(sizeClass);
    blocks.end =
        blocks.next + (SPAN_BYTES - headBytes(sizeClass)) / blockBytes(sizeClass) * blockBytes(sizeClass);
    return true;
}

// The lowest freed block of the class's first span that has one; null when none has.
void* takeFreed(SizeClass& blocks, size_t sizeClass) {
    while (SpanHead* span = blocks.freeing) {
        if (span->freed > 0) {
            uint32_t word = span->firstWord;
            while (span->bits()[word] == 0)
                ++word;
            const uint32_t bit = static_cast<uint32_t>(std::countr_zero(span->bits()[word]));
            span->bits()[word] &= span->bits()[word] - 1;
            span->firstWord = word;
            --span->freed;
            return reinterpret_cast<char*>(span) + headBytes(sizeClass) +
                   (size_t{word} * 64 + bit) * blockBytes(sizeClass);
        }
        span->listed = 0;
        blocks.freeing = span->nextFreeing;
    }
    return nullptr;
}

void* takeSmall(size_t sizeClass) {
    SizeClass& blocks = gClasses[sizeClass];
    if (void* block = takeFreed(blocks, sizeClass))
        return block;
    if (blocks.next == blocks.end && !takeSpan(blocks, sizeClass))
        return std::malloc(blockBytes(sizeClass));
    void* block = blocks.next;
    blocks.next += blockBytes(sizeClass);
    return block;
}

// A span that gets its first freed block goes after the one its class takes from now, which it goes on
// taking from.
void giveBack(void* block, size_t sizeClass) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    SpanHead* const span = reinterpret_cast<SpanHead*>(at & ~uintptr_t{SPAN_BYTES - 1});
    const size_t grains = (at - reinterpret_cast<uintptr_t>(span) - headBytes(sizeClass)) / GRAIN;
    const uint32_t number = blockNumber(grains, sizeClass);
    span->bits()[number / 64] |= uint64_t{1} << (number % 64);
    ++span->freed;
    span->firstWord = std::min(span->firstWord, number / 64);
    if (span->listed)
        return;
    span->listed = 1;
    SizeClass& blocks = gClasses[sizeClass];
    if (!blocks.freeing) {
        span->nextFreeing = nullptr;
        blocks.freeing = span;
        return;
    }
    span->nextFreeing = blocks.freeing->nextFreeing;
    blocks.freeing->nextFreeing = span;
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

// A block's size tells its class, but not whether a span or malloc gave it: a freed block is found by
// its address either way.
void operator delete(void* block, size_t) noexcept {
    release(block);
}

void operator delete[](void* block, size_t) noexcept {
    release(block);
}
