#pragma once
// Shared pieces of the instruction-set tests: which types each family has, and one check that walks a
// word through everything the public operations say about it.
#include "dvinst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// The assertion report of every internal consistency failure of the instruction sets.
inline const char* const kDvinstAbort = "Assertion failed: 0, file LanguageToolShared/dvinst";

// The types of each family, written out from the grouping of the mnemonics over the families.
inline std::set<int> typesOf(int instSet) {
    const std::vector<int> all4 = {4,  6,  7,  9,  17, 18, 19, 22, 24, 26, 27, 33,  34, 35,
                                   37, 38, 40, 41, 50, 54, 59, 68, 77, 83, 85, 103, 104};
    const std::vector<int> c12c14c16e = {45};
    const std::vector<int> c12c14 = {25, 60, 71, 74, 100};
    const std::vector<int> c14c16c16e = {2, 67, 69, 81};
    const std::vector<int> c16c16e = {5,  20, 28, 29, 30, 31, 32, 39, 44, 48, 55,
                                      56, 61, 70, 72, 73, 75, 76, 78, 84, 101};
    const std::vector<int> c16only = {42, 47, 49, 51, 58, 86, 87, 96, 97};
    const std::vector<int> c16eOnly = {1,  3,  8,  10, 11, 12, 13, 14, 15, 16, 21, 23, 36,
                                       43, 46, 52, 53, 57, 62, 63, 64, 65, 66, 79, 80, 82,
                                       88, 89, 90, 91, 92, 93, 94, 95, 98, 99, 102};
    std::vector<std::vector<int>> groups;
    switch (instSet) {
    case INSTSET_CORE12:
        groups = {all4, c12c14c16e, c12c14};
        break;
    case INSTSET_CORE14:
        groups = {all4, c12c14c16e, c12c14, c14c16c16e};
        break;
    case INSTSET_CORE16:
        groups = {all4, c14c16c16e, c16c16e, c16only};
        break;
    case INSTSET_CORE16E:
        groups = {all4, c12c14c16e, c14c16c16e, c16c16e, c16eOnly};
        break;
    }
    std::set<int> types;
    for (const auto& group : groups) {
        types.insert(group.begin(), group.end());
    }
    return types;
}

// One instruction word and everything the operations say about it.
struct WordCase {
    uint16_t word;
    int type;
    uint16_t operand[3];
    int operandCount; // hasOperandOne .. hasOperandThree: 1 for the first operandCount operands
    const char* text; // the disassembly line, whole
    // Core16E only: the word that follows, the extended mode and the words the line covers.
    uint16_t word2 = 0;
    int extendedMode = 0;
    uint8_t wordsUsed = 1;
    // The word the encoding starts from: 0, except where the opcode alone would decode as an earlier row.
    uint16_t encodeFrom = 0;
    uint32_t address = 0x1000;
};

inline std::string describe(const WordCase& c) {
    char text[64];
    std::snprintf(text, sizeof text, "word 0x%04x, type %d (%s), mode %d", c.word, c.type,
                  getInstName(c.type), c.extendedMode);
    return text;
}

// Decode, operands, validity, properties, encoding with the setters, and the disassembly line.
inline void checkWordCase(int instSet, const WordCase& c) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(isOpcodeValid(c.word, instSet, c.extendedMode), 1);
    EXPECT_EQ(getInstType(c.word, instSet), c.type);
    EXPECT_EQ(getOperandOne(c.word, instSet), c.operand[0]);
    EXPECT_EQ(getOperandTwo(c.word, instSet), c.operand[1]);
    EXPECT_EQ(getOperandThree(c.word, instSet), c.operand[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(getOperand(c.word, instSet, i), c.operand[i]) << "operand index " << i;
        EXPECT_EQ(hasOperand(static_cast<uint16_t>(c.type), instSet, i), i < c.operandCount ? 1 : 0)
            << "operand index " << i;
    }
    EXPECT_EQ(hasOperandOne(c.type, instSet), c.operandCount >= 1 ? 1 : 0);
    EXPECT_EQ(hasOperandTwo(c.type, instSet), c.operandCount >= 2 ? 1 : 0);
    EXPECT_EQ(hasOperandThree(c.type, instSet), c.operandCount >= 3 ? 1 : 0);

    uint16_t built = c.encodeFrom;
    setInstType(&built, c.type, instSet);
    setOperandOne(&built, c.operand[0], instSet);
    setOperandTwo(&built, c.operand[1], instSet);
    setOperandThree(&built, c.operand[2], instSet);
    EXPECT_EQ(built, c.word) << "encoded with the setters";

    uint8_t used = 0xAA;
    EXPECT_EQ(std::string(disasm(c.address, c.word, c.word2, &used, instSet, c.extendedMode)), c.text);
    EXPECT_EQ(used, c.wordsUsed);
}

// The cases cover each type of the family exactly once.
inline void expectEveryTypeOnce(int instSet, const std::vector<WordCase>& cases) {
    std::multiset<int> covered;
    for (const WordCase& c : cases) {
        covered.insert(c.type);
    }
    std::set<int> expected = typesOf(instSet);
    EXPECT_EQ(std::set<int>(covered.begin(), covered.end()), expected);
    EXPECT_EQ(covered.size(), expected.size());
}

// setInstType on a word: the word before, the type, the word after.
struct EncodeCase {
    uint16_t from;
    int type;
    uint16_t to;
};

inline void checkEncodes(int instSet, const std::vector<EncodeCase>& cases) {
    for (const EncodeCase& c : cases) {
        uint16_t word = c.from;
        setInstType(&word, c.type, instSet);
        EXPECT_EQ(word, c.to) << getInstName(c.type) << " on 0x" << std::hex << c.from;
    }
}

// An operand setter on a word: the word before, the operand (1 to 3), the value, the word after.
struct SetCase {
    uint16_t from;
    int operand;
    uint16_t value;
    uint16_t to;
};

inline void checkSets(int instSet, const std::vector<SetCase>& cases) {
    for (const SetCase& c : cases) {
        uint16_t word = c.from;
        if (c.operand == 1)
            setOperandOne(&word, c.value, instSet);
        else if (c.operand == 2)
            setOperandTwo(&word, c.value, instSet);
        else
            setOperandThree(&word, c.value, instSet);
        EXPECT_EQ(word, c.to) << std::hex << "operand " << c.operand << " = 0x" << c.value << " on 0x"
                              << c.from;
    }
}

// A mnemonic looked up in a mode: the type found, or 0 when none is (the type argument is then left alone).
struct MnemonicCase {
    const char* name;
    int extendedMode;
    int type;
};

inline void checkMnemonics(int instSet, const std::vector<MnemonicCase>& cases) {
    for (const MnemonicCase& c : cases) {
        int type = -7;
        EXPECT_EQ(mnemonic2type(c.name, &type, instSet, c.extendedMode), c.type != 0 ? 1 : 0)
            << '"' << c.name << "\" mode " << c.extendedMode;
        EXPECT_EQ(type, c.type != 0 ? c.type : -7) << '"' << c.name << "\" mode " << c.extendedMode;
    }
}

// One disassembly line: address, word, the word after it, the mode, the line and the words it covers.
struct LineCase {
    uint32_t address;
    uint16_t word;
    uint16_t word2;
    int extendedMode;
    const char* text;
    uint8_t wordsUsed;
};

inline void checkLines(int instSet, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        uint8_t used = 0xAA;
        EXPECT_EQ(std::string(disasm(c.address, c.word, c.word2, &used, instSet, c.extendedMode)), c.text)
            << std::hex << "word 0x" << c.word << " then 0x" << c.word2 << " at 0x" << c.address << " mode "
            << c.extendedMode;
        EXPECT_EQ(used, c.wordsUsed) << std::hex << "word 0x" << c.word << " then 0x" << c.word2;
    }
}
