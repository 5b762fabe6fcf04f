// The Core16E instruction set (instruction set 4): 16-bit words in byte-addressed program memory. Six
// instructions take a second word, any word with bits 12-15 set, whose low bits carry the rest of an
// operand; on its own such a word is WORD2. The extended instruction mode adds eight instructions and
// shows register operands of the byte and bit instructions as bracketed offsets.
#include "dvinst_families.h"

#include "CoffFile.h"
#include "dvinst.h"

namespace {

using enum DisasmForm;

// Operand fields: f register (bits 0-7), d destination (bit 9), b bit number (bits 9-11), a access bit
// (bit 8), k8 literal (bits 0-7), n8 and n11 branch offsets (bits 0-7, 0-10).
constexpr OperandField f = bits(0, 7);
constexpr OperandField d = bits(9, 9);
constexpr OperandField b = bits(9, 11);
constexpr OperandField a = bits(8, 8);
constexpr OperandField k8 = bits(0, 7);
constexpr OperandField n8 = bits(0, 7);
constexpr OperandField n11 = bits(0, 10);

// What the rows of one group share, everything but the type and the opcode value: byte instructions with
// a destination, bit and byte instructions, literals (relocated like register operands), conditional
// branches and exact words without operands.
// clang-format off
constexpr InstRow DEST_BYTE {.mask = 0xFC00, .operand = {f, d, a}, .reloct = {RELOCT_F}, .form = Indexable};
constexpr InstRow BIT       {.mask = 0xF000, .operand = {f, b, a}, .reloct = {RELOCT_F}, .form = Indexable};
constexpr InstRow BYTE      {.mask = 0xFE00, .operand = {f, a}, .reloct = {RELOCT_F}, .form = Indexable};
constexpr InstRow LITERAL   {.mask = 0xFF00, .operand = {k8}, .reloct = {RELOCT_F}};
constexpr InstRow BRANCH    {.mask = 0xFF00, .operand = {n8}, .reloct = {RELOCT_CONDBRA}, .form = Relative};
constexpr InstRow EXACT_WORD{.mask = 0xFFFF};
// clang-format on

// A row of a group.
constexpr InstRow like(InstRow shape, int type, uint16_t value) {
    shape.type = type;
    shape.value = value;
    return shape;
}

// In test order. WORD2 comes first, so every word 0xF000-0xFFFF is WORD2. SUBULNK and ADDULNK are tried
// before SUBFSR and ADDFSR, so those decode only with 0, 1 or 2 in bits 6-7. No other rows overlap. TRAP
// and TRET name operand 0 as the one their (absent) second word carries.
// clang-format off
constexpr InstRow kRows[] = {
    {.type = INST_WORD2,   .value = 0xF000, .mask = 0xF000, .operand = {bits(0, 11)}},
    {.type = INST_GOTO,    .value = 0xEF00, .mask = 0xFF00, .operand = {bitsAndWord2(0, 7)},
     .reloct = {RELOCT_GOTO},
     .word2 = true, .word2Arg = 1, .word2Reloct = RELOCT_CALL2, .word2Bits = 12, .form = Goto},
    {.type = INST_LFSR,    .value = 0xEE00, .mask = 0xFFC0, .operand = {bits(4, 5), bitsAndWord2(0, 3)},
     .reloct = {NONE, RELOCT_LFSR1},
     .word2 = true, .word2Arg = 2, .word2Reloct = RELOCT_LFSR2, .word2Bits = 8, .form = Lfsr},
    {.type = INST_CALL,    .value = 0xEC00, .mask = 0xFE00, .operand = {bitsAndWord2(0, 7), bits(8, 8)},
     .reloct = {RELOCT_CALL},
     .word2 = true, .word2Arg = 1, .word2Reloct = RELOCT_CALL2, .word2Bits = 12, .form = Call},
    {.type = INST_MOVSS,   .value = 0xEB80, .mask = 0xFF80, .operand = {bits(0, 6), IN_WORD2_ONLY},
     .word2 = true, .word2Arg = 2, .word2Bits = 7, .extendedOnly = true, .form = Movss},
    {.type = INST_MOVSF,   .value = 0xEB00, .mask = 0xFF80, .operand = {bits(0, 6), IN_WORD2_ONLY},
     .word2 = true, .word2Arg = 2, .word2Reloct = RELOCT_FF2, .word2Bits = 12, .extendedOnly = true,
     .form = Movsf},
    {.type = INST_PUSHL,   .value = 0xEA00, .mask = 0xFF00, .operand = {k8}, .reloct = {RELOCT_LOW},
     .extendedOnly = true},
    {.type = INST_SUBULNK, .value = 0xE9C0, .mask = 0xFFC0, .operand = {bits(0, 5)}, .extendedOnly = true},
    {.type = INST_SUBFSR,  .value = 0xE900, .mask = 0xFF00, .operand = {bits(6, 7), bits(0, 5)},
     .extendedOnly = true},
    {.type = INST_ADDULNK, .value = 0xE8C0, .mask = 0xFFC0, .operand = {bits(0, 5)}, .extendedOnly = true},
    {.type = INST_ADDFSR,  .value = 0xE800, .mask = 0xFF00, .operand = {bits(6, 7), bits(0, 5)},
     .extendedOnly = true},
    like(BRANCH, INST_BNN,  0xE700),
    like(BRANCH, INST_BN,   0xE600),
    like(BRANCH, INST_BNOV, 0xE500),
    like(BRANCH, INST_BOV,  0xE400),
    like(BRANCH, INST_BNC,  0xE300),
    like(BRANCH, INST_BC,   0xE200),
    like(BRANCH, INST_BNZ,  0xE100),
    like(BRANCH, INST_BZ,   0xE000),
    {.type = INST_RCALL,   .value = 0xD800, .mask = 0xF800, .operand = {n11}, .reloct = {RELOCT_BRA},
     .word2Arg = 0, .form = Relative},
    {.type = INST_BRA,     .value = 0xD000, .mask = 0xF800, .operand = {n11}, .reloct = {RELOCT_BRA},
     .form = Relative},
    {.type = INST_MOVFF,   .value = 0xC000, .mask = 0xF000, .operand = {bits(0, 11), IN_WORD2_ONLY},
     .reloct = {RELOCT_FF1},
     .word2 = true, .word2Arg = 2, .word2Reloct = RELOCT_FF2, .word2Bits = 12, .form = Movff},
    like(BIT, INST_BTFSC, 0xB000),
    like(BIT, INST_BTFSS, 0xA000),
    like(BIT, INST_BCF,   0x9000),
    like(BIT, INST_BSF,   0x8000),
    like(BIT, INST_BTG,   0x7000),
    like(BYTE, INST_MOVWF,  0x6E00),
    like(BYTE, INST_NEGF,   0x6C00),
    like(BYTE, INST_CLRF,   0x6A00),
    like(BYTE, INST_SETF,   0x6800),
    like(BYTE, INST_TSTFSZ, 0x6600),
    like(BYTE, INST_CPFSGT, 0x6400),
    like(BYTE, INST_CPFSEQ, 0x6200),
    like(BYTE, INST_CPFSLT, 0x6000),
    like(DEST_BYTE, INST_SUBWF,  0x5C00),
    like(DEST_BYTE, INST_SUBWFB, 0x5800),
    like(DEST_BYTE, INST_SUBFWB, 0x5400),
    like(DEST_BYTE, INST_MOVF,   0x5000),
    like(DEST_BYTE, INST_DCFSNZ, 0x4C00),
    like(DEST_BYTE, INST_INFSNZ, 0x4800),
    like(DEST_BYTE, INST_RLNCF,  0x4400),
    like(DEST_BYTE, INST_RRNCF,  0x4000),
    like(DEST_BYTE, INST_INCFSZ, 0x3C00),
    like(DEST_BYTE, INST_SWAPF,  0x3800),
    like(DEST_BYTE, INST_RLCF,   0x3400),
    like(DEST_BYTE, INST_RRCF,   0x3000),
    like(DEST_BYTE, INST_DECFSZ, 0x2C00),
    like(DEST_BYTE, INST_INCF,   0x2800),
    like(DEST_BYTE, INST_ADDWF,  0x2400),
    like(DEST_BYTE, INST_ADDWFC, 0x2000),
    like(DEST_BYTE, INST_COMF,   0x1C00),
    like(DEST_BYTE, INST_XORWF,  0x1800),
    like(DEST_BYTE, INST_ANDWF,  0x1400),
    like(DEST_BYTE, INST_IORWF,  0x1000),
    like(LITERAL, INST_ADDLW, 0x0F00),
    like(LITERAL, INST_MOVLW, 0x0E00),
    like(LITERAL, INST_MULLW, 0x0D00),
    like(LITERAL, INST_RETLW, 0x0C00),
    like(LITERAL, INST_ANDLW, 0x0B00),
    like(LITERAL, INST_XORLW, 0x0A00),
    like(LITERAL, INST_IORLW, 0x0900),
    like(LITERAL, INST_SUBLW, 0x0800),
    like(DEST_BYTE, INST_DECF, 0x0400),
    like(BYTE, INST_MULWF, 0x0200),
    {.type = INST_MOVLB,   .value = 0x0100, .mask = 0xFF00, .operand = {k8}, .reloct = {RELOCT_MOVLB}},
    like(EXACT_WORD, INST_RESET, 0x00FF),
    {.type = INST_TRET,    .value = 0x00E1, .mask = 0xFFFF, .word2Arg = 0},
    {.type = INST_TRAP,    .value = 0x00E0, .mask = 0xFFFF, .word2Arg = 0},
    like(EXACT_WORD, INST_PAUSE, 0x0022),
    like(EXACT_WORD, INST_LOG,   0x0021),
    like(EXACT_WORD, INST_STOP,  0x0020),
    {.type = INST_CALLW,   .value = 0x0014, .mask = 0xFFFF, .extendedOnly = true},
    {.type = INST_RETURN,  .value = 0x0012, .mask = 0xFFFE, .operand = {bits(0, 0)}},
    {.type = INST_RETFIE,  .value = 0x0010, .mask = 0xFFFE, .operand = {bits(0, 0)}},
    like(EXACT_WORD, INST_TBLWTPREINC,  0x000F),
    like(EXACT_WORD, INST_TBLWTPOSTDEC, 0x000E),
    like(EXACT_WORD, INST_TBLWTPOSTINC, 0x000D),
    like(EXACT_WORD, INST_TBLWT,        0x000C),
    like(EXACT_WORD, INST_TBLRDPREINC,  0x000B),
    like(EXACT_WORD, INST_TBLRDPOSTDEC, 0x000A),
    like(EXACT_WORD, INST_TBLRDPOSTINC, 0x0009),
    like(EXACT_WORD, INST_TBLRD,        0x0008),
    like(EXACT_WORD, INST_DAW,          0x0007),
    like(EXACT_WORD, INST_POP,          0x0006),
    like(EXACT_WORD, INST_PUSH,         0x0005),
    like(EXACT_WORD, INST_CLRWDT,       0x0004),
    like(EXACT_WORD, INST_SLEEP,        0x0003),
    like(EXACT_WORD, INST_HALT,         0x0001),
    like(EXACT_WORD, INST_NOP,          0x0000),
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 90, "Core16E has 90 instruction types");

constexpr InstFamily kCore16E{INSTSET_CORE16E, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace

DVINST_DEFINE_FAMILY(Core16E, kCore16E)

int isOpcodeValid_Core16E(uint16_t word, int extendedMode) {
    return engineIsOpcodeValid(kCore16E, word, extendedMode);
}

size_t disasm_Core16E(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed,
                      int extendedMode) {
    return engineDisasm(kCore16E, line, address, word, word2, wordsUsed, extendedMode);
}

int mnemonic2type_Core16E(const char* name, int* instType, int extendedMode) {
    return engineMnemonic2type(kCore16E, name, instType, extendedMode);
}
