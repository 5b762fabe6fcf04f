#pragma once
// The instruction sets of the four core families: decode an instruction word into its type, encode a type
// and operand values into a word, test a word for validity, read and write operand bit fields, tell which
// operands a type has and which relocation type the linker applies to each, disassemble one instruction
// into a line of text, and look a mnemonic up.
//
// Every function but `getInstName` takes the instruction set and dispatches to the family function of the
// same name with the family's suffix (`disasm_Core12`, `getInstType_Core16E`, ...). Words are unsigned
// 16-bit values; Core12 and Core14 use the low 12 and 14 bits and ignore the rest, which the encoders keep.
// Operand values are the raw field bits, never sign-extended. Operand indexes of `getOperand`,
// `hasOperand` and `getOperandReloct` count from 0 (0 is operand one).
//
// Internal consistency failures abort the program with an assertion naming "LanguageToolShared/dvinst":
// an unknown instruction set, an operand index other than 0 to 2, a word that the family does not decode
// (in every function that decodes first) and a type that the family lacks. `isOpcodeValid` and
// `mnemonic2type` never fail for a known set: they are the tests a caller runs on words and names read
// from files.
#include <cstddef>
#include <cstdint>

// Instruction-set numbers (`InstSet`); they do not follow the word widths.
enum : int {
    INSTSET_CORE14 = 1,
    INSTSET_CORE16 = 2,
    INSTSET_CORE12 = 3,
    INSTSET_CORE16E = 4,
};

// Instruction types (`InstType`), one numbering for all four families: the mnemonics in ascending byte
// order, then the pseudo-instructions BANKSEL and PAGESEL, which no family decodes, encodes or looks up.
// 0 is no instruction; no function returns it and every function that takes a type rejects it.
enum : int {
    INST_NONE = 0,
    INST_ADDFSR = 1,
    INST_ADDLW = 2,
    INST_ADDULNK = 3,
    INST_ADDWF = 4,
    INST_ADDWFC = 5,
    INST_ANDLW = 6,
    INST_ANDWF = 7,
    INST_BC = 8,
    INST_BCF = 9,
    INST_BN = 10,
    INST_BNC = 11,
    INST_BNN = 12,
    INST_BNOV = 13,
    INST_BNZ = 14,
    INST_BOV = 15,
    INST_BRA = 16,
    INST_BSF = 17,
    INST_BTFSC = 18,
    INST_BTFSS = 19,
    INST_BTG = 20,
    INST_BZ = 21,
    INST_CALL = 22,
    INST_CALLW = 23,
    INST_CLRF = 24,
    INST_CLRW = 25,
    INST_CLRWDT = 26,
    INST_COMF = 27,
    INST_CPFSEQ = 28,
    INST_CPFSGT = 29,
    INST_CPFSLT = 30,
    INST_DAW = 31,
    INST_DCFSNZ = 32,
    INST_DECF = 33,
    INST_DECFSZ = 34,
    INST_GOTO = 35,
    INST_HALT = 36,
    INST_INCF = 37,
    INST_INCFSZ = 38,
    INST_INFSNZ = 39,
    INST_IORLW = 40,
    INST_IORWF = 41,
    INST_LCALL = 42,
    INST_LFSR = 43,
    INST_LOG = 44,
    INST_MOVF = 45,
    INST_MOVFF = 46,
    INST_MOVFP = 47,
    INST_MOVLB = 48,
    INST_MOVLR = 49,
    INST_MOVLW = 50,
    INST_MOVPF = 51,
    INST_MOVSF = 52,
    INST_MOVSS = 53,
    INST_MOVWF = 54,
    INST_MULLW = 55,
    INST_MULWF = 56,
    INST_NEGF = 57,
    INST_NEGW = 58,
    INST_NOP = 59,
    INST_OPTION = 60,
    INST_PAUSE = 61,
    INST_POP = 62,
    INST_PUSH = 63,
    INST_PUSHL = 64,
    INST_RCALL = 65,
    INST_RESET = 66,
    INST_RETFIE = 67,
    INST_RETLW = 68,
    INST_RETURN = 69,
    INST_RLCF = 70,
    INST_RLF = 71,
    INST_RLNCF = 72,
    INST_RRCF = 73,
    INST_RRF = 74,
    INST_RRNCF = 75,
    INST_SETF = 76,
    INST_SLEEP = 77,
    INST_STOP = 78,
    INST_SUBFSR = 79,
    INST_SUBFWB = 80,
    INST_SUBLW = 81,
    INST_SUBULNK = 82,
    INST_SUBWF = 83,
    INST_SUBWFB = 84,
    INST_SWAPF = 85,
    INST_TABLRD = 86,
    INST_TABLWT = 87,
    INST_TBLRD = 88,
    INST_TBLRDPOSTDEC = 89,
    INST_TBLRDPOSTINC = 90,
    INST_TBLRDPREINC = 91,
    INST_TBLWT = 92,
    INST_TBLWTPOSTDEC = 93,
    INST_TBLWTPOSTINC = 94,
    INST_TBLWTPREINC = 95,
    INST_TLRD = 96,
    INST_TLWT = 97,
    INST_TRAP = 98,
    INST_TRET = 99,
    INST_TRIS = 100,
    INST_TSTFSZ = 101,
    INST_WORD2 = 102,
    INST_XORLW = 103,
    INST_XORWF = 104,
    INST_BANKSEL = 105,
    INST_PAGESEL = 106,
};
static_assert(INST_MOVLW == 50 && INST_XORWF == 104 && INST_PAGESEL == 106, "instruction type numbering");

// The mnemonic of a type from 1 to 106, the same for every family.
const char* getInstName(int instType);

// Decoding, operands and encoding.
int getInstType(uint16_t word, int instSet);
uint16_t getOperandOne(uint16_t word, int instSet);
uint16_t getOperandTwo(uint16_t word, int instSet);
uint16_t getOperandThree(uint16_t word, int instSet);
uint16_t getOperand(uint16_t word, int instSet, int operandIndex);
// A word is built by setting its type first and its operands after: the setters decode the word.
void setInstType(uint16_t* word, int instType, int instSet);
void setOperandOne(uint16_t* word, uint16_t value, int instSet);
void setOperandTwo(uint16_t* word, uint16_t value, int instSet);
void setOperandThree(uint16_t* word, uint16_t value, int instSet);

// Properties of a type.
int hasOperandOne(int instType, int instSet);
int hasOperandTwo(int instType, int instSet);
int hasOperandThree(int instType, int instSet);
uint16_t hasOperand(uint16_t instType, int instSet, int operandIndex);
int hasWord2(int instType, int instSet);
// Relocation types are the RELOCT_ numbers of the object format, or -1 for none.
int getOperandOneReloct(int instType, int instSet);
int getOperandTwoReloct(int instType, int instSet);
int getOperandThreeReloct(int instType, int instSet);
int getOperandReloct(uint16_t instType, int instSet, int operandIndex);
int getWord2Reloct(int instType, int instSet);
// The operand (counted from 1) that the second word carries, 0 for RCALL, TRAP and TRET, else -1.
int getWord2Arg(int instType, int instSet);

// Validity: 1 when the family decodes the word (on Core16E the extended-mode-only instructions only when
// extendedMode is non-zero), else 0.
int isOpcodeValid(uint16_t word, int instSet, int extendedMode);

// One line of disassembly of a word that isOpcodeValid accepted: the mnemonic left-justified in 10
// characters, then the operands, with no line end. `address` (a byte address) and `word2` (the program
// word that follows) are used by Core16E only; *wordsUsed becomes 1, or 2 for a Core16E two-word
// instruction that word2 continues. The line lives in a static buffer of the family, valid until the next
// disassembly of that family.
char* disasm(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed, int instSet,
             int extendedMode);

// The most characters that disasmInto changes: the longest line and the blanks it may store after it.
constexpr size_t DISASM_ROOM = 64;
// The line of `disasm` written at `line` instead, without a NUL, and its length. Of the DISASM_ROOM
// characters at `line`, those after the line may become blanks. For a caller that puts the line straight
// into a text of its own, such as a listing whose columns are blanks already.
size_t disasmInto(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed,
                  int instSet, int extendedMode);

// The line that disasmInto keeps of a word whose line depends on nothing but the word and the mode (not
// on its address, nor on the word after it), once it has made it: its first *length characters, blanks
// after them up to 31. Null for any other word, or before. For a caller that keeps such lines itself.
const char* keptDisasmLine(uint16_t word, int instSet, int extendedMode, size_t* length);
// The same for a two-word instruction's word and the word after it, whose line depends on nothing but
// both words and the mode, as disasmInto keeps it once it has made it, with its *wordsUsed. Null for any
// other pair, or before, or after another pair took its place.
const char* keptDisasmPair(uint16_t word, uint16_t word2, int instSet, int extendedMode, size_t* length,
                           uint8_t* wordsUsed);

// Case-insensitive whole-name lookup among the family's mnemonics (on Core16E the extended-mode-only ones
// only when extendedMode is non-zero): 1 and *instType set when found, else 0 and *instType unchanged.
int mnemonic2type(const char* name, int* instType, int instSet, int extendedMode);

// The family functions of the second-word queries, visible outside the unit.
int getWord2Reloct_Core12(int instType);
int getWord2Reloct_Core14(int instType);
int getWord2Reloct_Core16(int instType);
int getWord2Reloct_Core16E(int instType);
int getWord2Arg_Core12(int instType);
int getWord2Arg_Core14(int instType);
int getWord2Arg_Core16(int instType);
int getWord2Arg_Core16E(int instType);
