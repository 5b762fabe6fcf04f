// Core16E relocations: word-aligned call targets and their second words, relative branches with their
// range and alignment, MOVFF destinations, the access bit, section sizes and ends, and refused types.
#include "PatcherCase.h"

#include <map>

namespace {

// Runs the relocations of one Core16E device through the patcher and compares the resulting words,
// or the error text, with a table. Each table row goes to checkPatchCase together with a context
// from links(), which supplies what a relocation entry alone can't tell: section sizes and access
// bank regions. The same table, with a list of relocation types, then goes to the check of
// accepted and refused types. The last tests take that context away, or break the symbol's name,
// to pin down how an entry fails or falls back. Rows are independent of each other, as each
// context is built afresh.
constexpr const char* DEV = "QVE333";

// Keys have no leading dot, while the symbols that refer to them do: ".code" is looked up as
// "code". The sizes are picked so that the byte under test is distinctive. For "buf", a start of
// 0x0A00 gives the end 0x0A00 + 0xBD - 1 = 0x0ABC, so the two LFSR words receive 0xA and 0xBC. For
// "big", 0x123456 gives 0x34 as its high and 0x12 as its upper byte. Changing a size changes the
// expected words of the rows that name that section.
const std::map<std::string, int32_t> kSectionSizes = {
    {"code", 0x30}, {"big", 0x123456}, {"far", 0x10}, {"buf", 0xBD}, {"long_section_name", 0x20}};

// Builds the context for the table's rows and leaves the other members of PatchContext as they are
// by default. The lookup captures nothing and reads a constant of namespace scope, so the returned
// context stays valid after this function ends.
PatchContext links() {
    PatchContext context;
    // An unknown name gives nullopt and not 0, which keeps a missing section apart from an empty
    // one; the ".nosuch" and "." rows expect an error because of it. The size is wrapped in
    // std::optional explicitly because nullopt and a plain int32_t have no common type for the
    // conditional operator.
    context.sectionSize = [](const std::string& name) -> std::optional<int32_t> {
        auto found = kSectionSizes.find(name);
        return found == kSectionSizes.end() ? std::nullopt : std::optional<int32_t>(found->second);
    };
    // Pairs of first and last register address. The rows probe the edges: 0xF80, the start of the
    // second region, counts as inside and clears bit 8 of the word (0x0100 becomes 0x0000), while
    // 0x080, one past the first region, sets it (0x0000 becomes 0x0100).
    context.accessBanks = {{0x000, 0x07F}, {0xF80, 0xFFF}};
    return context;
}

// Alignment is judged on the symbol's value plus the addend: 0x1234 with addend 1 is 0x1235 and is
// refused. The wording here is "can not", whereas the branch text below has "cannot", so the two
// constants can't be merged without failing rows.
const char* const kCallAlign = "Symbol 'target' is not word-aligned.\n"
                               "It can not be used as the target of a call or goto instruction.";
// Expected for an odd branch target that is within range, such as 0x1003 from a branch at 0x1000.
// A target that is both odd and too far, such as 0x1803, gets the range message instead, so the
// range has to be checked first.
const char* const kBranchAlign = "Symbol 'target' is not word-aligned.\n"
                                 "It cannot be used as the target of a call or goto instruction.";
// The distance is (target - (branch address + 2)) / 2 and must fit the signed field. For BRA at
// 0x1000, 0x1800 gives 0x7FE / 2 = 1023, the largest value of 11 bits, and 0x1802 gives 1024 and
// is refused. Backwards, 0x0802 gives -1024, stored as 0x400. The conditional branch has 8 bits,
// so from 0x0200 it reaches from 0x0102 (-128) to 0x0300 (127).
const char* const kBranchRange = "Symbol 'target' out of range of relative branch instruction.";

// Fields: label, device, type, value, before, after, message, offset, vaddr, name, loadStart.
const std::vector<PatchCase> kCases = {
    // Two-word calls and gotos: bits 1 to 8 of the target in the first word, bits 9 to 20 in the second.
    {"call", DEV, RELOCT_CALL, 0x12346, {0xEC00, 0xF000}, {0xECA3, 0xF000}},
    {"call second word", DEV, RELOCT_CALL2, 0x12346, {0xEC00, 0xF000}, {0xEC00, 0xF091}, nullptr, 0, 2},
    {"goto", DEV, RELOCT_GOTO, 0x0100, {0xEF00}, {0xEF80}},
    {"goto to an odd address", DEV, RELOCT_GOTO, 0x1235, {0xEF00}, {}, kCallAlign},
    {"call to an odd address", DEV, RELOCT_CALL, 0x1234, {0xEC00}, {}, kCallAlign, 1},
    {"call names a section without its dot",
     DEV,
     RELOCT_CALL,
     0x0201,
     {0xEC00},
     {},
     "Symbol 'code' is not word-aligned.\nIt can not be used as the target of a call or goto instruction.",
     0,
     0,
     ".code"},

    // Plain fields.
    {"high byte", DEV, RELOCT_HIGH, 0x1234, {0x0E00}, {0x0E12}},
    {"low byte", DEV, RELOCT_LOW, 0x1234, {0x0EFF}, {0x0E34}},
    {"upper byte", DEV, RELOCT_UPPER, 0x123456, {0x0E00}, {0x0E12}},
    {"whole word", DEV, RELOCT_ALL, 0x1234, {0xFFFF}, {0x1234}},
    {"negative addend", DEV, RELOCT_ALL, 0x0100, {0x0000}, {0x00FE}, nullptr, -2},
    {"file register", DEV, RELOCT_F, 0x01A5, {0x6E00}, {0x6EA5}},
    {"banksel", DEV, RELOCT_BANKSEL, 0x0345, {0x0100}, {0x0103}},
    {"ibanksel", DEV, RELOCT_IBANKSEL, 0x0345, {0x0100}, {0x0103}},
    {"movlb", DEV, RELOCT_MOVLB, 0x0345, {0x01FF}, {0x0103}},
    {"lfsr first word", DEV, RELOCT_LFSR1, 0x0ABC, {0xEE00}, {0xEE0A}},
    {"lfsr second word", DEV, RELOCT_LFSR2, 0x0ABC, {0xF000}, {0xF0BC}},
    {"movff source", DEV, RELOCT_FF1, 0x0ABC, {0xC000}, {0xCABC}},
    {"movff destination", DEV, RELOCT_FF2, 0x0ABC, {0xF000}, {0xFABC}},
    {"movff destination next to TOSL", DEV, RELOCT_FF2, 0x0FFC, {0xF000}, {0xFFFC}},
    {"movff destination compared in 32 bits", DEV, RELOCT_FF2, 0x1FFE, {0xF000}, {0xFFFE}},
    {"movff to TOSU",
     DEV,
     RELOCT_FF2,
     0x0FFF,
     {0xF000},
     {},
     "TOSU cannot be used as the destination of a MOVFF or MOVSF instruction."},
    {"movff to TOSH",
     DEV,
     RELOCT_FF2,
     0x0FFE,
     {0xF000},
     {},
     "TOSH cannot be used as the destination of a MOVFF or MOVSF instruction."},
    {"movff to TOSL",
     DEV,
     RELOCT_FF2,
     0x0FFD,
     {0xF000},
     {},
     "TOSL cannot be used as the destination of a MOVFF or MOVSF instruction."},
    {"movff to PCL",
     DEV,
     RELOCT_FF2,
     0x0FF9,
     {0xF000},
     {},
     "PCL cannot be used as the destination of a MOVFF or MOVSF instruction."},

    // Long relative branch at 0x1000: the field counts words from the next instruction.
    {"bra to the next instruction",
     DEV,
     RELOCT_BRA,
     0x1002,
     {0xD000},
     {0xD000},
     nullptr,
     0,
     0,
     "target",
     0x1000},
    {"bra to itself", DEV, RELOCT_BRA, 0x1000, {0xD000}, {0xD7FF}, nullptr, 0, 0, "target", 0x1000},
    {"bra furthest forward", DEV, RELOCT_BRA, 0x1800, {0xD000}, {0xD3FF}, nullptr, 0, 0, "target", 0x1000},
    {"bra beyond forward", DEV, RELOCT_BRA, 0x1802, {0xD000}, {}, kBranchRange, 0, 0, "target", 0x1000},
    {"bra furthest back", DEV, RELOCT_BRA, 0x0802, {0xD000}, {0xD400}, nullptr, 0, 0, "target", 0x1000},
    {"bra beyond back", DEV, RELOCT_BRA, 0x0800, {0xD000}, {}, kBranchRange, 0, 0, "target", 0x1000},
    {"bra to an odd address", DEV, RELOCT_BRA, 0x1003, {0xD000}, {}, kBranchAlign, 0, 0, "target", 0x1000},
    {"bra range before alignment",
     DEV,
     RELOCT_BRA,
     0x1803,
     {0xD000},
     {},
     kBranchRange,
     0,
     0,
     "target",
     0x1000},
    {"bra from the file's own load start",
     DEV,
     RELOCT_BRA,
     0x1000,
     {0, 0, 0xD000},
     {0, 0, 0xD7FF},
     nullptr,
     0,
     4,
     "target",
     0x0FFC},
    {"bra keeps the opcode bits",
     DEV,
     RELOCT_BRA,
     0x1002,
     {0xFFFF},
     {0xF800},
     nullptr,
     0,
     0,
     "target",
     0x1000},

    // Short conditional branch at 0x0200.
    {"condbra furthest forward",
     DEV,
     RELOCT_CONDBRA,
     0x0300,
     {0xE000},
     {0xE07F},
     nullptr,
     0,
     0,
     "target",
     0x0200},
    {"condbra beyond forward",
     DEV,
     RELOCT_CONDBRA,
     0x0302,
     {0xE000},
     {},
     kBranchRange,
     0,
     0,
     "target",
     0x0200},
    {"condbra furthest back",
     DEV,
     RELOCT_CONDBRA,
     0x0102,
     {0xE000},
     {0xE080},
     nullptr,
     0,
     0,
     "target",
     0x0200},
    {"condbra beyond back", DEV, RELOCT_CONDBRA, 0x0100, {0xE000}, {}, kBranchRange, 0, 0, "target", 0x0200},
    {"condbra to itself", DEV, RELOCT_CONDBRA, 0x0200, {0xE000}, {0xE0FF}, nullptr, 0, 0, "target", 0x0200},
    {"condbra to an odd address",
     DEV,
     RELOCT_CONDBRA,
     0x0203,
     {0xE000},
     {},
     kBranchAlign,
     0,
     0,
     "target",
     0x0200},
    {"branch error names a long symbol",
     DEV,
     RELOCT_CONDBRA,
     0x0400,
     {0xE000},
     {},
     "Symbol 'a_long_label_name' out of range of relative branch instruction.",
     0,
     0,
     "a_long_label_name",
     0x0200},

    // The access bit: 0 inside an ACCESSBANK region, 1 elsewhere.
    {"access inside the first region", DEV, RELOCT_ACCESS, 0x060, {0x01FF}, {0x00FF}},
    {"access at the start of the second region", DEV, RELOCT_ACCESS, 0xF80, {0x0100}, {0x0000}},
    {"access above the first region", DEV, RELOCT_ACCESS, 0x080, {0x0000}, {0x0100}},
    {"access in a banked register", DEV, RELOCT_ACCESS, 0x100, {0xFEFF}, {0xFFFF}},

    // Section sizes and ends: ".code" starts at 0x0200 and holds 0x30 bytes.
    {"section size", DEV, RELOCT_SCNSZ_LOW, 0x0200, {0x0E00}, {0x0E30}, nullptr, 0, 0, ".code"},
    {"section size plus addend", DEV, RELOCT_SCNSZ_LOW, 0x0200, {0x0E00}, {0x0E31}, nullptr, 1, 0, ".code"},
    {"section size ignores the symbol's value",
     DEV,
     RELOCT_SCNSZ_LOW,
     0x9999,
     {0x0E00},
     {0x0E30},
     nullptr,
     0,
     0,
     ".code"},
    {"section size high", DEV, RELOCT_SCNSZ_HIGH, 0, {0x0E00}, {0x0E34}, nullptr, 0, 0, ".big"},
    {"section size upper", DEV, RELOCT_SCNSZ_UPPER, 0, {0x0E00}, {0x0E12}, nullptr, 0, 0, ".big"},
    {"section end low", DEV, RELOCT_SCNEND_LOW, 0x0200, {0x0E00}, {0x0E2F}, nullptr, 0, 0, ".code"},
    {"section end high", DEV, RELOCT_SCNEND_HIGH, 0x0200, {0x0E00}, {0x0E02}, nullptr, 0, 0, ".code"},
    {"section end plus addend", DEV, RELOCT_SCNEND_LOW, 0x0200, {0x0E00}, {0x0E31}, nullptr, 2, 0, ".code"},
    {"section end upper", DEV, RELOCT_SCNEND_UPPER, 0x120000, {0x0E00}, {0x0E12}, nullptr, 0, 0, ".far"},
    {"section end lfsr first word",
     DEV,
     RELOCT_SCNEND_LFSR1,
     0x0A00,
     {0xEE00},
     {0xEE0A},
     nullptr,
     0,
     0,
     ".buf"},
    {"section end lfsr second word",
     DEV,
     RELOCT_SCNEND_LFSR2,
     0x0A00,
     {0xF000},
     {0xF0BC},
     nullptr,
     0,
     0,
     ".buf"},
    {"section of a long name",
     DEV,
     RELOCT_SCNSZ_LOW,
     0,
     {0x0E00},
     {0x0E20},
     nullptr,
     0,
     0,
     ".long_section_name"},
    {"section size of no section",
     DEV,
     RELOCT_SCNSZ_LOW,
     0x0200,
     {0x0E00},
     {},
     "Symbol 'target' is not a section, so it can not be used for a section size or end."},
    {"section end of no section",
     DEV,
     RELOCT_SCNEND_LFSR2,
     0x0200,
     {0x0E00},
     {},
     "Symbol 'target' is not a section, so it can not be used for a section size or end."},
    {"section size of an unknown section",
     DEV,
     RELOCT_SCNSZ_HIGH,
     0x0200,
     {0x0E00},
     {},
     "Section 'nosuch' is not a section of the link, so its size or end is unknown.",
     0,
     0,
     ".nosuch"},
    {"section end of a bare dot",
     DEV,
     RELOCT_SCNEND_LOW,
     0x0200,
     {0x0E00},
     {},
     "Section '' is not a section of the link, so its size or end is unknown.",
     0,
     0,
     "."},

    // Words outside the data are refused before anything is written.
    {"field beyond the data",
     DEV,
     RELOCT_CALL2,
     0x12346,
     {0xEC00},
     {},
     "relocation at offset 0x00000002 lies outside the section's data (2 bytes).",
     0,
     2},
    {"access bit beyond the data",
     DEV,
     RELOCT_ACCESS,
     0x100,
     {0x0000, 0x0000},
     {},
     "relocation at offset 0x00000003 lies outside the section's data (4 bytes).",
     0,
     3},
};

// Holds no state; a fixture of its own gives this table a suite name separate from the tables of
// the other families.
class PatcherCore16ECase : public testing::TestWithParam<PatchCase> {};

// Rows that expect a failure carry a message and an empty list of words after patching; the others
// carry the patched words and no message. Some rows guard one detail against a near neighbour: a
// MOVFF destination of 0x1FFE is accepted although its low 12 bits equal those of the refused
// 0x0FFE, because the whole value is compared and not just the field.
TEST_P(PatcherCore16ECase, Patches) {
    checkPatchCase(GetParam(), links());
}

// GoogleTest needs unique test names within a suite, and the names here come from the labels, so a
// new row needs a label that no other row has. The table is defined above in the same file and is
// therefore initialized before it is copied here.
INSTANTIATE_TEST_SUITE_P(PatcherCore16E, PatcherCore16ECase, testing::ValuesIn(kCases), ByLabel());

TEST(PatcherCore16E, AcceptsItsTypesAndRefusesTheRest) {
    // A type that the Core16E patcher learns or loses must be changed in this list too. Each type
    // listed has at least one row in kCases that patches successfully, so a new type needs such a
    // row as well as its name here.
    expectAcceptedTypes(DEV, kCases,
                        {RELOCT_CALL,         RELOCT_GOTO,        RELOCT_HIGH,        RELOCT_LOW,
                         RELOCT_BANKSEL,      RELOCT_ALL,         RELOCT_IBANKSEL,    RELOCT_F,
                         RELOCT_MOVLB,        RELOCT_CALL2,       RELOCT_FF1,         RELOCT_FF2,
                         RELOCT_LFSR1,        RELOCT_LFSR2,       RELOCT_BRA,         RELOCT_CONDBRA,
                         RELOCT_UPPER,        RELOCT_ACCESS,      RELOCT_SCNSZ_LOW,   RELOCT_SCNSZ_HIGH,
                         RELOCT_SCNSZ_UPPER,  RELOCT_SCNEND_LOW,  RELOCT_SCNEND_HIGH, RELOCT_SCNEND_UPPER,
                         RELOCT_SCNEND_LFSR1, RELOCT_SCNEND_LFSR2});
}

// Without ACCESSBANK regions every register is banked.
TEST(PatcherCore16E, AccessBitWithoutAccessBanks) {
    // The same address, 0x060, gives an access bit of 0 in the table, where links() declares a
    // region around it. Here no context is passed, so bit 8 is set and 0x0000 becomes 0x0100.
    checkPatchCase({"no regions", DEV, RELOCT_ACCESS, 0x060, {0x0000}, {0x0100}});
}

// Without the link's section sizes no section reference resolves.
TEST(PatcherCore16E, SectionReferenceWithoutSectionSizes) {
    // The section ".code" resolves in the table through links(). Without a lookup the outcome must
    // be the ordinary error for an unknown section, not a size of zero.
    checkPatchCase({"no sizes",
                    DEV,
                    RELOCT_SCNSZ_LOW,
                    0x0200,
                    {0x0E00},
                    {},
                    "Section 'code' is not a section of the link, so its size or end is unknown.",
                    0,
                    0,
                    ".code"});
}

// A name whose string-table key is missing (an auxiliary entry taken for a symbol) fails the entry.
TEST(PatcherCore16E, MissingSymbolNameFailsTheEntry) {
    syment symbol = makeSymbol(0x100);
    // In a COFF symbol, zero in the first four name bytes means that the name is in the string
    // table, and _n_offset is its key there. Both fields overwrite the name that makeSymbol
    // stored.
    symbol._n_zeroes = 0;
    symbol._n_offset = 0x40;
    // The table is not empty, so the failure comes from the key 0x40 being absent and not from a
    // table without entries.
    Coff::StringTable strings = {{4, "other"}};
    Data d = wordsToData({0x0E00});
    std::string err;
    // RELOCT_LOW needs just the symbol's value, yet the entry must fail: an unresolvable name is
    // an error even for a type that does not use the name.
    EXPECT_FALSE(Patcher(contextFor(DEV)).doPatch(0, d, makeReloc(RELOCT_LOW), {symbol}, strings, err));
    EXPECT_EQ(err, "Unable to find symbol name in string table.");
    EXPECT_EQ(dataToWords(d), std::vector<uint16_t>{0x0E00});
}

} // namespace
