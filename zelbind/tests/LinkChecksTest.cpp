// The checks of the inputs against each other, each with its exact message: the device and mode, the
// configuration-word marks, the attributes of same-named sections, SECTION directives against section
// kinds, and section names that the linker keeps for its own sections.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One section of a test object. The size counts bytes, and the default of 2 keeps the tables short
// where a case is only about names, flags or addresses.
struct Scn {
    std::string name;
    // The kind and its attributes ORed together, such as STYP_TEXT | STYP_OVERLAY. The value 0
    // stands for a section of no kind, which the "unknown kind" cases need.
    uint32_t flags;
    uint32_t address = 0;
    uint32_t size = 2;
};

// Adds the sections in the order given, so the first one listed gets section number 1. Symbols
// defined in number 1 elsewhere in these tests rely on that.
CoffBuilder objectWith(const std::string& name, const std::vector<Scn>& sections, uint16_t device = CORE14,
                       uint16_t fileFlags = 0) {
    CoffBuilder b = objectFor(name, device, fileFlags);
    for (const Scn& s : sections) {
        // Uninitialised data has a size but no bytes, so it goes in without contents. The test
        // looks at one bit, so STYP_BSS | STYP_ACCESS takes this branch too.
        if (s.flags & STYP_BSS)
            b.bssSection(s.name, s.flags, s.address, s.size);
        else
            b.section(s.name, s.flags, s.address, std::vector<uint8_t>(s.size, 0));
    }
    return b;
}

// The section is named after the file, "a.o" giving ".code_a", so inputs with different file names
// do not meet in a same-named section. A case built from these can then fail only on what it
// varies: the device, the file flags or added symbols.
CoffBuilder code(const std::string& name, uint16_t device = CORE14, uint16_t fileFlags = 0) {
    return objectWith(name, {{".code_" + name.substr(0, name.find('.')), STYP_TEXT}}, device, fileFlags);
}

// The last members have defaults, so a case that expects a refusal under the usual commands stops
// after its message. A case that sets a later member must spell out those before it, which is why
// some tables write "" and CORE14_LKR.
struct CheckCase {
    const char* label;
    std::vector<CoffBuilder> objects;
    std::string message; // empty: the link succeeds
    std::string commands = CORE14_LKR;
    // Runs on the executable after a link that succeeded. Left null, only the printed text and the
    // exit code are compared.
    std::function<void(const Coff&)> check = nullptr;
};

// gtest finds this overload by argument lookup and prints the label for a failing case. Without it
// the parameter would appear as a dump of its bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.label;
}

// A section that is absent makes at() throw, so a lost section cannot pass for one of size 0.
uint32_t sizeOf(const Coff& out, const std::string& section) {
    return out.cScnHdr.at(section).s_size;
}

// Adds a page that covers the addresses of the configuration sections, 0x2000 to 0x2007. Cases
// with such sections use these commands, so that the absolute addresses lie in a page.
const std::string CONFIG_LKR = std::string(CORE14_LKR) + "CODEPAGE NAME=config START=0x2000 END=0x2007\n";
// Configuration sections are absolute: their address comes from the object and is what the checks
// for a repeated setting compare.
constexpr uint32_t ABS_ROMDATA = STYP_ROMDATA | STYP_ABS;

// The tables below all feed this one suite. A new table needs only its own
// INSTANTIATE_TEST_SUITE_P line with a prefix not used yet.
class LinkCheck : public testing::TestWithParam<CheckCase> {};

// A case's link succeeds with no message, and its executable passes the case's check, or the link fails
// with the case's message and leaves no executable.
TEST_P(LinkCheck, EndsAsTheCaseSays) {
    const CheckCase& c = GetParam();
    LinkDir dir;
    ProgramRun run = dir.linkObjects(c.objects, c.commands);
    // An empty message means success, so a refusal without text could not be written as a case.
    // The return keeps the checks for success away from a link that failed.
    if (!c.message.empty()) {
        EXPECT_EQ(run.output, failure(c.message));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(dir.has("a.out"));
        return;
    }
    // The whole output is compared, so an unexpected warning fails a case even when the executable
    // is right.
    EXPECT_EQ(run.output, banner() + summary(0));
    EXPECT_EQ(run.exitCode, 0);
    if (c.check) {
        std::unique_ptr<Coff> out = dir.read();
        // ASSERT leaves the test here, because the next line dereferences the pointer.
        ASSERT_TRUE(out) << "the executable cannot be read";
        c.check(*out);
    }
}

// Generic inputs leave the device open within their family. An input for a definite device settles
// it, wherever it stands in the order, and with generic inputs alone the first one's device is
// taken. Extended mode has to agree even with a generic input.
std::vector<CheckCase> processorCases() {
    return {
        {"all generic: the first input's device",
         {code("a.o", CORE14_OTHER, F_GENERIC), code("b.o", CORE14, F_GENERIC)},
         "",
         CORE14_LKR,
         [](const Coff& out) { EXPECT_EQ(out.cOptHdr.proc_type, CORE14_OTHER); }},
        {"generic first, then a device: the device",
         {code("a.o", CORE14_OTHER, F_GENERIC), code("b.o", CORE14)},
         "",
         CORE14_LKR,
         [](const Coff& out) {
             // The word widths in the optional header must belong to the chosen device as well:
             // 14-bit program words and 8-bit data for this one.
             EXPECT_EQ(out.cOptHdr.proc_type, CORE14);
             EXPECT_EQ(out.cOptHdr.rom_width_bits, 14u);
             EXPECT_EQ(out.cOptHdr.ram_width_bits, 8u);
         }},
        {"generic input of another family",
         {code("a.o", CORE12, F_GENERIC), code("b.o", CORE14)},
         "processor types do not agree across all input files."},
        {"two devices of one family",
         {code("a.o", CORE14), code("b.o", CORE14_OTHER)},
         "processor types do not agree across all input files."},
        {"unsupported code after agreeing inputs",
         {code("a.o"), code("b.o"), code("c.o", 0x0001)},
         "Unsupported processor type in file './c.o'"},
        {"unsupported first input",
         {code("a.o", 0x0001), code("b.o")},
         "Unsupported processor type in file './a.o'"},
        {"extended and not",
         {code("a.o", CORE14, F_EXTENDED), code("b.o", CORE14)},
         "mixing extended and non-extended mode modules not allowed."},
        {"extended and generic not",
         {code("a.o", CORE14, F_EXTENDED), code("b.o", CORE14_OTHER, F_GENERIC)},
         "mixing extended and non-extended mode modules not allowed."},
    };
}

// gtest demands unique test names within one instantiation and ByLabel makes them from the labels,
// so two cases of a table must not share a label.
INSTANTIATE_TEST_SUITE_P(Processor, LinkCheck, testing::ValuesIn(processorCases()), ByLabel());

// A member is read only because main.o needs a name it defines, later than the inputs on the
// command line. The two links differ in one flag of the member, F_GENERIC, so the flag alone
// decides between refusal and success.
TEST(LinkChecks, ALibraryMemberMeetsTheSameProcessorCheck) {
    LinkDir dir;
    CoffBuilder main = code("main.o");
    // Section number 0 makes this an undefined external, which the linker has to look for in the
    // library. The returned symbol index is what the relocation below refers to.
    uint32_t ref = main.symbol("helper", 0, 0, C_EXT, FUNCTION_TYPE);
    main.relocation(".code_main", 0, ref, 0, RELOCT_CALL);
    dir.write("main.o", main);
    dir.write("dev.lkr", std::string(CORE14_LKR));
    CoffBuilder other = code("helper.o", CORE14_OTHER);
    // Section number 1 is the code section that code() made, so this is the definition that
    // answers main.o's reference.
    other.symbol("helper", 0, 1, C_EXT, FUNCTION_TYPE);
    dir.library("other.lib", {other});
    EXPECT_EQ(dir.link({"dev.lkr", "main.o", "/l", ".", "other.lib"}).output,
              failure("processor types do not agree across all input files."));
    // Still the other device of the family, now marked generic. The main.o and dev.lkr written
    // above are used again.
    CoffBuilder generic = code("helper.o", CORE14_OTHER, F_GENERIC);
    generic.symbol("helper", 0, 1, C_EXT, FUNCTION_TYPE);
    dir.library("generic.lib", {generic});
    EXPECT_EQ(dir.link({"dev.lkr", "main.o", "/l", ".", "generic.lib"}).exitCode, 0);
}

// Three ways to set the configuration exclude one another: the whole section .config, sections for
// single addresses, and the symbol _configuration. Two sections for single addresses clash by
// address and not by name: .config_a and .config_b collide at 0x2007, while sections at 0x2006 and
// 0x2007 link together.
std::vector<CheckCase> configurationCases() {
    CoffBuilder declaration = code("decl.o");
    declaration.symbol("_configuration", 0, 1, C_EXT);
    CoffBuilder declarationTwice = code("twice.o");
    declarationTwice.symbol("_configuration", 0, 1, C_EXT);
    // This second symbol is undefined, unlike the first, and still counts as a second declaration.
    declarationTwice.symbol("_configuration", 0, 0, C_EXT);
    // The later input is named first and the earlier one as "previously found". With both sections
    // in one file, the same file stands in both places.
    const std::string addressMessage =
        "Configuration settings have been specified for address 0x00002007 in more "
        "than one object module.  Found in './b.o', previously found in './a.o'";
    return {
        {"whole and per-address in one input",
         {objectWith("a.o", {{".config", ABS_ROMDATA, 0x2000}, {".config_2007", ABS_ROMDATA, 0x2007}})},
         "ZELASM's __CONFIG directive (found in './a.o') cannot be used with either Kestrine Vecc's #pragma "
         "config directive or ZELASM's CONFIG directive (found in './a.o')",
         CONFIG_LKR},
        {"one address in two inputs",
         {objectWith("a.o", {{".config_a", ABS_ROMDATA, 0x2007}}),
          objectWith("b.o", {{".config_b", ABS_ROMDATA, 0x2007}})},
         addressMessage,
         CONFIG_LKR},
        {"one address twice in one input",
         {objectWith("a.o", {{".config_a", ABS_ROMDATA, 0x2007}, {".config_b", ABS_ROMDATA, 0x2007}})},
         "Configuration settings have been specified for address 0x00002007 in more than one object module.  "
         "Found in './a.o', previously found in './a.o'",
         CONFIG_LKR},
        {"declaration twice in one input",
         {declarationTwice},
         "The _CONFIG_DECL macro can only be specified in one module.  Found in './twice.o', previously "
         "found in "
         "'./twice.o'"},
        {"declaration with the whole configuration",
         {declaration, objectWith("w.o", {{".config", ABS_ROMDATA, 0x2000}})},
         "The _CONFIG_DECL macro (found in './decl.o') cannot be used with ZELASM's __CONFIG directive "
         "(found in "
         "'./w.o')",
         CONFIG_LKR},
        {"declaration with a per-address section",
         {declaration, objectWith("p.o", {{".config_2007", ABS_ROMDATA, 0x2007}})},
         "The _CONFIG_DECL macro (found in './decl.o') cannot be used with either Kestrine Vecc's #pragma "
         "config "
         "directive or ZELASM's CONFIG directive (found in './p.o')",
         CONFIG_LKR},
        {"declaration alone", {declaration}, ""},
        {"per-address sections at distinct addresses",
         {objectWith("a.o", {{".config_1", ABS_ROMDATA, 0x2006}}),
          objectWith("b.o", {{".config_2", ABS_ROMDATA, 0x2007}})},
         "",
         CONFIG_LKR},
    };
}

INSTANTIATE_TEST_SUITE_P(ConfigurationMarks, LinkCheck, testing::ValuesIn(configurationCases()), ByLabel());

// Some pairs differ in more than one attribute and so pin the order of the checks. In "overlay and
// not" the kinds differ too, text against data, yet the message is about the overlay types. An
// absolute section that is no overlay is refused on its second appearance, whether or not the
// second one is absolute.
std::vector<CheckCase> sectionAttributeCases() {
    constexpr uint32_t OVERLAY = STYP_TEXT | STYP_OVERLAY;
    constexpr uint32_t ABS_OVERLAY = STYP_TEXT | STYP_OVERLAY | STYP_ABS;
    return {
        {"sizes add up",
         {objectWith("a.o", {{".x", STYP_TEXT, 0, 10}}), objectWith("b.o", {{".x", STYP_TEXT, 0, 6}})},
         "",
         CORE14_LKR,
         [](const Coff& out) { EXPECT_EQ(sizeOf(out, ".x"), 16u); }},
        {"an overlay takes the largest part",
         {objectWith("a.o", {{".x", OVERLAY, 0, 6}}), objectWith("b.o", {{".x", OVERLAY, 0, 10}})},
         "",
         CORE14_LKR,
         [](const Coff& out) {
             // Parts of 6 and 10 bytes lie over each other and give 10, where ordinary sections
             // would add up to 16.
             EXPECT_EQ(sizeOf(out, ".x"), 10u);
             EXPECT_EQ(out.cScnHdr.at(".x").s_flags, STYP_TEXT); // no overlay flag in the executable
         }},
        {"absolute overlays at one start",
         {objectWith("a.o", {{".x", ABS_OVERLAY, 0x100, 4}}),
          objectWith("b.o", {{".x", ABS_OVERLAY, 0x100, 8}})},
         "",
         CORE14_LKR,
         [](const Coff& out) {
             // The longer part decides again, 8 and not 4 + 8 = 12, and the common start 0x100 is
             // kept.
             EXPECT_EQ(sizeOf(out, ".x"), 8u);
             EXPECT_EQ(out.cScnHdr.at(".x").s_paddr, 0x100u);
         }},
        {"absolute overlays at two starts",
         {objectWith("a.o", {{".x", ABS_OVERLAY, 0x100, 4}}),
          objectWith("b.o", {{".x", ABS_OVERLAY, 0x200, 8}})},
         "starting addresses for absolute overlay section '.x' do not match across all input files."},
        {"absolute and relocatable overlay",
         {objectWith("a.o", {{".x", ABS_OVERLAY, 0x100}}), objectWith("b.o", {{".x", OVERLAY}})},
         "section absolute types for '.x' do not match across input files."},
        {"absolute non-overlay twice",
         {objectWith("a.o", {{".x", STYP_TEXT | STYP_ABS, 0x100}}),
          objectWith("b.o", {{".x", STYP_TEXT | STYP_ABS, 0x100}})},
         "section '.x' type is non-overlay and absolute but occurs in more than one input file."},
        {"absolute then relocatable",
         {objectWith("a.o", {{".x", STYP_TEXT | STYP_ABS, 0x100}}), objectWith("b.o", {{".x", STYP_TEXT}})},
         "section '.x' type is non-overlay and absolute but occurs in more than one input file."},
        {"overlay and not",
         {objectWith("a.o", {{".x", OVERLAY}}), objectWith("b.o", {{".x", STYP_DATA}})},
         "section overlay types for '.x' do not match across input files."},
        {"unknown kind first",
         {objectWith("a.o", {{".ok", STYP_TEXT}, {".x", 0}})},
         "unknown section type for '.x' in file './a.o'."},
        {"unknown kind later",
         {objectWith("a.o", {{".x", STYP_TEXT}}), objectWith("b.o", {{".x", 0}})},
         "section types for '.x' do not match across input files."},
        {"kinds differ",
         {objectWith("a.o", {{".x", STYP_TEXT}}), objectWith("b.o", {{".x", STYP_ROMDATA}})},
         "section types for '.x' do not match across input files."},
        {"shared differs",
         {objectWith("a.o", {{".x", STYP_DATA, 0, 1}}),
          objectWith("b.o", {{".x", STYP_DATA | STYP_SHARED, 0, 1}})},
         "section share types for '.x' do not match across input files."},
        {"access differs",
         {objectWith("a.o", {{".x", STYP_BSS, 0, 1}}),
          objectWith("b.o", {{".x", STYP_BSS | STYP_ACCESS, 0, 1}})},
         "section access types for '.x' do not match across input files."},
    };
}

INSTANTIATE_TEST_SUITE_P(SectionAttributes, LinkCheck, testing::ValuesIn(sectionAttributeCases()), ByLabel());

std::vector<CheckCase> sectionDirectiveCases() {
    auto with = [](const std::string& directive) { return std::string(CORE14_LKR) + directive + "\n"; };
    // One section of each kind, shared by all the cases, so that only the directive changes from
    // case to case.
    CoffBuilder all = objectWith(
        "a.o", {{".c", STYP_TEXT}, {".r", STYP_ROMDATA}, {".i", STYP_DATA, 0, 1}, {".u", STYP_BSS, 0, 1}});
    return {
        {"code with RAM=",
         {all},
         "section '.c' contains code and can not have a 'RAM' memory attribute specified in "
         "the linker command file.",
         with("SECTION NAME=.c RAM=gpr0")},
        {"romdata with RAM=",
         {all},
         "section '.r' contains initialized rom data and can not have a 'RAM' memory "
         "attribute specified in the linker command file.",
         with("SECTION NAME=.r ROM=page0 RAM=gpr0")},
        {"idata with ROM=",
         {all},
         "section '.i' contains initialized data and can not have a 'ROM' memory attribute "
         "specified in the linker command file.",
         with("SECTION NAME=.i ROM=page0")},
        {"udata with ROM=",
         {all},
         "section '.u' contains uninitialized data and can not have a 'ROM' memory attribute "
         "specified in the linker command file.",
         with("SECTION NAME=.u ROM=page0")},
        {"a name no input has", {all}, "", with("SECTION NAME=.nothing RAM=gpr0")},
        {"every kind where it belongs",
         {all},
         "",
         with("SECTION NAME=.c ROM=page0\nSECTION NAME=.r ROM=page0\nSECTION NAME=.i RAM=gpr0\nSECTION "
              "NAME=.u "
              "RAM=gpr0")},
    };
}

INSTANTIATE_TEST_SUITE_P(SectionDirectivesAgainstKinds, LinkCheck, testing::ValuesIn(sectionDirectiveCases()),
                         ByLabel());

// A name is reserved only when this link makes a section of that name: .stack needs a STACK
// directive, a name ending in _i needs an initialised-data section of the name before it, and
// .fill_1 needs a page with FILL. Each of these conditions has a counterpart that links.
std::vector<CheckCase> ownSectionNameCases() {
    auto made = [](const std::string& section) {
        return "section '" + section + "' in file './a.o' has the name of a section that the linker makes.";
    };
    // Written out in full because the FILL value has to stand inside the CODEPAGE line itself.
    const std::string fill =
        "CODEPAGE NAME=page0 START=0x0 END=0x7FF FILL=0x3FFF\nDATABANK NAME=gpr0 START=0x20 "
        "END=0x6F\n";
    // In the last case .fill_01 is accepted like .fill_x: with its leading zero it is not a name
    // that the linker would number.
    return {
        {".cinit", {objectWith("a.o", {{".cinit", STYP_ROMDATA}})}, made(".cinit")},
        {".stack with a STACK",
         {objectWith("a.o", {{".stack", STYP_BSS, 0, 4}})},
         made(".stack"),
         std::string(CORE14_LKR) + "STACK SIZE=8\n"},
        {".stack without one", {objectWith("a.o", {{".stack", STYP_BSS, 0, 4}})}, ""},
        {"the image of an initialised-data section",
         {objectWith("a.o", {{".d", STYP_DATA, 0, 1}, {".d_i", STYP_ROMDATA}})},
         made(".d_i")},
        {"'_i' after another kind", {objectWith("a.o", {{".c", STYP_TEXT}, {".c_i", STYP_ROMDATA}})}, ""},
        {"a fill name with FILL", {objectWith("a.o", {{".fill_1", STYP_TEXT}})}, made(".fill_1"), fill},
        {"a fill name without FILL", {objectWith("a.o", {{".fill_1", STYP_TEXT}})}, ""},
        {"no fill number", {objectWith("a.o", {{".fill_x", STYP_TEXT}, {".fill_01", STYP_TEXT}})}, "", fill},
    };
}

INSTANTIATE_TEST_SUITE_P(NamesOfTheLinkersOwnSections, LinkCheck, testing::ValuesIn(ownSectionNameCases()),
                         ByLabel());

} // namespace
