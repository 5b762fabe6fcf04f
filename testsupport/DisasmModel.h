/*
 * Decodes one instruction word against a table of opcode rows and renders the listing line
 * expected for it. rowsOf picks the table for an instruction set, match walks it for the first row
 * whose masked bits agree, and modelLine prints that row's operand fields in the layout its Form
 * names. Forms that span two words also look at the following word and report how many words the
 * line used. The tables are constants, and their row order matters where two rows fit the same
 * word.
 */
#pragma once
// What the disassembler of each core family must show for a word, worked out from the instruction tables
// alone and keeping nothing between calls: a check for the disassembler and for the programs that print
// its lines.
#include "dvinst.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace disasm_model {

// A run of operand bits: lo is the lowest bit, so {5, 3} covers bits 5 to 7. A width of 0 marks an
// unused operand and ends the list in modelLine's plain loop.
struct Field {
    int lo;
    int width; // 0: none
};

// Selects the branch of modelLine that prints the operands. Each form fixes what the entries of
// Row::op mean, so a row given another form needs its fields in the order that branch reads them.
enum class Form { plain, fda, fba, fa, rel8, rel11, gotoTarget, call, lfsr, movff, movsf, movss };

// One opcode pattern. A word fits when (word & mask) == value, so value may hold no bit outside
// mask. For MOVLW of kCore12, 0xC2A & 0xF00 is 0xC00, and the field {0, 8} gives 0x2A.
struct Row {
    const char* mnemonic;
    uint16_t value;
    uint16_t mask;
    // Operands in the order they are printed, which need not be their bit order. Entries a row
    // leaves out are zero-initialised and so have width 0.
    Field op[3];
    Form form = Form::plain;
    // True for opcodes that match accepts only when its extended argument is set.
    bool extendedOnly = false;
};

constexpr Field N{0, 0};

// clang-format off
inline const std::vector<Row> kCore12 = {
    {"IORWF", 0x100, 0xFC0, {{0, 5}, {5, 1}}}, {"MOVF", 0x200, 0xFC0, {{0, 5}, {5, 1}}},
    {"MOVLW", 0xC00, 0xF00, {{0, 8}}}, {"MOVWF", 0x020, 0xFE0, {{0, 5}}},
    {"NOP", 0x000, 0xFFF, {}}, {"OPTION", 0x002, 0xFFF, {}},
    {"XORWF", 0x180, 0xFC0, {{0, 5}, {5, 1}}}, {"XORLW", 0xF00, 0xF00, {{0, 8}}},
    {"SLEEP", 0x003, 0xFFF, {}}, {"CLRWDT", 0x004, 0xFFF, {}},
    {"TRIS", 0x000, 0xFF0, {{0, 4}}}, {"SWAPF", 0x380, 0xFC0, {{0, 5}, {5, 1}}},
    {"SUBWF", 0x080, 0xFC0, {{0, 5}, {5, 1}}}, {"IORLW", 0xD00, 0xF00, {{0, 8}}},
    {"RRF", 0x300, 0xFC0, {{0, 5}, {5, 1}}}, {"CLRW", 0x040, 0xFFF, {}},
    {"RLF", 0x340, 0xFC0, {{0, 5}, {5, 1}}}, {"CLRF", 0x060, 0xFE0, {{0, 5}}},
    {"ADDWF", 0x1C0, 0xFC0, {{0, 5}, {5, 1}}}, {"ANDLW", 0xE00, 0xF00, {{0, 8}}},
    {"BCF", 0x400, 0xF00, {{0, 5}, {5, 3}}}, {"BSF", 0x500, 0xF00, {{0, 5}, {5, 3}}},
    {"BTFSC", 0x600, 0xF00, {{0, 5}, {5, 3}}}, {"COMF", 0x240, 0xFC0, {{0, 5}, {5, 1}}},
    {"CALL", 0x900, 0xF00, {{0, 8}}}, {"INCFSZ", 0x3C0, 0xFC0, {{0, 5}, {5, 1}}},
    {"ANDWF", 0x140, 0xFC0, {{0, 5}, {5, 1}}}, {"DECF", 0x0C0, 0xFC0, {{0, 5}, {5, 1}}},
    {"DECFSZ", 0x2C0, 0xFC0, {{0, 5}, {5, 1}}}, {"RETLW", 0x800, 0xF00, {{0, 8}}},
    {"GOTO", 0xA00, 0xE00, {{0, 9}}}, {"INCF", 0x280, 0xFC0, {{0, 5}, {5, 1}}},
    {"BTFSS", 0x700, 0xF00, {{0, 5}, {5, 3}}},
};

// Row order decides one overlap here: NOP's mask 0x3F9F ignores bits 5 and 6, so 0x0060 fits both
// NOP and TRIS, and NOP wins because it stands first. 0x0061 keeps its low bit under that mask and
// falls through to TRIS with operand 1.
inline const std::vector<Row> kCore14 = {
    {"COMF", 0x0900, 0x3F00, {{0, 7}, {7, 1}}}, {"BTFSS", 0x1C00, 0x3C00, {{0, 7}, {7, 3}}},
    {"MOVLW", 0x3000, 0x3C00, {{0, 8}}}, {"IORWF", 0x0400, 0x3F00, {{0, 7}, {7, 1}}},
    {"IORLW", 0x3800, 0x3F00, {{0, 8}}}, {"INCFSZ", 0x0F00, 0x3F00, {{0, 7}, {7, 1}}},
    {"INCF", 0x0A00, 0x3F00, {{0, 7}, {7, 1}}}, {"GOTO", 0x2800, 0x3800, {{0, 11}}},
    {"MOVWF", 0x0080, 0x3F80, {{0, 7}}}, {"DECF", 0x0300, 0x3F00, {{0, 7}, {7, 1}}},
    {"NOP", 0x0000, 0x3F9F, {}}, {"CLRWDT", 0x0064, 0x3FFF, {}},
    {"CLRW", 0x0100, 0x3F80, {}}, {"CLRF", 0x0180, 0x3F80, {{0, 7}}},
    {"CALL", 0x2000, 0x3800, {{0, 11}}}, {"BCF", 0x1000, 0x3C00, {{0, 7}, {7, 3}}},
    {"BSF", 0x1400, 0x3C00, {{0, 7}, {7, 3}}}, {"BTFSC", 0x1800, 0x3C00, {{0, 7}, {7, 3}}},
    {"DECFSZ", 0x0B00, 0x3F00, {{0, 7}, {7, 1}}}, {"ADDWF", 0x0700, 0x3F00, {{0, 7}, {7, 1}}},
    {"ADDLW", 0x3E00, 0x3E00, {{0, 8}}}, {"XORWF", 0x0600, 0x3F00, {{0, 7}, {7, 1}}},
    {"XORLW", 0x3A00, 0x3F00, {{0, 8}}}, {"SLEEP", 0x0063, 0x3FFF, {}},
    {"OPTION", 0x0062, 0x3FFF, {}}, {"TRIS", 0x0060, 0x3FF8, {{0, 3}}},
    {"SWAPF", 0x0E00, 0x3F00, {{0, 7}, {7, 1}}}, {"SUBWF", 0x0200, 0x3F00, {{0, 7}, {7, 1}}},
    {"MOVF", 0x0800, 0x3F00, {{0, 7}, {7, 1}}}, {"ANDWF", 0x0500, 0x3F00, {{0, 7}, {7, 1}}},
    {"ANDLW", 0x3900, 0x3F00, {{0, 8}}}, {"RRF", 0x0C00, 0x3F00, {{0, 7}, {7, 1}}},
    {"RLF", 0x0D00, 0x3F00, {{0, 7}, {7, 1}}}, {"RETURN", 0x0008, 0x3FFF, {}},
    {"RETLW", 0x3400, 0x3C00, {{0, 8}}}, {"RETFIE", 0x0009, 0x3FFF, {}},
    {"SUBLW", 0x3C00, 0x3E00, {{0, 8}}},
};

// Operand fields shared by the rows of kCore16: the low byte, one bit at 8, three and five bits
// from 8 up, and one bit at 9.
constexpr Field F8{0, 8}, D8{8, 1}, B8{8, 3}, P8{8, 5}, T9{9, 1};
// Two rows may hold the same fields in different order, because op is the print order: 0x4512 is
// MOVPF and gives 0x5,0x12, while 0x6512 is MOVFP and gives 0x12,0x5. MOVLR prints bits 4 to 7 and
// MOVLB bits 0 to 3, and their masks let the other operand bits hold any value without showing
// them.
inline const std::vector<Row> kCore16 = {
    {"TLWT", 0xA400, 0xFC00, {T9, F8}}, {"RLNCF", 0x2200, 0xFE00, {F8, D8}},
    {"LOG", 0x0008, 0xFFFF, {}}, {"ADDWF", 0x0E00, 0xFE00, {F8, D8}},
    {"MOVLW", 0xB000, 0xFF00, {F8}}, {"MOVPF", 0x4000, 0xE000, {P8, F8}},
    {"MOVWF", 0x0100, 0xFF00, {F8}}, {"MULLW", 0xBC00, 0xFF00, {F8}},
    {"MULWF", 0x3400, 0xFF00, {F8}}, {"NEGW", 0x2C00, 0xFE00, {F8, D8}},
    {"NOP", 0x0000, 0xFFFF, {}}, {"RETFIE", 0x0005, 0xFFFF, {}},
    {"RETLW", 0xB600, 0xFF00, {F8}}, {"TLRD", 0xA000, 0xFC00, {T9, F8}},
    {"RLCF", 0x1A00, 0xFE00, {F8, D8}}, {"XORLW", 0xB400, 0xFF00, {F8}},
    {"RRCF", 0x1800, 0xFE00, {F8, D8}}, {"RRNCF", 0x2000, 0xFE00, {F8, D8}},
    {"SETF", 0x2A00, 0xFE00, {F8, D8}}, {"SLEEP", 0x0003, 0xFFFF, {}},
    {"SUBLW", 0xB200, 0xFF00, {F8}}, {"SUBWF", 0x0400, 0xFE00, {F8, D8}},
    {"SUBWFB", 0x0200, 0xFE00, {F8, D8}}, {"SWAPF", 0x1C00, 0xFE00, {F8, D8}},
    {"TABLRD", 0xA800, 0xFC00, {T9, D8, F8}}, {"XORWF", 0x0C00, 0xFE00, {F8, D8}},
    {"TABLWT", 0xAC00, 0xFC00, {T9, D8, F8}}, {"RETURN", 0x0002, 0xFFFF, {}},
    {"BTFSC", 0x9800, 0xF800, {F8, B8}}, {"CPFSLT", 0x3000, 0xFF00, {F8}},
    {"CPFSGT", 0x3200, 0xFF00, {F8}}, {"CPFSEQ", 0x3100, 0xFF00, {F8}},
    {"COMF", 0x1200, 0xFE00, {F8, D8}}, {"CLRWDT", 0x0004, 0xFFFF, {}},
    {"CALL", 0xE000, 0xE000, {{0, 13}}}, {"DAW", 0x2E00, 0xFE00, {F8, D8}},
    {"BTFSS", 0x9000, 0xF800, {F8, B8}}, {"ADDLW", 0xB100, 0xFF00, {F8}},
    {"BSF", 0x8000, 0xF800, {F8, B8}}, {"BCF", 0x8800, 0xF800, {F8, B8}},
    {"ANDLW", 0xB500, 0xFF00, {F8}}, {"CLRF", 0x2800, 0xFE00, {F8, D8}},
    {"TSTFSZ", 0x3300, 0xFF00, {F8}}, {"ANDWF", 0x0A00, 0xFE00, {F8, D8}},
    {"ADDWFC", 0x1000, 0xFE00, {F8, D8}}, {"BTG", 0x3800, 0xF800, {F8, B8}},
    {"LCALL", 0xB700, 0xFF00, {F8}}, {"DECF", 0x0600, 0xFE00, {F8, D8}},
    {"MOVLR", 0xBA00, 0xFE00, {{4, 4}}}, {"STOP", 0x0001, 0xFFFF, {}},
    {"MOVFP", 0x6000, 0xE000, {F8, P8}}, {"PAUSE", 0x000E, 0xFFFF, {}},
    {"IORWF", 0x0800, 0xFE00, {F8, D8}}, {"IORLW", 0xB300, 0xFF00, {F8}},
    {"INFSNZ", 0x2400, 0xFE00, {F8, D8}}, {"INCFSZ", 0x1E00, 0xFE00, {F8, D8}},
    {"INCF", 0x1400, 0xFE00, {F8, D8}}, {"GOTO", 0xC000, 0xE000, {{0, 13}}},
    {"DCFSNZ", 0x2600, 0xFE00, {F8, D8}}, {"DECFSZ", 0x1600, 0xFE00, {F8, D8}},
    {"MOVLB", 0xB800, 0xFF00, {{0, 4}}},
};

// Operand fields of the Core16E rows. ED and EB both start at bit 9, the first one bit wide for
// the fda form and the second three bits wide for fba. EA, bit 8, is the operand that modelLine
// tests before it prints brackets.
constexpr Field EF{0, 8}, ED{9, 1}, EB{9, 3}, EA{8, 1};
// Writes irregular opcodes out and derives evenly spaced ones from name lists. In each list the
// names stand in order of falling opcode, so inserting or moving a name shifts the value of every
// name behind it, and the loop bound must equal the list's length.
inline std::vector<Row> core16ERows() {
    std::vector<Row> rows = {
        {"WORD2", 0xF000, 0xF000, {{0, 12}}},
        {"GOTO", 0xEF00, 0xFF00, {{0, 8}}, Form::gotoTarget},
        {"LFSR", 0xEE00, 0xFFC0, {{4, 2}, {0, 4}}, Form::lfsr},
        {"CALL", 0xEC00, 0xFE00, {{0, 8}, {8, 1}}, Form::call},
        {"MOVSS", 0xEB80, 0xFF80, {{0, 7}}, Form::movss, true},
        {"MOVSF", 0xEB00, 0xFF80, {{0, 7}}, Form::movsf, true},
        {"PUSHL", 0xEA00, 0xFF00, {{0, 8}}, Form::plain, true},
        {"SUBULNK", 0xE9C0, 0xFFC0, {{0, 6}}, Form::plain, true},
        {"SUBFSR", 0xE900, 0xFF00, {{6, 2}, {0, 6}}, Form::plain, true},
        {"ADDULNK", 0xE8C0, 0xFFC0, {{0, 6}}, Form::plain, true},
        {"ADDFSR", 0xE800, 0xFF00, {{6, 2}, {0, 6}}, Form::plain, true},
    };
    // From 0xE700 down in steps of 0x100: BNN is 0xE700, BN 0xE600, and BZ, at index 7, 0xE000.
    const char* branches[] = {"BNN", "BN", "BNOV", "BOV", "BNC", "BC", "BNZ", "BZ"};
    for (int i = 0; i < 8; ++i)
        rows.push_back({branches[i], static_cast<uint16_t>(0xE700 - 0x100 * i), 0xFF00, {{0, 8}}, Form::rel8});
    rows.push_back({"RCALL", 0xD800, 0xF800, {{0, 11}}, Form::rel11});
    rows.push_back({"BRA", 0xD000, 0xF800, {{0, 11}}, Form::rel11});
    rows.push_back({"MOVFF", 0xC000, 0xF000, {{0, 12}}, Form::movff});
    // The opcode is the top four bits, hence the step of 0x1000: BTFSC is 0xB000 and BTG 0x7000.
    const char* bitOps[] = {"BTFSC", "BTFSS", "BCF", "BSF", "BTG"};
    for (int i = 0; i < 5; ++i)
        rows.push_back({bitOps[i], static_cast<uint16_t>(0xB000 - 0x1000 * i), 0xF000, {EF, EB, EA}, Form::fba});
    // Bit 8 is an operand, so the opcode takes seven bits and neighbours lie 0x200 apart, from
    // MOVWF at 0x6E00 to CPFSLT at 0x6000.
    const char* byteOps[] = {"MOVWF", "NEGF", "CLRF", "SETF", "TSTFSZ", "CPFSGT", "CPFSEQ", "CPFSLT"};
    for (int i = 0; i < 8; ++i)
        rows.push_back({byteOps[i], static_cast<uint16_t>(0x6E00 - 0x200 * i), 0xFE00, {EF, EA}, Form::fa});
    // Bits 8 and 9 are operands, so the step is 0x400, from SUBWF at 0x5C00 to IORWF at 0x1000.
    // DECF, at 0x0400, is added on its own below because the literal opcodes 0x0800 to 0x0F00 lie
    // between.
    const char* destOps[] = {"SUBWF", "SUBWFB", "SUBFWB", "MOVF", "DCFSNZ", "INFSNZ", "RLNCF", "RRNCF",
                             "INCFSZ", "SWAPF", "RLCF", "RRCF", "DECFSZ", "INCF", "ADDWF", "ADDWFC",
                             "COMF", "XORWF", "ANDWF", "IORWF"};
    for (int i = 0; i < 20; ++i)
        rows.push_back({destOps[i], static_cast<uint16_t>(0x5C00 - 0x400 * i), 0xFC00, {EF, ED, EA}, Form::fda});
    const char* literals[] = {"ADDLW", "MOVLW", "MULLW", "RETLW", "ANDLW", "XORLW", "IORLW", "SUBLW"};
    for (int i = 0; i < 8; ++i)
        rows.push_back({literals[i], static_cast<uint16_t>(0x0F00 - 0x100 * i), 0xFF00, {{0, 8}}});
    rows.push_back({"DECF", 0x0400, 0xFC00, {EF, ED, EA}, Form::fda});
    rows.push_back({"MULWF", 0x0200, 0xFE00, {EF, EA}, Form::fa});
    rows.push_back({"MOVLB", 0x0100, 0xFF00, {{0, 8}}});
    // Opcodes without operand bits, matched on the whole word. The comparison with 0x0014 makes
    // CALLW the one entry of this list that needs the extended mode.
    const std::pair<const char*, uint16_t> exact[] = {
        {"RESET", 0x00FF}, {"TRET", 0x00E1}, {"TRAP", 0x00E0}, {"PAUSE", 0x0022}, {"LOG", 0x0021},
        {"STOP", 0x0020}, {"CALLW", 0x0014}};
    for (const auto& [name, value] : exact)
        rows.push_back({name, value, 0xFFFF, {}, Form::plain, value == 0x0014});
    // The mask leaves bit 0 out, and that bit is the printed operand: 0x0012 gives 0x0 and 0x0013
    // gives 0x1.
    rows.push_back({"RETURN", 0x0012, 0xFFFE, {{0, 1}}});
    rows.push_back({"RETFIE", 0x0010, 0xFFFE, {{0, 1}}});
    // Thirteen consecutive words counted down from 0x000F, so TBLRD is 0x0008 and SLEEP, the last,
    // 0x0003.
    const char* table[] = {"TBLWTPREINC", "TBLWTPOSTDEC", "TBLWTPOSTINC", "TBLWT", "TBLRDPREINC",
                           "TBLRDPOSTDEC", "TBLRDPOSTINC", "TBLRD", "DAW", "POP", "PUSH", "CLRWDT", "SLEEP"};
    for (int i = 0; i < 13; ++i)
        rows.push_back({table[i], static_cast<uint16_t>(0x000F - i), 0xFFFF, {}});
    rows.push_back({"HALT", 0x0001, 0xFFFF, {}});
    rows.push_back({"NOP", 0x0000, 0xFFFF, {}});
    return rows;
}
inline const std::vector<Row> kCore16E = core16ERows();
// clang-format on

inline const std::vector<Row>& rowsOf(int instSet) {
    // A value other than the three named ones gets the Core16E table, which is why modelLine
    // checks instSet itself before it accepts a second word.
    switch (instSet) {
    case INSTSET_CORE12:
        return kCore12;
    case INSTSET_CORE14:
        return kCore14;
    case INSTSET_CORE16:
        return kCore16;
    default:
        return kCore16E;
    }
}

// Returns the first fitting row in table order, so a specific row must stand before a wider one:
// in kCore12 the word 0x002 fits OPTION and also TRIS, whose mask is 0xFF0, and OPTION comes
// first. The pointer leads into a constant table and is not to be freed; null means that no row
// fits in this mode.
inline const Row* match(int instSet, uint16_t word, bool extended) {
    for (const Row& row : rowsOf(instSet))
        if ((word & row.mask) == row.value && (extended || !row.extendedOnly))
            return &row;
    return nullptr;
}

// For 0x5A3 and the field {5, 3}, the shift gives 0x2D and the mask 7 leaves 5. A width of 0 makes
// the mask 0, so an unused operand reads as 0.
inline uint32_t field(uint16_t word, Field f) {
    return (word >> f.lo) & ((1u << f.width) - 1u);
}

// The format must consume exactly one unsigned long, as the value is cast to that for %lx. It may
// carry the comma or brackets around the number, and the whole result has to fit in 31 characters
// or snprintf cuts it.
inline std::string hex(uint32_t value, const char* format = "0x%lx") {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(value));
    return text;
}

struct Line {
    // The padded mnemonic with the operands directly behind it; an instruction without operands
    // keeps its trailing blanks.
    std::string text;
    int wordsUsed;
};

// What the disassembler must give, from the rows alone; the word must be valid in the mode.
inline Line modelLine(int instSet, uint32_t address, uint16_t word, uint16_t next, bool extended) {
    // Looked up with extended set whatever the caller's mode is, so the mode affects only the
    // following word and the bracketed operands. match gives null for a word that fits no row, so
    // this dereference rests on the caller passing a valid word.
    const Row& row = *match(instSet, word, true);
    char mnemonic[32];
    // Ten is a minimum width: TBLWTPOSTDEC, with twelve characters, is printed whole. The names
    // longer than the column have no operands, so nothing runs into them.
    std::snprintf(mnemonic, sizeof mnemonic, "%-10s", row.mnemonic);
    std::string out = mnemonic;
    const Row* nextRow = match(instSet, next, extended);
    // Only a WORD2 row, a word of the form 0xFnnn, can complete a two-word instruction. The
    // instSet test also rules out an unknown set that merely fell back to the Core16E table.
    const bool continued = nextRow && std::string(nextRow->mnemonic) == "WORD2" && instSet == INSTSET_CORE16E;
    const uint32_t payload = next & 0xFFFu;
    const uint32_t op1 = field(word, row.op[0]);
    // In the extended mode, a first operand up to 0x5F is printed in brackets if the row's EA bit
    // is 0 as well. The branches for fda, fba and fa make that second test.
    const bool indexed = extended && op1 <= 0x5F;
    int wordsUsed = 1;
    switch (row.form) {
    case Form::plain:
        // Stops at the first operand of width 0; the comma goes before each operand except the
        // first.
        for (int i = 0; i < 3 && row.op[i].width != 0; ++i)
            out += hex(field(word, row.op[i]), i == 0 ? "0x%lx" : ",0x%lx");
        break;
    case Form::fda:
    case Form::fba:
        // The bracketed form drops the EA operand. 0x2410 (ADDWF) gives [0x10],0x0 in the extended
        // mode and 0x10,0x0,0x0 otherwise.
        if (indexed && field(word, row.op[2]) == 0)
            out += hex(op1, "[0x%lx]") + hex(field(word, row.op[1]), ",0x%lx");
        else
            out += hex(op1) + hex(field(word, row.op[1]), ",0x%lx") + hex(field(word, row.op[2]), ",0x%lx");
        break;
    case Form::fa:
        if (indexed && field(word, row.op[1]) == 0)
            out += hex(op1, "[0x%lx]");
        else
            out += hex(op1) + hex(field(word, row.op[1]), ",0x%lx");
        break;
    case Form::rel8:
    case Form::rel11: {
        const int width = row.form == Form::rel8 ? 8 : 11;
        // Sign extension by hand: for rel8, 0xFE is 254, at least 128, and becomes -2. Offsets
        // count words from the next instruction, so at address 0x100 the target is 0x100 + 2 - 4 =
        // 0xFE. The sum is unsigned, so a negative offset wraps to the right address.
        int32_t n = static_cast<int32_t>(op1);
        if (n >= (1 << (width - 1)))
            n -= 1 << width;
        out += hex(address + 2u + 2u * static_cast<uint32_t>(n));
        break;
    }
    case Form::gotoTarget:
    case Form::call:
        out += continued ? hex(2u * (payload * 256u + op1)) : "???";
        if (row.form == Form::call)
            out += hex(field(word, row.op[1]), ",0x%lx");
        wordsUsed = continued ? 2 : 1;
        break;
    case Form::lfsr:
        out +=
            hex(op1) + (continued ? hex(field(word, row.op[1]) * 256u + (next & 0xFFu), ",0x%lx") : ",???");
        wordsUsed = continued ? 2 : 1;
        break;
    case Form::movff:
    case Form::movsf:
    case Form::movss:
        // The source is bracketed for movsf and movss. The destination uses all 12 payload bits,
        // except for movss, which brackets the low seven.
        out += hex(op1, row.form == Form::movff ? "0x%lx" : "[0x%lx]");
        if (!continued)
            out += ",???";
        else if (row.form == Form::movss)
            out += hex(next & 0x7Fu, ",[0x%lx]");
        else
            out += hex(payload, ",0x%lx");
        wordsUsed = continued ? 2 : 1;
        break;
    }
    return {out, wordsUsed};
}

} // namespace disasm_model
