// The executable's own tables for inputs that stretch them: a symbol table that ends inside a symbol's
// aux entries, functions with several first lines, and string tables that hold a text twice.
#include "ExecutableEntries.h"
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The image of a model whose last symbol lost its aux entries: its n_numaux still counts them, the
// table ends before them.
std::vector<uint8_t> truncatedImage(const CoffBuilder& builder, size_t dropped) {
    Coff coff = builder.build();
    coff.cSymTbl.resize(coff.cSymTbl.size() - dropped);
    coff.cAuxType.resize(coff.cAuxType.size() - dropped);
    coff.preWrite();
    coff.cFileHdr.f_timdat = 0;
    return imageOf(coff);
}

} // namespace

// A reader stops at the declared count: the aux entries of a last symbol that lie beyond it are lost.
// The executable must not let that symbol take the next input's entries as its own.
TEST(LinkOutputTables, SymbolTableEndingInsideAuxEntriesKeepsTheNextInputsEntries) {
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    const int code = first.section(".code", STYP_TEXT, 0, words({0x0008, 0x0008}));
    const uint32_t main = first.function("main", 0, static_cast<int16_t>(code), {0});
    first.line(".code", 0, 3, 0, 1, main);
    CoffBuilder second = objectFor("second.o");
    const uint32_t file = second.fileSymbol("second.c");
    const int other = second.section(".code2", STYP_TEXT, 0, words({0x0008}));
    second.symbol("lab", 0, static_cast<int16_t>(other), C_LABEL);

    LinkDir dir;
    ASSERT_TRUE(writeBytes(dir / "first.o", truncatedImage(first, 2)));
    dir.write("second.o", second);
    dir.write("dev.lkr", CORE14_LKR);
    ProgramRun run = dir.link({"dev.lkr", "first.o", "second.o"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    const uint32_t moved = main + 1 + file;
    EXPECT_EQ(out->cSymTbl.size(), moved + second.build().cSymTbl.size());
    EXPECT_EQ(sourceFileAt(*out, moved), "second.c");
    ASSERT_LT(moved, out->cSymTbl.size());
    EXPECT_EQ(+out->cSymTbl[moved].n_value, 0u);
    EXPECT_EQ(+out->cSymTbl[main].n_numaux, 0);
}

namespace {

// An image whose string table holds `text` at a second key too; the symbol at `index` names that key.
std::vector<uint8_t> imageWithSecondKey(const CoffBuilder& builder, uint32_t index, const std::string& text) {
    Coff coff = builder.build();
    const auto& last = *coff.cStrTbl.rbegin();
    const int key = last.first + static_cast<int>(last.second.size()) + 1;
    coff.cStrTbl.insert_or_assign(key, text);
    coff.cSymTbl[index]._n_zeroes = 0;
    coff.cSymTbl[index]._n_offset = static_cast<uint32_t>(key);
    coff.preWrite();
    coff.cFileHdr.f_timdat = 0;
    return imageOf(coff);
}

} // namespace

TEST(LinkOutputTables, FunctionWithTwoFirstLinesPointsAtTheLaterOne) {
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    const int code = first.section(".code", STYP_TEXT, 0x10, words({0x0008, 0x0008, 0x0008}));
    const uint32_t main = first.function("main", 0x10, static_cast<int16_t>(code));
    first.line(".code", 0, 3, 0x10, 1, main);
    first.line(".code", 0, 5, 0x11, 0, main);
    first.line(".code", 0, 9, 0x12, 1, main);
    CoffBuilder second = objectFor("second.o");
    second.fileSymbol("second.c");
    const int other = second.section(".code", STYP_TEXT, 0, words({0x0008}));
    const uint32_t sub = second.function("sub", 0, static_cast<int16_t>(other));
    second.line(".code", 0, 4, 0, 1, sub);

    LinkDir dir;
    ProgramRun run = dir.linkObjects({first, second}, CORE14_LKR);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    const uint32_t movedSub = static_cast<uint32_t>(first.build().cSymTbl.size()) + sub;
    ASSERT_LT(movedSub + 1, out->cSymTbl.size());
    EXPECT_EQ(lineAt(*out, out->cSymTbl[main + 1]), "line 9");
    EXPECT_EQ(lineAt(*out, out->cSymTbl[movedSub + 1]), "line 4");
    const std::vector<coff_lineno>& lines = out->cLineNum.at(".code");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(+lines[3].l_fcnndx, movedSub);
    EXPECT_EQ(+lines[3].l_srcndx, movedSub - sub);
    EXPECT_EQ(+lines[3].l_paddr, +lines[0].l_paddr + 3);
}

// A text that an input's table holds under two keys is one string of the executable; both names find it.
TEST(LinkOutputTables, TextHeldTwiceByOneInputIsOneString) {
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    const int code = first.section(".code", STYP_TEXT, 0, words({0x0008}));
    const uint32_t one = first.tableSymbol("twice_named_label", 0, static_cast<int16_t>(code), C_LABEL);
    const uint32_t two = first.symbol("ph", 0, static_cast<int16_t>(code), C_LABEL);
    first.tableSymbol("zz_after_everything", 0, static_cast<int16_t>(code), C_LABEL);
    LinkDir dir;
    ASSERT_TRUE(writeBytes(dir / "first.o", imageWithSecondKey(first, two, "twice_named_label")));
    dir.write("dev.lkr", CORE14_LKR);
    ProgramRun run = dir.link({"dev.lkr", "first.o"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(Coff::getName(out->cSymTbl[one], out->cStrTbl), "twice_named_label");
    EXPECT_EQ(Coff::getName(out->cSymTbl[two], out->cStrTbl), "twice_named_label");
    EXPECT_EQ(+out->cSymTbl[one]._n_offset, +out->cSymTbl[two]._n_offset);
    std::vector<std::string> texts;
    for (const auto& [key, text] : out->cStrTbl)
        texts.emplace_back(text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first.c", "twice_named_label", "zz_after_everything"}));
}

// A name the linker appends to the string table may already stand there, as an input's symbol name:
// the header takes the first key that holds it, as every long name does.
TEST(LinkOutputTables, AppendedNameThatAnInputHoldsIsNamedByItsFirstKey) {
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    const int code = first.section(".code", STYP_TEXT, 0, words({0x0008}));
    const int vals = first.section("initvalues", STYP_DATA, 0, {1, 2});
    const uint32_t alias = first.symbol("initvalues_i", 0, static_cast<int16_t>(vals), C_STAT);
    first.function("main", 0, static_cast<int16_t>(code));
    LinkDir dir;
    ProgramRun run = dir.linkObjects({first}, CORE14_LKR);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    std::vector<int> keys;
    for (const auto& [key, text] : out->cStrTbl)
        if (text == "initvalues_i")
            keys.push_back(key);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(+out->cSymTbl[alias]._n_offset, static_cast<uint32_t>(keys[0]));
    const scnhdr& image = out->cScnHdr.at("initvalues_i");
    EXPECT_EQ(+image._s_zeroes, 0u);
    EXPECT_EQ(+image._s_offset, static_cast<uint32_t>(keys[0]));
}

// A source file entry is one of its storage class, whatever its name: its file name is found again in the
// merged table.
TEST(LinkOutputTables, SourceFileEntryOfAnotherNameKeepsItsFileName) {
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    const int code = first.section(".code", STYP_TEXT, 0, words({0x0008}));
    first.tableSymbol("aaaa_sorted_first", 0, static_cast<int16_t>(code), C_LABEL);
    CoffBuilder second = objectFor("second.o");
    const uint32_t named = second.symbol("src", 0, -2, C_FILE);
    aux_file file{};
    file.x_offset = second.string("second.c");
    second.aux(file);
    const uint32_t longNamed = second.tableSymbol("source_file_entry", 0, -2, C_FILE);
    file.x_offset = second.string("third.c");
    second.aux(file);
    second.section(".code2", STYP_TEXT, 0, words({0x0008}));
    LinkDir dir;
    ProgramRun run = dir.linkObjects({first, second}, CORE14_LKR);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    const uint32_t base = static_cast<uint32_t>(first.build().cSymTbl.size());
    EXPECT_EQ(sourceFileAt(*out, base + named), "second.c");
    EXPECT_EQ(sourceFileAt(*out, base + longNamed), "third.c");
    EXPECT_EQ(Coff::getName(out->cSymTbl[base + longNamed], out->cStrTbl), "source_file_entry");
}
