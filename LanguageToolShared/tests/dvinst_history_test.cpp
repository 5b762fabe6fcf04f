// Lines do not depend on what was disassembled before: words of all four families, in both Core16E modes,
// at changing addresses and before changing next words, met once and met again in an order drawn from
// fixed seeds, each line held against a model that keeps nothing between calls.
#include "DisasmModel.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace disasm_model;

// Words that programs repeat and words that make each case of a line: a small pool drawn again and again,
// and now and then any word.
class WordSource {
public:
    explicit WordSource(uint32_t seed) : cRandom(seed) {
        for (int i = 0; i < 24; ++i)
            cPool.push_back(static_cast<uint16_t>(cRandom()));
        const uint16_t special[] = {0xEF00, 0xEC00, 0xED05, 0xEE1F, 0xC123, 0xEB05, 0xEB85, 0xF000,
                                    0xFFFF, 0xF123, 0xE0FF, 0xD3FF, 0xD400, 0x245F, 0x6A00, 0x0014,
                                    0xE800, 0x000A, 0x0000, 0x0062, 0x0065, 0x0006};
        cPool.insert(cPool.end(), std::begin(special), std::end(special));
    }
    uint16_t next() {
        const uint32_t choice = cRandom() % 4;
        if (choice == 0)
            return static_cast<uint16_t>(cRandom());
        const uint32_t at = cRandom() % cPool.size();
        return cPool[at];
    }
    uint32_t draw(uint32_t bound) { return cRandom() % bound; }

private:
    std::mt19937 cRandom;
    std::vector<uint16_t> cPool;
};

constexpr int kSets[] = {INSTSET_CORE12, INSTSET_CORE14, INSTSET_CORE16, INSTSET_CORE16E};
constexpr uint32_t kSeedsPerShard = 10;
constexpr int kCallsPerSeed = 4000;

class DisasmHistory : public testing::TestWithParam<uint32_t> {};

TEST_P(DisasmHistory, EveryLineIsTheModelsWhateverCameBefore) {
    const uint32_t first = GetParam() * kSeedsPerShard + 1;
    for (uint32_t seed = first; seed < first + kSeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WordSource source(seed);
        for (int call = 0; call < kCallsPerSeed; ++call) {
            const int instSet = kSets[source.draw(4)];
            const int extended = instSet == INSTSET_CORE16E ? static_cast<int>(source.draw(3)) : 0;
            const uint16_t word = source.next();
            const uint16_t next = source.next();
            // Targets that wrap below 0 and past the top of the 32 bits, and any in program memory.
            const uint32_t addressChoice = source.draw(4);
            const uint32_t offset = source.draw(0x200000);
            const uint32_t addresses[] = {0, 0x1000, offset, 0xFFFFFF00u + (offset & 0xFE)};
            const uint32_t address = addresses[addressChoice];
            if (!isOpcodeValid(word, instSet, extended)) {
                EXPECT_EQ(match(instSet, word, extended != 0), nullptr) << std::hex << word;
                continue;
            }
            ASSERT_NE(match(instSet, word, extended != 0), nullptr) << std::hex << word;
            const Line expected = modelLine(instSet, address, word, next, extended != 0);
            const std::string what = "set " + std::to_string(instSet) + " mode " + std::to_string(extended) +
                                     " at " + hex(address) + " words " + hex(word) + " " + hex(next);
            uint8_t wordsUsed = 0xEE;
            if (source.draw(2) == 0) {
                EXPECT_EQ(disasm(address, word, next, &wordsUsed, instSet, extended), expected.text) << what;
            } else {
                char room[DISASM_ROOM + 8];
                std::fill(std::begin(room), std::end(room), '#');
                const size_t length = disasmInto(room, address, word, next, &wordsUsed, instSet, extended);
                EXPECT_EQ(std::string(room, length), expected.text) << what;
                for (size_t k = length; k < DISASM_ROOM; ++k)
                    EXPECT_TRUE(room[k] == ' ' || room[k] == '#') << what << " at " << k;
                for (size_t k = DISASM_ROOM; k < sizeof room; ++k)
                    EXPECT_EQ(room[k], '#') << what << " past the room at " << k;
            }
            EXPECT_EQ(wordsUsed, expected.wordsUsed) << what;
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, DisasmHistory, testing::Range<uint32_t>(0, 6));

} // namespace
