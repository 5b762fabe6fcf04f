// Every Core16E word against a small model of the family written out from its instruction table: which
// words are valid in each mode, which type each decodes as, and the whole disassembly line with its word
// count, at addresses where relative targets wrap and with second words that do and do not continue.
#include "dvinst.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Passed to each decoder call below, since isOpcodeValid, getInstType and disasm take the
// instruction set as an argument.
constexpr int S = INSTSET_CORE16E;

// Operand layouts, each with its own case in modelLine. In fda, fba and fa the low byte is the
// file register and bit 8 the access bit; fda adds bit 9 and fba bits 9-11 between them. The last
// six forms take part of their operands from a second word, and isTwoWord must list the same six.
enum class Form { none, x, xy, fda, fba, fa, rel8, rel11, gotoTarget, call, lfsr, movff, movsf, movss };

// One instruction pattern: a word belongs to the row when its bits under mask equal value. The
// remaining bits are operands, which form tells modelLine how to read.
struct ModelRow {
    // Written as a plain number rather than an INST_ constant, so renumbering the types makes the
    // comparison with getInstType fail.
    int type;
    const char* mnemonic;
    uint16_t value;
    uint16_t mask;
    Form form;
    // Such a row matches only when rowOf is told that extended words are valid; modelLine always
    // tells it so.
    bool extendedOnly;
    uint16_t xMask; // the operand of form x
};

// In the decoder's order of trial.
// clang-format off
const ModelRow kRows[] = {
    {102, "WORD2", 0xF000, 0xF000, Form::x, false, 0xFFF},
    {35, "GOTO", 0xEF00, 0xFF00, Form::gotoTarget, false, 0},
    {43, "LFSR", 0xEE00, 0xFFC0, Form::lfsr, false, 0},
    {22, "CALL", 0xEC00, 0xFE00, Form::call, false, 0},
    {53, "MOVSS", 0xEB80, 0xFF80, Form::movss, true, 0},
    {52, "MOVSF", 0xEB00, 0xFF80, Form::movsf, true, 0},
    {64, "PUSHL", 0xEA00, 0xFF00, Form::x, true, 0xFF},
    {82, "SUBULNK", 0xE9C0, 0xFFC0, Form::x, true, 0x3F},
    {79, "SUBFSR", 0xE900, 0xFF00, Form::xy, true, 0},
    {3, "ADDULNK", 0xE8C0, 0xFFC0, Form::x, true, 0x3F},
    {1, "ADDFSR", 0xE800, 0xFF00, Form::xy, true, 0},
    {12, "BNN", 0xE700, 0xFF00, Form::rel8, false, 0},
    {10, "BN", 0xE600, 0xFF00, Form::rel8, false, 0},
    {13, "BNOV", 0xE500, 0xFF00, Form::rel8, false, 0},
    {15, "BOV", 0xE400, 0xFF00, Form::rel8, false, 0},
    {11, "BNC", 0xE300, 0xFF00, Form::rel8, false, 0},
    {8, "BC", 0xE200, 0xFF00, Form::rel8, false, 0},
    {14, "BNZ", 0xE100, 0xFF00, Form::rel8, false, 0},
    {21, "BZ", 0xE000, 0xFF00, Form::rel8, false, 0},
    {65, "RCALL", 0xD800, 0xF800, Form::rel11, false, 0},
    {16, "BRA", 0xD000, 0xF800, Form::rel11, false, 0},
    {46, "MOVFF", 0xC000, 0xF000, Form::movff, false, 0},
    {18, "BTFSC", 0xB000, 0xF000, Form::fba, false, 0},
    {19, "BTFSS", 0xA000, 0xF000, Form::fba, false, 0},
    {9, "BCF", 0x9000, 0xF000, Form::fba, false, 0},
    {17, "BSF", 0x8000, 0xF000, Form::fba, false, 0},
    {20, "BTG", 0x7000, 0xF000, Form::fba, false, 0},
    {54, "MOVWF", 0x6E00, 0xFE00, Form::fa, false, 0},
    {57, "NEGF", 0x6C00, 0xFE00, Form::fa, false, 0},
    {24, "CLRF", 0x6A00, 0xFE00, Form::fa, false, 0},
    {76, "SETF", 0x6800, 0xFE00, Form::fa, false, 0},
    {101, "TSTFSZ", 0x6600, 0xFE00, Form::fa, false, 0},
    {29, "CPFSGT", 0x6400, 0xFE00, Form::fa, false, 0},
    {28, "CPFSEQ", 0x6200, 0xFE00, Form::fa, false, 0},
    {30, "CPFSLT", 0x6000, 0xFE00, Form::fa, false, 0},
    {83, "SUBWF", 0x5C00, 0xFC00, Form::fda, false, 0},
    {84, "SUBWFB", 0x5800, 0xFC00, Form::fda, false, 0},
    {80, "SUBFWB", 0x5400, 0xFC00, Form::fda, false, 0},
    {45, "MOVF", 0x5000, 0xFC00, Form::fda, false, 0},
    {32, "DCFSNZ", 0x4C00, 0xFC00, Form::fda, false, 0},
    {39, "INFSNZ", 0x4800, 0xFC00, Form::fda, false, 0},
    {72, "RLNCF", 0x4400, 0xFC00, Form::fda, false, 0},
    {75, "RRNCF", 0x4000, 0xFC00, Form::fda, false, 0},
    {38, "INCFSZ", 0x3C00, 0xFC00, Form::fda, false, 0},
    {85, "SWAPF", 0x3800, 0xFC00, Form::fda, false, 0},
    {70, "RLCF", 0x3400, 0xFC00, Form::fda, false, 0},
    {73, "RRCF", 0x3000, 0xFC00, Form::fda, false, 0},
    {34, "DECFSZ", 0x2C00, 0xFC00, Form::fda, false, 0},
    {37, "INCF", 0x2800, 0xFC00, Form::fda, false, 0},
    {4, "ADDWF", 0x2400, 0xFC00, Form::fda, false, 0},
    {5, "ADDWFC", 0x2000, 0xFC00, Form::fda, false, 0},
    {27, "COMF", 0x1C00, 0xFC00, Form::fda, false, 0},
    {104, "XORWF", 0x1800, 0xFC00, Form::fda, false, 0},
    {7, "ANDWF", 0x1400, 0xFC00, Form::fda, false, 0},
    {41, "IORWF", 0x1000, 0xFC00, Form::fda, false, 0},
    {2, "ADDLW", 0x0F00, 0xFF00, Form::x, false, 0xFF},
    {50, "MOVLW", 0x0E00, 0xFF00, Form::x, false, 0xFF},
    {55, "MULLW", 0x0D00, 0xFF00, Form::x, false, 0xFF},
    {68, "RETLW", 0x0C00, 0xFF00, Form::x, false, 0xFF},
    {6, "ANDLW", 0x0B00, 0xFF00, Form::x, false, 0xFF},
    {103, "XORLW", 0x0A00, 0xFF00, Form::x, false, 0xFF},
    {40, "IORLW", 0x0900, 0xFF00, Form::x, false, 0xFF},
    {81, "SUBLW", 0x0800, 0xFF00, Form::x, false, 0xFF},
    {33, "DECF", 0x0400, 0xFC00, Form::fda, false, 0},
    {56, "MULWF", 0x0200, 0xFE00, Form::fa, false, 0},
    {48, "MOVLB", 0x0100, 0xFF00, Form::x, false, 0xFF},
    {66, "RESET", 0x00FF, 0xFFFF, Form::none, false, 0},
    {99, "TRET", 0x00E1, 0xFFFF, Form::none, false, 0},
    {98, "TRAP", 0x00E0, 0xFFFF, Form::none, false, 0},
    {61, "PAUSE", 0x0022, 0xFFFF, Form::none, false, 0},
    {44, "LOG", 0x0021, 0xFFFF, Form::none, false, 0},
    {78, "STOP", 0x0020, 0xFFFF, Form::none, false, 0},
    {23, "CALLW", 0x0014, 0xFFFF, Form::none, true, 0},
    {69, "RETURN", 0x0012, 0xFFFE, Form::x, false, 0x1},
    {67, "RETFIE", 0x0010, 0xFFFE, Form::x, false, 0x1},
    {95, "TBLWTPREINC", 0x000F, 0xFFFF, Form::none, false, 0},
    {93, "TBLWTPOSTDEC", 0x000E, 0xFFFF, Form::none, false, 0},
    {94, "TBLWTPOSTINC", 0x000D, 0xFFFF, Form::none, false, 0},
    {92, "TBLWT", 0x000C, 0xFFFF, Form::none, false, 0},
    {91, "TBLRDPREINC", 0x000B, 0xFFFF, Form::none, false, 0},
    {89, "TBLRDPOSTDEC", 0x000A, 0xFFFF, Form::none, false, 0},
    {90, "TBLRDPOSTINC", 0x0009, 0xFFFF, Form::none, false, 0},
    {88, "TBLRD", 0x0008, 0xFFFF, Form::none, false, 0},
    {31, "DAW", 0x0007, 0xFFFF, Form::none, false, 0},
    {62, "POP", 0x0006, 0xFFFF, Form::none, false, 0},
    {63, "PUSH", 0x0005, 0xFFFF, Form::none, false, 0},
    {26, "CLRWDT", 0x0004, 0xFFFF, Form::none, false, 0},
    {77, "SLEEP", 0x0003, 0xFFFF, Form::none, false, 0},
    {36, "HALT", 0x0001, 0xFFFF, Form::none, false, 0},
    {59, "NOP", 0x0000, 0xFFFF, Form::none, false, 0},
};
// clang-format on

const ModelRow* rowOf(uint16_t word, bool extendedWordsValid) {
    // The first match wins, so the narrower pattern must stand earlier in the table. 0xE9C5 fits
    // both SUBULNK (mask 0xFFC0) and SUBFSR (mask 0xFF00) and has to come out as SUBULNK; ADDULNK
    // and ADDFSR overlap in the same way.
    for (const ModelRow& row : kRows)
        if ((word & row.mask) == row.value && (extendedWordsValid || !row.extendedOnly))
            return &row;
    // Null covers two cases: a word no row matches, such as 0x0002, and an extended-only word
    // looked up with extended words not valid.
    return nullptr;
}

// Lower-case digits without leading zeros, as the expected lines need. The cast makes the argument
// agree with %lx whatever type uint32_t is, and the longest result, 0x and eight digits, fits the
// buffer.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

// Says only that the form can take a second word. Whether it does depends on the word that
// follows, which modelLine checks for the count and secondPart for the text.
bool isTwoWord(Form form) {
    return form == Form::gotoTarget || form == Form::call || form == Form::lfsr || form == Form::movff ||
           form == Form::movsf || form == Form::movss;
}

// A file register operand of 0x5F or less with the access bit clear is an index in extended mode.
std::string registerOperands(uint16_t word, Form form, bool extended) {
    // For 0x9E5F, a BCF, this gives file 0x5F, access 0 and middle 7. Extended mode prints that as
    // [0x5f],0x7 and plain mode as 0x5f,0x7,0x0.
    const uint32_t file = word & 0xFF;
    const uint32_t access = (word >> 8) & 1;
    const uint32_t middle = form == Form::fba ? (word >> 9) & 7 : (word >> 9) & 1;
    const bool indexed = extended && file <= 0x5F && access == 0;
    // Form fa has no middle operand; bit 9 belongs to its opcode there, so the value computed
    // above must not be printed.
    if (form == Form::fa)
        return indexed ? "[" + hex(file) + "]" : hex(file) + "," + hex(access);
    // The indexed form drops the access bit, which is known to be 0, but keeps the destination or
    // bit number.
    return indexed ? "[" + hex(file) + "]," + hex(middle) : hex(file) + "," + hex(middle) + "," + hex(access);
}

// Text of the operand that needs the second word. It brings its own leading comma, except for GOTO
// and CALL, where the target is the first thing after the mnemonic.
std::string secondPart(uint16_t word, uint16_t next, Form form) {
    // Only a top nibble of 0xF continues an instruction. Any other word, decodable or not, leaves
    // the operand unknown.
    if ((next & 0xF000) != 0xF000)
        return form == Form::gotoTarget || form == Form::call ? "???" : ",???";
    switch (form) {
    case Form::gotoTarget:
    case Form::call:
        // The second word gives bits 8-19 of a word address and the first word bits 0-7; doubling
        // makes it a byte address. 0xEF05 with 0xF123 is 0x12305 * 2 = 0x2460a.
        return hex(2u * ((next & 0xFFFu) * 256u + (word & 0xFFu)));
    case Form::lfsr:
        // The upper four bits come from the first word and the lower eight from the second, whose
        // bits 8-11 are ignored: 0xEE1F with 0xFF45 gives 0xf45.
        return "," + hex((word & 0xFu) * 256u + (next & 0xFFu));
    case Form::movff:
    case Form::movsf:
        return "," + hex(next & 0xFFFu);
    default:
        return ",[" + hex(next & 0x7Fu) + "]";
    }
}

// Builds the line disasm should return and sets wordsUsed to the count it should report. The word
// must match some row, because the result of rowOf is dereferenced unchecked; the test skips words
// without a row first.
std::string modelLine(uint32_t address, uint16_t word, uint16_t next, bool extended, int& wordsUsed) {
    const ModelRow& row = *rowOf(word, true);
    char head[16];
    // Pads the mnemonic to ten columns without cutting longer ones. The longest, such as
    // TBLWTPOSTDEC, have 12 characters and so run past the column.
    std::snprintf(head, sizeof head, "%-10s", row.mnemonic);
    std::string line = head;
    wordsUsed = isTwoWord(row.form) && (next & 0xF000) == 0xF000 ? 2 : 1;
    switch (row.form) {
    case Form::none:
        break;
    case Form::x:
        line += hex(word & row.xMask);
        break;
    case Form::xy:
        line += hex((word >> 6) & 3) + "," + hex(word & 0x3F);
        break;
    case Form::fda:
    case Form::fba:
    case Form::fa:
        line += registerOperands(word, row.form, extended);
        break;
    case Form::rel8:
        // The offset is a signed count of words from the following instruction. At 0x1000, 0xE480
        // holds -128, so the target is 0x1002 - 0x100 = 0xf02. Unsigned arithmetic makes targets
        // below 0 wrap to the top of 32 bits.
        line += hex(address + 2u + 2u * static_cast<uint32_t>(static_cast<int8_t>(word & 0xFF)));
        break;
    case Form::rel11: {
        // No built-in type has 11 bits, so the sign is applied by hand: 0x400 becomes -0x400, and
        // 0xD400 at 0x1000 targets 0x1002 - 0x800 = 0x802.
        const int32_t n = (word & 0x7FF) >= 0x400 ? (word & 0x7FF) - 0x800 : word & 0x7FF;
        line += hex(address + 2u + 2u * static_cast<uint32_t>(n));
        break;
    }
    case Form::gotoTarget:
    case Form::call:
        line += secondPart(word, next, row.form);
        if (row.form == Form::call)
            line += "," + hex((word >> 8) & 1);
        break;
    case Form::lfsr:
        line += hex((word >> 4) & 3) + secondPart(word, next, row.form);
        break;
    case Form::movff:
        line += hex(word & 0xFFF) + secondPart(word, next, row.form);
        break;
    case Form::movsf:
    case Form::movss:
        line += "[" + hex(word & 0x7F) + "]" + secondPart(word, next, row.form);
        break;
    }
    return line;
}

// Second words that continue (with payloads at their limits) and that do not (an undecodable one too).
const uint16_t kNextWords[] = {0xF000, 0xFFFF, 0xF5A5, 0xF07F, 0xFF80, 0x0000, 0x0002, 0xEE40, 0xEFFF};
// Addresses where targets wrap below 0 and cross 64 KB.
const uint32_t kAddresses[] = {0, 0xFFFE, 0x10000, 0x1FFFFE, 0xFFFFFFFE};

// The ASSERT checks end the test at the first mismatch, so one wrong row does not produce
// thousands of failures.
TEST(Core16EModel, EveryWordInBothModes) {
    for (int extended = 0; extended < 2; ++extended) {
        unsigned valid = 0;
        // The counter is wider than a word because a uint16_t could never exceed 0xFFFF and the
        // loop would not end.
        for (uint32_t w = 0; w <= 0xFFFF; ++w) {
            const uint16_t word = static_cast<uint16_t>(w);
            const ModelRow* row = rowOf(word, extended != 0);
            ASSERT_EQ(isOpcodeValid(word, S, extended), row ? 1 : 0)
                << std::hex << word << " mode " << extended;
            // The decoder aborts on words it cannot decode, so only valid ones go further.
            // Extended-only words are therefore decoded just in the second pass.
            if (!row)
                continue;
            ++valid;
            ASSERT_EQ(getInstType(word, S), rowOf(word, true)->type) << std::hex << word;
            const bool relative = row->form == Form::rel8 || row->form == Form::rel11;
            // Only relative branches depend on the address, so the other forms are tried at a
            // single one to keep the run short.
            for (uint32_t address : relative
                                        ? std::vector<uint32_t>(std::begin(kAddresses), std::end(kAddresses))
                                        : std::vector<uint32_t>{0x1000}) {
                // One-word forms get 0xF000, a word that would continue a two-word instruction,
                // and must still report one word used.
                for (uint16_t next : isTwoWord(row->form)
                                         ? std::vector<uint16_t>(std::begin(kNextWords), std::end(kNextWords))
                                         : std::vector<uint16_t>{0xF000}) {
                    int expectedWords = 0;
                    const std::string expected = modelLine(address, word, next, extended != 0, expectedWords);
                    // Starts at 0, which is never an expected count, so a disasm that left it
                    // unset would fail below.
                    uint8_t used = 0;
                    const std::string line = disasm(address, word, next, &used, S, extended);
                    ASSERT_EQ(line, expected) << std::hex << word << " " << next << " at " << address;
                    ASSERT_EQ(used, expectedWords) << std::hex << word << " " << next;
                }
            }
        }
        // Fixed totals catch a mistake made alike in the model and the decoder. Extended mode adds
        // the 1024 words 0xE800-0xEBFF and CALLW, 1025 in all; the 422 words left over are
        // 0xEE40-0xEEFF and 230 words below 0x0100.
        EXPECT_EQ(valid, extended ? 65114u : 64089u);
    }
}

} // namespace
