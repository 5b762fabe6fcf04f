// Executables of each core run through the built zelimg in every format, every file compared record by
// record with a model of its own: which sections reach program memory, at which byte addresses, in which
// records, and which images a format cannot hold.
#include "AddrRange.h"
#include "CaseName.h"
#include "CoffBuilder.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// start is a byte address in 64 bits, so that the end of a run may lie past 0xFFFFFFFF without
// wrapping: 13 bytes at 0xFFFFFFF3 end just before 0x100000000. A run is made together with its
// first byte and so is never empty.
struct Run {
    uint64_t start;
    std::vector<uint8_t> bytes;
};

// The order of the list is the rule. A section flagged as both data and ROM data counts as data
// and stays out, and one with none of the four flags, such as flags of 0, stays out too.
bool reachesProgramMemory(uint32_t flags) {
    // The first kind flag set decides: code, initialised data, uninitialised data, ROM data.
    for (uint32_t kind : {STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA})
        if (flags & kind)
            return kind == STYP_TEXT || kind == STYP_ROMDATA;
    return false;
}

// The runs of bytes the files must hold: each code or ROM-data section with bytes at its byte address,
// an odd one given a 0x00 to finish its last word, and with ranges only its runs of selected words.
std::vector<Run> modelRuns(uint32_t romWidth, const std::vector<SectionFixture>& sections,
                           const AddrRangeList& ranges) {
    // Rounded up to whole bytes: 4 and 8 bits give 1, 12 to 16 bits give 2, and 24 bits give 3.
    const uint64_t wordBytes = (romWidth + 7) / 8;
    // Of two sections with one name the later replaces the earlier. The map also puts the sections
    // in name order, which decides between equal start addresses further down.
    std::map<std::string, const SectionFixture*> byName;
    for (const SectionFixture& s : sections)
        byName[s.name] = &s;
    std::vector<Run> runs;
    for (const auto& [name, s] : byName) {
        if (!reachesProgramMemory(s->flags) || s->bytes.empty())
            continue;
        std::vector<uint8_t> bytes = s->bytes;
        if (wordBytes != 1 && bytes.size() % 2)
            bytes.push_back(0);
        // Reset for each section, so a section that directly follows another still opens a run of
        // its own.
        bool inRun = false;
        for (size_t k = 0; k < bytes.size(); ++k) {
            uint64_t at = wordBytes * s->address + k;
            // Ranges are in words and include both ends. A byte inside two ranges is taken once.
            // With 0x5-0x9, 0x14-0x2007 and 0x0-0x3, a section of words 0x3 to 0x12 gives two
            // runs: word 0x3 at byte 0x6, and words 0x5 to 0x9 at byte 0xA.
            bool taken = ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [&](const AddrRange& r) {
                             return r.cStart <= at / wordBytes && at / wordBytes <= r.cEnd;
                         });
            if (taken && !inRun)
                runs.push_back({at, {}});
            if (taken)
                runs.back().bytes.push_back(bytes[k]);
            inRun = taken;
        }
    }
    // Stability keeps the name order for equal starts: .a and .fill_1, both at word 0x10, come out
    // in that order.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    return runs;
}

std::string record(uint32_t type, uint32_t address, const std::vector<uint8_t>& data) {
    char text[8];
    // The checksum covers the count, both address bytes, the type and the data, and brings the
    // total to 0 modulo 0x100: in hexadecimal 02 + 3F + 28 = 69, so 97.
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(data.size()));
    std::string line = ":" + std::string(text);
    std::snprintf(text, sizeof text, "%04X%02X", address & 0xFFFF, type);
    line += text;
    for (uint8_t byte : data) {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text + "\r\n";
}

const std::string END_RECORD = ":00000001FF\r\n";

// One file: records of at most 16 units that never cross a boundary of 16 units, each run on its own;
// `unit` gives the unit address and the byte of each unit. With extended addresses a type-04 record
// comes first and wherever the upper 16 bits of the address change.
template <class Units> std::string modelFile(const std::vector<Run>& runs, bool extended, Units units) {
    std::string text;
    bool first = true;
    uint64_t upper = 0;
    for (const Run& run : runs) {
        std::vector<std::pair<uint64_t, uint8_t>> unitBytes = units(run);
        for (size_t k = 0; k < unitBytes.size();) {
            uint64_t address = unitBytes[k].first;
            // At address 0x8 there are 8 units left before the boundary. As 64 KB is a multiple of
            // 16, no record has two different upper halves, and one look at its first address is
            // enough below.
            size_t count = std::min<size_t>(16 - address % 16, unitBytes.size() - k);
            // first lets the record appear even when the upper bits are 0. It is asked inside the
            // loop, so a program with no runs gets none. A lower address after a higher one makes
            // the upper bits change back, and the record is written again.
            if (extended && (first || address >> 16 != upper)) {
                upper = address >> 16;
                text += record(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
            }
            first = false;
            std::vector<uint8_t> data;
            for (size_t m = 0; m < count; ++m)
                data.push_back(unitBytes[k + m].second);
            text += record(0, static_cast<uint32_t>(address), data);
            k += count;
        }
    }
    return text + END_RECORD;
}

std::vector<std::pair<uint64_t, uint8_t>> bytesOf(const Run& run) {
    std::vector<std::pair<uint64_t, uint8_t>> units;
    for (size_t k = 0; k < run.bytes.size(); ++k)
        units.push_back({run.start + k, run.bytes[k]});
    return units;
}

// The low (parity 0) or high (parity 1) byte of each word, at its word address.
auto halfOf(unsigned parity) {
    // Runs begin at whole two-byte words here, so start is even and both halves of a word get one
    // address: start 6 gives 3 for k = 0 and, by the division rounding down, 3 for k = 1. The byte
    // count is even as well, so the halves are equally long.
    return [parity](const Run& run) {
        std::vector<std::pair<uint64_t, uint8_t>> units;
        for (size_t k = parity; k < run.bytes.size(); k += 2)
            units.push_back({(run.start + k) / 2, run.bytes[k]});
        return units;
    };
}

// The last byte decides, not the first. 16 bytes at word 0xFFF8 end at byte 0x1FFFF: word 0xFFFF,
// which the split files can hold, but too high for INHX8M. With no runs the result is 0, which
// fits every format.
uint64_t highestUnit(const std::vector<Run>& runs, uint64_t unitBytes) {
    uint64_t highest = 0;
    for (const Run& run : runs)
        highest = std::max(highest, (run.start + run.bytes.size() - 1) / unitBytes);
    return highest;
}

const char* const BEYOND_64K =
    "Error - Selected hex format does not support byte addresses above 64kb; use INHX32 format!\n";
const char* const SPLIT_REFUSED = "Error - split hex file format not supported for this family\n";

// Either files or refusal is filled; an empty refusal means that the run must succeed. The map
// keeps the file names sorted for the comparison with the directory.
struct ModelOutcome {
    std::map<std::string, std::string> files;
    std::string refusal;
};

ModelOutcome modelOutcome(const char* format, uint32_t romWidth, const std::vector<SectionFixture>& sections,
                          const AddrRangeList& ranges) {
    const std::string name = format;
    // The split files hold the low and the high byte of two-byte words, and nothing else.
    if (name == "INHX8S" && (romWidth + 7) / 8 != 2)
        return {{}, SPLIT_REFUSED};
    std::vector<Run> runs = modelRuns(romWidth, sections, ranges);
    if (name == "INHX32")
        return {{{"prog.hex", modelFile(runs, true, bytesOf)}}, ""};
    if (highestUnit(runs, name == "INHX8S" ? 2 : 1) > 0xFFFF)
        return {{}, BEYOND_64K};
    if (name == "INHX8M")
        return {{{"prog.hex", modelFile(runs, false, bytesOf)}}, ""};
    return {
        {{"prog.hxl", modelFile(runs, false, halfOf(0))}, {"prog.hxh", modelFile(runs, false, halfOf(1))}},
        ""};
}

// Addresses in sections and ranges are in program words. Ranges must select something and romWidth
// must not be 0: the program refuses both, and the model has no outcome for them.
struct ImageCase {
    const char* label;
    uint32_t romWidth;
    std::vector<SectionFixture> sections;
    AddrRangeList ranges = {};
};

const uint32_t CORE12 = 12, CORE14 = 14, CORE16 = 16, CORE16E = 8;

// In the case of a lower section across 64 KB, .a starts at byte 0xFFF0 and runs past 0x10000,
// while .b starts at 0xFFF8. Sorted by start, .b comes after .a, so INHX32 has to go back to upper
// bits 0 with a third type-04 record.
const ImageCase imageCases[] = {
    {"Core12 code, ROM data and data memory",
     CORE12,
     {{".code", STYP_TEXT | STYP_ABS, 0, words({0xA05, 0x0C3F, 0x0025})},
      {".vals_i", STYP_ROMDATA, 0x21, {0x12, 0x08, 0xFF, 0x08}},
      {".cinit", STYP_ROMDATA, 0x1FF, {0x00, 0x08, 0x00, 0x08}},
      {".vals", STYP_DATA, 0x10, {0x12, 0xFF}},
      {".udata", STYP_BSS, 0x08, {}},
      {"config", STYP_TEXT | STYP_ABS, 0xFFF, words({0x0FF2})}}},
    {"Core14 sections at odd addresses and of odd sizes",
     CORE14,
     {{".a", STYP_TEXT, 0x3, byteSequence(0x01, 0x1F)},
      {".b", STYP_ROMDATA, 0x17, byteSequence(0x40, 0x03)},
      {".c", STYP_TEXT, 0x7FF, byteSequence(0x60, 0x21)},
      {".d", STYP_TEXT, 0x1001, {0x77}}}},
    {"Core14 abutting and overlapping sections",
     CORE14,
     {{".a", STYP_TEXT, 0x10, byteSequence(0x00, 0x20)},
      {".b", STYP_TEXT, 0x20, byteSequence(0x80, 0x11)},
      {".c", STYP_ROMDATA, 0x18, byteSequence(0xC0, 0x04)},
      {".fill_1", STYP_TEXT, 0x10, byteSequence(0xF0, 0x02)}}},
    {"Core14 ID and configuration words",
     CORE14,
     {{".code", STYP_TEXT, 0, words({0x2805, 0x0000})},
      {".idlocs", STYP_TEXT | STYP_ABS, 0x2000, words({0x1, 0x2, 0x3, 0x4})},
      {".config", STYP_TEXT | STYP_ABS, 0x2007, words({0x3FF1})}}},
    {"Core14 ranges over sections of odd sizes",
     CORE14,
     {{".a", STYP_TEXT, 0x3, byteSequence(0x01, 0x1F)},
      {".b", STYP_ROMDATA, 0x13, byteSequence(0x40, 0x03)},
      {".config", STYP_TEXT | STYP_ABS, 0x2007, words({0x3FF1})}},
     {{0x5, 0x9}, {0x14, 0x2007}, {0x0, 0x3}}},
    {"Core16 a section across 0x10000 bytes",
     CORE16,
     {{".low", STYP_TEXT, 0x10, byteSequence(0x10, 0x20)},
      {".across", STYP_TEXT, 0x7FF9, byteSequence(0x30, 0x31)},
      {".after", STYP_ROMDATA, 0x8012, byteSequence(0xA0, 0x06)}}},
    {"Core16 a lower section across 64 KB overlapping a later one below it",
     CORE16,
     {{".a", STYP_TEXT, 0x7FF8, byteSequence(0x01, 0x30)},
      {".b", STYP_TEXT, 0x7FFC, byteSequence(0x80, 0x04)}}},
    {"Core16 sections exactly at 64 KB boundaries",
     CORE16,
     {{".below", STYP_TEXT, 0x7FF8, byteSequence(0x01, 0x10)},
      {".at64k", STYP_TEXT, 0x8000, byteSequence(0x20, 0x10)},
      {".at128k", STYP_TEXT, 0x10000, byteSequence(0x40, 0x02)},
      {".back", STYP_TEXT, 0x4000, byteSequence(0x50, 0x02)}}},
    {"Core16 ranges across 0x10000 bytes",
     CORE16,
     {{".across", STYP_TEXT, 0x7FF0, byteSequence(0x30, 0x41)}},
     {{0x7FF7, 0x8008}}},
    {"Core16 words up to 0xFFFF only, the split files' limit",
     CORE16,
     {{".top", STYP_TEXT, 0xFFF8, byteSequence(0x01, 0x10)}}},
    {"Core16 the last word of the address space",
     CORE16,
     {{".low", STYP_TEXT, 0x0, {0x01, 0x02}}, {".top", STYP_TEXT, 0x7FFFFFF8, byteSequence(0x90, 0x0F)}}},
    {"Core16E byte addressed, odd addresses and sizes",
     CORE16E,
     {{".code", STYP_TEXT, 0x1, byteSequence(0x01, 0x13)},
      {".rom", STYP_ROMDATA, 0xFFF5, byteSequence(0x40, 0x11)},
      {".idata", STYP_DATA, 0x60, {1, 2, 3}}}},
    {"Core16E configuration at 0x300000",
     CORE16E,
     {{".code", STYP_TEXT, 0x0, byteSequence(0x01, 0x04)},
      {".config", STYP_TEXT | STYP_ABS, 0x300000, {0xFF, 0xFA, 0x1F, 0x1E}},
      {".devid", STYP_ROMDATA | STYP_ABS, 0x3FFFFE, {0x41, 0x52}}}},
    {"Core16E the last byte of the address space",
     CORE16E,
     {{".top", STYP_TEXT, 0xFFFFFFF3, byteSequence(0x01, 0x0D)}},
     {{0xFFFFFFFE, 0xFFFFFFFF}}},
    {"Core14 an empty program", CORE14, {}},
    {"program words of 4 bits, one byte each, at odd addresses",
     4,
     {{".code", STYP_TEXT, 0x1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}}},
    {"program words of 24 bits, three bytes each",
     24,
     {{".code", STYP_TEXT, 0x1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}}},
    {"Core14 only data memory and sections of no size",
     CORE14,
     {{".idata", STYP_DATA, 0x20, {1, 2}},
      {".code", STYP_TEXT, 0x0, {}},
      {".cinit", STYP_ROMDATA, 0x10, {}},
      {".actrec", STYP_ACTREC, 0x30, {1, 2}},
      {".none", 0, 0x40, {1, 2}}}},
};

struct FormatCase {
    ImageCase image;
    const char* format;
};

std::vector<FormatCase> formatCases() {
    std::vector<FormatCase> cases;
    for (const ImageCase& image : imageCases)
        for (const char* format : {"INHX8M", "INHX8S", "INHX32"})
            cases.push_back({image, format});
    return cases;
}

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.image.label << ", " << c.format;
}

class ImageModel : public testing::TestWithParam<FormatCase> {};

// The numbers are written in decimal, with both ends included as in the model. Without ranges the
// text is empty, so the program takes all rom sections.
std::string rangeArguments(const AddrRangeList& ranges) {
    std::string arguments;
    for (const AddrRange& range : ranges)
        arguments += " /r " + std::to_string(range.cStart) + "-" + std::to_string(range.cEnd);
    return arguments;
}

TEST_P(ImageModel, FilesHoldWhatTheModelGives) {
    const FormatCase& c = GetParam();
    ScratchDir dir;
    CoffBuilder builder("prog.cof");
    // The processor number is the same for every case; the ROM word width alone tells the cores
    // apart.
    builder.flags(F_EXEC).processor(0x2E14, c.image.romWidth, 8);
    for (const SectionFixture& s : c.image.sections)
        if (s.flags & STYP_BSS)
            builder.bssSection(s.name, s.flags, s.address, 16);
        else
            builder.section(s.name, s.flags, s.address, s.bytes);
    ASSERT_TRUE(builder.writeFile(dir / "prog.cof"));

    ModelOutcome expected = modelOutcome(c.format, c.image.romWidth, c.image.sections, c.image.ranges);
    ProgramRun run =
        runProgram(ZELIMG_PATH, std::string("/a ") + c.format + rangeArguments(c.image.ranges) + " prog.cof",
                   dir.path());
    std::vector<std::string> written;
    for (const std::string& name : dir.files())
        if (name != "prog.cof")
            written.push_back(name);
    // A refusal must leave no file, not even one half of a pair. The message is searched for,
    // since the banner and the error count surround it. written.front() is evaluated only when the
    // check fails, and then there is an element.
    if (!expected.refusal.empty()) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(expected.refusal), std::string::npos) << run.output;
        EXPECT_TRUE(written.empty()) << written.front();
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> expectedNames;
    for (const auto& [name, text] : expected.files) {
        expectedNames.push_back(name);
        EXPECT_EQ(readText(dir / name), text) << name;
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expectedNames);
}

INSTANTIATE_TEST_SUITE_P(zelimg, ImageModel, testing::ValuesIn(formatCases()),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // gtest rejects two cases of one name, so label and format together
                             // must be distinct.
                             return caseName(std::string(info.param.image.label) + " " + info.param.format);
                         });

} // namespace
