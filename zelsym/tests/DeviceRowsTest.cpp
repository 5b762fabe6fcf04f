// Every row of the device table through the tool chain: a small program linked by zelbind for the device,
// converted by zelsym and zelimg. What each program takes from the row is held against the device
// geometry written out here by family, not against the table's own getters: the type code and word
// widths of the executable, the processor check of inputs built for the device, for another device of
// its family, family-wide or for another family, the COD file's processor name and memory ranges, and
// the HEX records of a program placed at the top of the device's program memory.
#include "Cod.h"
#include "Coff.h"
#include "Version.h"
#include "ZelsymTestSupport.h"
#include "dvinst.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

namespace {

// Bits of one program location and program locations of the family's address space.
struct FamilyFacts {
    int instSet;
    unsigned romBits;
    unsigned long programSpace;
};
constexpr FamilyFacts FAMILIES[] = {
    {INSTSET_CORE14, 14, 8192},
    {INSTSET_CORE16, 16, 65536},
    {INSTSET_CORE12, 12, 2048},
    {INSTSET_CORE16E, 8, 2097152},
};

const FamilyFacts& factsOf(int index) {
    for (const FamilyFacts& f : FAMILIES)
        if (f.instSet == getInstSet(index))
            return f;
    ADD_FAILURE() << "no family for row " << index;
    return FAMILIES[0];
}

unsigned bytesPerLocation(const FamilyFacts& f) {
    return f.romBits == 8 ? 1 : 2;
}

// A row of the same family other than `index`, or of another family, chosen from the generator.
int otherRow(int index, bool sameFamily, std::mt19937& rng) {
    std::vector<int> rows;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i)
        if (i != index && (getInstSet(i) == getInstSet(index)) == sameFamily)
            rows.push_back(i);
    return rows[std::uniform_int_distribution<size_t>(0, rows.size() - 1)(rng)];
}

constexpr uint16_t NO_DEVICE_CODE = 0x0001;

CoffBuilder objectFor(const std::string& name, uint16_t code, unsigned romBits, uint16_t flags) {
    CoffBuilder b(name);
    b.processor(code, romBits, 8).flags(flags).timestamp(1766102400);
    return b;
}

std::string linkFailure(const std::string& message) {
    return std::string(Version::linker()) + "\n" + Version::notice() + "\nError - " + message +
           "\nErrors    : 1\n\n";
}

// The bytes of an INHX32 file by address.
std::map<uint64_t, uint8_t> hexBytes(const std::string& text) {
    std::map<uint64_t, uint8_t> bytes;
    std::istringstream in(text);
    uint64_t upper = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 11 || line[0] != ':') {
            ADD_FAILURE() << "not a record: " << line;
            continue;
        }
        auto byteAt = [&](size_t k) {
            return static_cast<unsigned>(std::stoul(line.substr(1 + 2 * k, 2), nullptr, 16));
        };
        const unsigned count = byteAt(0);
        const unsigned address = byteAt(1) << 8 | byteAt(2);
        const unsigned type = byteAt(3);
        if (type == 4)
            upper = uint64_t{byteAt(4) << 8 | byteAt(5)} << 16;
        if (type == 0)
            for (unsigned k = 0; k < count; ++k)
                bytes[upper + address + k] = static_cast<uint8_t>(byteAt(4 + k));
    }
    return bytes;
}

class DeviceRows : public testing::TestWithParam<int> {};

constexpr int SHARDS = 16;

void checkRow(int index) {
    const std::string name = getDvsProcName(index);
    SCOPED_TRACE(name);
    const uint16_t code = getDvsProcType(index);
    const FamilyFacts& family = factsOf(index);
    const unsigned perLocation = bytesPerLocation(family);
    std::mt19937 rng(static_cast<unsigned>(index) * 7919u + 3u);

    // The program: a few words at the top of the device's program memory (or of its family's address
    // space on a device without program memory), in an input built for the device, after a family-wide
    // input for another device of the family when the generator says so.
    const unsigned long locations =
        getProgramLocations(index) != 0 ? getProgramLocations(index) : family.programSpace;
    const unsigned words = std::uniform_int_distribution<unsigned>(1, 5)(rng);
    const unsigned long start = locations - words * 2 / perLocation;
    std::vector<uint8_t> bytes(words * 2);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng() & (perLocation == 2 ? 0x0F : 0xFF));
    const bool extended = supports_extended_mode(index) && rng() % 2 == 0;
    const uint16_t modeFlag = extended ? F_EXTENDED : 0;
    const bool genericFirst = rng() % 2 == 0;
    const int sibling = otherRow(index, true, rng);
    const int stranger = otherRow(index, false, rng);

    ScratchDir dir;
    char commands[128];
    std::snprintf(commands, sizeof commands, "CODEPAGE NAME=prog START=0x0 END=0x%lX\n", locations - 1);
    dir.write("dev.lkr", commands);
    CoffBuilder main = objectFor("main.o", code, family.romBits, modeFlag);
    int section = main.section(".top", STYP_TEXT | STYP_ABS, static_cast<uint32_t>(start), bytes);
    main.symbol("top", static_cast<uint32_t>(start), static_cast<int16_t>(section), C_EXT);
    ASSERT_TRUE(main.writeFile(dir / "main.o"));
    // Family-wide inputs carry a code of any device of the family.
    ASSERT_TRUE(objectFor("fam.o", getDvsProcType(sibling), family.romBits, F_GENERIC | modeFlag)
                    .writeFile(dir / "fam.o"));
    ASSERT_TRUE(
        objectFor("twin.o", getDvsProcType(sibling), family.romBits, modeFlag).writeFile(dir / "twin.o"));
    ASSERT_TRUE(
        objectFor("alien.o", getDvsProcType(stranger), factsOf(stranger).romBits, F_GENERIC | modeFlag)
            .writeFile(dir / "alien.o"));
    ASSERT_TRUE(objectFor("none.o", NO_DEVICE_CODE, family.romBits, modeFlag).writeFile(dir / "none.o"));

    std::vector<std::string> link{"/q", "dev.lkr"};
    if (genericFirst)
        link.push_back("fam.o");
    link.push_back("main.o");
    ProgramRun linked = runProgram(ZELBIND_PATH, link, dir.path());
    ASSERT_EQ(linked.exitCode, 0) << linked.output << linked.errorText;
    std::unique_ptr<Coff> out = Coff::make(dir / "a.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cOptHdr.proc_type, code);
    EXPECT_EQ(out->cOptHdr.rom_width_bits, family.romBits);
    EXPECT_EQ(out->cOptHdr.ram_width_bits, 8u);
    EXPECT_EQ((out->cFileHdr.f_flags & F_EXTENDED) != 0, extended);

    // The processor check of every input against the device.
    struct Refusal {
        std::vector<std::string> inputs;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"main.o", "twin.o"}, "processor types do not agree across all input files."},
        {{"twin.o", "main.o"}, "processor types do not agree across all input files."},
        {{"main.o", "alien.o"}, "processor types do not agree across all input files."},
        {{"alien.o", "main.o"}, "processor types do not agree across all input files."},
        {{"main.o", "fam.o", "none.o"}, "Unsupported processor type in file './none.o'"},
    };
    const Refusal& refusal = refusals[index % std::size(refusals)];
    std::vector<std::string> refused{"dev.lkr", "/o", "refused.out"};
    refused.insert(refused.end(), refusal.inputs.begin(), refusal.inputs.end());
    ProgramRun failed = runProgram(ZELBIND_PATH, refused, dir.path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, linkFailure(refusal.message));
    EXPECT_FALSE(fileExists(dir / "refused.out"));

    // The COD file: the device's name, a directory for every 64 KB page up to the program's, and the
    // program's bytes in the page's memory map.
    ProgramRun cod = runProgram(ZELSYM_PATH, std::vector<std::string>{"/q", "a.out"}, dir.path());
    ASSERT_EQ(cod.exitCode, 0) << cod.output << cod.errorText;
    std::unique_ptr<Cod> model = Cod::make((dir / "a.cod").c_str());
    ASSERT_TRUE(model);
    const Directory& first = model->cDirectories.at(0);
    EXPECT_EQ(std::string(first.Processor, first.ProcessorLen), name);
    EXPECT_EQ(first.IsExtended, extended ? 1 : 0);
    // Beside the program, the linker's own sections of program memory (its initialisation table) lie
    // where it placed them; each section's bytes start at its location times the bytes of a location.
    ASSERT_EQ(out->cScnHdr.at(".top").s_paddr, start);
    std::map<uint64_t, uint8_t> expected;
    uint64_t lastPage = 0;
    for (const auto& [sectionName, header] : out->cScnHdr) {
        const Coff::ScnType kind = Coff::getScnType(header);
        auto raw = out->cRawData.find(sectionName);
        if ((kind != Coff::code && kind != Coff::romdata) || raw == out->cRawData.end())
            continue;
        const uint64_t at = uint64_t{perLocation} * header.s_paddr;
        for (size_t k = 0; k < raw->second.size(); ++k)
            expected[at + k] = raw->second.bytes()[k];
        if (raw->second.size() != 0)
            lastPage = std::max(lastPage, (at + raw->second.size() - 1) >> 16);
    }
    const uint64_t firstByte = uint64_t{perLocation} * start;
    const uint64_t lastByte = firstByte + bytes.size() - 1;
    for (size_t k = 0; k < bytes.size(); ++k)
        EXPECT_EQ(expected.at(firstByte + k), bytes[k]);
    ASSERT_EQ(model->cDirectories.size(), lastPage + 1);
    const std::vector<MemoryMap>& pageMap = model->cMemoryMapLists.at(lastByte >> 16);
    EXPECT_NE(std::find(pageMap.begin(), pageMap.end(),
                        MemoryMap(static_cast<uint16_t>(firstByte & 0xFFFF),
                                  static_cast<uint16_t>(lastByte & 0xFFFF))),
              pageMap.end());

    // The HEX file: the same bytes at the same byte addresses; the split format where a location has
    // two bytes.
    ProgramRun hex = runProgram(ZELIMG_PATH, std::vector<std::string>{"/q", "a.out"}, dir.path());
    ASSERT_EQ(hex.exitCode, 0) << hex.output << hex.errorText;
    EXPECT_EQ(hexBytes(readText(dir / "a.hex")), expected);
    if (index % 4 == 0) {
        ProgramRun split =
            runProgram(ZELIMG_PATH, std::vector<std::string>{"/a", "INHX8S", "a.out"}, dir.path());
        if (perLocation == 1) {
            EXPECT_EQ(split.exitCode, 1);
            EXPECT_NE(split.output.find("Error - split hex file format not supported for this family\n"),
                      std::string::npos)
                << split.output;
        } else {
            EXPECT_EQ(split.exitCode, 0) << split.output;
            EXPECT_TRUE(fileExists(dir / "a.hxl") && fileExists(dir / "a.hxh"));
        }
    }
}

TEST_P(DeviceRows, EachRowGivesItsDeviceToEveryProgram) {
    for (int index = 1 + GetParam(); index <= DVS_PROC_COUNT; index += SHARDS)
        checkRow(index);
}

INSTANTIATE_TEST_SUITE_P(Shards, DeviceRows, testing::Range(0, SHARDS));

} // namespace
