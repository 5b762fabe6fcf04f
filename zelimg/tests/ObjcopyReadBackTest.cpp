// The files of every format read back by GNU objcopy, an independent reader, must hold exactly the
// executable's program-memory bytes at their byte addresses.
#include "CoffBuilder.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using ByteMap = std::map<uint64_t, uint8_t>;

// Core16-like program memory: two bytes a word.
const std::vector<SectionFixture> LOW_SECTIONS = {
    {".code", STYP_TEXT, 0x10, byteSequence(0x10, 0x40)},
    {".cinit", STYP_ROMDATA, 0x300, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
    {".idata", STYP_DATA, 0x20, {0xEE, 0xEE}},
    {".top_i", STYP_ROMDATA, 0x7FF0, byteSequence(0x80, 0x20)},
};
const SectionFixture ACROSS_64K = {".fill_1", STYP_TEXT, 0x7FF8, byteSequence(0x40, 0x40)};
const SectionFixture FAR_AWAY = {".far", STYP_TEXT, 0x18000, byteSequence(0x90, 0x22)};
// Far more text than the writer holds before it stores it.
const SectionFixture LARGE = {".large", STYP_TEXT, 0x20000, byteSequence(0x33, 0x60000)};

// The bytes that program memory must hold: code and ROM data at twice their word address, an odd
// section padded with 0x00.
ByteMap programMemory(const std::vector<SectionFixture>& sections) {
    ByteMap bytes;
    for (const SectionFixture& s : sections) {
        if (s.flags != STYP_TEXT && s.flags != STYP_ROMDATA)
            continue;
        for (size_t k = 0; k < s.bytes.size(); ++k)
            bytes[2ull * s.address + k] = s.bytes[k];
        if (s.bytes.size() % 2)
            bytes[2ull * s.address + s.bytes.size()] = 0;
    }
    return bytes;
}

// What `objcopy -O binary` gives: the bytes from the lowest to the highest address, gaps as zeros.
std::vector<uint8_t> flatImage(const ByteMap& bytes) {
    std::vector<uint8_t> image(bytes.rbegin()->first - bytes.begin()->first + 1, 0);
    for (const auto& [address, byte] : bytes)
        image[address - bytes.begin()->first] = byte;
    return image;
}

ByteMap everyOther(const ByteMap& bytes, unsigned parity) {
    ByteMap half;
    for (const auto& [address, byte] : bytes)
        if (address % 2 == parity)
            half[address / 2] = byte;
    return half;
}

// Empty when equal, else where the images first part, so that a failure does not print whole images.
std::string difference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    if (actual == expected)
        return "";
    size_t k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k])
        ++k;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at offset " + std::to_string(k);
}

bool haveObjcopy() {
    return std::system("objcopy --version > /dev/null 2>&1") == 0;
}

std::vector<uint8_t> readBack(const ScratchDir& dir, const std::string& hexFile) {
    std::string command =
        "objcopy -I ihex -O binary '" + dir / hexFile + "' '" + dir / (hexFile + ".bin") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return readBytes(dir / (hexFile + ".bin"));
}

struct ReadBackCase {
    const char* format;
    std::vector<SectionFixture> sections;
};

std::vector<SectionFixture> with(std::vector<SectionFixture> sections,
                                 std::initializer_list<SectionFixture> more) {
    sections.insert(sections.end(), more);
    return sections;
}

const ReadBackCase readBackCases[] = {
    {"INHX8M", LOW_SECTIONS},
    {"INHX8S", with(LOW_SECTIONS, {ACROSS_64K})},
    {"INHX32", with(LOW_SECTIONS, {ACROSS_64K, FAR_AWAY, LARGE})},
};

class ObjcopyReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ObjcopyReadBack, GivesTheSectionsAtTheirByteAddresses) {
    if (!haveObjcopy())
        GTEST_SKIP() << "objcopy is not installed; the HEX files cannot be read back";
    const ReadBackCase& c = GetParam();
    ScratchDir dir;
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x2E14, 16, 8);
    for (const SectionFixture& s : c.sections)
        builder.section(s.name, s.flags, s.address, s.bytes);
    ASSERT_TRUE(builder.writeFile(dir / "prog.cof"));
    ProgramRun run = runProgram(ZELIMG_PATH, std::string("/q /a ") + c.format + " prog.cof", dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    ByteMap expected = programMemory(c.sections);
    if (std::string(c.format) == "INHX8S") {
        EXPECT_EQ(difference(readBack(dir, "prog.hxl"), flatImage(everyOther(expected, 0))), "");
        EXPECT_EQ(difference(readBack(dir, "prog.hxh"), flatImage(everyOther(expected, 1))), "");
    } else {
        EXPECT_EQ(difference(readBack(dir, "prog.hex"), flatImage(expected)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(zelimg, ObjcopyReadBack, testing::ValuesIn(readBackCases),
                         [](const testing::TestParamInfo<ReadBackCase>& info) { return info.param.format; });

} // namespace
