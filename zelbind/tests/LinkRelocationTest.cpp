// Symbols, references and relocation entries as the built linker resolves and patches them: section
// references, the linker's own symbols, the Core12 call check, entries outside their section's contents,
// the patchers' messages behind the file and section, and indexes of inputs that share a file name.
#include "CaseName.h"
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

namespace {

class LinkRelocation : public testing::Test {
protected:
    ProgramRun link(const std::vector<CoffBuilder>& objects, const std::string& commands = CORE14_LKR,
                    const std::vector<std::string>& options = {}) {
        return dir.linkObjects(objects, commands, options);
    }

    LinkDir dir;
};

// A code section of `count` words with one RELOCT_ALL entry per reference, each naming `names[k]` at word k.
CoffBuilder referrer(const std::string& file, const std::vector<std::string>& names,
                     uint16_t device = CORE14) {
    CoffBuilder b = objectFor(file, device);
    std::vector<uint16_t> zeros(names.size(), 0);
    std::vector<uint8_t> bytes(2 * names.size(), 0);
    b.section(".code", STYP_TEXT, 0, bytes);
    for (size_t k = 0; k < names.size(); ++k) {
        uint32_t ref = b.symbol(names[k], 0, 0, C_EXT);
        b.relocation(".code", static_cast<uint32_t>(2 * k), ref, 0, RELOCT_ALL);
    }
    return b;
}

uint16_t wordAt(const std::vector<uint8_t>& bytes, size_t k) {
    return static_cast<uint16_t>(bytes.at(2 * k) | bytes.at(2 * k + 1) << 8);
}

} // namespace

TEST_F(LinkRelocation, SectionReferencesAndTheLinkersSymbols) {
    CoffBuilder data = objectFor("data.o");
    data.section(".vals", STYP_DATA, 0, {1, 2, 3});
    // A reference names the section that follows its first character.
    ProgramRun run = link({referrer("a.o", {"..code", "..vals", "_cinit"}), data});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    std::vector<uint8_t> code = contentsOf(*out, ".code");
    EXPECT_EQ(wordAt(code, 0), out->cScnHdr.at(".code").s_paddr);
    EXPECT_EQ(wordAt(code, 1), out->cScnHdr.at(".vals").s_paddr);
    EXPECT_EQ(wordAt(code, 2), out->cScnHdr.at(".cinit").s_paddr);

    // Only sections of the inputs can be referred to.
    for (const char* made : {"..cinit", "..vals_i", "..stack", ".nothing"}) {
        run = link({referrer("a.o", {made}), data}, std::string(CORE14_LKR) + "STACK SIZE=4\n");
        EXPECT_EQ(run.output, failure(std::string("could not resolve section reference '") + (made + 1) +
                                      "' in file './a.o'."))
            << made;
    }
}

TEST_F(LinkRelocation, DefinitionsAndReferences) {
    CoffBuilder cinit = objectFor("b.o");
    cinit.section(".b", STYP_TEXT, 0, words({0}));
    cinit.symbol("_cinit", 0, 1, C_EXT);
    EXPECT_EQ(link({referrer("a.o", {"x"}), cinit}).output,
              failure("symbol '_cinit' has multiple definitions."));

    CoffBuilder stack = objectFor("s.o");
    stack.section(".s", STYP_TEXT, 0, words({0}));
    stack.symbol("_stack", 0, 1, C_EXT);
    EXPECT_EQ(link({stack}).exitCode, 0);
    EXPECT_EQ(link({stack}, std::string(CORE14_LKR) + "STACK SIZE=4\n").output,
              failure("symbol '_stack' has multiple definitions."));

    // A static symbol and an absolute external one satisfy no reference.
    CoffBuilder statics = objectFor("t.o");
    statics.section(".t", STYP_TEXT, 0, words({0}));
    statics.symbol("shared", 0, 1, C_STAT);
    statics.symbol("absolute", 5, -1, C_EXT);
    EXPECT_EQ(link({referrer("a.o", {"shared"}), statics}).output,
              failure("could not find definition of symbol 'shared' in file './a.o'."));
    EXPECT_EQ(link({referrer("a.o", {"absolute"}), statics}).output,
              failure("could not find definition of symbol 'absolute' in file './a.o'."));

    // Two references in two files get the same value.
    CoffBuilder target = objectFor("c.o");
    target.section(".c", STYP_TEXT, 0, words({0, 0, 0}));
    target.symbol("target", 2, 1, C_EXT);
    ProgramRun run = link({referrer("a.o", {"target"}), referrer("b.o", {"target"}), target});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    std::vector<uint8_t> code = contentsOf(*out, ".code");
    EXPECT_EQ(wordAt(code, 0), out->cScnHdr.at(".c").s_paddr + 2);
    EXPECT_EQ(wordAt(code, 1), wordAt(code, 0));
}

// A writer may keep a short name in the string table instead of the symbol: the name is its text
// wherever the text is kept.
TEST_F(LinkRelocation, ANameIsItsTextWhereverTheFileKeepsIt) {
    enum Form { inSymbol, inTable };
    auto refer = [](const std::string& name, Form form) {
        CoffBuilder b = objectFor("a.o");
        b.section(".code", STYP_TEXT, 0, words({0}));
        uint32_t ref = form == inTable ? b.tableSymbol(name, 0, 0, C_EXT) : b.symbol(name, 0, 0, C_EXT);
        b.relocation(".code", 0, ref, 0, RELOCT_ALL);
        return b;
    };
    auto define = [](const std::string& file, const std::string& name, Form form) {
        CoffBuilder b = objectFor(file);
        b.section(".def_" + file.substr(0, 1), STYP_TEXT, 0, words({0, 0, 0}));
        form == inTable ? b.tableSymbol(name, 2, 1, C_EXT) : b.symbol(name, 2, 1, C_EXT);
        return b;
    };
    struct Case {
        const char* label;
        Form reference, definition;
    };
    for (const Case& c : {Case{"reference in the symbol, definition in the table", inSymbol, inTable},
                          Case{"reference in the table, definition in the symbol", inTable, inSymbol}}) {
        ProgramRun run = link({refer("target", c.reference), define("b.o", "target", c.definition)});
        ASSERT_EQ(run.exitCode, 0) << c.label << "\n" << run.output;
        std::unique_ptr<Coff> out = dir.read();
        EXPECT_EQ(wordAt(contentsOf(*out, ".code"), 0), out->cScnHdr.at(".def_b").s_paddr + 2) << c.label;
    }

    ProgramRun run = link({refer("_cinit", inTable)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    EXPECT_EQ(wordAt(contentsOf(*out, ".code"), 0), out->cScnHdr.at(".cinit").s_paddr);

    // One text defined in both forms is defined twice.
    EXPECT_EQ(
        link({refer("target", inSymbol), define("b.o", "target", inTable), define("c.o", "target", inSymbol)},
             CORE14_LKR, {"/o", "twice.out"})
            .output,
        failure("symbol 'target' has multiple definitions."));
    EXPECT_FALSE(dir.has("twice.out"));
}

// The source file of a ".file" entry whose own name stands in the string table.
TEST_F(LinkRelocation, ASourceFileEntryNamedInTheStringTableKeepsItsSource) {
    CoffBuilder a = objectFor("a.o");
    a.section(".code", STYP_TEXT, 0, words({0}));
    a.string("zz_a_long_string_that_moves_the_keys");
    a.tableSymbol(".file", 0, -2, C_FILE);
    aux_file source{};
    source.x_offset = a.string("main.c");
    a.aux(source);
    a.symbol("lab", 0, 1, C_EXT);
    CoffBuilder b = objectFor("b.o");
    b.section(".cb", STYP_TEXT, 0, words({0}));
    b.fileSymbol("other.c");

    ProgramRun run = link({a, b}, CORE14_LKR, {"/m", "out.map"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    std::vector<std::string> sources;
    for (size_t i = 0; i < out->cSymTbl.size(); i += 1 + out->cSymTbl[i].n_numaux)
        if (Coff::getName(out->cSymTbl[i], out->cStrTbl) == ".file")
            sources.push_back(Coff::getName(auxOf<aux_file>(out->cSymTbl[i + 1]), out->cStrTbl));
    EXPECT_EQ(sources, (std::vector<std::string>{"main.c", "other.c"}));
    EXPECT_NE(dir.text("out.map").find("extern main.c"), std::string::npos);
}

TEST_F(LinkRelocation, Core12CallsMustTargetTheLowerHalfOfAPage) {
    const std::string commands =
        "CODEPAGE NAME=page0 START=0x0 END=0x1FF\nDATABANK NAME=gpr0 START=0x10 END=0x1F\n";
    auto program = [](uint32_t target, uint16_t type) {
        CoffBuilder b = objectFor("a.o", CORE12);
        b.section(".code", STYP_TEXT, 0, words({0x0900}));
        b.section(".far", STYP_TEXT | STYP_ABS, target, words({0x0800}));
        uint32_t far = b.symbol("far_away_routine", target, 2, C_EXT);
        b.relocation(".code", 0, far, 0, type);
        return b;
    };
    for (uint32_t target : {0x000u, 0x0FFu})
        EXPECT_EQ(link({program(target + 0x10, RELOCT_CALL)}, commands).exitCode,
                  target + 0x10 < 0x100 ? 0 : 1);
    EXPECT_EQ(
        link({program(0x100, RELOCT_CALL)}, commands).output,
        failure(
            "file './a.o', section '.code', performs a call to \n symbol 'far_away_routine' which is not in "
            "the lower half of a page."));
    EXPECT_EQ(link({program(0x1FF, RELOCT_GOTO)}, commands).exitCode, 0);
}

TEST_F(LinkRelocation, EntriesOutsideTheirContentsAndRefusedEntries) {
    auto program = [](uint32_t vaddr, uint16_t type, int16_t offset = 0) {
        CoffBuilder b = objectFor("a.o", CORE14);
        b.section(".code", STYP_TEXT, 0, words({0x3000, 0x3000, 0x3000}));
        b.bssSection(".bss", 0, 0, 2);
        uint32_t sym = b.symbol("here", 0x100, 2, C_EXT);
        b.relocation(".code", vaddr, sym, offset, type);
        return b;
    };
    const std::string prefix = "file './a.o', section '.code', ";
    EXPECT_EQ(link({program(6, RELOCT_LOW)}).output,
              failure(prefix + "relocation at offset 0x00000006 lies outside the section's data (6 bytes)."));
    // A page selection writes two words: the second must lie inside too.
    EXPECT_EQ(link({program(4, RELOCT_PAGESEL)}).output,
              failure(prefix +
                      "the second word of the relocation at offset 0x00000004 lies outside the section's "
                      "data (6 bytes)."));
    EXPECT_EQ(link({program(0xFFFFFFFFu, RELOCT_LOW)}).output,
              failure(prefix + "relocation at offset 0xffffffff lies outside the section's data (6 bytes)."));
    EXPECT_EQ(link({program(0, RELOCT_TRIS)}).output,
              failure("file './a.o', section '.code', unsupported relocation type."));
    EXPECT_EQ(link({program(0, 0)}).output,
              failure("file './a.o', section '.code', unsupported relocation type."));

    // A negative addend is subtracted; the first entries of a file are patched, and nothing is written.
    ProgramRun run = link({program(2, RELOCT_ALL, -2)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    uint32_t here = out->cScnHdr.at(".bss").s_paddr + 0x100;
    EXPECT_EQ(wordAt(contentsOf(*out, ".code"), 1), here - 2);
}

TEST_F(LinkRelocation, EachFilePatchesItsOwnPart) {
    auto part = [](const std::string& file, const std::string& label) {
        CoffBuilder b = objectFor(file);
        b.section(".code", STYP_TEXT, 0, words({0x2800, 0x2800}));
        uint32_t own = b.symbol(label, 1, 1, C_STAT);
        b.relocation(".code", 0, own, 0, RELOCT_GOTO);
        return b;
    };
    ProgramRun run = link({part("a.o", "la"), part("b.o", "lb")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    uint32_t start = out->cScnHdr.at(".code").s_paddr;
    EXPECT_EQ(contentsOf(*out, ".code"), words({static_cast<uint16_t>(0x2800 | (start + 1)), 0x2800,
                                                static_cast<uint16_t>(0x2800 | (start + 3)), 0x2800}));
}

// Two libraries each with a member named util.o: both join the link, each with its own place and its own
// symbol indexes.
TEST_F(LinkRelocation, InputsOfOneNameKeepTheirOwnPartsAndIndexes) {
    auto member = [](const std::string& defines, uint16_t word) {
        CoffBuilder b = objectFor("util.o");
        b.fileSymbol(defines + ".c");
        int code = b.section(".code", STYP_TEXT, 0, words({word}));
        uint32_t fn = b.function(defines, 0, static_cast<int16_t>(code));
        b.line(".code", 0, 7, 0, 1, fn);
        return b;
    };
    dir.library("one.lib", {member("first", 0x0001)});
    dir.library("two.lib", {member("second", 0x0002)});
    ProgramRun run =
        link({referrer("main.o", {"first", "second"})}, CORE14_LKR, {"/l", ".", "one.lib", "two.lib"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    uint32_t start = out->cScnHdr.at(".code").s_paddr;
    EXPECT_EQ(contentsOf(*out, ".code"),
              words({static_cast<uint16_t>(start + 2), static_cast<uint16_t>(start + 3), 0x0001, 0x0002}));
    // main.o has 2 entries, each member 4: the members' lines name their own .file and function.
    const std::vector<coff_lineno>& lines = out->cLineNum.at(".code");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(uint32_t{lines[0].l_srcndx}, 2u);
    EXPECT_EQ(uint32_t{lines[0].l_fcnndx}, 4u);
    EXPECT_EQ(uint32_t{lines[0].l_paddr}, start + 2);
    EXPECT_EQ(uint32_t{lines[1].l_srcndx}, 6u);
    EXPECT_EQ(uint32_t{lines[1].l_fcnndx}, 8u);
    EXPECT_EQ(uint32_t{lines[1].l_paddr}, start + 3);
}

TEST_F(LinkRelocation, IndexesOfLaterInputsMoveInTheSymbolTable) {
    CoffBuilder first = objectFor("a.o");
    first.section(".a", STYP_TEXT, 0, words({0}));
    first.symbol("pad1", 0, 1, C_STAT);
    first.symbol("pad2", 0, 1, C_STAT);
    CoffBuilder second = objectFor("b.o");
    int code = second.section(".b", STYP_TEXT, 0, words({0, 0}));
    uint32_t leaf = second.function("leaf", 1, static_cast<int16_t>(code));                         // 0, 1
    uint32_t caller = second.symbol("caller", 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE); // 2
    aux_fcn fcn{};
    fcn.x_endndx = 0;
    second.aux(fcn);
    for (uint32_t callee : {leaf, 0xFFFFFFFFu}) {
        aux_fcn_calls call{};
        call.x_calleendx = callee;
        second.aux(call);
    }
    aux_fcn_calls mark{};
    mark.x_is_interrupt = 1;
    second.aux(mark);
    ASSERT_EQ(caller, 2u);
    ProgramRun run = link({first, second});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_EQ(out->cSymTbl.size(), 2u + 2 + 5);
    // Every index field moves by the two entries of a.o, also an index of 0.
    aux_fcn leafAux = auxOf<aux_fcn>(out->cSymTbl[3]);
    EXPECT_EQ(leafAux.x_endndx, 2u);
    EXPECT_EQ(leafAux.x_tagndx, 2u);
    EXPECT_EQ(auxOf<aux_fcn_calls>(out->cSymTbl[6]).x_calleendx, 2u);
    EXPECT_EQ(auxOf<aux_fcn_calls>(out->cSymTbl[7]).x_calleendx, 0xFFFFFFFFu);
    EXPECT_EQ(auxOf<aux_fcn_calls>(out->cSymTbl[8]).x_calleendx, 0u);
    EXPECT_EQ(auxOf<aux_fcn_calls>(out->cSymTbl[8]).x_is_interrupt, 1u);
    EXPECT_EQ(out->cSymTbl[4].n_scnum, 2); // .b is the output's second section
}

// An input whose last symbol is a .file entry without its auxiliary entry.
TEST_F(LinkRelocation, AFileEntryWithoutItsAuxiliaryEntryIsLeftAlone) {
    CoffBuilder b = objectFor("a.o");
    b.section(".code", STYP_TEXT, 0, words({0x0008}));
    b.symbol("main", 0, 1, C_EXT);
    b.fileSymbol("a.c");
    std::vector<uint8_t> image = b.image();
    // One entry fewer in the header: the aux entry is gone.
    Coff parsed = b.build();
    uint32_t nsyms = parsed.cFileHdr.f_nsyms - 1;
    std::memcpy(image.data() + 12, &nsyms, 4);
    ASSERT_TRUE(writeBytes(dir / "a.o", image));
    dir.write("dev.lkr", std::string(CORE14_LKR));
    ProgramRun run = dir.link({"dev.lkr", "a.o", "/m", "a.map"});
    EXPECT_EQ(run.output, banner() + summary(0));
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cSymTbl.size(), 2u);
}

// A section size or end is the merged section's: two objects add to one section.
TEST_F(LinkRelocation, SectionSizesAndEndsAreThoseOfTheMergedSection) {
    CoffBuilder a = objectFor("a.o", CORE16E);
    a.section(".code", STYP_TEXT, 0, words({0x0E00, 0x0E00}));
    const uint32_t ref = a.symbol("..tbl", 0, 0, C_EXT);
    a.relocation(".code", 0, ref, 0, RELOCT_SCNSZ_LOW);
    a.relocation(".code", 2, ref, 0, RELOCT_SCNEND_LOW);
    CoffBuilder b = objectFor("b.o", CORE16E);
    b.section(".tbl", STYP_TEXT, 0, std::vector<uint8_t>(6, 0));
    CoffBuilder c = objectFor("c.o", CORE16E);
    c.section(".tbl", STYP_TEXT, 0, std::vector<uint8_t>(4, 0));
    ProgramRun run =
        link({a, b, c}, "CODEPAGE NAME=page0 START=0x0 END=0xFFFF\nDATABANK NAME=gpr0 START=0x0 END=0x5F\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    const uint32_t end = out->cScnHdr.at(".tbl").s_paddr + 10 - 1;
    std::vector<uint8_t> code = contentsOf(*out, ".code");
    EXPECT_EQ(wordAt(code, 0), 0x0E0A);
    EXPECT_EQ(wordAt(code, 1), 0x0E00 | (end & 0xFF));
}

namespace {

struct FamilyCase {
    const char* label;
    uint16_t device;
    uint16_t type;
    uint32_t target;
    std::vector<uint16_t> words; // what the two words become
    std::string refusal = "";
    std::string symbol = "target";
};

void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << c.label;
}

const FamilyCase kFamilyCases[] = {
    {"Core14 banksel on 4 banks", CORE14_BIG, RELOCT_BANKSEL, 0x1A0, {0x1683, 0x1703}},
    {"Core14 pagesel", CORE14_BIG, RELOCT_PAGESEL, 0x1234, {0x3012, 0x008A}},
    {"Core14 pagesel by bits", CORE14_BIG, RELOCT_PAGESEL_BITS, 0x1800, {0x158A, 0x160A}},
    {"Core14 banksel on 2 banks writes one word", CORE14, RELOCT_BANKSEL, 0x0A0, {0x1683, 0xFFFF}},
    {"Core16E goto to an odd address",
     CORE16E,
     RELOCT_GOTO,
     0x1235,
     {},
     "file './a.o', section '.code', Symbol 'target' is not word-aligned.\nIt can not be used as the "
     "target of a call or goto instruction."},
    {"Core16E section size of a symbol",
     CORE16E,
     RELOCT_SCNSZ_LOW,
     0x10,
     {},
     "file './a.o', section '.code', Symbol 'target' is not a section, so it can not be used for a "
     "section size or end."},
};

class FamilyPatchers : public LinkRelocation, public testing::WithParamInterface<FamilyCase> {};

} // namespace

// The family patchers inside a whole link: instruction words built for the device's banks and pages, and
// the refusals behind the file and section.
TEST_P(FamilyPatchers, BehindTheLink) {
    const FamilyCase& c = GetParam();
    const std::string core14 =
        "CODEPAGE NAME=page0 START=0x0 END=0x1FFF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    const std::string core16e =
        "CODEPAGE NAME=page0 START=0x0 END=0xFFFF\nDATABANK NAME=gpr0 START=0x0 END=0x5F\n";
    CoffBuilder b = objectFor("a.o", c.device);
    b.section(".code", STYP_TEXT, 0, words({0xFFFF, 0xFFFF}));
    uint32_t sym = b.symbol(c.symbol, c.target, 0, C_EXT);
    // The target is defined by a second object, in a section at that address.
    CoffBuilder def = objectFor("def.o", c.device);
    def.section(".d", STYP_TEXT | STYP_ABS, c.target & ~1u, words({0}));
    def.symbol(c.symbol, c.target & ~1u, 1, C_EXT);
    b.relocation(".code", 0, sym, static_cast<int16_t>(c.target & 1u), c.type);
    ProgramRun run = link({b, def}, c.device == CORE16E ? core16e : core14);
    if (!c.refusal.empty()) {
        EXPECT_EQ(run.output, failure(c.refusal));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(contentsOf(*out, ".code"), words({c.words[0], c.words[1]}));
}

INSTANTIATE_TEST_SUITE_P(LinkRelocation, FamilyPatchers, testing::ValuesIn(kFamilyCases), ByLabel());

namespace {

// A checked field of one entry of b.o, which contributes the second part of .code: a branch to the label
// "there" at the start of a.o's part, `target` bytes away from the branch, or a value of an absolute
// symbol.
struct RangeCase {
    const char* label;
    uint16_t device;
    uint16_t type;
    int32_t target; // the branch distance, or the value
    uint16_t before;
    uint16_t after;                // ignored when `refusal` is set
    const char* refusal = nullptr; // behind "file './b.o', section '.code', "
};

void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.label;
}

bool isBranch(uint16_t type) {
    return type == RELOCT_BRA || type == RELOCT_CONDBRA;
}

const char* const kOutOfRange = "Symbol 'there' out of range of relative branch instruction.";

const RangeCase kRangeCases[] = {
    {"bra furthest forward", CORE16E, RELOCT_BRA, 2048, 0xD000, 0xD3FF},
    {"bra one word past forward", CORE16E, RELOCT_BRA, 2050, 0xD000, 0, kOutOfRange},
    {"bra furthest back", CORE16E, RELOCT_BRA, -2046, 0xD000, 0xD400},
    {"bra one word past back", CORE16E, RELOCT_BRA, -2048, 0xD000, 0, kOutOfRange},
    {"bra to an odd distance", CORE16E, RELOCT_BRA, 3, 0xD000, 0,
     "Symbol 'there' is not word-aligned.\nIt cannot be used as the target of a call or goto instruction."},
    {"condbra furthest forward", CORE16E, RELOCT_CONDBRA, 256, 0xE000, 0xE07F},
    {"condbra one word past forward", CORE16E, RELOCT_CONDBRA, 258, 0xE000, 0, kOutOfRange},
    {"condbra furthest back", CORE16E, RELOCT_CONDBRA, -254, 0xE000, 0xE080},
    {"condbra one word past back", CORE16E, RELOCT_CONDBRA, -256, 0xE000, 0, kOutOfRange},
    {"movff destination below TOSL", CORE16E, RELOCT_FF2, 0xFFC, 0xF000, 0xFFFC},
    {"movff destination TOSL", CORE16E, RELOCT_FF2, 0xFFD, 0xF000, 0,
     "TOSL cannot be used as the destination of a MOVFF or MOVSF instruction."},
    {"tris_4bit highest", CORE12, RELOCT_TRIS_4BIT, 9, 0x0000, 0x0009},
    {"tris_4bit one above", CORE12, RELOCT_TRIS_4BIT, 10, 0x0000, 0,
     "TRIS argument is out of range (0x0000000a not between 0x05 and 0x09)"},
};

class RangeChecks : public LinkRelocation, public testing::WithParamInterface<RangeCase> {};

} // namespace

// The range checks inside a whole link: a branch is measured from its own place in the second file's
// part, a field just inside its range is written there, and one just outside ends the link without an
// executable.
TEST_P(RangeChecks, BehindTheLink) {
    const RangeCase& c = GetParam();
    const std::string commands =
        c.device == CORE12
            ? "CODEPAGE NAME=page0 START=0x0 END=0x1FF\nDATABANK NAME=gpr0 START=0x10 END=0x1F\n"
            : "CODEPAGE NAME=page0 START=0x0 END=0xFFFF\nDATABANK NAME=gpr0 START=0x0 END=0x5F\n";
    constexpr uint32_t partBytes = 0x10; // a.o's part, and b.o's
    constexpr uint32_t entryAt = 4;      // the entry's word in b.o's part
    CoffBuilder a = objectFor("a.o", c.device);
    a.section(".code", STYP_TEXT, 0, std::vector<uint8_t>(partBytes, 0));
    a.symbol("there", 0, 1, C_EXT);
    CoffBuilder b = objectFor("b.o", c.device);
    std::vector<uint16_t> part(partBytes / 2, 0);
    part[entryAt / 2] = c.before;
    std::vector<uint8_t> bytes;
    for (uint16_t w : part)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
    b.section(".code", STYP_TEXT, 0, bytes);
    if (isBranch(c.type)) {
        // "there" lies partBytes + entryAt bytes before the branch.
        const uint32_t there = b.symbol("there", 0, 0, C_EXT);
        b.relocation(".code", entryAt, there, static_cast<int16_t>(c.target + partBytes + entryAt), c.type);
    } else {
        const uint32_t value = b.symbol("value", static_cast<uint32_t>(c.target), -1, C_STAT);
        b.relocation(".code", entryAt, value, 0, c.type);
    }

    ProgramRun run = link({a, b}, commands);
    if (c.refusal) {
        EXPECT_EQ(run.output, failure(std::string("file './b.o', section '.code', ") + c.refusal));
        EXPECT_FALSE(dir.has("a.out"));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    std::vector<uint8_t> code = contentsOf(*out, ".code");
    ASSERT_EQ(code.size(), 2 * partBytes);
    part[entryAt / 2] = c.after;
    for (size_t k = 0; k < part.size(); ++k)
        EXPECT_EQ(wordAt(code, partBytes / 2 + k), part[k]) << "word " << k << " of b.o's part";
}

INSTANTIATE_TEST_SUITE_P(LinkRelocation, RangeChecks, testing::ValuesIn(kRangeCases), ByLabel());

// Line numbers of several inputs in one output section must still fit its 16-bit count.
TEST_F(LinkRelocation, TooManyLineNumbersInOneSectionOfTheExecutable) {
    auto withLines = [](const std::string& file) {
        CoffBuilder b = objectFor(file);
        b.fileSymbol(file);
        b.section(".code", STYP_TEXT, 0, words({0}));
        for (uint32_t k = 0; k < 40000; ++k)
            b.line(".code", 0, static_cast<uint16_t>(k % 60000 + 1), 0);
        return b;
    };
    ProgramRun run = link({withLines("a.o"), withLines("b.o")});
    EXPECT_EQ(run.output, failure("Coff file 'a.out', section '.code' has more than 65535 line numbers."));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(dir.has("a.out"));
}
