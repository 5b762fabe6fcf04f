// The map file of links run by the built zelbind, held byte for byte against a model of the map of the
// executable it wrote: hand-made links of every core family and links made at random from fixed seeds
// (regions above 64 KB and 16 MB, filled pages, a stack, initialised data, sections of no bytes, long
// names, a local and an external of one name, nested source files, library members).
#include "LinkRun.h"
#include "MapModel.h"

#include "dvproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Pads to six digits, so 0x10 gives "0x000010". A value past 0xFFFFFF simply grows wider, and the
// longest result, ten characters and the terminator, fits the buffer.
std::string hex3(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06x", value);
    return text;
}

// A code page that absolute sections may be placed in. Both bounds are inclusive, so a page from 0
// to 0x7FF counts as 0x800 locations.
struct Page {
    uint32_t start, end;
};

// Links the objects and the library members (as lib.lib) by the command file and checks the map.
void checkLink(const std::vector<CoffBuilder>& objects, const std::vector<CoffBuilder>& members,
               const std::string& commands, uint32_t progMemSize, const std::string& context) {
    // The ASSERT lines below leave this helper alone when they fail, not the test that called it.
    // A caller that goes on to further links has to ask GoogleTest about failures itself.
    LinkDir dir;
    std::vector<std::string> options{"/m", "out.map"};
    if (!members.empty()) {
        dir.library("lib.lib", members);
        options.insert(options.end(), {"/l", ".", "lib.lib"});
    }
    ProgramRun run = dir.linkObjects(objects, commands, options);
    ASSERT_EQ(run.exitCode, 0) << run.output << context;
    std::unique_ptr<Coff> exe = dir.read("a.out");
    ASSERT_TRUE(exe) << context;
    // The model sees just the executable and the size of program memory. That size is the sum over
    // the CODEPAGE lines, so the caller has to keep it in step with the command text.
    EXPECT_EQ(maskedMap(dir.text("out.map")), modelMap(*exe, progMemSize)) << context;
}

// ---- hand-made links ---------------------------------------------------------------------------

struct Family {
    // Becomes the suffix of the GoogleTest case name, so it may hold letters, digits and
    // underscores and has to be unique in the table.
    const char* label;
    uint16_t device;
};

const Family FAMILIES[] = {{"Core12", CORE12}, {"Core14", CORE14}, {"Core16", CORE16}, {"Core16E", CORE16E}};

class MapOfFamily : public testing::TestWithParam<Family> {};

// What every family's map shows of one small link, row by row.
TEST_P(MapOfFamily, RowsOfASmallLink) {
    const uint16_t device = GetParam().device;
    // Bytes held by one program location. The six bytes of "code" thus fill 0x10 to 0x15 on
    // CORE16E and 0x10 to 0x12 elsewhere, which makes "after" 0x16 or 0x13.
    const uint32_t perLocation = GetParam().device == CORE16E ? 1 : 2;
    const uint32_t after = 0x10 + 6 / perLocation; // where the empty and the other section start
    CoffBuilder a = objectFor("a.o", device);
    a.fileSymbol("main.c");
    int code = a.section("code", STYP_TEXT | STYP_ABS, 0x10, std::vector<uint8_t>(6, 0));
    int high = a.section("high_code_above_64k", STYP_TEXT | STYP_ABS, 0x10000, std::vector<uint8_t>(4, 0));
    // Shares its start address with "other" in the second object. Having no bytes, it takes no
    // location and the two do not collide.
    a.section("empty", STYP_TEXT | STYP_ABS, after, {});
    int vars = a.bssSection("vars", STYP_ABS, 0x40, 3);
    // A static "helper" here and an external "helper" in b.o must give two rows, each with its own
    // address and source file. Address 0x12 lies inside "code" with one or with two bytes a
    // location.
    a.symbol("helper", 0x12, static_cast<int16_t>(code), C_STAT);
    a.symbol("a_name_of_thirty_characters_", 0x10000, static_cast<int16_t>(high), C_EXT);
    a.symbol("count", 0x40, static_cast<int16_t>(vars), C_EXT);
    a.symbol(".eof", 0, -2, C_FILE);
    CoffBuilder b = objectFor("b.o", device);
    b.fileSymbol("other.c");
    int other = b.section("other", STYP_TEXT | STYP_ABS, after, std::vector<uint8_t>(2, 0));
    b.symbol("helper", after, static_cast<int16_t>(other), C_EXT);
    b.symbol(".eof", 0, -2, C_FILE);
    // The .cinit table is sent to the high page. In page0 it could land right behind the sections
    // from 0x10 and lengthen the run whose end is worked out below.
    const std::string commands = "CODEPAGE NAME=page0 START=0x0 END=0x3F\n"
                                 "CODEPAGE NAME=high START=0x10000 END=0x100FF\n"
                                 "DATABANK NAME=gpr0 START=0x40 END=0x6F\n"
                                 "SECTION NAME=.cinit ROM=high\n";
    LinkDir dir;
    ProgramRun run = dir.linkObjects({a, b}, commands, {"/m", "out.map"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string map = maskedMap(dir.text("out.map"));
    std::unique_ptr<Coff> exe = dir.read("a.out");
    ASSERT_TRUE(exe);
    // The two code pages add up to 0x40 + 0x100 = 0x140 locations.
    EXPECT_EQ(map, modelMap(*exe, 0x140));

    // The three code sections from 0x10 adjoin: 6 bytes, none, and 2 bytes after them.
    const uint32_t codeEnd = after + 2 / perLocation - 1;
    // Left-aligns a source name in a column of 25. The name must not be longer, because the
    // unsigned subtraction would wrap round to a huge padding.
    auto file = [](const std::string& name) { return name + std::string(25 - name.size(), ' ') + "\r\n"; };
    std::string codeRun = "                            0x000010    " + hex3(codeEnd) + "      \r\n";
    // Rows made of literals alone are wrapped in std::string so that the elements of the braced
    // list have one type, which the range-for needs to deduce it. The long symbol name overruns
    // its column of 25 and is expected uncut.
    for (const std::string& row :
         {"                    empty       code   " + hex3(after) + "    program   0x000000\r\n",
          std::string("      high_code_above_64k       code   0x010000    program   0x000004\r\n"),
          std::string("                     vars      udata   0x000040       data   0x000003\r\n"), codeRun,
          "                   helper   0x000012    program     static " + file("main.c"),
          "                   helper   " + hex3(after) + "    program     extern " + file("other.c"),
          "a_name_of_thirty_characters_   0x010000    program     extern " + file("main.c"),
          "                    count   0x000040       data     extern " + file("main.c")})
        EXPECT_NE(map.find(row), std::string::npos) << row << map;
}

INSTANTIATE_TEST_SUITE_P(LinkMap, MapOfFamily, testing::ValuesIn(FAMILIES),
                         [](const testing::TestParamInfo<Family>& info) { return info.param.label; });

// ---- random links ------------------------------------------------------------------------------

const char* const SYMBOL_NAMES[] = {"a",
                                    "Upper",
                                    "_under",
                                    "low",
                                    "lower",
                                    "name9char",
                                    "helper",
                                    "Helper",
                                    "x",
                                    "_x",
                                    "zz_top",
                                    "main",
                                    "a_symbol_name_longer_than_25",
                                    "b_symbol_name_longer_than_twenty_five"};

// Builds and checks one link from one seed. Pages, section kinds, taken external names and the
// next absolute offset pile up over the objects of the link and are not reset, so a further link
// needs a new RandomLink.
class RandomLink {
public:
    // The seed fixes the whole sequence of draws. Adding, removing or reordering a pick() changes
    // every later choice, and with it the links that the known seeds stand for.
    explicit RandomLink(uint32_t seed) : cRandom(seed) {}

    void run(const std::string& context) {
        const Family& family = FAMILIES[pick(std::size(FAMILIES))];
        cDevice = family.device;
        cPerLocation = cDevice == CORE16E ? 1 : 2;
        // Has to follow the choice of the family, which decides about PROTECTED, and to come
        // before the first object, since absolute sections are placed in the pages gathered here.
        std::string commands = regions();
        size_t objectCount = 1 + pick(3);
        std::vector<CoffBuilder> objects;
        for (size_t k = 0; k < objectCount; ++k)
            objects.push_back(object("m" + std::to_string(k) + ".o", k));
        std::vector<CoffBuilder> members;
        if (pick(2) == 0) {
            // One member that a reference imports, one that nothing imports.
            CoffBuilder used = objectFor("used.o", cDevice);
            used.fileSymbol("used.c");
            int s = used.section(".libcode", STYP_TEXT, 0, std::vector<uint8_t>(4, 0));
            used.symbol("library_function", 0, static_cast<int16_t>(s), C_EXT);
            used.symbol(".eof", 0, -2, C_FILE);
            // Section number 0 makes this a reference instead of a definition. Without it the link
            // would have no use for used.o either.
            objects.front().symbol("library_function", 0, 0, C_EXT);
            CoffBuilder unused = objectFor("unused.o", cDevice);
            int t = unused.section(".unusedcode", STYP_TEXT, 0, std::vector<uint8_t>(2, 0));
            unused.symbol("never_referenced", 0, static_cast<int16_t>(t), C_EXT);
            members = {used, unused};
        }
        checkLink(objects, members, commands, cProgMemSize, context + "\n" + commands);
    }

private:
    // Gives 0 to n - 1; n must not be 0. The standard fixes the output of mt19937, and a plain
    // remainder keeps the draws the same with any standard library, which a distribution would
    // not.
    size_t pick(size_t n) { return cRandom() % n; }

    // Relocatable sections, and with them ROM images of initialised data, go above 64 KB only where the
    // .cinit table has fields wide enough to find them.
    void codePage(const std::string& name, uint32_t start, uint32_t end, std::string& text) {
        text += "CODEPAGE NAME=" + name + " START=" + hexText(start) + " END=" + hexText(end);
        if (pick(3) == 0)
            text += " FILL=0x" + std::to_string(pick(9));
        // PROTECTED keeps relocatable sections out. The page is still entered in cPages below, so
        // absolute sections can be put there on every family.
        if (end > 0xFFFF && cDevice != CORE16E)
            text += " PROTECTED";
        text += "\n";
        cProgMemSize += end - start + 1;
        cPages.push_back({start, end});
    }

    // A low page that holds everything, and now and then pages above 64 KB, above 16 MB or protected.
    std::string regions() {
        std::string text;
        cProgMemSize = 0;
        codePage("page0", 0, 0x7FF, text);
        if (pick(2) == 0)
            codePage("above64k", 0xFFF0, 0x100FF, text);
        if (pick(3) == 0)
            codePage("above16m", 0x1000000, 0x10000FF, text);
        if (pick(4) == 0) {
            // Counts towards the memory size but is not entered in cPages, so no absolute section
            // is drawn for it.
            text += "CODEPAGE NAME=kept START=0x900 END=0x9FF PROTECTED\n";
            cProgMemSize += 0x100;
        }
        text += "DATABANK NAME=gpr0 START=0x20 END=0x6F\nDATABANK NAME=gpr1 START=0xA0 END=0xEF\n";
        if (pick(3) == 0)
            text += "SHAREBANK NAME=shr START=0x70 END=0x7F\nSHAREBANK NAME=shr START=0xF0 END=0xFF\n";
        if (pick(3) == 0)
            text += "STACK SIZE=0x" + std::to_string(1 + pick(9)) + " RAM=gpr1\n";
        return text;
    }

    std::string symbolName() {
        if (pick(4) == 0)
            return "s" + std::to_string(pick(1000));
        return SYMBOL_NAMES[pick(std::size(SYMBOL_NAMES))];
    }

    // An absolute address in one of the pages, apart from every other absolute section.
    uint32_t absoluteAddress(uint32_t locations) {
        const Page& page = cPages[pick(cPages.size())];
        // In the page that starts at 0 the first 0x400 locations are left to relocatable sections.
        // The offset runs on across pages, so two absolute sections do not share one even when
        // they land in different pages.
        uint32_t at = page.start + 0x400 * (page.start == 0) + cNextAbsolute;
        cNextAbsolute += locations + pick(2);
        // Rounding down can move a section one location back. The caller asks for two locations
        // more than the contents need, so it still clears its neighbour: after 4 bytes at 0 the
        // next offset is 6 or 7, and 7 becomes 6.
        return cPerLocation == 1 ? at & ~1u : at; // whole words on a byte-addressed core
    }

    CoffBuilder object(const std::string& name, size_t index) {
        CoffBuilder b = objectFor(name, cDevice);
        // Section numbers start afresh in each object, so addresses left from the previous one
        // would be added to the wrong symbols.
        cBase.clear();
        bool hasFile = pick(4) != 0;
        if (hasFile)
            b.fileSymbol("src" + std::to_string(index) + (pick(2) ? ".c" : "_with_a_long_source_name.asm"));
        else
            b.symbol("outside", static_cast<uint32_t>(pick(4)), 1, C_STAT);
        int nested = 0;
        size_t sectionCount = 1 + pick(5);
        for (size_t k = 0; k < sectionCount; ++k) {
            // One name in five depends on the position alone, so several objects can contribute to
            // the same output section. The others carry the object's index and stay apart.
            std::string section = pick(5) == 0 ? ".shared_section" + std::to_string(k)
                                               : "sec_" + std::to_string(index) + "_" + std::to_string(k);
            if (pick(8) == 0)
                section += "_named_beyond_twenty_five";
            int number = addSection(b, section);
            size_t symbolCount = pick(4);
            for (size_t s = 0; s < symbolCount; ++s)
                addSymbol(b, number);
            if (pick(5) == 0) {
                b.fileSymbol("header" + std::to_string(k) + ".h");
                ++nested;
            } else if (nested > 0 && pick(2) == 0) {
                b.symbol(".eof", 0, -2, C_FILE);
                --nested;
            }
        }
        if (pick(3) == 0)
            b.symbol("absolute_value", 7, -1, C_EXT);
        if (pick(3) == 0)
            b.symbol("tag" + std::to_string(index), 0, 1, C_STRTAG);
        // Closes the headers still open, so that the .eof that may follow ends the outer source
        // file and not a nested one.
        for (; nested > 0; --nested)
            b.symbol(".eof", 0, -2, C_FILE);
        if (hasFile && pick(3) != 0) {
            b.symbol(".eof", 0, -2, C_FILE);
            // Comes after the outer file has ended, so the map has to place a symbol that follows
            // a closed source file.
            b.symbol("after_eof", 0, 1, C_STAT);
        }
        return b;
    }

    // Sections of one name have one kind across the inputs; absolute ones have names of their own.
    int addSection(CoffBuilder& b, const std::string& name) {
        // No bytes in a quarter of the cases, otherwise an even count from 2 to 24, which is whole
        // words where a location holds two bytes.
        uint32_t bytes = static_cast<uint32_t>(pick(4) == 0 ? 0 : 2 * (1 + pick(12)));
        auto known = cSectionKinds.find(name);
        // The first draw for a name decides, and emplace leaves a known name as it is. Kinds 4 and
        // 5 both end in the default case, so code is twice as likely as any other kind.
        size_t kind = known != cSectionKinds.end() ? known->second : pick(6);
        cSectionKinds.emplace(name, kind);
        switch (kind) {
        case 0: {
            uint32_t at = absoluteAddress(bytes / cPerLocation + 2);
            // absoluteAddress() has just advanced cNextAbsolute by at least two, so the number in
            // the name is new and two inputs cannot give the same absolute name.
            int number = b.section("abs" + std::to_string(cNextAbsolute) + name, STYP_TEXT | STYP_ABS, at,
                                   std::vector<uint8_t>(bytes, 0));
            cBase[number] = at;
            return number;
        }
        case 1:
            return b.section(name, STYP_DATA, 0, std::vector<uint8_t>(std::min<uint32_t>(bytes, 8), 0x5A));
        case 2:
            return b.bssSection(name, 0, 0, bytes / 2 + static_cast<uint32_t>(pick(2)));
        case 3:
            return b.section(name, STYP_ROMDATA, 0, std::vector<uint8_t>(bytes, 0x11));
        default:
            return b.section(name, STYP_TEXT, 0, std::vector<uint8_t>(bytes, 0));
        }
    }

    void addSymbol(CoffBuilder& b, int section) {
        std::string name = symbolName();
        // Symbols of absolute sections hold their addresses already.
        uint32_t value = static_cast<uint32_t>(pick(3)) + cBase[section];
        switch (pick(4)) {
        case 0:
            // A second external of one name would be a duplicate definition, so a name already
            // taken yields no symbol at all. Labels and statics below may repeat names freely.
            if (cExternals.insert(name).second) {
                if (pick(2) == 0)
                    b.symbol(name, value, static_cast<int16_t>(section), C_EXT, FUNCTION_TYPE);
                else
                    b.tableSymbol(name, value, static_cast<int16_t>(section), C_EXT);
            }
            break;
        case 1:
            b.symbol(name, value, static_cast<int16_t>(section), C_LABEL);
            break;
        default:
            b.symbol(name, value, static_cast<int16_t>(section), C_STAT);
            break;
        }
    }

    std::mt19937 cRandom;
    uint16_t cDevice = CORE14;
    uint32_t cPerLocation = 2;
    uint32_t cProgMemSize = 0;
    uint32_t cNextAbsolute = 0;
    std::vector<Page> cPages;
    std::map<std::string, size_t> cSectionKinds;
    std::map<int, uint32_t> cBase; // addresses of the absolute sections of the object being made
    // Names of externals defined through addSymbol() so far, over all objects of the link.
    std::set<std::string> cExternals;
};

TEST(LinkMap, RandomLinksMatchTheModel) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        RandomLink link(seed);
        // The context names the seed, and run() adds the command text, so a failing link can be
        // made again. The loop stops there, as later seeds would bury the first difference.
        link.run("seed " + std::to_string(seed));
        if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure())
            break;
    }
}

} // namespace
