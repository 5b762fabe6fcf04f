// Placement as the built linker does it: the order of absolute, directed and queued sections, ROM images,
// the stack and the .cinit table, the region chosen for each, every allocation message, activation
// records sharing bytes, the parts of several files, and the error map a failed placement leaves.
#include "ErrorMapRows.h"
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

namespace {

struct Scn {
    std::string name;
    uint32_t flags;
    uint32_t size = 2;
    uint32_t address = 0;
};

CoffBuilder objectWith(const std::string& name, const std::vector<Scn>& sections, uint16_t device = CORE14) {
    CoffBuilder b = objectFor(name, device);
    for (const Scn& s : sections) {
        if (s.flags & STYP_BSS)
            b.bssSection(s.name, s.flags, s.address, s.size);
        else
            b.section(s.name, s.flags, s.address, std::vector<uint8_t>(s.size, 0));
    }
    return b;
}

class LinkPlacement : public testing::Test {
protected:
    // Links the objects with the command file and answers the output (null when the link failed).
    std::unique_ptr<Coff> link(const std::vector<CoffBuilder>& objects, const std::string& commands,
                               const std::vector<std::string>& options = {}) {
        last = dir.linkObjects(objects, commands, options);
        return last.exitCode == 0 ? dir.read() : nullptr;
    }

    static uint32_t at(const Coff& out, const std::string& section) {
        return out.cScnHdr.at(section).s_paddr;
    }

    LinkDir dir;
    ProgramRun last;
};

const std::string TWO_PAGES = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n"
                              "CODEPAGE NAME=page1 START=0x800 END=0xFFF\n"
                              "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";

// The error map without its creation line, which carries the time.
std::string withoutDate(const std::string& map) {
    std::string::size_type created = map.find("Created ");
    std::string::size_type end = map.find("\r\n", created);
    return map.substr(0, created) + map.substr(end);
}

} // namespace

TEST_F(LinkPlacement, EqualSizesPlaceTheLaterNameFirstAndImagesLast) {
    std::unique_ptr<Coff> out = link({objectWith("a.o", {{".a", STYP_TEXT, 4},
                                                         {".b", STYP_TEXT, 4},
                                                         {".big", STYP_TEXT, 0x40},
                                                         {".data", STYP_DATA, 16},
                                                         {".zero", STYP_TEXT, 0}})},
                                     CORE14_LKR);
    ASSERT_TRUE(out) << last.output;
    // .cinit first (one entry: 8 bytes, 8 RETLW words), then largest first; equal sizes in reverse name
    // order; the zero-size section and then the image last.
    EXPECT_EQ(at(*out, ".cinit"), 0x0u);
    EXPECT_EQ(out->cScnHdr.at(".cinit").s_size, 16u);
    EXPECT_EQ(at(*out, ".big"), 0x8u);
    EXPECT_EQ(at(*out, ".b"), 0x28u);
    EXPECT_EQ(at(*out, ".a"), 0x2Au);
    EXPECT_EQ(at(*out, ".zero"), 0x2Cu);
    EXPECT_EQ(at(*out, ".data_i"), 0x2Cu);
    EXPECT_EQ(out->cScnHdr.at(".data_i").s_size, 32u);
    EXPECT_EQ(at(*out, ".data"), 0x20u);
}

TEST_F(LinkPlacement, DirectivesAbsoluteSectionsStackAndTable) {
    std::unique_ptr<Coff> out = link(
        {objectWith("a.o", {{".abs", STYP_TEXT | STYP_ABS, 4, 0x100},
                            {".far", STYP_TEXT, 2},
                            {".data", STYP_DATA, 3},
                            {".absdata", STYP_DATA | STYP_ABS, 2, 0x60},
                            {".bss", STYP_BSS, 4}})},
        TWO_PAGES +
            "SECTION NAME=.far ROM=page1\nSECTION NAME=.data_i ROM=page1\nSECTION NAME=.cinit ROM=page1\n"
            "SECTION NAME=.abs ROM=page0\nSECTION NAME=.nothing ROM=page0\nSTACK SIZE=0x10 RAM=gpr0\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".abs"), 0x100u);
    EXPECT_EQ(at(*out, ".absdata"), 0x60u);
    // The stack and the table are placed when a directive names their memory, before the directed
    // sections; then .far and .data_i in directive order.
    EXPECT_EQ(at(*out, ".stack"), 0x20u);
    EXPECT_EQ(at(*out, ".cinit"), 0x800u);
    EXPECT_EQ(at(*out, ".far"), 0x80Eu); // after .cinit: two entries, 14 bytes, 14 words
    EXPECT_EQ(at(*out, ".data_i"), 0x80Fu);
    // The absolute initialised-data section's image comes through the queue, into the smallest hole of
    // the region with the smallest largest hole: page0 below .abs.
    EXPECT_EQ(at(*out, ".absdata_i"), 0x0u);
    // Best fit in the holes that the stack and .absdata left: 0x30 to 0x5F and 0x62 to 0x6F.
    EXPECT_EQ(at(*out, ".bss"), 0x62u);
    EXPECT_EQ(at(*out, ".data"), 0x66u);
    EXPECT_EQ(out->cScnHdr.at(".stack").s_flags, STYP_BSS);
    EXPECT_EQ(out->cScnHdr.at(".stack").s_size, 0x10u);
}

TEST_F(LinkPlacement, RegionChoice) {
    const std::string protectedPage =
        "CODEPAGE NAME=small START=0x0 END=0xF\nCODEPAGE NAME=big START=0x100 END=0x1FF\n"
        "CODEPAGE NAME=locked START=0x200 END=0x203 PROTECTED\n"
        "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    std::unique_ptr<Coff> out = link({objectWith("a.o", {{".fits_small", STYP_TEXT, 8},
                                                         {".needs_big", STYP_TEXT, 0x40},
                                                         {".locked", STYP_TEXT, 2},
                                                         {".absl", STYP_TEXT | STYP_ABS, 2, 0x202}})},
                                     protectedPage + "SECTION NAME=.locked ROM=locked\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".needs_big"), 0x100u);
    // The region with the smallest largest hole that can take it.
    EXPECT_EQ(at(*out, ".fits_small"), 0x2u);
    // A directive may name a protected region (best fit: the hole after .absl); an absolute section may
    // lie in one.
    EXPECT_EQ(at(*out, ".locked"), 0x203u);
    EXPECT_EQ(at(*out, ".absl"), 0x202u);

    // Equal largest holes: the region declared first; then the one with the smaller largest hole.
    out =
        link({objectWith("a.o", {{".x", STYP_TEXT, 2}})},
             "CODEPAGE NAME=p1 START=0x100 END=0x10F\nCODEPAGE NAME=p0 START=0x0 END=0xF\nDATABANK NAME=gpr0 "
             "START=0x20 END=0x6F\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".cinit"), 0x100u);
    EXPECT_EQ(at(*out, ".x"), 0x102u);

    // Each placement shrinks one region's largest hole, and the next section, smaller, sees the regions
    // in their new order: a region passes behind another, or leaves the race when it is full.
    out = link({objectWith("a.o", {{".a", STYP_TEXT, 0x18},
                                   {".b", STYP_TEXT, 0x14},
                                   {".c", STYP_TEXT, 0x10},
                                   {".d", STYP_TEXT, 0x0C},
                                   {".e", STYP_TEXT, 0x04}})},
               "CODEPAGE NAME=p0 START=0x0 END=0xF\nCODEPAGE NAME=p1 START=0x100 END=0x10F\n"
               "CODEPAGE NAME=p2 START=0x200 END=0x20B\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".cinit"), 0x200u);
    EXPECT_EQ(at(*out, ".a"), 0x0u);
    EXPECT_EQ(at(*out, ".b"), 0x202u); // fills p2
    EXPECT_EQ(at(*out, ".c"), 0x100u);
    EXPECT_EQ(at(*out, ".d"), 0x108u);
    EXPECT_EQ(at(*out, ".e"), 0x10Eu); // p1's last hole is now smaller than p0's
}

// Regions declared out of their address order: each absolute section lands in the one that holds it, up to
// a region's last location; a section between regions, or running past one's end, fits none.
TEST_F(LinkPlacement, AbsoluteSectionsFindTheRegionThatHoldsThem) {
    const std::string regions =
        "CODEPAGE NAME=high START=0x100 END=0x10F\nCODEPAGE NAME=low START=0x0 END=0xF\n"
        "CODEPAGE NAME=mid START=0x40 END=0x4F\n"
        "DATABANK NAME=gpr1 START=0xA0 END=0xBF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    std::unique_ptr<Coff> out = link({objectWith("a.o", {{".in_low", STYP_TEXT | STYP_ABS, 2, 0x4},
                                                         {".end_of_high", STYP_TEXT | STYP_ABS, 2, 0x10E},
                                                         {".start_of_mid", STYP_TEXT | STYP_ABS, 4, 0x40},
                                                         {".in_gpr0", STYP_BSS | STYP_ABS, 1, 0x6F},
                                                         {".in_gpr1", STYP_BSS | STYP_ABS, 1, 0xA0}})},
                                     regions);
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".in_low"), 0x4u);
    EXPECT_EQ(at(*out, ".end_of_high"), 0x10Eu);
    EXPECT_EQ(at(*out, ".start_of_mid"), 0x40u);
    EXPECT_EQ(at(*out, ".in_gpr0"), 0x6Fu);
    EXPECT_EQ(at(*out, ".in_gpr1"), 0xA0u);

    const Scn refused[] = {{".between", STYP_TEXT | STYP_ABS, 2, 0x10},
                           {".past_low", STYP_TEXT | STYP_ABS, 6, 0xE},
                           {".above_all", STYP_TEXT | STYP_ABS, 2, 0x110},
                           {".between_banks", STYP_BSS | STYP_ABS, 1, 0x70}};
    for (const Scn& s : refused) {
        EXPECT_FALSE(link({objectWith("a.o", {s})}, regions)) << s.name;
        EXPECT_NE(last.output.find("section '" + s.name + "' can not fit the absolute section."),
                  std::string::npos)
            << last.output;
    }
}

TEST_F(LinkPlacement, ByteAddressedCodeStartsOnWholeWords) {
    const std::string commands =
        "CODEPAGE NAME=page0 START=0x0 END=0xFF\nDATABANK NAME=gpr0 START=0x0 END=0x7F\n"
        "SECTION NAME=.odd ROM=page0\n";
    std::unique_ptr<Coff> out =
        link({objectWith("a.o", {{".odd", STYP_ROMDATA, 1}, {".code", STYP_TEXT, 4}}, CORE16E)}, commands);
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".odd"), 0x0u);
    EXPECT_EQ(at(*out, ".cinit"), 0x1u); // ROM data is not aligned
    EXPECT_EQ(at(*out, ".code"), 0x4u);

    EXPECT_FALSE(link({objectWith("a.o", {{".c", STYP_TEXT | STYP_ABS, 2, 0x11}}, CORE16E)}, commands));
    EXPECT_EQ(last.output, failure("Absolute code section '.c' must start at a word-aligned address."));
}

TEST_F(LinkPlacement, AllocationMessages) {
    struct Refusal {
        std::vector<Scn> sections;
        std::string commands;
        std::string message;
    };
    const std::string dataOnly = "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    const std::string shared = std::string(CORE14_LKR) + "SHAREBANK NAME=sh START=0x70 END=0x7F\n";
    const Refusal cases[] = {
        {{{".big", STYP_TEXT, 0x20}},
         TWO_PAGES + "CODEPAGE NAME=tiny START=0x1000 END=0x1003\nSECTION NAME=.big ROM=tiny\n",
         "section '.big' has a memory 'tiny' which can not fit the section. Section '.big' "
         "length=0x00000020."},
        {{{".big", STYP_TEXT, 0x2000}},
         CORE14_LKR,
         "section '.big' can not fit the section. Section '.big' length=0x00002000"},
        {{{".a", STYP_TEXT | STYP_ABS, 4, 0x900}},
         std::string(CORE14_LKR) + "SECTION NAME=.a ROM=page0\n",
         "section '.a' has a memory 'page0' which can not fit the absolute section. Section '.a' "
         "start=0x00000900, "
         "length=0x00000004."},
        {{{".a", STYP_TEXT | STYP_ABS, 4, 0x900}},
         CORE14_LKR,
         "section '.a' can not fit the absolute section. Section '.a' start=0x00000900, length=0x00000004"},
        {{{".sh", STYP_BSS | STYP_SHARED, 1}},
         shared + "SECTION NAME=.sh RAM=gpr0\n",
         "section '.sh' has a memory 'gpr0' which is not defined in the linker command file."},
        {{{".d", STYP_DATA, 1}},
         std::string(CORE14_LKR) + "SECTION NAME=.d_i ROM=page0 RAM=gpr0\n",
         "section '.d_i' can not have a 'RAM' memory attribute specified in the linker command file."},
        {{{".c", STYP_TEXT, 2}},
         std::string(CORE14_LKR) + "SECTION NAME=.cinit ROM=page0 RAM=gpr0\n",
         "section '.cinit' contains initialized rom data and can not have a 'RAM' memory attribute specified "
         "in "
         "the linker command file."},
        {{{".c", STYP_TEXT, 2}},
         dataOnly,
         "section '.cinit' can not fit the section. Section '.cinit' length=0x00000004"},
        {{{".c", STYP_TEXT, 2}},
         shared + "STACK SIZE=0x80\n",
         "section '.stack' can not fit the section. Section '.stack' length=0x00000080"},
        {{{".zero", STYP_TEXT, 0}},
         "CODEPAGE NAME=full START=0 END=1\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n",
         "section '.zero' can not fit the section. Section '.zero' length=0x00000000"},
    };
    for (const Refusal& c : cases) {
        EXPECT_FALSE(link({objectWith("a.o", c.sections)}, c.commands)) << c.message;
        EXPECT_EQ(last.output, failure(c.message));
        EXPECT_EQ(last.exitCode, 1);
    }
}

TEST_F(LinkPlacement, StackGoesWhereItsDirectiveSays) {
    CoffBuilder user = objectWith("a.o", {{".code", STYP_TEXT, 4}});
    uint32_t stack = user.symbol("_stack", 0, 0, C_EXT);
    uint32_t size = user.symbol("_stksize", 0, 0, C_EXT);
    user.relocation(".code", 0, stack, 0, RELOCT_ALL).relocation(".code", 2, size, 0, RELOCT_ALL);
    const std::string banks =
        "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n"
        "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0xF0 END=0xFF\n";
    std::unique_ptr<Coff> out = link({user}, banks + "STACK SIZE=0x10 RAM=sh\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".stack"), 0x70u);
    EXPECT_EQ(contentsOf(*out, ".code"), (std::vector<uint8_t>{0x70, 0x00, 0x10, 0x00}));
    // Neither name is a symbol of the executable.
    for (size_t i = 0; i < out->cSymTbl.size(); i += 1 + out->cSymTbl[i].n_numaux)
        if (out->cSymTbl[i].n_scnum != 0)
            ADD_FAILURE() << Coff::getName(out->cSymTbl[i], out->cStrTbl);

    out = link({user}, banks + "STACK SIZE=0x10\n");
    ASSERT_TRUE(out) << last.output;
    EXPECT_EQ(at(*out, ".stack"), 0x20u);

    EXPECT_FALSE(link({user}, std::string(CORE14_LKR)));
    EXPECT_EQ(last.output, failure("could not find definition of symbol '_stack' in file './a.o'."));
}

TEST_F(LinkPlacement, PartsOfSeveralFiles) {
    CoffBuilder first =
        objectWith("first.o", {{".code", STYP_TEXT, 6}, {".ov", STYP_TEXT | STYP_OVERLAY, 4}});
    first.symbol("in_first", 2, 1, C_STAT);
    first.symbol("ov_first", 2, 2, C_STAT);
    CoffBuilder second =
        objectWith("second.o", {{".ov", STYP_TEXT | STYP_OVERLAY, 8}, {".code", STYP_TEXT, 4}});
    second.symbol("in_second", 1, 2, C_STAT);
    second.symbol("ov_second", 3, 1, C_STAT);
    std::unique_ptr<Coff> out = link({first, second}, CORE14_LKR);
    ASSERT_TRUE(out) << last.output;
    uint32_t code = at(*out, ".code");
    uint32_t ov = at(*out, ".ov");
    EXPECT_EQ(valueOf(*out, "in_first"), code + 2);
    EXPECT_EQ(valueOf(*out, "in_second"), code + 3 + 1); // the second part follows the first's three words
    EXPECT_EQ(valueOf(*out, "ov_first"), ov + 2);
    EXPECT_EQ(valueOf(*out, "ov_second"), ov + 3);
    EXPECT_EQ(out->cScnHdr.at(".ov").s_size, 8u);

    // Parts of odd length on two-byte locations would run past the section.
    EXPECT_FALSE(
        link({objectWith("x.o", {{".r", STYP_ROMDATA, 3}}), objectWith("y.o", {{".r", STYP_ROMDATA, 3}})},
             CORE14_LKR));
    EXPECT_EQ(last.output,
              failure("file './y.o', section '.r': its part of 0x00000003 bytes does not fit the section."));
}

TEST_F(LinkPlacement, ErrorMapShowsWhatWasPlacedBeforeTheFailure) {
    EXPECT_FALSE(link(
        {objectWith("a.o", {{".huge", STYP_TEXT, 0x2000}, {".small", STYP_TEXT, 2}, {".v", STYP_BSS, 2}})},
        TWO_PAGES + "SECTION NAME=.small ROM=page1\n", {"/m", "link.map"}));
    EXPECT_EQ(last.output,
              failure("section '.huge' can not fit the section. Section '.huge' length=0x00002000"));
    std::string expected = "ZELBIND 3.93, Linker\r\nLinker Error Map File - \r\n\r\n"
                           "*Warning* - This is only a partial map file due to a link time error.\r\n"
                           "   Only sections which were allocated prior to the error are shown below.\r\n\r\n"
                           "CODEPAGES:\r\n" +
                           HEADINGS + row("page0", "0x0000", "0x07ff", "", "", "") + "\r\n" +
                           row("page1", "0x0800", "0x0fff", ".small", "0x0800", "0x0002") +
                           row("", "", "", ".cinit", "0x0801", "0x0004") + "\r\n" + "\r\n" +
                           "SHAREBANKS:\r\n\r\n" + "DATABANKS:\r\n" + HEADINGS +
                           row("gpr0", "0x0020", "0x006f", "", "", "") + "\r\n\r\n" + "ACCESSBANKS:\r\n\r\n";
    EXPECT_EQ(withoutDate(dir.text("link.map")), expected);
    EXPECT_FALSE(dir.has("a.out"));

    // A reference without a definition: the regions, none placed.
    CoffBuilder user = objectWith("b.o", {{".c", STYP_TEXT, 2}});
    user.symbol("nowhere", 0, 0, C_EXT);
    EXPECT_FALSE(link({user}, CORE14_LKR, {"/m", "link.map"}));
    EXPECT_EQ(withoutDate(dir.text("link.map")),
              "ZELBIND 3.93, Linker\r\nLinker Error Map File - \r\n\r\n"
              "*Warning* - This is only a partial map file due to a link time error.\r\n"
              "   Only sections which were allocated prior to the error are shown below.\r\n\r\n"
              "CODEPAGES:\r\n" +
                  HEADINGS + row("page0", "0x0000", "0x07ff", "", "", "") + "\r\n\r\n" +
                  "SHAREBANKS:\r\n\r\n" + "DATABANKS:\r\n" + HEADINGS +
                  row("gpr0", "0x0020", "0x006f", "", "", "") + "\r\n\r\n" + "ACCESSBANKS:\r\n\r\n");

    // A map file that cannot be made: both the error map and the map file report it; the executable is
    // written between them, and the link fails at its end.
    EXPECT_FALSE(link({objectWith("c.o", {{".c", STYP_TEXT, 2}})}, CORE14_LKR, {"/m", "nodir/link.map"}));
    EXPECT_EQ(last.output, banner() + "Error - Could not open map file 'nodir/link.map' for writing.\n" +
                               "Error - Could not open map file 'nodir/link.map' for writing.\n" +
                               summary(2));
    EXPECT_TRUE(dir.has("a.out"));

    // A successful link replaces it with the map file.
    ASSERT_TRUE(link({objectWith("c.o", {{".c", STYP_TEXT, 2}})}, CORE14_LKR, {"/m", "link.map"}));
    EXPECT_EQ(dir.text("link.map").find("Linker Map File - Created "),
              std::string("ZELBIND 3.93, Linker\r\n").size());
}
