// What the listing shows of its source files themselves: the bytes of each line (tabs, bytes that are not
// ASCII, zero bytes, carriage returns), every kind of line end and a last line without one, lines far
// longer than the reader's buffer, several files and an include whose code words are interleaved, the same
// file named two ways, names with either separator, and line records out of order, repeated, of line 0,
// past the file's end or outside their section. Programs made at random from fixed seeds are held against
// a model that knows nothing of how the converter reads or writes; files of every kind are listed by hand.
#include "Coff2Cod.h"
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace {

// One body line: "%-6s   %-6s   %-24s %-80s %-s" and CR LF.
std::string padded(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string modelLine(const std::string& address, const std::string& value, const std::string& disassembly,
                      const std::string& source, const std::string& file) {
    return padded(address, 6) + "   " + padded(value, 6) + "   " + padded(disassembly, 24) + " " +
           padded(source, 80) + " " + file + "\r\n";
}

std::string hex(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

// A line ends at '\n'; a '\r' before it, or before the end of the file, is no part of it.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = next;
    }
    return lines;
}

// Every code word is movlw of its own location's low byte, so that a word shown against the wrong line
// or address shows it.
constexpr uint32_t SECTION_WORDS[] = {40, 24};
constexpr uint32_t SECTION_FIRST[] = {0, 0x100};
const char* const SECTION_NAMES[] = {".code", ".code2"};

uint16_t wordAt(uint32_t location) {
    return static_cast<uint16_t>(0x3000 | (location & 0xFF));
}

std::vector<uint8_t> sectionBytes(size_t s) {
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < SECTION_WORDS[s]; ++k) {
        const uint16_t word = wordAt(SECTION_FIRST[s] + k);
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

struct Record {
    size_t section;
    size_t file; // a position in Program::files
    uint16_t line;
    uint32_t location;
};

struct SourceFile {
    std::string name;  // as the .file entry gives it
    std::string place; // where the test writes it, relative to the scratch directory
    std::string bytes;
    uint32_t incline = 0; // an include of the first file, listed after this line of it
    uint32_t srcndx = 0;  // set when built
};

struct Program {
    std::vector<SourceFile> files; // an include, when there is one, is files[1]
    bool hasInclude = false;
    std::vector<Record> records; // in each section's order
    int pageLength = 0;
};

class ProgramMaker {
public:
    explicit ProgramMaker(unsigned seed) : cRandom(seed) {}

    Program make() {
        Program p;
        const size_t files = 1 + pick(3);
        p.hasInclude = pick(3) == 0;
        for (size_t f = 0; f < files + (p.hasInclude ? 1 : 0); ++f) {
            SourceFile file;
            const std::string base = "s" + std::to_string(f) + ".asm";
            switch (pick(5)) {
            case 0:
                file.name = file.place = "sub/" + base;
                break;
            case 1:
                file.name = "sub\\" + base;
                file.place = "sub/" + base;
                break;
            case 2:
                file.name = "./" + base;
                file.place = base;
                break;
            default:
                file.name = file.place = base;
                break;
            }
            file.bytes = sourceBytes();
            p.files.push_back(file);
        }
        // The same file again under another name, listed again under that name.
        if (pick(4) == 0) {
            SourceFile again = p.files.back();
            again.name = "./" + again.place;
            again.incline = 0;
            p.files.push_back(again);
        }
        if (p.hasInclude)
            p.files[1].incline = static_cast<uint32_t>(1 + pick(linesOf(p.files[0].bytes).size() + 2));
        const bool longFiles = std::any_of(p.files.begin(), p.files.end(),
                                           [](const SourceFile& f) { return linesOf(f.bytes).size() > 100; });
        const size_t records = pick(longFiles ? 400 : 60);
        for (size_t k = 0; k < records; ++k) {
            Record r;
            r.section = pick(2);
            r.file = pick(p.files.size());
            const size_t lines = linesOf(p.files[r.file].bytes).size();
            r.line = static_cast<uint16_t>(pick(8) == 0 ? pick(3) == 0 ? 0 : lines + 1 + pick(3)
                                                        : 1 + pick(lines + 1));
            r.location = SECTION_FIRST[r.section] + static_cast<uint32_t>(pick(SECTION_WORDS[r.section] + 2));
            p.records.push_back(r);
        }
        // In order of file and line mostly, as a linker writes them; else as they come.
        if (pick(3) != 0)
            std::stable_sort(p.records.begin(), p.records.end(), [](const Record& a, const Record& b) {
                return std::tie(a.file, a.line) < std::tie(b.file, b.line);
            });
        if (pick(4) == 0)
            p.pageLength = static_cast<int>(pick(15)) - 5;
        return p;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(cRandom); }

    std::string sourceBytes() {
        if (pick(10) == 0)
            return "";
        const char chars[] = "ab ;\t\r\x80\xff\xc3\xa9\x01\x7f";
        std::string text;
        // Mostly a few lines of every length; at times enough short ones to fill the reader's buffer.
        const size_t lines = pick(6) == 0 ? 2000 + pick(4000) : 1 + pick(12);
        for (size_t k = 0; k < lines; ++k) {
            const size_t lengths[] = {0, 1, 2, 79, 80, 81, 95, 96, 97, 1023, 1024, 3000, 65535, 65536, 65537};
            const size_t length =
                pick(lines > 12 ? 1000 : 4) == 0 ? lengths[pick(std::size(lengths))] : pick(20);
            for (size_t c = 0; c < length; ++c)
                text += pick(200) == 0 ? '\0' : chars[pick(sizeof chars - 1)];
            const char* ends[] = {"\n", "\r\n", "\r\r\n", "\n"};
            if (k + 1 < lines || pick(3) != 0)
                text += ends[pick(std::size(ends))];
        }
        return text;
    }

    std::mt19937 cRandom;
};

Coff build(Program& p) {
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    for (size_t s = 0; s < 2; ++s)
        b.section(SECTION_NAMES[s], STYP_TEXT, SECTION_FIRST[s], sectionBytes(s));
    for (size_t f = 0; f < p.files.size(); ++f) {
        p.files[f].srcndx = sourceFile(b, p.files[f].name, p.files[f].incline);
        // The include's entries stand inside its includer's.
        if (!(p.hasInclude && f == 0))
            endOfFile(b);
        if (p.hasInclude && f == 1)
            endOfFile(b);
    }
    b.symbol("end", 0, 1, C_LABEL);
    for (const Record& r : p.records)
        b.line(SECTION_NAMES[r.section], p.files[r.file].srcndx, r.line, r.location);
    return b.build();
}

struct Expected {
    std::string listing; // the time masked
    std::vector<LineInfo> records;
};

class ListingModel {
public:
    explicit ListingModel(const Program& p) : cP(p) {}

    Expected run() {
        page(true);
        for (size_t f = 0; f < cP.files.size(); ++f)
            if (!(cP.hasInclude && f == 1))
                list(f);
        return cOut;
    }

private:
    void page(bool first) {
        cOut.listing += listingBanner(first);
        for (int k = 0; k < 8; ++k)
            cOut.records.emplace_back(0, 0x02, 1, 0);
    }
    void counted() {
        ++cCount;
        if (cP.pageLength != 0 && cCount % cP.pageLength == 0)
            page(false);
    }
    void list(size_t f) {
        const SourceFile& file = cP.files[f];
        const std::vector<std::string> lines = linesOf(file.bytes);
        for (size_t n = 1; n <= lines.size(); ++n) {
            bool first = true;
            // Sections in name order, each section's records in its own order.
            for (size_t s = 0; s < 2; ++s)
                for (const Record& r : cP.records) {
                    if (r.section != s || r.file != f || r.line != n ||
                        r.location - SECTION_FIRST[s] >= SECTION_WORDS[s])
                        continue;
                    const uint16_t word = wordAt(r.location);
                    cOut.listing +=
                        modelLine(hex(r.location, 6), hex(word, 4), "MOVLW     0x" + hex(word & 0xFF, 1),
                                  first ? lines[n - 1] : "", first ? file.name : "");
                    cOut.records.emplace_back(static_cast<uint8_t>(f), first ? 0x80 : 0x00,
                                              static_cast<uint16_t>(n), static_cast<uint16_t>(r.location));
                    first = false;
                    counted();
                }
            if (first) {
                cOut.listing += modelLine("", "", "", lines[n - 1], file.name);
                cOut.records.emplace_back(static_cast<uint8_t>(f), 0x90, static_cast<uint16_t>(n), 0);
                counted();
            }
            if (cP.hasInclude && f == 0 && n == cP.files[1].incline)
                list(1);
        }
    }

    const Program& cP;
    Expected cOut;
    int cCount = 0;
};

void writeSources(const ScratchDir& dir, const Program& p) {
    for (const SourceFile& file : p.files)
        dir.write(file.place, file.bytes);
}

// Where the two texts first differ, to keep a failure's message short.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const size_t from = at < 200 ? 0 : at - 200;
    return "at byte " + std::to_string(at) + "\nactual:   " + actual.substr(from, 400) +
           "\nexpected: " + expected.substr(from, 400);
}

const unsigned SEEDS = getenv("LISTSRC_SEEDS") ? atoi(getenv("LISTSRC_SEEDS")) : 240;
constexpr unsigned SHARDS = 12;

class SourceFilesAtRandom : public testing::TestWithParam<unsigned> {};

TEST_P(SourceFilesAtRandom, ListEveryLineAgainstItsOwnCode) {
    for (unsigned seed = GetParam(); seed < SEEDS; seed += SHARDS) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Program p = ProgramMaker(seed).make();
        ScratchDir dir(true);
        writeSources(dir, p);
        const Coff coff = build(p);
        auto converter = std::make_unique<Coff2Cod>();
        Cod* cod = nullptr;
        const CapturedRun run =
            captureVerboseRun([&] { cod = converter->transform(coff, p.pageLength, false); });
        ASSERT_NE(cod, nullptr) << run.output;
        EXPECT_EQ(run.output, "");
        const Expected expected = ListingModel(p).run();
        const std::string listing = maskListingTime(readText("prog.lst"));
        ASSERT_EQ(listing == expected.listing, true) << firstDifference(listing, expected.listing);
        ASSERT_EQ(cod->cLineInfoTables.size(), 1u);
        EXPECT_EQ(cod->cLineInfoTables[0], expected.records);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SourceFilesAtRandom, testing::Range(0u, SHARDS));

// A source file of every kind, then a plain one: what cannot be read as a file is not listed, with the
// warning, and the file after it is listed as ever. `make` readies the first file's name in the current
// directory.
struct KindCase {
    const char* label;
    std::function<void()> make;
    std::string name;
    bool opened;
    std::vector<std::string> lines; // listed of it
};

const std::string AFTER_LINE = "after movlw 0x1";

std::string cannotOpen(const std::string& name) {
    return "Warning - Could not open source file '" + name +
           "'.\nThis file will not be present in the list file.\n";
}

const KindCase kindCases[] = {
    {"missing", [] {}, "gone.asm", false, {}},
    {"empty", [] { writeText("e.asm", ""); }, "e.asm", true, {}},
    {"a lone line end", [] { writeText("e.asm", "\n"); }, "e.asm", true, {""}},
    {"a folder", [] { std::filesystem::create_directory("d.asm"); }, "d.asm", false, {}},
    {"a pipe", [] { ASSERT_EQ(::mkfifo("p.asm", 0600), 0); }, "p.asm", false, {}},
    {"a device", [] {}, "/dev/null", false, {}},
    {"a link to a file",
     [] {
         writeText("t.asm", "x\r\ny");
         std::filesystem::create_symlink("t.asm", "l.asm");
     },
     "l.asm",
     true,
     {"x", "y"}},
    {"a link to a folder",
     [] {
         std::filesystem::create_directory("d");
         std::filesystem::create_symlink("d", "l.asm");
     },
     "l.asm",
     false,
     {}},
    {"a link to nothing", [] { std::filesystem::create_symlink("none", "l.asm"); }, "l.asm", false, {}},
    {"a backslash between folders",
     [] { writeText((std::filesystem::path("sub") / "w.asm").string(), "w"); },
     "sub\\w.asm",
     true,
     {"w"}},
    {"relative to the current folder's parent",
     [] {
         std::filesystem::create_directories("here");
         std::filesystem::create_directories("there");
         writeText("there/r.asm", "r1\nr2\n");
         std::filesystem::current_path("here");
     },
     "../there/r.asm",
     true,
     {"r1", "r2"}},
    {"lone carriage returns stay in the line",
     [] { writeText("c.asm", "a\rb\rc"); },
     "c.asm",
     true,
     {"a\rb\rc"}},
    {"zero bytes stay in the line",
     [] { writeText("z.asm", std::string("a\0b\n\0\n", 6)); },
     "z.asm",
     true,
     {std::string("a\0b", 3), std::string(1, '\0')}},
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.label;
}

class SourceFileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(SourceFileKinds, ListWhatCanBeReadAndGoOn) {
    const KindCase& c = GetParam();
    ScratchDir dir(true);
    std::filesystem::create_directories("sub");
    c.make();
    const std::filesystem::path here = std::filesystem::current_path();
    writeText((here / "after.asm").string(), AFTER_LINE + "\n");
    CoffBuilder b((here / "prog.cof").string());
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    b.section(".code", STYP_TEXT, 0, words({0x3001}));
    const uint32_t first = sourceFile(b, c.name);
    endOfFile(b);
    const uint32_t after = sourceFile(b, (here / "after.asm").string());
    endOfFile(b);
    b.line(".code", first, 1, 0).line(".code", after, 1, 0);
    const Coff coff = b.build();
    auto converter = std::make_unique<Coff2Cod>();
    Cod* cod = nullptr;
    const CapturedRun run = captureVerboseRun([&] { cod = converter->transform(coff, 0, false); });
    ASSERT_NE(cod, nullptr);
    EXPECT_EQ(run.output, c.opened ? "" : cannotOpen(c.name));
    std::string expected = listingBanner(true);
    for (size_t n = 0; n < c.lines.size(); ++n)
        expected += n == 0 ? modelLine("000000", "3001", "MOVLW     0x1", c.lines[n], c.name)
                           : modelLine("", "", "", c.lines[n], c.name);
    expected += modelLine("000000", "3001", "MOVLW     0x1", AFTER_LINE, (here / "after.asm").string());
    const std::string listing = maskListingTime(readText((here / "prog.lst").string()));
    EXPECT_EQ(listing == expected, true) << firstDifference(listing, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourceFileKinds, testing::ValuesIn(kindCases));

// Line records hold 16-bit line numbers: past line 65535 a file's lines show no code, also where their
// number's low 16 bits are those of a line with code, and their records keep those low bits.
TEST(SourceFiles, LinesPast65535ShowNoCode) {
    const uint32_t total = 65540;
    for (int pageLength : {0, 1000000}) {
        SCOPED_TRACE(pageLength);
        ScratchDir dir(true);
        std::string text;
        for (uint32_t n = 1; n <= total; ++n)
            text += "l" + std::to_string(n) + "\n";
        writeText("big.asm", text);
        CoffBuilder b("prog.cof");
        b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
        b.section(".code", STYP_TEXT, 0, words({0x3000, 0x3001}));
        const uint32_t file = sourceFile(b, "big.asm");
        endOfFile(b);
        b.line(".code", file, 3, 0).line(".code", file, 65535, 1);
        const Coff coff = b.build();
        auto converter = std::make_unique<Coff2Cod>();
        Cod* cod = nullptr;
        captureVerboseRun([&] { cod = converter->transform(coff, pageLength, false); });
        ASSERT_NE(cod, nullptr);
        std::string expected = listingBanner(true);
        std::vector<LineInfo> records = bannerRecords(1);
        for (uint32_t n = 1; n <= total; ++n) {
            const std::string source = "l" + std::to_string(n);
            const auto line = static_cast<uint16_t>(n);
            if (n == 3 || n == 65535) {
                const uint16_t location = n == 3 ? 0 : 1;
                expected += modelLine(hex(location, 6), hex(0x3000u | location, 4),
                                      "MOVLW     0x" + hex(location, 1), source, "big.asm");
                records.emplace_back(0, LineInfo::FIRST_WORD, line, location);
            } else {
                expected += modelLine("", "", "", source, "big.asm");
                records.emplace_back(0, LineInfo::NO_CODE, line, 0);
            }
        }
        const std::string listing = maskListingTime(readText("prog.lst"));
        EXPECT_EQ(listing == expected, true) << firstDifference(listing, expected);
        EXPECT_EQ(cod->cLineInfoTables[0] == records, true);
    }
}

// A source name missing from the string table ends the run while the listing is being written: the
// run leaves neither the listing nor a temporary file of it beside the executable.
TEST(SourceFiles, AMissingSourceNameEndsTheRunWithoutAFileLeft) {
    ScratchDir dir;
    dir.write("a.asm", "x\n");
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    b.section(".code", STYP_TEXT, 0, words({0x3001}));
    const uint32_t first = sourceFile(b, "a.asm");
    endOfFile(b);
    // Named like a file's entry but of another class, so that only the listing looks its name up.
    b.symbol(".file", 0, -2, C_STAT);
    aux_file unnamed{};
    unnamed.x_offset = 999999;
    b.aux(unnamed);
    b.line(".code", first, 1, 0);
    ASSERT_TRUE(b.writeFile(dir / "prog.cof"));
    const ProgramRun run = runProgram(ZELSYM_PATH, "prog.cof", dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, std::string(Version::coff2cod()) + "\n" + Version::notice() +
                              "\nError - Unable to find aux_file name in string table.\nErrors    : 1\n\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.asm", "prog.cof"}));
}

} // namespace
