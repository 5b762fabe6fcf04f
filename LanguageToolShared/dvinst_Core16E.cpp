// The Core16E instruction set (instruction set 4): 16-bit words in byte-addressed program memory. Six
// instructions take a second word, any word with bits 12-15 set, whose low bits carry the rest of an
// operand; on its own such a word is WORD2. The extended instruction mode adds eight instructions and
// shows register operands of the byte and bit instructions as bracketed offsets.
#include "dvinst_families.h"

#include "CoffFile.h"
#include "dvinst.h"

namespace {

constexpr int NONE = -1;
constexpr bool ONE_WORD = false;
constexpr bool TWO_WORDS = true;
constexpr bool ANY_MODE = false;
constexpr bool EXTENDED_ONLY = true;

constexpr OperandField f = bits(0, 7);
constexpr OperandField k8 = bits(0, 7);
constexpr OperandField access = bits(8, 8);

// The groups of rows that share everything but the type and the opcode value.
// Byte instructions with a destination: f (bits 0-7), d (bit 9), a (bit 8).
constexpr InstRow fda(int type, uint16_t value) {
    return {type, value, 0xFC00,   {f, bits(9, 9), access}, {RELOCT_F, NONE, NONE}, ONE_WORD, NONE,
            NONE, 0,     ANY_MODE, DisasmForm::Indexable};
}
// Bit instructions: f (bits 0-7), b (bits 9-11), a (bit 8).
constexpr InstRow fba(int type, uint16_t value) {
    return {type, value, 0xF000,   {f, bits(9, 11), access}, {RELOCT_F, NONE, NONE}, ONE_WORD, NONE,
            NONE, 0,     ANY_MODE, DisasmForm::Indexable};
}
// Byte instructions without a destination: f (bits 0-7), a (bit 8).
constexpr InstRow fa(int type, uint16_t value) {
    return {type, value, 0xFE00,   {f, access, NO_OPERAND}, {RELOCT_F, NONE, NONE}, ONE_WORD, NONE,
            NONE, 0,     ANY_MODE, DisasmForm::Indexable};
}
// Literal instructions: an 8-bit literal, relocated like a register operand.
constexpr InstRow literal(int type, uint16_t value) {
    return {type,
            value,
            0xFF00,
            {k8, NO_OPERAND, NO_OPERAND},
            {RELOCT_F, NONE, NONE},
            ONE_WORD,
            NONE,
            NONE,
            0,
            ANY_MODE,
            DisasmForm::Plain};
}
// Conditional branches: an 8-bit two's-complement word offset.
constexpr InstRow branch(int type, uint16_t value) {
    return {type,
            value,
            0xFF00,
            {bits(0, 7), NO_OPERAND, NO_OPERAND},
            {RELOCT_CONDBRA, NONE, NONE},
            ONE_WORD,
            NONE,
            NONE,
            0,
            ANY_MODE,
            DisasmForm::Relative};
}
// Instructions of one exact word without operands; word2Arg is 0 for TRAP and TRET.
constexpr InstRow fixed(int type, uint16_t value, int word2Arg = NONE, bool mode = ANY_MODE) {
    return {type,
            value,
            0xFFFF,
            {NO_OPERAND, NO_OPERAND, NO_OPERAND},
            {NONE, NONE, NONE},
            ONE_WORD,
            word2Arg,
            NONE,
            0,
            mode,
            DisasmForm::Plain};
}

// In test order. WORD2 comes first, so every word 0xF000-0xFFFF is WORD2. SUBULNK and ADDULNK are tried
// before SUBFSR and ADDFSR, so those decode only with 0, 1 or 2 in bits 6-7. No other rows overlap.
// Columns: type, value, mask, operands one to three, their relocation types, second word, operand of the
// second word, its relocation type, payload bits of the second word read by the disassembler, extended
// mode only, disassembly form.
// clang-format off
constexpr InstRow kRows[] = {
    {INST_WORD2, 0xF000, 0xF000, {bits(0, 11), NO_OPERAND, NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, ANY_MODE, DisasmForm::Plain},
    {INST_GOTO, 0xEF00, 0xFF00, {bitsAndWord2(0, 7), NO_OPERAND, NO_OPERAND}, {RELOCT_GOTO, NONE, NONE},
     TWO_WORDS, 1, RELOCT_CALL2, 12, ANY_MODE, DisasmForm::Goto},
    {INST_LFSR, 0xEE00, 0xFFC0, {bits(4, 5), bitsAndWord2(0, 3), NO_OPERAND}, {NONE, RELOCT_LFSR1, NONE},
     TWO_WORDS, 2, RELOCT_LFSR2, 8, ANY_MODE, DisasmForm::Lfsr},
    {INST_CALL, 0xEC00, 0xFE00, {bitsAndWord2(0, 7), bits(8, 8), NO_OPERAND}, {RELOCT_CALL, NONE, NONE},
     TWO_WORDS, 1, RELOCT_CALL2, 12, ANY_MODE, DisasmForm::Call},
    {INST_MOVSS, 0xEB80, 0xFF80, {bits(0, 6), IN_WORD2_ONLY, NO_OPERAND}, {NONE, NONE, NONE},
     TWO_WORDS, 2, NONE, 7, EXTENDED_ONLY, DisasmForm::Movss},
    {INST_MOVSF, 0xEB00, 0xFF80, {bits(0, 6), IN_WORD2_ONLY, NO_OPERAND}, {NONE, NONE, NONE},
     TWO_WORDS, 2, RELOCT_FF2, 12, EXTENDED_ONLY, DisasmForm::Movsf},
    {INST_PUSHL, 0xEA00, 0xFF00, {k8, NO_OPERAND, NO_OPERAND}, {RELOCT_LOW, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, EXTENDED_ONLY, DisasmForm::Plain},
    {INST_SUBULNK, 0xE9C0, 0xFFC0, {bits(0, 5), NO_OPERAND, NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, EXTENDED_ONLY, DisasmForm::Plain},
    {INST_SUBFSR, 0xE900, 0xFF00, {bits(6, 7), bits(0, 5), NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, EXTENDED_ONLY, DisasmForm::Plain},
    {INST_ADDULNK, 0xE8C0, 0xFFC0, {bits(0, 5), NO_OPERAND, NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, EXTENDED_ONLY, DisasmForm::Plain},
    {INST_ADDFSR, 0xE800, 0xFF00, {bits(6, 7), bits(0, 5), NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, EXTENDED_ONLY, DisasmForm::Plain},
    branch(INST_BNN, 0xE700),
    branch(INST_BN, 0xE600),
    branch(INST_BNOV, 0xE500),
    branch(INST_BOV, 0xE400),
    branch(INST_BNC, 0xE300),
    branch(INST_BC, 0xE200),
    branch(INST_BNZ, 0xE100),
    branch(INST_BZ, 0xE000),
    {INST_RCALL, 0xD800, 0xF800, {bits(0, 10), NO_OPERAND, NO_OPERAND}, {RELOCT_BRA, NONE, NONE},
     ONE_WORD, 0, NONE, 0, ANY_MODE, DisasmForm::Relative},
    {INST_BRA, 0xD000, 0xF800, {bits(0, 10), NO_OPERAND, NO_OPERAND}, {RELOCT_BRA, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, ANY_MODE, DisasmForm::Relative},
    {INST_MOVFF, 0xC000, 0xF000, {bits(0, 11), IN_WORD2_ONLY, NO_OPERAND}, {RELOCT_FF1, NONE, NONE},
     TWO_WORDS, 2, RELOCT_FF2, 12, ANY_MODE, DisasmForm::Movff},
    fba(INST_BTFSC, 0xB000),
    fba(INST_BTFSS, 0xA000),
    fba(INST_BCF, 0x9000),
    fba(INST_BSF, 0x8000),
    fba(INST_BTG, 0x7000),
    fa(INST_MOVWF, 0x6E00),
    fa(INST_NEGF, 0x6C00),
    fa(INST_CLRF, 0x6A00),
    fa(INST_SETF, 0x6800),
    fa(INST_TSTFSZ, 0x6600),
    fa(INST_CPFSGT, 0x6400),
    fa(INST_CPFSEQ, 0x6200),
    fa(INST_CPFSLT, 0x6000),
    fda(INST_SUBWF, 0x5C00),
    fda(INST_SUBWFB, 0x5800),
    fda(INST_SUBFWB, 0x5400),
    fda(INST_MOVF, 0x5000),
    fda(INST_DCFSNZ, 0x4C00),
    fda(INST_INFSNZ, 0x4800),
    fda(INST_RLNCF, 0x4400),
    fda(INST_RRNCF, 0x4000),
    fda(INST_INCFSZ, 0x3C00),
    fda(INST_SWAPF, 0x3800),
    fda(INST_RLCF, 0x3400),
    fda(INST_RRCF, 0x3000),
    fda(INST_DECFSZ, 0x2C00),
    fda(INST_INCF, 0x2800),
    fda(INST_ADDWF, 0x2400),
    fda(INST_ADDWFC, 0x2000),
    fda(INST_COMF, 0x1C00),
    fda(INST_XORWF, 0x1800),
    fda(INST_ANDWF, 0x1400),
    fda(INST_IORWF, 0x1000),
    literal(INST_ADDLW, 0x0F00),
    literal(INST_MOVLW, 0x0E00),
    literal(INST_MULLW, 0x0D00),
    literal(INST_RETLW, 0x0C00),
    literal(INST_ANDLW, 0x0B00),
    literal(INST_XORLW, 0x0A00),
    literal(INST_IORLW, 0x0900),
    literal(INST_SUBLW, 0x0800),
    fda(INST_DECF, 0x0400),
    fa(INST_MULWF, 0x0200),
    {INST_MOVLB, 0x0100, 0xFF00, {k8, NO_OPERAND, NO_OPERAND}, {RELOCT_MOVLB, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, ANY_MODE, DisasmForm::Plain},
    fixed(INST_RESET, 0x00FF),
    fixed(INST_TRET, 0x00E1, 0),
    fixed(INST_TRAP, 0x00E0, 0),
    fixed(INST_PAUSE, 0x0022),
    fixed(INST_LOG, 0x0021),
    fixed(INST_STOP, 0x0020),
    fixed(INST_CALLW, 0x0014, NONE, EXTENDED_ONLY),
    {INST_RETURN, 0x0012, 0xFFFE, {bits(0, 0), NO_OPERAND, NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, ANY_MODE, DisasmForm::Plain},
    {INST_RETFIE, 0x0010, 0xFFFE, {bits(0, 0), NO_OPERAND, NO_OPERAND}, {NONE, NONE, NONE},
     ONE_WORD, NONE, NONE, 0, ANY_MODE, DisasmForm::Plain},
    fixed(INST_TBLWTPREINC, 0x000F),
    fixed(INST_TBLWTPOSTDEC, 0x000E),
    fixed(INST_TBLWTPOSTINC, 0x000D),
    fixed(INST_TBLWT, 0x000C),
    fixed(INST_TBLRDPREINC, 0x000B),
    fixed(INST_TBLRDPOSTDEC, 0x000A),
    fixed(INST_TBLRDPOSTINC, 0x0009),
    fixed(INST_TBLRD, 0x0008),
    fixed(INST_DAW, 0x0007),
    fixed(INST_POP, 0x0006),
    fixed(INST_PUSH, 0x0005),
    fixed(INST_CLRWDT, 0x0004),
    fixed(INST_SLEEP, 0x0003),
    fixed(INST_HALT, 0x0001),
    fixed(INST_NOP, 0x0000),
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 90, "Core16E has 90 instruction types");

constexpr InstFamily kCore16E{INSTSET_CORE16E, kRows, sizeof kRows / sizeof kRows[0]};

DisasmBuffers sBuffers;

} // namespace

DVINST_DEFINE_FAMILY(Core16E, kCore16E)

int isOpcodeValid_Core16E(uint16_t word, int extendedMode) {
    return engineIsOpcodeValid(kCore16E, word, extendedMode);
}

char* disasm_Core16E(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed, int extendedMode) {
    return engineDisasm(kCore16E, sBuffers, address, word, word2, wordsUsed, extendedMode);
}

int mnemonic2type_Core16E(const char* name, int* instType, int extendedMode) {
    return engineMnemonic2type(kCore16E, name, instType, extendedMode);
}
