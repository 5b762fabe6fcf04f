// Every 16-bit word of every family: validity, and for the valid words decoding, operands, encoding and a
// disassembly line, with second words of every kind after the two-word instructions.
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Sweep {
    int instSet;
    int extendedMode;
    unsigned validWords;
};

// The valid words: Core12 decodes 4,049 of the 4,096 values of bits 0-11 and Core14 16,013 of the 16,384
// values of bits 0-13, whatever the bits above; Core16 63,496 words; Core16E 65,114 in the extended mode and
// 64,089 without it (0xE800-0xEBFF and 0x0014 are extended-only).
const Sweep kSweeps[] = {
    {INSTSET_CORE12, 0, 4049 * 16}, {INSTSET_CORE14, 0, 16013 * 4}, {INSTSET_CORE16, 0, 63496},
    {INSTSET_CORE16E, 1, 65114},    {INSTSET_CORE16E, 0, 64089},
};

// Second words to try after a two-word instruction: continuations, and words that continue nothing.
const uint16_t kSecondWords[] = {0xF000, 0xFFFF, 0xF5A5, 0x0000, 0x0002, 0xEE40, 0xE800, 0x1234};

class AllWords : public testing::TestWithParam<Sweep> {};

TEST_P(AllWords, ValidWordsDecodeEncodeAndDisassemble) {
    const Sweep sweep = GetParam();
    const int set = sweep.instSet;
    unsigned valid = 0;
    for (uint32_t w32 = 0; w32 <= 0xFFFF; ++w32) {
        const uint16_t word = static_cast<uint16_t>(w32);
        int isValid = isOpcodeValid(word, set, sweep.extendedMode);
        ASSERT_TRUE(isValid == 0 || isValid == 1) << word;
        if (!isValid) {
            continue;
        }
        ++valid;
        const int type = getInstType(word, set);
        ASSERT_GE(type, 1) << word;
        ASSERT_LE(type, 104) << word;

        // The type's own opcode and the word's own operand values leave the word as it is.
        uint16_t again = word;
        setInstType(&again, type, set);
        setOperandOne(&again, getOperandOne(word, set), set);
        setOperandTwo(&again, getOperandTwo(word, set), set);
        setOperandThree(&again, getOperandThree(word, set), set);
        ASSERT_EQ(again, word);

        const std::string name = getInstName(type);
        const int words = hasWord2(type, set) ? 1 + static_cast<int>(std::size(kSecondWords)) : 1;
        for (int i = 0; i < words; ++i) {
            const uint16_t word2 = i == 0 ? 0xF000 : kSecondWords[i - 1];
            uint8_t used = 0;
            const char* line = disasm(0xFFFFFFF0u + static_cast<uint32_t>(i) * 2u, word, word2, &used, set,
                                      sweep.extendedMode);
            ASSERT_NE(line, nullptr);
            const std::string text(line);
            ASSERT_LT(text.size(), 40u) << text;
            ASSERT_EQ(text.compare(0, name.size(), name), 0) << text;
            ASSERT_GE(text.size(), 10u) << text;
            const bool continued = hasWord2(type, set) && (word2 & 0xF000) == 0xF000;
            ASSERT_EQ(used, continued ? 2 : 1) << text;
            ASSERT_EQ(text.find("???") != std::string::npos, hasWord2(type, set) && !continued) << text;
        }
    }
    EXPECT_EQ(valid, sweep.validWords);
}

std::string sweepName(const testing::TestParamInfo<Sweep>& info) {
    const char* const names[] = {"", "Core14", "Core16", "Core12", "Core16E"};
    return std::string(names[info.param.instSet]) + (info.param.extendedMode ? "Extended" : "");
}

// A line written into a caller's text is disasm's line, also when the word was met before; after it,
// within DISASM_ROOM, there are blanks at most, and nothing past the room is touched. A line kept for a
// caller is the word's line at any address and before any second word; a pair's, its line at any address.
TEST_P(AllWords, LinesWrittenIntoACallersTextAreDisasmsLines) {
    const Sweep sweep = GetParam();
    constexpr char UNTOUCHED = '#';
    unsigned keptWords = 0;
    unsigned keptPairs = 0;
    for (uint32_t w32 = 0; w32 <= 0xFFFF; ++w32) {
        const uint16_t word = static_cast<uint16_t>(w32);
        if (!isOpcodeValid(word, sweep.instSet, sweep.extendedMode))
            continue;
        size_t keptLength = 0;
        const char* kept = nullptr;
        for (int round = 0; round < 3; ++round) {
            if (round > 0 && !kept)
                kept = keptDisasmLine(word, sweep.instSet, sweep.extendedMode, &keptLength);
            if (kept) {
                ASSERT_LE(keptLength, 31u) << word;
                ASSERT_EQ(std::string(kept + keptLength, 31 - keptLength), std::string(31 - keptLength, ' '))
                    << word;
            }
            const uint32_t address = round == 0 ? 0x100u : round == 1 ? 0x2000u : 0xFFFFFFF0u;
            const uint16_t word2 = round == 0 ? 0xF123 : round == 1 ? 0x1234 : 0xF000;
            char text[DISASM_ROOM + 16];
            std::memset(text, UNTOUCHED, sizeof text);
            uint8_t usedInto = 0;
            const size_t length =
                disasmInto(text, address, word, word2, &usedInto, sweep.instSet, sweep.extendedMode);
            uint8_t used = 0;
            const std::string line = disasm(address, word, word2, &used, sweep.instSet, sweep.extendedMode);
            ASSERT_EQ(std::string(text, length), line) << word;
            ASSERT_EQ(usedInto, used) << word;
            if (kept) {
                ASSERT_EQ(std::string(kept, keptLength), line) << word;
                ASSERT_EQ(used, 1) << word;
                keptWords += round == 2 ? 1 : 0;
            }
            size_t pairLength = 0;
            uint8_t pairUsed = 0;
            const char* pair =
                keptDisasmPair(word, word2, sweep.instSet, sweep.extendedMode, &pairLength, &pairUsed);
            if (pair) {
                ASSERT_TRUE(hasWord2(getInstType(word, sweep.instSet), sweep.instSet)) << word;
                const std::string kept(pair, pairLength);
                ASSERT_EQ(kept, line) << word;
                ASSERT_EQ(pairUsed, used) << word;
                ASSERT_EQ(kept,
                          disasm(address + 0x1000, word, word2, &used, sweep.instSet, sweep.extendedMode))
                    << word;
                keptPairs += round == 2 ? 1 : 0;
            }
            for (size_t k = length; k < sizeof text; ++k)
                ASSERT_TRUE(text[k] == UNTOUCHED || (k < DISASM_ROOM && text[k] == ' '))
                    << word << " at " << k;
        }
    }
    // Most words' lines depend on the word alone; on Core16E, a two-word instruction's on both words.
    EXPECT_GT(keptWords, sweep.validWords / 2);
    EXPECT_EQ(keptPairs > 0, sweep.instSet == INSTSET_CORE16E);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, AllWords, testing::ValuesIn(kSweeps), sweepName);

TEST(AllWords, Core16DecodesAndReencodesIntoAZeroWord) {
    // Every bit of a Core16 word is opcode or operand, except the ignored bits of TLRD, TLWT, MOVLR, MOVLB.
    for (uint32_t w32 = 0; w32 <= 0xFFFF; ++w32) {
        const uint16_t word = static_cast<uint16_t>(w32);
        if (!isOpcodeValid(word, INSTSET_CORE16, 0)) {
            continue;
        }
        const int type = getInstType(word, INSTSET_CORE16);
        uint16_t built = 0;
        setInstType(&built, type, INSTSET_CORE16);
        setOperandOne(&built, getOperandOne(word, INSTSET_CORE16), INSTSET_CORE16);
        setOperandTwo(&built, getOperandTwo(word, INSTSET_CORE16), INSTSET_CORE16);
        setOperandThree(&built, getOperandThree(word, INSTSET_CORE16), INSTSET_CORE16);
        uint16_t ignored = type == INST_TLRD || type == INST_TLWT ? 0x0100
                           : type == INST_MOVLR                   ? 0x010F
                           : type == INST_MOVLB                   ? 0x00F0
                                                                  : 0;
        ASSERT_EQ(built, word & ~ignored) << word;
    }
}

TEST(AllWords, Core16EExtendedOnlyWordsAreTheOnlyDifferenceBetweenTheModes) {
    for (uint32_t w32 = 0; w32 <= 0xFFFF; ++w32) {
        const uint16_t word = static_cast<uint16_t>(w32);
        const bool extendedOnly = (word >= 0xE800 && word <= 0xEBFF) || word == 0x0014;
        ASSERT_EQ(isOpcodeValid(word, INSTSET_CORE16E, 0) == 0 &&
                      isOpcodeValid(word, INSTSET_CORE16E, 1) == 1,
                  extendedOnly)
            << word;
    }
}

} // namespace
