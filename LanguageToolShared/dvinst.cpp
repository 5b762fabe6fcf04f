// The mnemonic table and the dispatch of every public instruction-set operation to its family function.
#include "dvinst.h"

#include "UtAssert.h"
#include "dvinst_families.h"

#include <cstring>

namespace {

// Routes calls on instruction words and types to one of four core families, picked by a set number
// from 1 to 4. The operations that take an operand index check it first and then go through the
// numbered per-operand functions, which make the choice of family. Disassembly first looks for a
// line kept from an earlier call and turns to the family when there is none. `disasmInto` writes
// into the caller's storage, and `disasm` wraps it with a static buffer and a terminating NUL. A
// set number outside the range ends in an assertion.
constexpr const char* kUnit = "LanguageToolShared/dvinst";

// Indexed by InstType; entry 0 stands for no instruction and is never handed out.
// clang-format off
constexpr const char* kMnemonics[] = {
    nullptr,        "ADDFSR",       "ADDLW",        "ADDULNK",     "ADDWF",        "ADDWFC",
    "ANDLW",        "ANDWF",        "BC",           "BCF",         "BN",           "BNC",
    "BNN",          "BNOV",         "BNZ",          "BOV",         "BRA",          "BSF",
    "BTFSC",        "BTFSS",        "BTG",          "BZ",          "CALL",         "CALLW",
    "CLRF",         "CLRW",         "CLRWDT",       "COMF",        "CPFSEQ",       "CPFSGT",
    "CPFSLT",       "DAW",          "DCFSNZ",       "DECF",        "DECFSZ",       "GOTO",
    "HALT",         "INCF",         "INCFSZ",       "INFSNZ",      "IORLW",        "IORWF",
    "LCALL",        "LFSR",         "LOG",          "MOVF",        "MOVFF",        "MOVFP",
    "MOVLB",        "MOVLR",        "MOVLW",        "MOVPF",       "MOVSF",        "MOVSS",
    "MOVWF",        "MULLW",        "MULWF",        "NEGF",        "NEGW",         "NOP",
    "OPTION",       "PAUSE",        "POP",          "PUSH",        "PUSHL",        "RCALL",
    "RESET",        "RETFIE",       "RETLW",        "RETURN",      "RLCF",         "RLF",
    "RLNCF",        "RRCF",         "RRF",          "RRNCF",       "SETF",         "SLEEP",
    "STOP",         "SUBFSR",       "SUBFWB",       "SUBLW",       "SUBULNK",      "SUBWF",
    "SUBWFB",       "SWAPF",        "TABLRD",       "TABLWT",      "TBLRD",        "TBLRDPOSTDEC",
    "TBLRDPOSTINC", "TBLRDPREINC",  "TBLWT",        "TBLWTPOSTDEC", "TBLWTPOSTINC", "TBLWTPREINC",
    "TLRD",         "TLWT",         "TRAP",         "TRET",        "TRIS",         "TSTFSZ",
    "WORD2",        "XORLW",        "XORWF",        "BANKSEL",     "PAGESEL",
};
// clang-format on
static_assert(sizeof kMnemonics / sizeof kMnemonics[0] == INST_PAGESEL + 1, "one mnemonic per type");

// Being `[[noreturn]]`, it lets the value-returning dispatchers end in a default case with no
// return. The unreachable mark relies on the assertion ending the program.
[[noreturn]] void badInstSet() {
    ZEL_ASSERT(kUnit, 0);
    __builtin_unreachable();
}

} // namespace

// One dispatcher: the family function of the set, called with the arguments that follow the set.
#define DVINST_DISPATCH(function, instSet, ...)                                                              \
    switch (instSet) {                                                                                       \
    case INSTSET_CORE14:                                                                                     \
        return function##_Core14(__VA_ARGS__);                                                               \
    case INSTSET_CORE16:                                                                                     \
        return function##_Core16(__VA_ARGS__);                                                               \
    case INSTSET_CORE12:                                                                                     \
        return function##_Core12(__VA_ARGS__);                                                               \
    case INSTSET_CORE16E:                                                                                    \
        return function##_Core16E(__VA_ARGS__);                                                              \
    default:                                                                                                 \
        badInstSet();                                                                                        \
    }

// The range test comes before the table access because entry 0 is null and 106 is the last index.
// The result is a string literal, so the caller never frees it.
const char* getInstName(int instType) {
    if (instType < 1 || instType > INST_PAGESEL) {
        ZEL_ASSERT(kUnit, 0);
    }
    // The type is itself the index, so 54 gives "MOVWF". Table and enum must stay in the same
    // order: the size assertion catches a missing name but not two swapped ones.
    return kMnemonics[instType];
}

// The same bits mean different things per set: 0x0008 is TRIS on Core12, RETURN on Core14 and LOG
// on Core16.
int getInstType(uint16_t word, int instSet) {
    DVINST_DISPATCH(getInstType, instSet, word);
}
uint16_t getOperandOne(uint16_t word, int instSet) {
    DVINST_DISPATCH(getOperandOne, instSet, word);
}
uint16_t getOperandTwo(uint16_t word, int instSet) {
    DVINST_DISPATCH(getOperandTwo, instSet, word);
}
// Operands are numbered in the order of the family's row, not by bit position. On Core16 a third
// operand exists for TABLRD and TABLWT alone, and it is the register in the lowest bits.
uint16_t getOperandThree(uint16_t word, int instSet) {
    DVINST_DISPATCH(getOperandThree, instSet, word);
}

// Maps index 0, 1 or 2 to operand one, two or three. The Core12 word 0x1E5 is ADDWF: index 0 gives
// register 5 and index 1 gives destination 1.
uint16_t getOperand(uint16_t word, int instSet, int operandIndex) {
    checkedOperandIndex(operandIndex);
    if (operandIndex == 0) {
        return getOperandOne(word, instSet);
    }
    // After the check above, an index that is neither 0 nor 1 can only be 2.
    return operandIndex == 1 ? getOperandTwo(word, instSet) : getOperandThree(word, instSet);
}

// Starting from a zero word on Core16, type MOVLW gives 0xB000, and operand one set to 0x12 then
// gives 0xB012. The `return` in the dispatcher is legal here because the family functions return
// void too.
void setInstType(uint16_t* word, int instType, int instSet) {
    DVINST_DISPATCH(setInstType, instSet, word, instType);
}
void setOperandOne(uint16_t* word, uint16_t value, int instSet) {
    DVINST_DISPATCH(setOperandOne, instSet, word, value);
}
void setOperandTwo(uint16_t* word, uint16_t value, int instSet) {
    DVINST_DISPATCH(setOperandTwo, instSet, word, value);
}
void setOperandThree(uint16_t* word, uint16_t value, int instSet) {
    DVINST_DISPATCH(setOperandThree, instSet, word, value);
}

int hasOperandOne(int instType, int instSet) {
    DVINST_DISPATCH(hasOperandOne, instSet, instType);
}
int hasOperandTwo(int instType, int instSet) {
    DVINST_DISPATCH(hasOperandTwo, instSet, instType);
}
int hasOperandThree(int instType, int instSet) {
    DVINST_DISPATCH(hasOperandThree, instSet, instType);
}

// Answers from the type alone, with no word to decode. For MOVLW on Core16 the result is non-zero
// for index 0 and zero for index 1.
uint16_t hasOperand(uint16_t instType, int instSet, int operandIndex) {
    checkedOperandIndex(operandIndex);
    int has = operandIndex == 0   ? hasOperandOne(instType, instSet)
              : operandIndex == 1 ? hasOperandTwo(instType, instSet)
                                  : hasOperandThree(instType, instSet);
    return static_cast<uint16_t>(has);
}

int hasWord2(int instType, int instSet) {
    DVINST_DISPATCH(hasWord2, instSet, instType);
}

// Of the Core16 rows, ADDLW alone names a relocation type, and it does so for this first operand;
// Core12 and Core14 have none.
int getOperandOneReloct(int instType, int instSet) {
    DVINST_DISPATCH(getOperandOneReloct, instSet, instType);
}
int getOperandTwoReloct(int instType, int instSet) {
    DVINST_DISPATCH(getOperandTwoReloct, instSet, instType);
}
int getOperandThreeReloct(int instType, int instSet) {
    DVINST_DISPATCH(getOperandThreeReloct, instSet, instType);
}

int getOperandReloct(uint16_t instType, int instSet, int operandIndex) {
    checkedOperandIndex(operandIndex);
    if (operandIndex == 0) {
        return getOperandOneReloct(instType, instSet);
    }
    return operandIndex == 1 ? getOperandTwoReloct(instType, instSet)
                             : getOperandThreeReloct(instType, instSet);
}

int getWord2Reloct(int instType, int instSet) {
    DVINST_DISPATCH(getWord2Reloct, instSet, instType);
}
// Counts operands from 1, while `getOperand` counts from 0: a result of 2 means index 1 there.
int getWord2Arg(int instType, int instSet) {
    DVINST_DISPATCH(getWord2Arg, instSet, instType);
}

// Only Core16E takes the extended mode; the other families drop it.
int isOpcodeValid(uint16_t word, int instSet, int extendedMode) {
    // Written out because DVINST_DISPATCH hands each family the same arguments, and here one
    // family takes an extra one.
    switch (instSet) {
    case INSTSET_CORE14:
        return isOpcodeValid_Core14(word);
    case INSTSET_CORE16:
        return isOpcodeValid_Core16(word);
    case INSTSET_CORE12:
        return isOpcodeValid_Core12(word);
    case INSTSET_CORE16E:
        return isOpcodeValid_Core16E(word, extendedMode);
    default:
        badInstSet();
    }
}

// Tries the kept single-word line, then the kept pair, then the family. `line` needs DISASM_ROOM
// characters even for short text.
size_t disasmInto(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed,
                  int instSet, int extendedMode) {
    // A word or pair whose line is kept needs no family; only Core16E has lines of its own in the extended
    // mode.
    if (instSet >= INSTSET_CORE14 && instSet <= INSTSET_CORE16E) {
        // Forcing the mode to 0 for the other sets lets a call with a stray non-zero mode find the
        // same kept line.
        const int mode = instSet == INSTSET_CORE16E ? extendedMode : 0;
        if (const KeptLine* kept = findKeptLine(instSet, word, mode)) {
            // Copies the whole fixed-size array, not just the text: a 13-character line also
            // stores 18 blanks after it, while the returned length stays 13.
            std::memcpy(line, kept->text, sizeof kept->text);
            *wordsUsed = 1;
            return kept->length;
        }
        // Both words form the key, since the second one shows in the text. The word count is kept
        // with the line because it cannot be assumed to be 1 here.
        if (const KeptPair* kept = findKeptPair(instSet, word, word2, mode)) {
            std::memcpy(line, kept->line.text, sizeof kept->line.text);
            *wordsUsed = kept->wordsUsed;
            return kept->line.length;
        }
    }
    // An unknown set skips the lookups above and reaches the default case here, so it still
    // aborts.
    switch (instSet) {
    case INSTSET_CORE14:
        return disasm_Core14(line, address, word, word2, wordsUsed);
    case INSTSET_CORE16:
        return disasm_Core16(line, address, word, word2, wordsUsed);
    case INSTSET_CORE12:
        return disasm_Core12(line, address, word, word2, wordsUsed);
    case INSTSET_CORE16E:
        return disasm_Core16E(line, address, word, word2, wordsUsed, extendedMode);
    default:
        badInstSet();
    }
}

// Only looks up and never disassembles. On null, `*length` is left as it was.
const char* keptDisasmLine(uint16_t word, int instSet, int extendedMode, size_t* length) {
    if (instSet < INSTSET_CORE14 || instSet > INSTSET_CORE16E)
        badInstSet();
    const KeptLine* kept = findKeptLine(instSet, word, instSet == INSTSET_CORE16E ? extendedMode : 0);
    if (!kept)
        return nullptr;
    // Pins the 31 characters that the header promises, so a caller may copy a block of that fixed
    // size.
    static_assert(sizeof kept->text == 31);
    *length = kept->length;
    return kept->text;
}

// On null, neither output is written. Copy the text before disassembling more, as another pair may
// take its place.
const char* keptDisasmPair(uint16_t word, uint16_t word2, int instSet, int extendedMode, size_t* length,
                           uint8_t* wordsUsed) {
    if (instSet < INSTSET_CORE14 || instSet > INSTSET_CORE16E)
        badInstSet();
    const KeptPair* kept = findKeptPair(instSet, word, word2, instSet == INSTSET_CORE16E ? extendedMode : 0);
    if (!kept)
        return nullptr;
    *length = kept->line.length;
    *wordsUsed = kept->wordsUsed;
    return kept->line.text;
}

// Each family's line stays until that family disassembles again.
char* disasm(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed, int instSet,
             int extendedMode) {
    // Indexed directly by set number, so row 0 is unused. The extra character leaves room for the
    // NUL after a line of the full 64.
    static char lines[INSTSET_CORE16E + 1][DISASM_ROOM + 1];
    // Must come before the indexing below, which happens earlier than the set check inside
    // `disasmInto`.
    if (instSet < INSTSET_CORE14 || instSet > INSTSET_CORE16E)
        badInstSet();
    char* line = lines[instSet];
    // The returned length is the index just past the text: for 13 characters the NUL goes to index
    // 13 and hides any blanks stored behind it.
    line[disasmInto(line, address, word, word2, wordsUsed, instSet, extendedMode)] = '\0';
    return line;
}

// The return value tells whether the name was found, and the type comes back through the pointer.
// "OPTION" gives type 60 on Core12 but is not found on Core16.
int mnemonic2type(const char* name, int* instType, int instSet, int extendedMode) {
    switch (instSet) {
    case INSTSET_CORE14:
        return mnemonic2type_Core14(name, instType);
    case INSTSET_CORE16:
        return mnemonic2type_Core16(name, instType);
    case INSTSET_CORE12:
        return mnemonic2type_Core12(name, instType);
    case INSTSET_CORE16E:
        return mnemonic2type_Core16E(name, instType, extendedMode);
    default:
        badInstSet();
    }
}
