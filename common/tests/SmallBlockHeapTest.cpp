// The console programs' operator new, which this test program uses for everything it allocates: blocks
// of every size are aligned and apart, freed blocks are used again whichever way they are freed, and a
// size that cannot be had is refused as the standard says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Block {
    uint8_t* at;
    size_t bytes;
};

// A block freed by its size, where the compiler lets a caller tell it; else without.
void freeBySize(void* block, size_t bytes) {
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, bytes);
#else
    static_cast<void>(bytes);
    ::operator delete(block);
#endif
}

uint8_t patternOf(size_t index) {
    return static_cast<uint8_t>(index * 31 + 7);
}

// Blocks of sizes up to beyond the largest small one, some freed by size and some without, in a random
// order, with new ones made in between: every block keeps the bytes written into it.
TEST(SmallBlockHeap, BlocksOfEverySizeAreAlignedAndKeepTheirBytes) {
    std::mt19937 random(12345);
    std::vector<Block> live;
    auto make = [&](size_t bytes) {
        uint8_t* at = static_cast<uint8_t*>(::operator new(bytes));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u) << bytes;
        std::memset(at, patternOf(live.size()), bytes);
        live.push_back({at, bytes});
    };
    auto intact = [&](size_t index) {
        const Block& block = live[index];
        return std::all_of(block.at, block.at + block.bytes,
                           [&](uint8_t byte) { return byte == patternOf(index); });
    };
    for (size_t bytes = 0; bytes <= 600; ++bytes)
        make(bytes);
    for (int round = 0; round < 20000; ++round)
        make(random() % 700);
    for (size_t k = 0; k < live.size(); ++k)
        ASSERT_TRUE(intact(k)) << live[k].bytes;

    std::shuffle(live.begin(), live.end(), random);
    for (size_t k = 0; k < live.size() / 2; ++k) {
        if (k % 2 == 0)
            freeBySize(live[k].at, live[k].bytes);
        else
            ::operator delete(live[k].at);
    }
    live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
    for (size_t k = 0; k < live.size(); ++k)
        std::memset(live[k].at, patternOf(k), live[k].bytes);
    for (int round = 0; round < 20000; ++round)
        make(random() % 700);
    for (size_t k = 0; k < live.size(); ++k)
        ASSERT_TRUE(intact(k)) << live[k].bytes;
    for (const Block& block : live)
        ::operator delete(block.at);
}

// Freed blocks of a class are its next ones: making as many again takes no new memory, whether they were
// freed by size or not, and in whatever order. Twice a megabyte of them lies in more than one region. The
// size is one that neither the test's containers nor the framework ask for, so that the class's freed
// blocks are only these.
TEST(SmallBlockHeap, FreedBlocksAreUsedAgain) {
    std::mt19937 random(777);
    for (bool bySize : {true, false}) {
        SCOPED_TRACE(bySize);
        constexpr size_t BYTES = 488;
        constexpr size_t COUNT = 2 * 1024 * 1024 / BYTES;
        std::vector<void*> first;
        for (size_t k = 0; k < COUNT; ++k)
            first.push_back(::operator new(BYTES));
        std::vector<void*> freed = first;
        std::shuffle(freed.begin(), freed.end(), random);
        for (void* block : freed) {
            if (bySize)
                freeBySize(block, BYTES);
            else
                ::operator delete(block);
        }
        std::vector<void*> again;
        for (size_t k = 0; k < COUNT; ++k)
            again.push_back(::operator new(BYTES));
        EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(first.begin(), first.end()));
        for (void* block : again)
            freeBySize(block, BYTES);
    }
}

TEST(SmallBlockHeap, ASizeThatCannotBeHadIsRefused) {
    const size_t huge = SIZE_MAX / 2;
    EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_THROW(static_cast<void>(::operator new[](huge)), std::bad_alloc);
    // A block of no bytes is a block of its own.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, b);
    ::operator delete(a);
    freeBySize(b, 0);
}

// Containers and strings, whose memory the standard library frees by size or not as it pleases.
TEST(SmallBlockHeap, StandardContainersLiveOnIt) {
    std::vector<std::unique_ptr<std::string>> texts;
    for (int k = 0; k < 50000; ++k)
        texts.push_back(
            std::make_unique<std::string>(static_cast<size_t>(k % 300), static_cast<char>('a' + k % 26)));
    std::set<int> numbers;
    for (int k = 0; k < 50000; ++k)
        numbers.insert(k * 7 % 50000);
    for (size_t k = 0; k < texts.size(); k += 2)
        texts[k].reset();
    for (size_t k = 1; k < texts.size(); k += 2)
        EXPECT_EQ(*texts[k], std::string(k % 300, static_cast<char>('a' + k % 26)));
    EXPECT_EQ(numbers.size(), 50000u);
}

} // namespace
