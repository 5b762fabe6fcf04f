// What every family shares: the numbering of types, the mnemonic table, dispatch and its failures.
#include "CoffFile.h"
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the instruction table functions across four instruction sets: the names behind type
// numbers, the lookup from a name back to a type, the operands and relocations of a type, and the
// aborts on bad arguments. The loops take a set's types from typesOf and compare the functions'
// answers with it, so a type must be found by name in exactly the sets that list it. The other
// expectations are fixed words and counts. Bad sets, indexes and types are tried in death tests,
// where the expected abort ends a child process and the test goes on.
const int kSets[] = {INSTSET_CORE14, INSTSET_CORE16, INSTSET_CORE12, INSTSET_CORE16E};

TEST(InstNames, AreTheSortedMnemonicsThenTheTwoPseudoInstructions) {
    EXPECT_STREQ(getInstName(1), "ADDFSR");
    EXPECT_STREQ(getInstName(INST_MOVLW), "MOVLW");
    EXPECT_STREQ(getInstName(104), "XORWF");
    EXPECT_STREQ(getInstName(105), "BANKSEL");
    EXPECT_STREQ(getInstName(106), "PAGESEL");
    // Strictly less, so two equal names among 1 to 104 would fail too. The loop stops at 104
    // because BANKSEL at 105 sorts before XORWF.
    for (int type = 2; type <= 104; ++type) {
        EXPECT_LT(std::strcmp(getInstName(type - 1), getInstName(type)), 0) << type;
    }
    EXPECT_EQ(getInstName(INST_WORD2), std::string("WORD2"));
    EXPECT_EQ(getInstName(INST_TBLRDPOSTDEC), std::string("TBLRDPOSTDEC"));
}

TEST(InstNames, EachFamilyHasItsTypesAndFindsExactlyThoseNames) {
    // The sizes are pinned first: the loop below takes typesOf as its reference, so a type missing
    // from both typesOf and the lookup would go unnoticed there.
    const std::pair<int, size_t> sizes[] = {
        {INSTSET_CORE14, 37}, {INSTSET_CORE16, 61}, {INSTSET_CORE12, 33}, {INSTSET_CORE16E, 90}};
    for (auto [set, size] : sizes) {
        EXPECT_EQ(typesOf(set).size(), size) << "set " << set;
    }
    for (int set : kSets) {
        std::set<int> types = typesOf(set);
        // The range includes the pseudo-instructions 105 and 106, which no set may find. Mode 1 is
        // passed because a name such as MOVSF is a miss on Core16E without it.
        for (int type = 1; type <= 106; ++type) {
            // Reset for each name, so that a lookup which fails but still writes a type shows up
            // as something other than -1.
            int found = -1;
            int result = mnemonic2type(getInstName(type), &found, set, 1);
            EXPECT_EQ(result, types.count(type) ? 1 : 0) << "set " << set << ", " << getInstName(type);
            EXPECT_EQ(found, types.count(type) ? type : -1) << "set " << set << ", " << getInstName(type);
        }
    }
}

TEST(InstNames, LookupIgnoresCaseOnlyAndLeavesTheResultAloneOnAMiss) {
    int type = -3;
    EXPECT_EQ(mnemonic2type("movlw", &type, INSTSET_CORE14, 0), 1);
    EXPECT_EQ(type, INST_MOVLW);
    // The successful lookup above left INST_MOVLW here. With -3 back in place, the one check after
    // the next two misses covers both.
    type = -3;
    EXPECT_EQ(mnemonic2type(" movlw", &type, INSTSET_CORE14, 0), 0);
    EXPECT_EQ(mnemonic2type(nullptr, &type, INSTSET_CORE14, 0), 0);
    EXPECT_EQ(type, -3);
    EXPECT_EQ(mnemonic2type("MOVSF", &type, INSTSET_CORE16E, 0), 0);
    EXPECT_EQ(mnemonic2type("MOVSF", &type, INSTSET_CORE16E, 1), 1);
    EXPECT_EQ(type, INST_MOVSF);
    EXPECT_EQ(mnemonic2type("WORD2", &type, INSTSET_CORE16E, 0), 1);
    EXPECT_EQ(type, INST_WORD2);
    for (int set : kSets) {
        type = -3;
        EXPECT_EQ(mnemonic2type("BANKSEL", &type, set, 1), 0);
        EXPECT_EQ(mnemonic2type("PAGESEL", &type, set, 1), 0);
        EXPECT_EQ(type, -3);
    }
}

TEST(OneWordFamilies, HaveNoSecondWordsAndRelocateOnlyTheCore16Addlw) {
    // The two pointers are the family's own functions, called beside the dispatching
    // getWord2Reloct and getWord2Arg so that both routes must answer -1. The last three fields are
    // how many of the family's types have a first, second and third operand.
    struct Family {
        int instSet;
        int (*word2Reloct)(int);
        int (*word2Arg)(int);
        int withOperandOne;
        int withOperandTwo;
        int withOperandThree;
    };
    const Family families[] = {
        {INSTSET_CORE12, getWord2Reloct_Core12, getWord2Arg_Core12, 28, 18, 0},
        {INSTSET_CORE14, getWord2Reloct_Core14, getWord2Arg_Core14, 30, 18, 0},
        {INSTSET_CORE16, getWord2Reloct_Core16, getWord2Arg_Core16, 53, 34, 2},
    };
    for (const Family& f : families) {
        int counts[3] = {0, 0, 0};
        for (int type : typesOf(f.instSet)) {
            SCOPED_TRACE(std::string("set ") + std::to_string(f.instSet) + ", " + getInstName(type));
            const bool relocated = f.instSet == INSTSET_CORE16 && type == INST_ADDLW;
            EXPECT_EQ(getOperandOneReloct(type, f.instSet), relocated ? RELOCT_F : -1);
            EXPECT_EQ(getOperandTwoReloct(type, f.instSet), -1);
            EXPECT_EQ(getOperandThreeReloct(type, f.instSet), -1);
            EXPECT_EQ(hasWord2(type, f.instSet), 0);
            EXPECT_EQ(getWord2Reloct(type, f.instSet), -1);
            EXPECT_EQ(f.word2Reloct(type), -1);
            EXPECT_EQ(getWord2Arg(type, f.instSet), -1);
            EXPECT_EQ(f.word2Arg(type), -1);
            // Summing the answers counts types only because a present operand is reported as 1;
            // another nonzero value would spoil the totals.
            counts[0] += hasOperandOne(type, f.instSet);
            counts[1] += hasOperandTwo(type, f.instSet);
            counts[2] += hasOperandThree(type, f.instSet);
        }
        EXPECT_EQ(counts[0], f.withOperandOne) << "set " << f.instSet;
        EXPECT_EQ(counts[1], f.withOperandTwo) << "set " << f.instSet;
        EXPECT_EQ(counts[2], f.withOperandThree) << "set " << f.instSet;
    }
}

TEST(Dispatch, ExtendedModeMattersOnlyOnCore16E) {
    EXPECT_EQ(isOpcodeValid(0xE800, INSTSET_CORE16E, 0), 0);
    EXPECT_EQ(isOpcodeValid(0xE800, INSTSET_CORE16E, 1), 1);
    for (int set : {INSTSET_CORE12, INSTSET_CORE14, INSTSET_CORE16}) {
        for (uint16_t word : {0x0000, 0x0001, 0x0064, 0xE800, 0xFFFF}) {
            EXPECT_EQ(isOpcodeValid(word, set, 0), isOpcodeValid(word, set, 1)) << set << " " << word;
        }
    }
    // Core14: bits 14 and 15 take no part.
    EXPECT_EQ(getInstType(0x3FFF, INSTSET_CORE14), INST_ADDLW);
    // 0xFFFF differs from 0x3FFF in bits 14 and 15 alone, so both words must decode to the same
    // type.
    EXPECT_EQ(getInstType(0xFFFF, INSTSET_CORE14), INST_ADDLW);
    EXPECT_EQ(isOpcodeValid(0x0001, INSTSET_CORE14, 0), 0);
    uint16_t w = 0xFFFF;
    setInstType(&w, INST_NOP, INSTSET_CORE14);
    // Only the opcode bits of NOP are replaced. From 0xFFFF, bits 14 and 15 (0xC000) survive
    // because they lie outside the instruction, and bits 5 and 6 (0x0060) because NOP ignores
    // them.
    EXPECT_EQ(w, 0xC060);
    w = 0x3000;
    // The operand field is 8 bits wide, so 0x1FF is cut to 0xFF. Its ninth bit must not spill into
    // the opcode, which would give 0x31FF.
    setOperandOne(&w, 0x1FF, INSTSET_CORE14);
    EXPECT_EQ(w, 0x30FF);
    w = 0x0008;
    // This word has no operand field, so the value is dropped and the word stays unchanged.
    setOperandOne(&w, 0x1FF, INSTSET_CORE14);
    EXPECT_EQ(w, 0x0008);
}

TEST(Dispatch, OperandIndexesCountFromZero) {
    // The low byte 0xA5 is 1010 0101 in binary: bits 0-6 give operand 0 as 0x25 and bit 7 gives
    // operand 1 as 1. The absent third operand reads as 0 rather than aborting.
    EXPECT_EQ(getOperand(0x07A5, INSTSET_CORE14, 0), 0x25);
    EXPECT_EQ(getOperand(0x07A5, INSTSET_CORE14, 1), 0x1);
    EXPECT_EQ(getOperand(0x07A5, INSTSET_CORE14, 2), 0);
    EXPECT_EQ(hasOperand(INST_ADDWF, INSTSET_CORE14, 1), 1);
    EXPECT_EQ(hasOperand(INST_ADDWF, INSTSET_CORE14, 2), 0);
    EXPECT_EQ(getOperandReloct(INST_ADDLW, INSTSET_CORE16, 0),
              getOperandOneReloct(INST_ADDLW, INSTSET_CORE16));
    // The type is cut to 16 bits on its way in.
    EXPECT_EQ(hasOperand(static_cast<uint16_t>(0x10000 + INST_ADDWF), INSTSET_CORE14, 0), 1);
}

TEST(Dispatch, EveryFamilyDisassemblesIntoItsOwnBuffer) {
    uint8_t used = 0;
    const char* core14 = disasm(0, 0x0000, 0, &used, INSTSET_CORE14, 0);
    const char* core16e = disasm(0, 0x000A, 0, &used, INSTSET_CORE16E, 0);
    // The mnemonic is padded with blanks to 10 characters, even with no operands after it.
    // TBLRDPOSTDEC has 12 characters and gets no padding.
    EXPECT_STREQ(core14, "NOP       ");
    EXPECT_STREQ(core16e, "TBLRDPOSTDEC");
    EXPECT_EQ(used, 1);
    // A second Core14 line may replace the text behind core14, so that pointer is checked before
    // this call and not read after it.
    EXPECT_STREQ(disasm(0, 0x0700, 0, &used, INSTSET_CORE14, 0), "ADDWF     0x0,0x0");
    EXPECT_STREQ(core16e, "TBLRDPOSTDEC"); // untouched by another family's line
}

TEST(DispatchDeathTest, UnknownSetsAbortInEveryFunction) {
    uint16_t w = 0;
    uint8_t used = 0;
    int type = 0;
    // The values just outside the valid sets 1 to 4. Each statement runs in a child process, so w,
    // used and type keep their values here whatever the call does.
    for (int set : {0, 5}) {
        EXPECT_DEATH(getInstType(0, set), kDvinstAbort);
        EXPECT_DEATH(getOperandOne(0, set), kDvinstAbort);
        EXPECT_DEATH(getOperandTwo(0, set), kDvinstAbort);
        EXPECT_DEATH(getOperandThree(0, set), kDvinstAbort);
        EXPECT_DEATH(getOperand(0, set, 0), kDvinstAbort);
        EXPECT_DEATH(setInstType(&w, INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(setOperandOne(&w, 0, set), kDvinstAbort);
        EXPECT_DEATH(setOperandTwo(&w, 0, set), kDvinstAbort);
        EXPECT_DEATH(setOperandThree(&w, 0, set), kDvinstAbort);
        EXPECT_DEATH(hasOperandOne(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(hasOperandTwo(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(hasOperandThree(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(hasOperand(INST_NOP, set, 0), kDvinstAbort);
        EXPECT_DEATH(hasWord2(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(getOperandOneReloct(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(getOperandTwoReloct(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(getOperandThreeReloct(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(getOperandReloct(INST_NOP, set, 0), kDvinstAbort);
        EXPECT_DEATH(getWord2Reloct(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(getWord2Arg(INST_NOP, set), kDvinstAbort);
        EXPECT_DEATH(isOpcodeValid(0, set, 0), kDvinstAbort);
        EXPECT_DEATH(disasm(0, 0, 0, &used, set, 0), kDvinstAbort);
        EXPECT_DEATH(mnemonic2type("NOP", &type, set, 0), kDvinstAbort);
    }
}

TEST(DispatchDeathTest, BadOperandIndexesTypesAndNamesAbort) {
    EXPECT_DEATH(getOperand(0x07A5, INSTSET_CORE14, 3), kDvinstAbort);
    EXPECT_DEATH(getOperand(0x07A5, INSTSET_CORE14, -1), kDvinstAbort);
    EXPECT_DEATH(hasOperand(INST_ADDWF, INSTSET_CORE14, 3), kDvinstAbort);
    EXPECT_DEATH(getOperandReloct(INST_ADDWF, INSTSET_CORE14, 3), kDvinstAbort);
    EXPECT_DEATH(getInstName(0), kDvinstAbort);
    // 106 is the last type with a name, so 107 is the first number past the end.
    EXPECT_DEATH(getInstName(107), kDvinstAbort);
    EXPECT_DEATH(getInstName(-1), kDvinstAbort);
    for (int set : kSets) {
        uint16_t w = 0;
        // The pseudo-instructions have names but no opcode in any set, so they can be printed yet
        // not written into a word.
        EXPECT_DEATH(setInstType(&w, INST_BANKSEL, set), kDvinstAbort);
        EXPECT_DEATH(setInstType(&w, INST_PAGESEL, set), kDvinstAbort);
        EXPECT_DEATH(setInstType(&w, 107, set), kDvinstAbort);
        EXPECT_DEATH(hasOperandOne(INST_NONE, set), kDvinstAbort);
        EXPECT_DEATH(hasWord2(INST_NONE, set), kDvinstAbort);
        EXPECT_DEATH(getWord2Arg(INST_NONE, set), kDvinstAbort);
    }
}

} // namespace
