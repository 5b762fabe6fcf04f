// Classification of symbols and records, and the name rules of the model.
#include "Coff.h"
#include "TestSupport.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how symbols are classified, how names move between an eight-byte field and the string
// table, and how the model's containers copy and grow. The classification tests pass hand-made
// symbols straight to the predicates, with no object behind them. In the name tests setName stores
// either the text or a key, so getName needs the same table to reverse it. A failed lookup ends in
// FatalExit, which the tests catch. A symbol built here with an eight-character name has no
// terminator.
syment symbolNamed(const char* name, int8_t sclass, uint16_t type, uint8_t numaux, int16_t scnum = 1) {
    syment s{};
    std::strncpy(s._n_name, name, 8);
    s.n_sclass = sclass;
    s.n_type = type;
    s.n_numaux = numaux;
    s.n_scnum = scnum;
    return s;
}

// Derived types sit in two-bit fields from bit 4 upward, 2 for a function and 3 for an array, so
// the sixth field starts at bit 4 + 5 * 2 = 14.
constexpr uint16_t FCN = 2 << 4;
constexpr uint16_t ARY_FIRST = 3 << 4;
constexpr uint16_t ARY_SIXTH = 3 << 14;

} // namespace

// Several rows match more than one rule, and the earlier rule must win: C_FILE with a function
// type is still AUX_FILE, 0x20 | 0xC0 = 0xE0 is an array before it is a function, and .bf with a
// function type is AUX_FCN, not AUX_BOBF.
TEST(CoffRecords, FirstAuxKindFollowsTheRuleOrder) {
    struct Case {
        const char* label;
        syment symbol;
        int kind;
    } cases[] = {
        {"no aux entries", symbolNamed(".file", C_FILE, 0, 0), AUX_NONE},
        {"file", symbolNamed(".file", C_FILE, FCN, 1), AUX_FILE},
        {"end of structure", symbolNamed(".eos", C_EOS, 0, 1), AUX_EOS},
        {"function then array", symbolNamed("f", C_EXT, FCN | (3 << 6), 1), AUX_ARR},
        {"array in the sixth field", symbolNamed("a", C_EXT, ARY_SIXTH, 1), AUX_ARR},
        {"function", symbolNamed("f", C_EXT, FCN, 3), AUX_FCN},
        {".bf as a function", symbolNamed(".bf", C_FCN, FCN, 1), AUX_FCN},
        {"field", symbolNamed("b", C_FIELD, 0, 1), AUX_FIELD},
        {".bf", symbolNamed(".bf", C_FCN, 0, 1), AUX_BOBF},
        {".ef", symbolNamed(".ef", C_FCN, 0, 1), AUX_EOBF},
        {".bb", symbolNamed(".bb", C_BLOCK, 0, 1), AUX_BOBF},
        {".eb", symbolNamed(".eb", C_BLOCK, 0, 1), AUX_EOBF},
        {"longer than .bf", symbolNamed(".bfx", C_FCN, 0, 1), AUX_NONE},
        {"tag of base type 8", symbolNamed("s", C_STRTAG, 8, 1), AUX_TAG},
        {"static of base type 8", symbolNamed("v", C_STAT, 8, 1), AUX_VAR},
        {"section symbol", symbolNamed(".text", C_STAT, 0, 1), AUX_SCN},
        {"C_SECTION", symbolNamed("text", C_SECTION, 0, 1), AUX_SCN},
        {"plain", symbolNamed("x", C_EXT, 0, 1), AUX_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasAux(c.symbol), c.kind) << c.label;

    syment inTable = symbolNamed(".text", C_STAT, 0, 1);
    // These writes overlay the inline text with a table key. hasAux gets no table, so it cannot
    // see the leading dot that made the same symbol AUX_SCN above.
    inTable._n_zeroes = 0;
    inTable._n_offset = 4;
    EXPECT_EQ(hasAux(inTable), AUX_NONE);
}

TEST(CoffRecords, Predicates) {
    EXPECT_TRUE(isAry(symbolNamed("a", C_EXT, ARY_FIRST, 0)));
    EXPECT_FALSE(isFcn(symbolNamed("a", C_EXT, 2 << 6, 0)));
    for (int16_t scnum : {int16_t{-2}, int16_t{-1}, int16_t{0}})
        EXPECT_FALSE(isRelocatable(symbolNamed("x", C_EXT, 0, 0, scnum)));
    for (int8_t sclass : {C_EXT, C_STAT, C_LABEL, C_BLOCK, C_FCN})
        EXPECT_TRUE(isRelocatable(symbolNamed("x", sclass, 0, 0, 1)));
    EXPECT_FALSE(isRelocatable(symbolNamed("x", C_FIELD, 0, 0, 1)));

    // a and b differ only in the third member, which equality leaves out.
    reloc a{4, 1, 0, 2}, b{4, 1, -7, 2}, c{5, 1, 0, 2};
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < c);
    coff_lineno l{1, 10, 0x20, 1, 5}, m{1, 10, 0x20, 0, 9};
    EXPECT_TRUE(l == m);
}

TEST(CoffModel, NamesInlineUpToEightCharactersElseInTheStringTable) {
    ReporterScope reporter;
    // Keys are byte offsets: the first text starts at 4, and 11 characters plus a terminator put
    // the next at 4 + 12 = 16, then 28. Of the two equal texts, the lower key must be found.
    Coff::StringTable strings{{4, "long_name_1"}, {16, "dup_name_xx"}, {28, "dup_name_xx"}};
    scnhdr h{};
    Coff::setName(h, strings, "12345678");
    EXPECT_EQ(std::string(h._s_name, 8), "12345678");
    EXPECT_EQ(Coff::getName(h, strings), "12345678");

    syment s{};
    Coff::setName(s, strings, "dup_name_xx");
    EXPECT_TRUE(Coff::needsString(s));
    EXPECT_EQ(+s._n_offset, 16u);
    EXPECT_EQ(Coff::getName(s, strings), "dup_name_xx");

    syment odd{};
    // A nonzero byte among the first four keeps the name inline, where it ends at once. Taken for
    // a key, it would ask for offset 0, which the table lacks.
    odd._n_name[1] = 'x';
    EXPECT_EQ(Coff::getName(odd, strings), "");

    StringIndex index(strings);
    syment viaIndex{};
    setName(viaIndex, index, "dup_name_xx");
    EXPECT_EQ(+viaIndex._n_offset, 16u);
}

TEST(CoffModel, StringTableKeepsItsEntriesInAscendingKeyHoweverTheyCome) {
    Coff::StringTable strings{{20, "c"}, {4, "a"}, {12, "b"}};
    EXPECT_TRUE(strings.emplace(30, "d").second);
    EXPECT_FALSE(strings.emplace(12, "other").second); // a present key keeps its text
    strings[8] = "between";
    std::vector<std::pair<int, std::string>> entries(strings.begin(), strings.end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, std::string>>{
                           {4, "a"}, {8, "between"}, {12, "b"}, {20, "c"}, {30, "d"}}));
    EXPECT_EQ(strings.at(12), "b");
    EXPECT_THROW((void)strings.at(13), std::out_of_range);
    EXPECT_EQ(strings.count(13), 0u);
    EXPECT_EQ(strings.find(13), strings.end());
    EXPECT_EQ(strings.rbegin()->first, 30);
    EXPECT_EQ(strings.erase(8), 1u);
    EXPECT_EQ(strings, (Coff::StringTable{{4, "a"}, {12, "b"}, {20, "c"}, {30, "d"}}));

    // Old entries all go, and of two equal keys the first stays, so 9 keeps "x".
    strings.assign({{9, "x"}, {4, "y"}, {9, "dropped"}});
    EXPECT_EQ(strings, (Coff::StringTable{{4, "y"}, {9, "x"}}));
}

TEST(CoffModel, MissingNamesEndTheProgram) {
    ReporterScope reporter(false);
    Coff::StringTable strings{{4, "present"}};
    syment s{};
    std::string out =
        capturedStdout([&] { EXPECT_THROW(Coff::setName(s, strings, "absent_symbol"), FatalExit); });
    // Only the first line is compared, because the summary after it carries an error count that
    // depends on earlier tests in the process.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Error - Could not find symbol name 'absent_symbol' in string table.\n");
    scnhdr h{};
    out = capturedStdout([&] { EXPECT_THROW(Coff::setName(h, strings, "absent_section"), FatalExit); });
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Error - Could not find section name 'absent_section' in string table.\n");
    aux_file f{};
    f.x_offset = 99;
    out = capturedStdout([&] { EXPECT_THROW(Coff::getName(f, strings), FatalExit); });
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Error - Unable to find aux_file name in string table.\n");
}

TEST(CoffModel, SectionKindsAndFlags) {
    scnhdr h{};
    h.s_flags = STYP_TEXT | STYP_DATA;
    EXPECT_EQ(Coff::getScnType(h), Coff::code);
    h.s_flags = STYP_ABS;
    EXPECT_EQ(Coff::getScnType(h), Coff::unknown);
    h.s_flags = STYP_OVERLAY | STYP_TEXT;
    // The old OVERLAY and TEXT bits must go, not merely be joined by the new ones.
    Coff::setScnFlags(h, Coff::idata, true, false, true);
    EXPECT_EQ(+h.s_flags, STYP_DATA | STYP_ABS | STYP_ACCESS);
    EXPECT_FALSE(Coff::isOverlay(h));

    syment s{};
    s.n_sclass = C_EXT;
    // A nonzero value leaves a symbol in section 0 a reference; section -1 makes it neither
    // reference nor definition.
    s.n_value = 5;
    EXPECT_TRUE(Coff::isExtReference(s));
    s.n_scnum = -1;
    EXPECT_FALSE(Coff::isExtReference(s));
    EXPECT_FALSE(Coff::isExtDefinition(s));
}

TEST(CoffModel, CopiesAreIndependent) {
    Coff original;
    original.cRawData[".text"] = Data(2, "\x01\x02");
    Coff copy(original);
    copy.cRawData[".text"].bytes()[0] = 9;
    EXPECT_EQ(original.cRawData[".text"].bytes()[0], 1);
    const Coff& same = copy; // a self-assignment as real code meets it: through a reference
    // Freeing the old buffer before copying would destroy the source here.
    copy = same;
    EXPECT_EQ(copy.cRawData[".text"].bytes()[0], 9);
}

TEST(DataBuffer, AppendAndCopy) {
    Data empty;
    empty.append(Data());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.bytes(), nullptr);
    empty.append(Data(3, "abc"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(empty.bytes()), 3), "abc");
    Data zeros(2);
    zeros.append(empty);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zeros.bytes()), 5), std::string("\0\0abc", 5));
}
