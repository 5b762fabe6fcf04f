// The error map a failed link leaves under the map file's name, held whole against texts worked out by
// hand: its creation line, the ROM images and the linker's table on every device family, and the complete
// placement of a link that fails after it.
#include "ErrorMapRows.h"
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <tuple>

namespace {

const std::string CREATED = "Linker Error Map File - Created ";

// Everything after the creation line.
std::string afterCreationLine(const std::string& map) {
    std::string::size_type created = map.find(CREATED);
    if (created == std::string::npos)
        return "no creation line in:\n" + map;
    return map.substr(map.find("\r\n", created) + 2);
}

const std::string WARNING =
    "\r\n*Warning* - This is only a partial map file due to a link time error.\r\n"
    "   Only sections which were allocated prior to the error are shown below.\r\n\r\n";

CoffBuilder object(const std::string& name, uint16_t device,
                   const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& sections) {
    CoffBuilder b = objectFor(name, device);
    for (const auto& [section, flags, size] : sections) {
        if (flags & STYP_BSS)
            b.bssSection(section, flags, 0, size);
        else
            b.section(section, flags, 0, std::vector<uint8_t>(size, 0));
    }
    return b;
}

} // namespace

TEST(LinkErrorMap, CreationLineCarriesTheTimeOfTheLink) {
    LinkDir dir;
    CoffBuilder user = object("u.o", CORE14, {{".c", STYP_TEXT, 2}});
    user.symbol("nowhere", 0, 0, C_EXT);
    std::time_t before = std::time(nullptr);
    ProgramRun run = dir.linkObjects({user}, CORE14_LKR, {"/m", "u.map"});
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.exitCode, 1);
    std::string map = dir.text("u.map");
    const std::string head = "ZELBIND 3.93, Linker\r\n" + CREATED;
    ASSERT_EQ(map.substr(0, head.size()), head) << map;
    std::string stamp = map.substr(head.size(), map.find("\r\n", head.size()) - head.size());
    // The C runtime's own text of one of the seconds the link ran in, without its line end.
    bool matched = false;
    for (std::time_t t = before; t <= after && !matched; ++t) {
        std::string expected = std::ctime(&t);
        matched = stamp + "\n" == expected;
    }
    EXPECT_TRUE(matched) << "'" << stamp << "'";
}

struct FamilyCase {
    const char* family;
    uint16_t device;
    uint32_t tableBytes; // of the linker's table with one entry, as it lies in program memory
    uint32_t codeAt;     // where the 12 bytes of code land after the table
    uint32_t imageBytes; // of the 48 bytes of initialised data
};

// One page of 32 locations: the table, the code and the data fit, the image of the data is placed last
// and does not; everything placed before it is shown.
TEST(LinkErrorMap, ImagePlacedLastFailsWithTheTableAndSectionsShown) {
    const FamilyCase cases[] = {{"Core14", CORE14, 16, 0x8, 96},
                                {"Core12", CORE12, 16, 0x8, 96},
                                {"Core16", CORE16, 8, 0x4, 48},
                                // long table fields; code on an even byte
                                {"Core16E", CORE16E, 14, 0xE, 48}};
    const std::string commands = "CODEPAGE NAME=page0 START=0x0 END=0x1F\n"
                                 "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.family);
        LinkDir dir;
        ProgramRun run = dir.linkObjects(
            {object("m.o", c.device,
                    {{".data", STYP_DATA, 48}, {".code", STYP_TEXT, 12}, {".bss", STYP_BSS, 4}})},
            commands, {"/m", "m.map"});
        EXPECT_EQ(run.output, failure("section '.data_i' can not fit the section. Section '.data_i' length=" +
                                      hexPrint(c.imageBytes, 4)));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(dir.has("a.out"));
        EXPECT_EQ(afterCreationLine(dir.text("m.map")),
                  WARNING + "CODEPAGES:\r\n" + HEADINGS +
                      row("page0", "0x0000", "0x001f", ".cinit", "0x0000", hexPrint(c.tableBytes, 2)) +
                      row("", "", "", ".code", hexPrint(c.codeAt, 2), "0x000c") + "\r\n\r\n" +
                      "SHAREBANKS:\r\n\r\n" + "DATABANKS:\r\n" + HEADINGS +
                      row("gpr0", "0x0020", "0x006f", ".data", "0x0020", "0x0030") +
                      row("", "", "", ".bss", "0x0050", "0x0004") + "\r\n\r\n" + "ACCESSBANKS:\r\n\r\n");
    }
}

// Placement succeeds and the link fails later: the error map holds the whole placement, the stack and
// the images included, under the map's name written with either separator, over the map of an earlier
// link.
TEST(LinkErrorMap, FailureAfterPlacementLeavesTheWholePlacement) {
    for (const std::string& mapName : {std::string("sub/e.map"), std::string("sub\\e.map")}) {
        SCOPED_TRACE(mapName);
        LinkDir dir;
        std::filesystem::create_directories(dir / "sub");
        dir.write("sub/e.map", "the map of an earlier link\n");
        ProgramRun run =
            dir.linkObjects({object("x.o", CORE14, {{".r", STYP_ROMDATA, 3}, {".data", STYP_DATA, 2}}),
                             object("y.o", CORE14, {{".r", STYP_ROMDATA, 3}})},
                            std::string(CORE14_LKR) + "STACK SIZE=0x10\n", {"/m", mapName});
        EXPECT_EQ(
            run.output,
            failure("file './y.o', section '.r': its part of 0x00000003 bytes does not fit the section."));
        EXPECT_FALSE(dir.has("a.out"));
        EXPECT_EQ(afterCreationLine(dir.text("sub/e.map")),
                  WARNING + "CODEPAGES:\r\n" + HEADINGS +
                      row("page0", "0x0000", "0x07ff", ".cinit", "0x0000", "0x0010") +
                      row("", "", "", ".r", "0x0008", "0x0006") +
                      row("", "", "", ".data_i", "0x000b", "0x0004") + "\r\n\r\n" + "SHAREBANKS:\r\n\r\n" +
                      "DATABANKS:\r\n" + HEADINGS +
                      row("gpr0", "0x0020", "0x006f", ".stack", "0x0020", "0x0010") +
                      row("", "", "", ".data", "0x0030", "0x0002") + "\r\n\r\n" + "ACCESSBANKS:\r\n\r\n");
    }
}
