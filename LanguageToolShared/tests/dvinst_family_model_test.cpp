// Every word of the Core12, Core14 and Core16 sets against a small model of each family written out from
// its instruction table: validity, the decoded type, each operand, the whole disassembly line, the setters
// and the opcode encoder on every word, the properties of every type, and the mnemonic lookup.
#include "dvinst.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds the real decoder against an independent model in which a type is one row: a value, a mask,
// up to three bit fields and a relocation. rowOf finds the row of a word, fieldOf and withField
// read and write its fields, and modelLine prints it, so the expected results come from the
// tables. Each parameterized test runs once per family. The tables are constant and shared, and
// the order of their rows carries meaning, because the first matching row wins.
struct Field {
    int shift;
    int width; // 0: no such operand
};

// A word belongs to a row when its bits under mask equal value. Bits covered by neither the mask
// nor an operand field are ignored, such as bit 8 and the low four bits of MOVLR. Operands stand
// in printing order, and absent ones must come last, because modelLine stops at the first field of
// width 0.
struct ModelRow {
    int type;
    const char* mnemonic;
    uint16_t value;
    uint16_t mask;
    Field operand[3];
    int reloct1; // -1 for none
};

// Rows may overlap, and the earlier one then wins. In Core12 the TRIS pattern covers 0x000 to
// 0x00F, so NOP, OPTION, SLEEP and CLRWDT at 0, 2, 3 and 4 must stand before it. The two function
// pointers are the family's own second-word queries, tested beside the general ones.
struct Family {
    const char* name;
    int instSet;
    std::vector<ModelRow> rows; // in the decoder's order of trial
    unsigned validWords;        // of all 65,536
    int (*word2Reloct)(int);
    int (*word2Arg)(int);
};

// Width 0 makes the field's mask 0, so an absent operand reads as 0 and cannot be written.
constexpr Field N{0, 0};
// Each pair is the lowest bit and the width: B5 is bits 5 to 7, K8 bits 0 to 7.
constexpr Field F5{0, 5}, D5{5, 1}, B5{5, 3}, K8{0, 8}, K9{0, 9}, T4{0, 4};
constexpr Field F7{0, 7}, D7{7, 1}, B7{7, 3}, K11{0, 11}, T3{0, 3};
// R4 and L4 are the two halves of the low byte, used by MOVLR and MOVLB; P8 is bits 8 to 12.
constexpr Field F8{0, 8}, D8{8, 1}, B8{8, 3}, K13{0, 13}, P8{8, 5}, T9{9, 1}, I8{8, 1}, R4{4, 4}, L4{0, 4};

// clang-format off
const Family kCore12{"Core12", INSTSET_CORE12, {
    {41, "IORWF", 0x100, 0xFC0, {F5, D5, N}, -1},
    {45, "MOVF", 0x200, 0xFC0, {F5, D5, N}, -1},
    {50, "MOVLW", 0xC00, 0xF00, {K8, N, N}, -1},
    {54, "MOVWF", 0x020, 0xFE0, {F5, N, N}, -1},
    {59, "NOP", 0x000, 0xFFF, {N, N, N}, -1},
    {60, "OPTION", 0x002, 0xFFF, {N, N, N}, -1},
    {104, "XORWF", 0x180, 0xFC0, {F5, D5, N}, -1},
    {103, "XORLW", 0xF00, 0xF00, {K8, N, N}, -1},
    {77, "SLEEP", 0x003, 0xFFF, {N, N, N}, -1},
    {26, "CLRWDT", 0x004, 0xFFF, {N, N, N}, -1},
    {100, "TRIS", 0x000, 0xFF0, {T4, N, N}, -1},
    {85, "SWAPF", 0x380, 0xFC0, {F5, D5, N}, -1},
    {83, "SUBWF", 0x080, 0xFC0, {F5, D5, N}, -1},
    {40, "IORLW", 0xD00, 0xF00, {K8, N, N}, -1},
    {74, "RRF", 0x300, 0xFC0, {F5, D5, N}, -1},
    {25, "CLRW", 0x040, 0xFFF, {N, N, N}, -1},
    {71, "RLF", 0x340, 0xFC0, {F5, D5, N}, -1},
    {24, "CLRF", 0x060, 0xFE0, {F5, N, N}, -1},
    {4, "ADDWF", 0x1C0, 0xFC0, {F5, D5, N}, -1},
    {6, "ANDLW", 0xE00, 0xF00, {K8, N, N}, -1},
    {9, "BCF", 0x400, 0xF00, {F5, B5, N}, -1},
    {17, "BSF", 0x500, 0xF00, {F5, B5, N}, -1},
    {18, "BTFSC", 0x600, 0xF00, {F5, B5, N}, -1},
    {27, "COMF", 0x240, 0xFC0, {F5, D5, N}, -1},
    {22, "CALL", 0x900, 0xF00, {K8, N, N}, -1},
    {38, "INCFSZ", 0x3C0, 0xFC0, {F5, D5, N}, -1},
    {7, "ANDWF", 0x140, 0xFC0, {F5, D5, N}, -1},
    {33, "DECF", 0x0C0, 0xFC0, {F5, D5, N}, -1},
    {34, "DECFSZ", 0x2C0, 0xFC0, {F5, D5, N}, -1},
    {68, "RETLW", 0x800, 0xF00, {K8, N, N}, -1},
    {35, "GOTO", 0xA00, 0xE00, {K9, N, N}, -1},
    {37, "INCF", 0x280, 0xFC0, {F5, D5, N}, -1},
    {19, "BTFSS", 0x700, 0xF00, {F5, B5, N}, -1},
}, 4049u * 16u, getWord2Reloct_Core12, getWord2Arg_Core12};

// Of the 16,384 patterns of 14 bits, 371 match no row: 115 below 0x0080 and the 256 from 0x3B00 to
// 0x3BFF. That leaves 16,013, times 4 because the masks leave the top two bits free. NOP ignores
// bits 5 and 6, so it takes 0x0060 from TRIS, which keeps only 0x0061 and 0x0065 to 0x0067 once
// OPTION, SLEEP and CLRWDT have taken theirs.
const Family kCore14{"Core14", INSTSET_CORE14, {
    {27, "COMF", 0x0900, 0x3F00, {F7, D7, N}, -1},
    {19, "BTFSS", 0x1C00, 0x3C00, {F7, B7, N}, -1},
    {50, "MOVLW", 0x3000, 0x3C00, {K8, N, N}, -1},
    {41, "IORWF", 0x0400, 0x3F00, {F7, D7, N}, -1},
    {40, "IORLW", 0x3800, 0x3F00, {K8, N, N}, -1},
    {38, "INCFSZ", 0x0F00, 0x3F00, {F7, D7, N}, -1},
    {37, "INCF", 0x0A00, 0x3F00, {F7, D7, N}, -1},
    {35, "GOTO", 0x2800, 0x3800, {K11, N, N}, -1},
    {54, "MOVWF", 0x0080, 0x3F80, {F7, N, N}, -1},
    {33, "DECF", 0x0300, 0x3F00, {F7, D7, N}, -1},
    {59, "NOP", 0x0000, 0x3F9F, {N, N, N}, -1},
    {26, "CLRWDT", 0x0064, 0x3FFF, {N, N, N}, -1},
    {25, "CLRW", 0x0100, 0x3F80, {N, N, N}, -1},
    {24, "CLRF", 0x0180, 0x3F80, {F7, N, N}, -1},
    {22, "CALL", 0x2000, 0x3800, {K11, N, N}, -1},
    {9, "BCF", 0x1000, 0x3C00, {F7, B7, N}, -1},
    {17, "BSF", 0x1400, 0x3C00, {F7, B7, N}, -1},
    {18, "BTFSC", 0x1800, 0x3C00, {F7, B7, N}, -1},
    {34, "DECFSZ", 0x0B00, 0x3F00, {F7, D7, N}, -1},
    {4, "ADDWF", 0x0700, 0x3F00, {F7, D7, N}, -1},
    {2, "ADDLW", 0x3E00, 0x3E00, {K8, N, N}, -1},
    {104, "XORWF", 0x0600, 0x3F00, {F7, D7, N}, -1},
    {103, "XORLW", 0x3A00, 0x3F00, {K8, N, N}, -1},
    {77, "SLEEP", 0x0063, 0x3FFF, {N, N, N}, -1},
    {60, "OPTION", 0x0062, 0x3FFF, {N, N, N}, -1},
    {100, "TRIS", 0x0060, 0x3FF8, {T3, N, N}, -1},
    {85, "SWAPF", 0x0E00, 0x3F00, {F7, D7, N}, -1},
    {83, "SUBWF", 0x0200, 0x3F00, {F7, D7, N}, -1},
    {45, "MOVF", 0x0800, 0x3F00, {F7, D7, N}, -1},
    {7, "ANDWF", 0x0500, 0x3F00, {F7, D7, N}, -1},
    {6, "ANDLW", 0x3900, 0x3F00, {K8, N, N}, -1},
    {74, "RRF", 0x0C00, 0x3F00, {F7, D7, N}, -1},
    {71, "RLF", 0x0D00, 0x3F00, {F7, D7, N}, -1},
    {69, "RETURN", 0x0008, 0x3FFF, {N, N, N}, -1},
    {68, "RETLW", 0x3400, 0x3C00, {K8, N, N}, -1},
    {67, "RETFIE", 0x0009, 0x3FFF, {N, N, N}, -1},
    {81, "SUBLW", 0x3C00, 0x3E00, {K8, N, N}, -1},
}, 16013u * 4u, getWord2Reloct_Core14, getWord2Arg_Core14};

// The invalid words number 2,040: 248 below 0x0100, 768 from 0x3500 to 0x37FF, 256 at 0xB9xx and
// 768 from 0xBD00 to 0xBFFF; 65,536 less these is 63,496. The masks use the top bits here, so the
// count has no factor for free ones. ADDLW is the one row with a relocation.
const Family kCore16{"Core16", INSTSET_CORE16, {
    {97, "TLWT", 0xA400, 0xFC00, {T9, F8, N}, -1},
    {72, "RLNCF", 0x2200, 0xFE00, {F8, D8, N}, -1},
    {44, "LOG", 0x0008, 0xFFFF, {N, N, N}, -1},
    {4, "ADDWF", 0x0E00, 0xFE00, {F8, D8, N}, -1},
    {50, "MOVLW", 0xB000, 0xFF00, {F8, N, N}, -1},
    {51, "MOVPF", 0x4000, 0xE000, {P8, F8, N}, -1},
    {54, "MOVWF", 0x0100, 0xFF00, {F8, N, N}, -1},
    {55, "MULLW", 0xBC00, 0xFF00, {F8, N, N}, -1},
    {56, "MULWF", 0x3400, 0xFF00, {F8, N, N}, -1},
    {58, "NEGW", 0x2C00, 0xFE00, {F8, D8, N}, -1},
    {59, "NOP", 0x0000, 0xFFFF, {N, N, N}, -1},
    {67, "RETFIE", 0x0005, 0xFFFF, {N, N, N}, -1},
    {68, "RETLW", 0xB600, 0xFF00, {F8, N, N}, -1},
    {96, "TLRD", 0xA000, 0xFC00, {T9, F8, N}, -1},
    {70, "RLCF", 0x1A00, 0xFE00, {F8, D8, N}, -1},
    {103, "XORLW", 0xB400, 0xFF00, {F8, N, N}, -1},
    {73, "RRCF", 0x1800, 0xFE00, {F8, D8, N}, -1},
    {75, "RRNCF", 0x2000, 0xFE00, {F8, D8, N}, -1},
    {76, "SETF", 0x2A00, 0xFE00, {F8, D8, N}, -1},
    {77, "SLEEP", 0x0003, 0xFFFF, {N, N, N}, -1},
    {81, "SUBLW", 0xB200, 0xFF00, {F8, N, N}, -1},
    {83, "SUBWF", 0x0400, 0xFE00, {F8, D8, N}, -1},
    {84, "SUBWFB", 0x0200, 0xFE00, {F8, D8, N}, -1},
    {85, "SWAPF", 0x1C00, 0xFE00, {F8, D8, N}, -1},
    {86, "TABLRD", 0xA800, 0xFC00, {T9, I8, F8}, -1},
    {104, "XORWF", 0x0C00, 0xFE00, {F8, D8, N}, -1},
    {87, "TABLWT", 0xAC00, 0xFC00, {T9, I8, F8}, -1},
    {69, "RETURN", 0x0002, 0xFFFF, {N, N, N}, -1},
    {18, "BTFSC", 0x9800, 0xF800, {F8, B8, N}, -1},
    {30, "CPFSLT", 0x3000, 0xFF00, {F8, N, N}, -1},
    {29, "CPFSGT", 0x3200, 0xFF00, {F8, N, N}, -1},
    {28, "CPFSEQ", 0x3100, 0xFF00, {F8, N, N}, -1},
    {27, "COMF", 0x1200, 0xFE00, {F8, D8, N}, -1},
    {26, "CLRWDT", 0x0004, 0xFFFF, {N, N, N}, -1},
    {22, "CALL", 0xE000, 0xE000, {K13, N, N}, -1},
    {31, "DAW", 0x2E00, 0xFE00, {F8, D8, N}, -1},
    {19, "BTFSS", 0x9000, 0xF800, {F8, B8, N}, -1},
    {2, "ADDLW", 0xB100, 0xFF00, {F8, N, N}, 10},
    {17, "BSF", 0x8000, 0xF800, {F8, B8, N}, -1},
    {9, "BCF", 0x8800, 0xF800, {F8, B8, N}, -1},
    {6, "ANDLW", 0xB500, 0xFF00, {F8, N, N}, -1},
    {24, "CLRF", 0x2800, 0xFE00, {F8, D8, N}, -1},
    {101, "TSTFSZ", 0x3300, 0xFF00, {F8, N, N}, -1},
    {7, "ANDWF", 0x0A00, 0xFE00, {F8, D8, N}, -1},
    {5, "ADDWFC", 0x1000, 0xFE00, {F8, D8, N}, -1},
    {20, "BTG", 0x3800, 0xF800, {F8, B8, N}, -1},
    {42, "LCALL", 0xB700, 0xFF00, {F8, N, N}, -1},
    {33, "DECF", 0x0600, 0xFE00, {F8, D8, N}, -1},
    {49, "MOVLR", 0xBA00, 0xFE00, {R4, N, N}, -1},
    {78, "STOP", 0x0001, 0xFFFF, {N, N, N}, -1},
    {47, "MOVFP", 0x6000, 0xE000, {F8, P8, N}, -1},
    {61, "PAUSE", 0x000E, 0xFFFF, {N, N, N}, -1},
    {41, "IORWF", 0x0800, 0xFE00, {F8, D8, N}, -1},
    {40, "IORLW", 0xB300, 0xFF00, {F8, N, N}, -1},
    {39, "INFSNZ", 0x2400, 0xFE00, {F8, D8, N}, -1},
    {38, "INCFSZ", 0x1E00, 0xFE00, {F8, D8, N}, -1},
    {37, "INCF", 0x1400, 0xFE00, {F8, D8, N}, -1},
    {35, "GOTO", 0xC000, 0xE000, {K13, N, N}, -1},
    {32, "DCFSNZ", 0x2600, 0xFE00, {F8, D8, N}, -1},
    {34, "DECFSZ", 0x1600, 0xFE00, {F8, D8, N}, -1},
    {48, "MOVLB", 0xB800, 0xFF00, {L4, N, N}, -1},
}, 63496u, getWord2Reloct_Core16, getWord2Arg_Core16};

// The mnemonics by type id, 1 to 106.
const char* const kNames[] = {nullptr,
    "ADDFSR", "ADDLW", "ADDULNK", "ADDWF", "ADDWFC", "ANDLW", "ANDWF", "BC", "BCF", "BN", "BNC", "BNN",
    "BNOV", "BNZ", "BOV", "BRA", "BSF", "BTFSC", "BTFSS", "BTG", "BZ", "CALL", "CALLW", "CLRF", "CLRW",
    "CLRWDT", "COMF", "CPFSEQ", "CPFSGT", "CPFSLT", "DAW", "DCFSNZ", "DECF", "DECFSZ", "GOTO", "HALT",
    "INCF", "INCFSZ", "INFSNZ", "IORLW", "IORWF", "LCALL", "LFSR", "LOG", "MOVF", "MOVFF", "MOVFP",
    "MOVLB", "MOVLR", "MOVLW", "MOVPF", "MOVSF", "MOVSS", "MOVWF", "MULLW", "MULWF", "NEGF", "NEGW", "NOP",
    "OPTION", "PAUSE", "POP", "PUSH", "PUSHL", "RCALL", "RESET", "RETFIE", "RETLW", "RETURN", "RLCF",
    "RLF", "RLNCF", "RRCF", "RRF", "RRNCF", "SETF", "SLEEP", "STOP", "SUBFSR", "SUBFWB", "SUBLW",
    "SUBULNK", "SUBWF", "SUBWFB", "SWAPF", "TABLRD", "TABLWT", "TBLRD", "TBLRDPOSTDEC", "TBLRDPOSTINC",
    "TBLRDPREINC", "TBLWT", "TBLWTPOSTDEC", "TBLWTPOSTINC", "TBLWTPREINC", "TLRD", "TLWT", "TRAP", "TRET",
    "TRIS", "TSTFSZ", "WORD2", "XORLW", "XORWF", "BANKSEL", "PAGESEL"};
// clang-format on

const ModelRow* rowOf(const Family& family, uint16_t word) {
    // The scan stops at the first match: Core12 word 0x002 fits both OPTION and TRIS and must come
    // back as OPTION.
    for (const ModelRow& row : family.rows)
        if ((word & row.mask) == row.value)
            return &row;
    return nullptr;
}

const ModelRow* rowOfType(const Family& family, int type) {
    for (const ModelRow& row : family.rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

uint16_t fieldMask(Field field) {
    return static_cast<uint16_t>(((1u << field.width) - 1u) << field.shift);
}

uint16_t fieldOf(uint16_t word, Field field) {
    return static_cast<uint16_t>((word & fieldMask(field)) >> field.shift);
}

// Bits of value above the field's width are cut off and do not spill: 0x1F into four bits at shift
// 4 becomes 0x1F0, then 0xF0 under the mask.
uint16_t withField(uint16_t word, Field field, uint16_t value) {
    if (field.width == 0)
        return word;
    return static_cast<uint16_t>((word & ~fieldMask(field)) | ((value << field.shift) & fieldMask(field)));
}

// Core16 word 0x5F01 gives MOVPF padded to ten columns, then 0x1f without a comma and 0x1 after
// one. A type with no operands keeps its trailing padding.
std::string modelLine(const ModelRow& row, uint16_t word) {
    char text[64];
    std::snprintf(text, sizeof text, "%-10s", row.mnemonic);
    std::string line = text;
    for (int i = 0; i < 3 && row.operand[i].width != 0; ++i) {
        std::snprintf(text, sizeof text, i == 0 ? "0x%lx" : ",0x%lx",
                      static_cast<unsigned long>(fieldOf(word, row.operand[i])));
        line += text;
    }
    return line;
}

class FamilyModel : public testing::TestWithParam<const Family*> {};

TEST_P(FamilyModel, EveryWordDecodesReadsAndPrintsAsItsRow) {
    const Family& family = *GetParam();
    const int set = family.instSet;
    unsigned valid = 0;
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const uint16_t word = static_cast<uint16_t>(w);
        const ModelRow* row = rowOf(family, word);
        for (int extended = 0; extended < 2; ++extended)
            ASSERT_EQ(isOpcodeValid(word, set, extended), row ? 1 : 0) << std::hex << word;
        // An invalid word is done after the validity check, since decoding such a word can abort
        // the process.
        if (!row)
            continue;
        ++valid;
        ASSERT_EQ(getInstType(word, set), row->type) << std::hex << word;
        // An index past the type's operands must read 0, which fieldOf gives for a field of width
        // 0.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(getOperand(word, set, i), fieldOf(word, row->operand[i]))
                << std::hex << word << " " << i;
        ASSERT_EQ(getOperandOne(word, set), fieldOf(word, row->operand[0])) << std::hex << word;
        ASSERT_EQ(getOperandTwo(word, set), fieldOf(word, row->operand[1])) << std::hex << word;
        ASSERT_EQ(getOperandThree(word, set), fieldOf(word, row->operand[2])) << std::hex << word;

        // Neither the address, the word after nor the mode matter in these families.
        const std::string expected = modelLine(*row, word);
        // CALL and GOTO print their raw field, so address 0 and one just below the 32-bit wrap
        // must give the same line.
        const uint32_t addresses[] = {0, 0xFFFFFFFE};
        const uint16_t nextWords[] = {0xF000, 0x1234};
        for (int k = 0; k < 2; ++k) {
            // The start value differs from the expected 1, so a call that leaves the word count
            // unwritten is caught.
            uint8_t used = 0xAA;
            const std::string line = disasm(addresses[k], word, nextWords[k], &used, set, k);
            ASSERT_EQ(line, expected) << std::hex << word;
            ASSERT_EQ(used, 1) << std::hex << word;
        }
        char room[DISASM_ROOM + 1];
        uint8_t used = 0xAA;
        const size_t length = disasmInto(room, 0x100, word, 0, &used, set, 0);
        ASSERT_EQ(std::string(room, length), expected) << std::hex << word;
        ASSERT_EQ(used, 1) << std::hex << word;
        size_t keptLength = 0;
        // A null answer is accepted, so a kept line is checked only where there is one; it must
        // then equal the model's line.
        if (const char* kept = keptDisasmLine(word, set, 0, &keptLength)) {
            ASSERT_EQ(std::string(kept, keptLength), expected) << std::hex << word;
        }
    }
    // The loop only compares decoder and model, so a mistake shared by both would pass it; the
    // count is a separate figure. For Core12, 47 of 4,096 patterns are unused, 0x010 to 0x01F and
    // 0x041 to 0x05F, which leaves 4,049, times 16 for the free top four bits.
    EXPECT_EQ(valid, family.validWords);
}

// The setters change the field of the type the word decodes as, cut to its width, and nothing else; the
// encoder changes the bits under the type's mask, whatever the word held.
TEST_P(FamilyModel, SettersAndEncoderOnEveryWord) {
    const Family& family = *GetParam();
    const int set = family.instSet;
    // 0x5555 and 0xAAAA are complements, so between them each bit of a field is written as 0 and
    // as 1, with unlike neighbours.
    const uint16_t values[] = {0, 0xFFFF, 0x5555, 0xAAAA};
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const uint16_t word = static_cast<uint16_t>(w);
        // This runs before the validity test below, so words that decode as nothing are encoded
        // over as well.
        for (const ModelRow& target : family.rows) {
            uint16_t encoded = word;
            setInstType(&encoded, target.type, set);
            ASSERT_EQ(encoded, static_cast<uint16_t>((word & ~target.mask) | target.value))
                << std::hex << word << " " << target.mnemonic;
        }
        const ModelRow* row = rowOf(family, word);
        if (!row)
            continue;
        for (uint16_t value : values) {
            // Each setter gets its own copy, so a change made by one cannot alter what the next
            // one decodes.
            uint16_t one = word, two = word, three = word;
            setOperandOne(&one, value, set);
            setOperandTwo(&two, value, set);
            setOperandThree(&three, value, set);
            ASSERT_EQ(one, withField(word, row->operand[0], value)) << std::hex << word << " " << value;
            ASSERT_EQ(two, withField(word, row->operand[1], value)) << std::hex << word << " " << value;
            ASSERT_EQ(three, withField(word, row->operand[2], value)) << std::hex << word << " " << value;
        }
    }
}

// Words built as the linker builds them: a type on a word, then random operand values.
TEST_P(FamilyModel, WordsBuiltFromRandomTypesAndValues) {
    const Family& family = *GetParam();
    const int set = family.instSet;
    // std::mt19937 yields the same sequence for a given seed on every platform, so the seed and
    // round printed on failure are enough to find the case again.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        for (int n = 0; n < 20000; ++n) {
            const ModelRow& row = family.rows[random() % family.rows.size()];
            const uint16_t start = static_cast<uint16_t>(random());
            const uint16_t v1 = static_cast<uint16_t>(random()), v2 = static_cast<uint16_t>(random());
            uint16_t word = start;
            setInstType(&word, row.type, set);
            uint16_t expected = static_cast<uint16_t>((start & ~row.mask) | row.value);
            ASSERT_EQ(word, expected) << seed << " " << n;
            // The setters act on the type the word decodes as, which an earlier row may have taken over.
            const ModelRow* decoded = rowOf(family, expected);
            ASSERT_NE(decoded, nullptr);
            setOperandOne(&word, v1, set);
            expected = withField(expected, decoded->operand[0], v1);
            // Writing operand one may change the type, so the row is looked up again. Core12 TRIS
            // at 0x005 given the value 3 becomes 0x003, which is SLEEP, and setOperandTwo then has
            // no field to write.
            decoded = rowOf(family, expected);
            ASSERT_NE(decoded, nullptr);
            setOperandTwo(&word, v2, set);
            expected = withField(expected, decoded->operand[1], v2);
            ASSERT_EQ(word, expected) << seed << " " << n << " " << row.mnemonic;
            ASSERT_EQ(getInstType(word, set), rowOf(family, expected)->type) << std::hex << word;
        }
    }
}

TEST_P(FamilyModel, PropertiesOfEveryType) {
    const Family& family = *GetParam();
    const int set = family.instSet;
    unsigned types = 0;
    // Ids 105 and 106, BANKSEL and PAGESEL, stand in no row, so the loop can stop at 104.
    for (int type = 1; type <= 104; ++type) {
        const ModelRow* row = rowOfType(family, type);
        // Types the family lacks are skipped, since a property query about a foreign type can
        // abort instead of answering 0.
        if (!row)
            continue;
        ++types;
        SCOPED_TRACE(row->mnemonic);
        EXPECT_EQ(hasOperandOne(type, set), row->operand[0].width ? 1 : 0);
        EXPECT_EQ(hasOperandTwo(type, set), row->operand[1].width ? 1 : 0);
        EXPECT_EQ(hasOperandThree(type, set), row->operand[2].width ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(hasOperand(static_cast<uint16_t>(type), set, i), row->operand[i].width ? 1 : 0);
        // These families have one-word instructions only, so the second-word answers are all
        // negative: 0 here and -1 below.
        EXPECT_EQ(hasWord2(type, set), 0);
        EXPECT_EQ(getOperandOneReloct(type, set), row->reloct1);
        EXPECT_EQ(getOperandTwoReloct(type, set), -1);
        EXPECT_EQ(getOperandThreeReloct(type, set), -1);
        EXPECT_EQ(getOperandReloct(static_cast<uint16_t>(type), set, 0), row->reloct1);
        EXPECT_EQ(getOperandReloct(static_cast<uint16_t>(type), set, 1), -1);
        EXPECT_EQ(getOperandReloct(static_cast<uint16_t>(type), set, 2), -1);
        EXPECT_EQ(getWord2Reloct(type, set), -1);
        EXPECT_EQ(getWord2Arg(type, set), -1);
        // The family functions of the second-word queries are reachable on their own as well.
        EXPECT_EQ(family.word2Reloct(type), -1);
        EXPECT_EQ(family.word2Arg(type), -1);
        EXPECT_STREQ(getInstName(type), row->mnemonic);
    }
    // Equality shows that each row was met exactly once: a repeated type id, or one above 104,
    // would leave the count short.
    EXPECT_EQ(types, family.rows.size());
}

// Lowers every other letter, starting at the first with flip 0 and at the second with flip 1:
// MOVLW becomes mOvLw or MoVlW.
std::string mixedCase(const char* name, int flip) {
    std::string text = name;
    for (size_t i = 0; i < text.size(); ++i)
        if ((i + static_cast<size_t>(flip)) % 2 == 0)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

TEST_P(FamilyModel, LookupFindsExactlyTheFamilysNamesInAnyCase) {
    const Family& family = *GetParam();
    const int set = family.instSet;
    // All 106 names are tried, so names of other families and the two without a row must be
    // refused.
    for (int id = 1; id <= 106; ++id) {
        const ModelRow* row = rowOfType(family, id);
        const std::string variants[] = {kNames[id], mixedCase(kNames[id], 0), mixedCase(kNames[id], 1)};
        for (const std::string& name : variants) {
            for (int extended = 0; extended < 2; ++extended) {
                // No type has the id -7, and it must survive a failed lookup: mnemonic2type may
                // write its result only on success.
                int found = -7;
                EXPECT_EQ(mnemonic2type(name.c_str(), &found, set, extended), row ? 1 : 0) << name;
                EXPECT_EQ(found, row ? id : -7) << name;
            }
        }
        // Each name is also tried with a space after it, a space before it, its first letter gone
        // and its last letter gone; the lookup must neither trim nor accept a part of a name.
        for (const std::string& near :
             {std::string(kNames[id]) + " ", " " + std::string(kNames[id]), std::string(kNames[id]).substr(1),
              std::string(kNames[id]).substr(0, std::strlen(kNames[id]) - 1)}) {
            int found = -7;
            // A shortened name can be a real one: ADDWFC without its C is ADDWF, type 4 in Core16.
            // The rows are searched first, so such a hit is expected.
            const ModelRow* other = nullptr;
            for (const ModelRow& candidate : family.rows)
                if (near == candidate.mnemonic)
                    other = &candidate;
            EXPECT_EQ(mnemonic2type(near.c_str(), &found, set, 0), other ? 1 : 0) << "'" << near << "'";
            EXPECT_EQ(found, other ? other->type : -7) << "'" << near << "'";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneWordFamilies, FamilyModel, testing::Values(&kCore12, &kCore14, &kCore16),
                         [](const testing::TestParamInfo<const Family*>& info) {
                             // GoogleTest needs parameter names that are unique and hold no spaces
                             // or punctuation, so the name of a family added here must keep to
                             // that.
                             return std::string(info.param->name);
                         });

} // namespace
