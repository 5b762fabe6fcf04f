// One program of each core family made by the whole tool chain: a library built by zelarc, a link by
// zelbind with its map file, then the COD file and listing of zelsym and the HEX files of zelimg. Every
// view must tell the same program: the same program-memory bytes at the same addresses, the same
// sections and the same symbols; the same link stripped holds the same bytes.
#include "Cod.h"
#include "Coff.h"
#include "ZelsymTestSupport.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace {

using ByteMap = std::map<uint64_t, uint8_t>;
// Names with their values; a static name may be defined in more than one module.
using SymbolMap = std::multiset<std::pair<std::string, uint32_t>>;

// COFF keeps the derived type above the four bits of the basic type, and 2 there means a function,
// so the value is 0x20. writeMain gives it to its undefined symbol for the library's function.
constexpr uint16_t FUNCTION = 2 << 4;
// Longer than a short COD symbol and than a name kept in a symbol entry itself.
const char* const LIBRARY_FUNCTION = "library_function_blink";
constexpr uint16_t CORE14_BIG_DEVICE = 0x4E3B; // QVF664: 4 pages
constexpr uint16_t CORE16_DEVICE = 0x6A01;     // QVS2501

// The name has to begin with a dot, since writeMain drops its first character to get the label.
// The address counts locations of the device, not bytes: 0x7FF on a core with two-byte words is
// byte 0xFFE.
struct SectionPlan {
    std::string name;
    uint32_t flags;
    uint32_t address; // for absolute sections
    std::vector<uint8_t> bytes;
};

// What checkProgram needs to make one program: commands becomes the linker script dev.lkr, device
// and fileFlags go into the header of each object, and the byte vectors become section contents.
// Words of two bytes are given low byte first.
struct ProgramCase {
    const char* name;
    uint16_t device;
    uint16_t fileFlags; // of every object
    std::string commands;
    // Sections of main.o besides its code section, which calls the library's function.
    std::vector<SectionPlan> sections;
    // Has to begin with a call, because writeMain puts a call relocation on offset 0.
    std::vector<uint8_t> mainCode;
    // Fills .code_libfn, .code_unused and main.o's part of .shared and, in reverse order, the
    // library's part of .shared.
    std::vector<uint8_t> libraryCode;
};

// Values rise by 7 and wrap at 256, so neighbouring bytes differ and a shifted or swapped byte
// shows: sequence(0x31, 4) gives 0x31, 0x38, 0x3F, 0x46. As 7 is odd, an unmasked sequence runs
// through 256 different values before one comes back.
std::vector<uint8_t> sequence(uint8_t first, size_t count, uint8_t mask = 0xFF) {
    std::vector<uint8_t> bytes(count);
    for (size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<uint8_t>((first + 7 * k) & mask);
    return bytes;
}

// Words of 12 or 14 bits, as little-endian byte pairs.
std::vector<uint8_t> narrowWords(uint16_t first, size_t count, uint16_t mask) {
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < count; ++k) {
        // The mask keeps a word within the core's width, or within the opcode of a call.
        // narrowWords(0x0A5, 2, 0xFFF) gives 0x0A5 and 0x1C8, stored as A5 00 C8 01;
        // narrowWords(0x900, 2, 0x9FF) gives 0x900 and then 0x823, cut from 0xA23.
        uint16_t word = static_cast<uint16_t>((first + 0x123 * k) & mask);
        bytes.insert(bytes.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    }
    return bytes;
}

CoffBuilder objectOf(const std::string& name, const ProgramCase& c) {
    int index = convertDvsProcType(c.device);
    CoffBuilder b(name);
    // The widths are looked up by the index that convertDvsProcType gives, not by the device
    // number itself. A fixed timestamp keeps the objects the same from run to run.
    b.processor(c.device, getRomWidth(index), getRamWidth(index)).flags(c.fileFlags).timestamp(1766102400);
    return b;
}

// Rounds up to whole bytes: a 12-bit word takes (12 + 7) / 8 = 2 bytes, a 14-bit word 2 as well,
// an 8-bit location 1. The checks use the result to turn locations into byte addresses and back.
unsigned bytesPerWord(uint16_t device) {
    return (getRomWidth(convertDvsProcType(device)) + 7) / 8;
}

// A source line for every two bytes of a code section at `address`, counted on from `line`.
uint16_t listLines(CoffBuilder& b, uint32_t file, const std::string& section, uint32_t address, size_t bytes,
                   uint16_t device, uint16_t line) {
    // The number of locations that two bytes take up: 1 where a location holds two bytes, 2 where
    // it holds one.
    const uint32_t step = 2 / bytesPerWord(device);
    // An odd last byte gets no line. The returned number is the next unused one, which the caller
    // hands on to the next section so that no two records of an object share a line. The largest
    // section here, 0x10000 bytes, takes 32768 numbers, which still fit uint16_t.
    for (size_t k = 0; k < bytes / 2; ++k)
        b.line(section, file, line++, static_cast<uint32_t>(address + k * step));
    return line;
}

// Callers pass the next unused line number, so the text has one line more than the records refer
// to.
std::string sourceText(int lines) {
    std::string text;
    for (int k = 1; k <= lines; ++k)
        text += "        line " + std::to_string(k) + "\n";
    return text;
}

// A section is added before its symbols, because b.section returns the number that ties a symbol
// to it. The function is void since ASSERT_TRUE leaves it with a plain return.
void writeMain(const ScratchDir& dir, const ProgramCase& c) {
    CoffBuilder b = objectOf("main.o", c);
    uint32_t file = b.fileSymbol("main.asm");
    int code = b.section(".code_main", STYP_TEXT, 0, c.mainCode);
    b.function("main", 0, static_cast<int16_t>(code));
    // With four bytes of main code, 2 is the second two-byte unit on Core16E, but on the cores
    // with two-byte words it lies just past the last word. A symbol at the very end of a section
    // is thus covered too.
    b.symbol("main_loop", 2, static_cast<int16_t>(code), C_LABEL);
    // libfn.o has a static local_loop as well. Both must survive the link, and checkProgram counts
    // two.
    b.symbol("local_loop", 0, static_cast<int16_t>(code), C_STAT);
    // Section number 0 leaves the symbol undefined in main.o, which is what makes the linker fetch
    // libfn.o from the library.
    uint32_t callee = b.symbol(LIBRARY_FUNCTION, 0, 0, C_EXT, FUNCTION);
    // The relocation names its target by symbol index, so the symbol has to exist first.
    b.relocation(".code_main", 0, callee, 0, RELOCT_CALL);
    for (const SectionPlan& s : c.sections) {
        int number = b.section(s.name, s.flags, s.address, s.bytes);
        // ".config_fff" gives the label "config_fff"; a dot further inside a name would become an
        // underscore.
        std::string label = s.name.substr(1);
        for (char& ch : label)
            if (ch == '.')
                ch = '_';
        // A relocatable section has the address 0 in its plan, so the label starts as an offset of
        // 0 and gets its final value when the linker places the section.
        b.symbol(label, s.address, static_cast<int16_t>(number), C_EXT);
    }
    int shared = b.section(".shared", STYP_TEXT, 0, c.libraryCode);
    b.symbol("main_shared", 2 / bytesPerWord(c.device), static_cast<int16_t>(shared), C_STAT);
    endOfFile(b);
    // The numbers run on from one section to the next, as the sections share the one source file
    // main.asm.
    uint16_t line = listLines(b, file, ".code_main", 0, c.mainCode.size(), c.device, 1);
    line = listLines(b, file, ".shared", 0, c.libraryCode.size(), c.device, line);
    for (const SectionPlan& s : c.sections)
        if (s.flags & STYP_TEXT)
            line = listLines(b, file, s.name, s.address, s.bytes.size(), c.device, line);
    dir.write("main.asm", sourceText(line));
    ASSERT_TRUE(b.writeFile(dir / "main.o"));
}

// Makes the two members of util.lib: libfn.o, which main.o calls, and unused.o, to which nothing
// refers, so that its section must be absent from the linked program.
void writeLibraryMembers(const ScratchDir& dir, const ProgramCase& c) {
    CoffBuilder used = objectOf("libfn.o", c);
    uint32_t file = used.fileSymbol("libfn.asm");
    int code = used.section(".code_libfn", STYP_TEXT, 0, c.libraryCode);
    used.function(LIBRARY_FUNCTION, 0, static_cast<int16_t>(code));
    used.symbol("local_loop", 2 / bytesPerWord(c.device), static_cast<int16_t>(code), C_STAT);
    // The library's part of a section that main.o has too.
    std::vector<uint8_t> sharedPart(c.libraryCode.rbegin(), c.libraryCode.rend());
    // The reversed bytes differ from main.o's part: for sequence(0x10, 6) main.o has 10 17 1E 25
    // 2C 33 and the library 33 2C 25 1E 17 10. A view that took one part for the other would show
    // it.
    int shared = used.section(".shared", STYP_TEXT, 0, sharedPart);
    used.symbol("lib_shared", 2 / bytesPerWord(c.device), static_cast<int16_t>(shared), C_EXT);
    endOfFile(used);
    uint16_t line = listLines(used, file, ".code_libfn", 0, c.libraryCode.size(), c.device, 1);
    line = listLines(used, file, ".shared", 0, sharedPart.size(), c.device, line);
    dir.write("libfn.asm", sourceText(line));
    ASSERT_TRUE(used.writeFile(dir / "libfn.o"));
    CoffBuilder unused = objectOf("unused.o", c);
    int other = unused.section(".code_unused", STYP_TEXT, 0, c.libraryCode);
    unused.function("never_called", 0, static_cast<int16_t>(other));
    ASSERT_TRUE(unused.writeFile(dir / "unused.o"));
}

// Runs a tool in the scratch directory, so the arguments can be bare file names. Text on the error
// stream counts as a failure even with exit code 0. The EXPECT macros do not stop the test, so a
// caller that depends on the tool's output has to look at exitCode itself.
ProgramRun run(const char* program, const ScratchDir& dir, const std::vector<std::string>& arguments) {
    ProgramRun result = runProgram(program, arguments, dir.path());
    EXPECT_EQ(result.errorText, "") << program;
    EXPECT_EQ(result.exitCode, 0) << program << " " << result.output;
    return result;
}

// Code and ROM data of the executable at their byte addresses; an odd section's last word padded with 0.
ByteMap programMemory(const Coff& coff, unsigned perWord) {
    // This map is the reference for the COD, HEX, map and listing checks. Its keys are byte
    // addresses, whereas section headers count locations.
    ByteMap bytes;
    for (const auto& [name, header] : coff.cScnHdr) {
        Coff::ScnType kind = Coff::getScnType(header);
        if (kind != Coff::code && kind != Coff::romdata)
            continue;
        auto data = coff.cRawData.find(name);
        if (data == coff.cRawData.end())
            continue;
        const uint8_t* contents = data->second.bytes();
        const uint32_t size = data->second.size();
        // Location 0x800 becomes byte 0x1000 on a core with two-byte words. The factor is widened
        // first so that the product is not cut to 32 bits.
        uint64_t first = uint64_t{perWord} * header.s_paddr;
        // emplace refuses an address that is already taken, so two sections holding the same byte
        // fail the test.
        for (uint32_t k = 0; k < size; ++k)
            EXPECT_TRUE(bytes.emplace(first + k, contents[k]).second) << name << " overlaps at " << first + k;
        // On a core with two-byte words the three bytes 11 22 33 become 11 22 33 00, as the other
        // views hold whole words. A byte already present at that address is kept.
        if (perWord == 2 && size % 2)
            bytes.emplace(first + size, 0);
    }
    return bytes;
}

// A HEX file read back by objcopy, an independent reader: the bytes from the lowest address on, the holes
// filled with a marker. `first` is the address the file should begin at; `scale` and `offset` turn a
// position of the file into a byte address of program memory.
constexpr uint8_t HOLE = 0xA5;
// A plain binary image does not record where it starts, so the caller has to supply the address.
// Whole files use scale 1 and offset 0; the halves of a split file use scale 2, with offset 0 for
// the low bytes and 1 for the high bytes.
ByteMap readHex(const ScratchDir& dir, const std::string& file, uint64_t first, uint64_t scale,
                uint64_t offset) {
    std::string binary = dir / (file + ".bin");
    std::string command = "objcopy -I ihex -O binary --gap-fill 0xA5 '" + dir / file + "' '" + binary + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> image = readBytes(binary);
    // A program byte equal to the marker cannot be told from a hole and is dropped with the holes.
    // The expected side has to go through asReadBack to lose the same bytes.
    ByteMap bytes;
    for (size_t k = 0; k < image.size(); ++k)
        if (image[k] != HOLE)
            bytes[(first + k) * scale + offset] = image[k];
    return bytes;
}

// The expected bytes without those that read back as the holes' marker.
ByteMap asReadBack(const ByteMap& bytes) {
    // Such bytes do occur: the .edge section of the Core12 case begins with 0xA5. The COD check
    // still covers them, because it compares against the full map.
    ByteMap seen;
    for (const auto& [address, byte] : bytes)
        if (byte != HOLE)
            seen[address] = byte;
    return seen;
}

// The addresses stay those of the whole memory and are not halved. Words lie low byte first, so
// parity 0 picks the low bytes and parity 1 the high bytes.
ByteMap evenOrOdd(const ByteMap& bytes, unsigned parity) {
    ByteMap half;
    for (const auto& [address, byte] : bytes)
        if (address % 2 == parity)
            half[address] = byte;
    return half;
}

// The bytes that the COD file's memory maps say its code blocks hold.
ByteMap codMemory(const Cod& cod) {
    ByteMap bytes;
    // The page number supplies the address bits above the low 16, and Start and Last the low 16.
    // Last is inclusive and may be 0xFFFF, so the counter is wider than 16 bits; a 16-bit one
    // would wrap to 0 and the loop would not end.
    for (size_t page = 0; page < cod.cMemoryMapLists.size(); ++page)
        for (const MemoryMap& range : cod.cMemoryMapLists[page])
            for (uint32_t a = range.Start; a <= range.Last; ++a) {
                const auto& blocks = cod.cRawDataMaps.at(page);
                // A block holds 512 bytes: byte 0x203 is in block 0x203 >> 9 = 1, at offset 0x203
                // & 0x1FF = 3.
                auto block = blocks.find(static_cast<int>(a >> 9));
                EXPECT_NE(block, blocks.end()) << "page " << page << " byte " << a;
                // EXPECT_NE records the failure and goes on, so the end iterator must be kept from
                // being dereferenced.
                if (block != blocks.end())
                    bytes[(uint64_t{page} << 16) + a] = block->second.Bytes[a & 0x1FF];
            }
    return bytes;
}

// An empty result means that the maps are equal. Both loops share one count and stop at eight
// differences, so a wrong 64 KB page does not flood the output.
std::string differences(const ByteMap& actual, const ByteMap& expected) {
    std::ostringstream out;
    int shown = 0;
    for (const auto& [address, byte] : expected) {
        auto found = actual.find(address);
        if (found == actual.end() || found->second != byte) {
            // The unary plus turns the uint8_t into an int; without it the stream would write a
            // character instead of a number.
            out << std::hex << " at 0x" << address << " expected 0x" << +byte;
            if (found == actual.end())
                out << " found nothing";
            else
                out << " found 0x" << +found->second;
            if (++shown == 8)
                return out.str();
        }
    }
    for (const auto& [address, byte] : actual)
        if (!expected.count(address)) {
            out << std::hex << " extra 0x" << +byte << " at 0x" << address;
            if (++shown == 8)
                break;
        }
    return out.str();
}

// Each format that can hold the program's addresses; the split format on word-addressed memory only.
void expectHexFilesAgree(const ScratchDir& dir, const ByteMap& memory, unsigned perWord) {
    // The map must not be empty, since its first and last entries are read.
    const uint64_t last = memory.rbegin()->first;
    const uint64_t first = memory.begin()->first;
    // The INHX32 and INHX8M runs write the same prog.hex, so each file is read back before the
    // next run.
    run(ZELIMG_PATH, dir, {"-q", "-a", "INHX32", "prog.out"});
    EXPECT_EQ(differences(readHex(dir, "prog.hex", first, 1, 0), asReadBack(memory)), "") << "INHX32";
    if (last <= 0xFFFF) {
        run(ZELIMG_PATH, dir, {"-q", "-a", "INHX8M", "prog.out"});
        EXPECT_EQ(differences(readHex(dir, "prog.hex", first, 1, 0), asReadBack(memory)), "") << "INHX8M";
    }
    // Each half holds one byte of every word, so its addresses are byte addresses halved: 0x1FFFF
    // / 2 = 0xFFFF is the highest that 16 bits can hold.
    if (perWord == 2 && last <= 0x1FFFF) {
        run(ZELIMG_PATH, dir, {"-q", "-a", "INHX8S", "prog.out"});
        const ByteMap low = evenOrOdd(memory, 0);
        const ByteMap high = evenOrOdd(memory, 1);
        EXPECT_EQ(differences(readHex(dir, "prog.hxl", low.begin()->first / 2, 2, 0), asReadBack(low)), "")
            << "low";
        // Halving an odd address drops its lowest bit, and offset 1 puts it back: 0x1FF / 2 =
        // 0xFF, and 0xFF * 2 + 1 = 0x1FF.
        EXPECT_EQ(differences(readHex(dir, "prog.hxh", high.begin()->first / 2, 2, 1), asReadBack(high)), "")
            << "high";
    }
}

SymbolMap executableSymbols(const Coff& coff) {
    SymbolMap symbols;
    // Auxiliary entries lie in the same table behind their symbol. The step jumps over them, so
    // that their bytes are not read as symbols.
    for (size_t k = 0; k < coff.cSymTbl.size(); k += 1 + coff.cSymTbl[k].n_numaux) {
        const syment& s = coff.cSymTbl[k];
        // Section number 0 marks an undefined symbol and a negative number an absolute or
        // debugging one; neither belongs to a section.
        if (s.n_scnum > 0 && (s.n_sclass == C_EXT || s.n_sclass == C_STAT || s.n_sclass == C_LABEL))
            symbols.emplace(Coff::getName(s, coff.cStrTbl), uint32_t{s.n_value});
    }
    return symbols;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// Gives the rows below a title of the map file, split at whitespace. A title that is not found
// fails the test and gives no rows.
std::vector<std::vector<std::string>> mapTable(const std::string& map, const std::string& title) {
    std::vector<std::vector<std::string>> rows;
    size_t at = map.find(title);
    EXPECT_NE(at, std::string::npos) << title;
    if (at == std::string::npos)
        return rows;
    std::istringstream in(map.substr(at));
    std::string line;
    // The title's own line is the first of the three, so two more lines are passed over before the
    // rows begin.
    for (int skipped = 0; skipped < 3; ++skipped)
        std::getline(in, line);
    // A line of fewer than two fields, such as a blank one, ends the table.
    while (std::getline(in, line) && fieldsOf(line).size() > 1)
        rows.push_back(fieldsOf(line));
    return rows;
}

// With base 16, stoul takes digits with or without a leading 0x, which suits the map's numbers and
// the bare ones of the listing. It throws if there is no number to read.
uint32_t hexNumber(const std::string& text) {
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

void expectMapAgrees(const std::string& map, const Coff& coff, const SymbolMap& symbols) {
    std::map<std::string, std::pair<uint32_t, uint32_t>> sections;
    // Columns 0, 2 and 4 hold the name, address and size of a section.
    for (const auto& row : mapTable(map, "Section Info"))
        sections[row[0]] = {hexNumber(row[2]), hexNumber(row[4])};
    std::map<std::string, std::pair<uint32_t, uint32_t>> expectedSections;
    for (const auto& [name, header] : coff.cScnHdr)
        expectedSections[name] = {header.s_paddr & 0xFFFFFF, header.s_size & 0xFFFFFF};
    EXPECT_EQ(sections, expectedSections);
    for (const char* title : {"Symbols - Sorted by Name", "Symbols - Sorted by Address"}) {
        // The multiset keeps both entries of local_loop but sorts what it holds, so this compares
        // the contents of the two tables, not the order of their rows.
        SymbolMap listed;
        for (const auto& row : mapTable(map, title))
            listed.emplace(row[0], hexNumber(row[1]));
        SymbolMap expected;
        for (const auto& [name, value] : symbols)
            expected.emplace(name, value & 0xFFFFFF);
        EXPECT_EQ(listed, expected) << title;
    }
}

// The map's runs of used program memory cover exactly the locations that hold the program's bytes.
void expectUsageAgrees(const std::string& map, const ByteMap& memory, unsigned perWord) {
    std::set<uint64_t> used;
    for (const auto& row : mapTable(map, "Program Memory Usage"))
        if (row[0].starts_with("0x"))
            for (uint64_t a = hexNumber(row[0]); a <= hexNumber(row[1]); ++a)
                used.insert(a);
    // Dividing turns bytes back into locations, and the set folds the bytes of one word together:
    // with two-byte words, bytes 0x3FC to 0x3FF are the locations 0x1FE and 0x1FF.
    std::set<uint64_t> expected;
    for (const auto& entry : memory)
        expected.insert(entry.first / perWord);
    EXPECT_EQ(used, expected);
}

void expectCodSymbolsAgree(const Cod& cod, const SymbolMap& symbols) {
    SymbolMap longSymbols;
    for (const LongSymbol& s : cod.cLongSymbolList)
        longSymbols.emplace(s.Name, uint32_t{s.Value});
    EXPECT_EQ(longSymbols, symbols);
    // NameLen bounds the name, so no terminating zero is relied on.
    SymbolMap shortSymbols;
    for (const Symbol& s : cod.cSymbolList)
        shortSymbols.emplace(std::string(s.Name, s.NameLen), uint32_t{s.SymbolValue});
    // A short record holds 12 characters of the name and 16 bits of the value:
    // "library_function_blink" is expected as "library_func", and the value 0x10002 as 0x0002.
    // Names cut to the same text stay separate entries in the multiset.
    SymbolMap expected;
    for (const auto& [name, value] : symbols)
        expected.emplace(name.substr(0, 12), value & 0xFFFF);
    EXPECT_EQ(shortSymbols, expected);
}

// Every listed line with an address and a value: the value must be the executable's word there, and
// the COD file's line records must name the same addresses.
void expectListingAgrees(const std::string& listing, const Cod& cod, const ByteMap& memory,
                         unsigned perWord) {
    std::istringstream in(listing);
    std::multiset<std::pair<size_t, uint32_t>> listed;
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields = fieldsOf(line);
        // Code lines are told from headings and plain source lines by a first field of exactly six
        // lower-case hex digits with another field after it.
        if (fields.size() < 2 || fields[0].size() != 6 ||
            fields[0].find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        uint64_t first = uint64_t{perWord} * hexNumber(fields[0]);
        // 0x1000000 is more than two or four hex digits can express, so such a value listed at an
        // address without a program byte fails the comparison below.
        uint32_t word = memory.count(first) ? memory.at(first) : 0x1000000;
        // Four digits stand for two bytes, the low one first: the bytes A5 00 read as 00a5.
        // Otherwise one byte is compared.
        if (fields[1].size() == 4 && memory.count(first + 1))
            word |= memory.at(first + 1) << 8;
        EXPECT_EQ(hexNumber(fields[1]), word) << line;
        // A COD page spans 64 KB, which is 0x8000 locations of two bytes. Location 0x8001 on
        // Core16 therefore falls in page 1, while its line record keeps 0x8001, counted in
        // locations and not in bytes.
        listed.emplace(hexNumber(fields[0]) / (0x10000 / perWord), hexNumber(fields[0]) & 0xFFFF);
        ++checked;
    }
    // A listing without a single code line would otherwise get through the loop unnoticed.
    EXPECT_GT(checked, 0) << listing;
    std::multiset<std::pair<size_t, uint32_t>> recorded;
    // Records with a flag bit other than 0x80 are left out. The rest must match the listed lines
    // one for one, repeated addresses included.
    for (size_t page = 0; page < cod.cLineInfoTables.size(); ++page)
        for (const LineInfo& record : cod.cLineInfoTables[page])
            if ((record.Flags & ~0x80) == 0)
                recorded.emplace(page, uint32_t{record.CodeAddress});
    EXPECT_EQ(recorded, listed);
}

// Follows the order of the tool chain: objects and linker script, library, link, then the files
// made from prog.out. The memory and symbols read from prog.out are what the later views are
// measured against.
void checkProgram(const ProgramCase& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeMain(dir, c);
    writeLibraryMembers(dir, c);
    dir.write("dev.lkr", c.commands);
    run(ZELARC_PATH, dir, {"/q", "/c", "util.lib", "libfn.o", "unused.o"});
    ProgramRun link = run(ZELBIND_PATH, dir,
                          {"dev.lkr", "main.o", "/l", ".", "util.lib", "/m", "prog.map", "/o", "prog.out"});
    // run has already recorded the failure, and without prog.out the later steps could add nothing
    // but follow-on failures.
    if (link.exitCode != 0)
        return;
    // Leaves prog.cod and prog.lst beside prog.out, and the checks below read both.
    run(ZELSYM_PATH, dir, {"-q", "prog.out"});
    std::unique_ptr<Coff> out = Coff::make(dir / "prog.out");
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->cScnHdr.count(".code_unused"));
    const unsigned perWord = bytesPerWord(c.device);
    const ByteMap memory = programMemory(*out, perWord);

    std::unique_ptr<Cod> cod = Cod::make((dir / "prog.cod").c_str());
    ASSERT_TRUE(cod);
    const Directory& first = cod->cDirectories.at(0);
    EXPECT_EQ(std::string(first.Processor, first.ProcessorLen), getDvsProcName(convertDvsProcType(c.device)));
    EXPECT_EQ(first.IsExtended != 0, (out->cFileHdr.f_flags & F_EXTENDED) != 0);
    // The linker has to carry this flag from the objects into the executable; the check before it
    // covers the way from there into the COD file.
    EXPECT_EQ(out->cFileHdr.f_flags & F_EXTENDED, c.fileFlags & F_EXTENDED);
    EXPECT_EQ(differences(codMemory(*cod), memory), "") << "COD";

    expectHexFilesAgree(dir, memory, perWord);

    const SymbolMap symbols = executableSymbols(*out);
    const auto named = [&](const std::string& name) {
        return std::count_if(symbols.begin(), symbols.end(), [&](const auto& s) { return s.first == name; });
    };
    // One entry shows that main.o's undefined symbol and the library's definition were joined. The
    // static local_loop must remain twice, once from each object.
    EXPECT_EQ(named(LIBRARY_FUNCTION), 1);
    EXPECT_EQ(named("local_loop"), 2);
    expectMapAgrees(readText(dir / "prog.map"), *out, symbols);
    expectCodSymbolsAgree(*cod, symbols);
    expectUsageAgrees(readText(dir / "prog.map"), memory, perWord);
    expectListingAgrees(readText(dir / "prog.lst"), *cod, memory, perWord);

    // Stripping takes the symbols and line numbers, never a byte of the program.
    run(ZELBIND_PATH, dir, {"/q", "dev.lkr", "main.o", "/l", ".", "util.lib", "/s", "/o", "bare.out"});
    // expectHexFilesAgree may have left prog.hex in another format, so it is written again as
    // INHX32 before the two files are compared.
    run(ZELIMG_PATH, dir, {"-q", "-a", "INHX32", "prog.out"});
    run(ZELIMG_PATH, dir, {"-q", "-a", "INHX32", "bare.out"});
    EXPECT_EQ(readText(dir / "bare.hex"), readText(dir / "prog.hex"));
    run(ZELSYM_PATH, dir, {"-q", "bare.out"});
    std::unique_ptr<Cod> bare = Cod::make((dir / "bare.cod").c_str());
    ASSERT_TRUE(bare);
    EXPECT_EQ(differences(codMemory(*bare), memory), "") << "stripped COD";
    EXPECT_TRUE(bare->cLongSymbolList.empty());
}

// The sections sit on borders. In Core14, .edge fills 0x7FD to 0x7FF, the end of a code page, and
// .next starts the following one at 0x800. In Core16, .across starts at location 0x7FFE, byte
// 0xFFFC, and its 8 bytes end at 0x10003, so it runs over the 64 KB border between COD pages; in
// Core16E it does so from 0xFFFA to 0x10005. The three bytes of .table test the padding of an odd
// section.
const ProgramCase CASES[] = {
    {"Core12",
     CORE12_DEVICE,
     0,
     "CODEPAGE NAME=page0 START=0x0 END=0x1FF\nCODEPAGE NAME=page1 START=0x200 END=0x3FF FILL=0xA5\n"
     "CODEPAGE NAME=.config START=0xFFF END=0xFFF PROTECTED\nDATABANK NAME=gpr0 START=0x10 END=0x1F\n",
     {{".edge", STYP_TEXT | STYP_ABS, 0x1FE, narrowWords(0x0A5, 2, 0xFFF)},
      {".next", STYP_TEXT | STYP_ABS, 0x200, narrowWords(0x0C1, 3, 0xFFF)},
      {".table", STYP_ROMDATA, 0, {0x11, 0x22, 0x33}},
      {".vals", STYP_DATA, 0, {0x5A, 0xA5, 0x01}},
      {".config_fff", STYP_TEXT | STYP_ABS, 0xFFF, narrowWords(0xFF2, 1, 0xFFF)}},
     narrowWords(0x900, 2, 0x9FF),
     narrowWords(0x800, 2, 0xFFF)},
    {"Core14",
     CORE14_BIG_DEVICE,
     0,
     "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nCODEPAGE NAME=page1 START=0x800 END=0xFFF\n"
     "CODEPAGE NAME=page2 START=0x1000 END=0x100F FILL=0x3FFF\nCODEPAGE NAME=page2b START=0x1010 END=0x17FF\n"
     "CODEPAGE NAME=page3 START=0x1800 END=0x1FFF\n"
     "CODEPAGE NAME=.config START=0x2007 END=0x2007 PROTECTED\n"
     "DATABANK NAME=gpr0 START=0x20 END=0x6F\nDATABANK NAME=gpr1 START=0xA0 END=0xEF\n",
     {{".edge", STYP_TEXT | STYP_ABS, 0x7FD, narrowWords(0x3000, 3, 0x3FFF)},
      {".next", STYP_TEXT | STYP_ABS, 0x800, narrowWords(0x0100, 4, 0x3FFF)},
      {".page3", STYP_TEXT | STYP_ABS, 0x1FFE, narrowWords(0x2A00, 2, 0x3FFF)},
      {".table", STYP_ROMDATA, 0, {0x11, 0x22, 0x33, 0x44, 0x55}},
      {".vals", STYP_DATA, 0, {0x5A, 0xA5, 0x01}},
      {".config_2007", STYP_TEXT | STYP_ABS, 0x2007, narrowWords(0x3F72, 1, 0x3FFF)}},
     narrowWords(0x2000, 2, 0x27FF),
     narrowWords(0x1683, 2, 0x3FFF)},
    {"Core16",
     CORE16_DEVICE,
     0,
     "CODEPAGE NAME=page0 START=0x0 END=0xFFF\nCODEPAGE NAME=high START=0x7FF0 END=0x800F FILL=0xABCD\n"
     "CODEPAGE NAME=.config START=0xFE00 END=0xFE0F PROTECTED\n"
     "DATABANK NAME=gpr0 START=0x20 END=0xFF\nSECTION NAME=.table ROM=high\nSTACK SIZE=0x8\n",
     {{".edge", STYP_TEXT | STYP_ABS, 0xFFE, sequence(0x31, 4)},
      {".across", STYP_TEXT | STYP_ABS, 0x7FFE, sequence(0x51, 8)},
      {".table", STYP_ROMDATA, 0, {0x11, 0x22, 0x33}},
      {".vals", STYP_DATA, 0, {0x5A, 0xA5, 0x01}},
      {".config_fe00", STYP_TEXT | STYP_ABS, 0xFE00, sequence(0x40, 4)}},
     {0x00, 0xE0, 0x00, 0x00},
     sequence(0x10, 6)},
    {"Core16E",
     CORE16E_DEVICE,
     F_EXTENDED,
     "CODEPAGE NAME=page0 START=0x0 END=0x1FFF\nCODEPAGE NAME=high START=0xFFF0 END=0x1000F FILL=0x1234\n"
     "CODEPAGE NAME=.config START=0x300000 END=0x30000D PROTECTED\n"
     "ACCESSBANK NAME=access START=0x0 END=0x5F\nDATABANK NAME=gpr0 START=0x60 END=0xFF\n"
     "SECTION NAME=.code_libfn ROM=high\nSTACK SIZE=0x10 RAM=gpr0\n",
     {{".edge", STYP_TEXT | STYP_ABS, 0x1FFA, sequence(0x31, 6)},
      {".across", STYP_TEXT | STYP_ABS, 0xFFFA, sequence(0x51, 12)},
      {".table", STYP_ROMDATA, 0, {0x11, 0x22, 0x33}},
      {".vals", STYP_DATA, 0, {0x5A, 0xA5, 0x01}},
      {".config_300000", STYP_ROMDATA | STYP_ABS, 0x300000, sequence(0x40, 3)}},
     {0x00, 0xEC, 0x00, 0xF0},
     sequence(0x10, 6)},
    // The last byte of program memory at 0xFFFF, the highest that the 16-bit formats hold.
    {"Core16 to 64 KB",
     CORE16_DEVICE,
     0,
     "CODEPAGE NAME=page0 START=0x0 END=0xFFF\nCODEPAGE NAME=top START=0x7FF0 END=0x7FFF\n"
     "DATABANK NAME=gpr0 START=0x20 END=0xFF\n",
     {{".top", STYP_TEXT | STYP_ABS, 0x7FFE, sequence(0x61, 4)}, {".vals", STYP_DATA, 0, {0x5A}}},
     {0x00, 0xE0, 0x00, 0x00},
     sequence(0x10, 6)},
};

// An ASSERT inside checkProgram ends just that call, so the remaining cases still run.
TEST(ToolChainAgreement, EveryViewOfALinkedProgramHoldsTheSameProgram) {
    for (const ProgramCase& c : CASES)
        checkProgram(c);
}

// A relocatable section as large as a whole code page of its family (on Core16E, whose one page is the
// whole program memory, a COD page of 64 KB), placed by a SECTION directive into a region of that size.
ProgramCase wholePage(const char* name, uint16_t device, uint32_t start, uint32_t locations,
                      const std::vector<uint8_t>& mainCode) {
    char commands[256];
    // The text stays well below 256 characters, and snprintf would cut it rather than write past
    // the buffer. For Core12, start 0x200 and 0x200 locations give low the range 0x0 to 0x1FF and
    // whole the range 0x200 to 0x3FF.
    std::snprintf(commands, sizeof commands,
                  "CODEPAGE NAME=low START=0x0 END=0x%X\nCODEPAGE NAME=whole START=0x%X END=0x%X\n"
                  "DATABANK NAME=gpr0 START=0x10 END=0x1F\nSECTION NAME=.page ROM=whole\n",
                  start - 1, start, start + locations - 1);
    // 0x200 locations on Core12 are 0x400 bytes, made from 0x200 words.
    const size_t bytes = locations * bytesPerWord(device);
    const uint16_t mask = device == CORE12_DEVICE ? 0xFFF : 0x3FFF;
    return {name,
            device,
            0,
            commands,
            {{".page", STYP_TEXT, 0,
              bytesPerWord(device) == 1 ? sequence(3, bytes) : narrowWords(1, bytes / 2, mask)},
             {".vals", STYP_DATA, 0, {0x5A}}},
            mainCode,
            mainCode};
}

// .page takes up every location of its region, so the other code has to go into the region low.
// Its last location is also the last of the region, where an end address wrong by one would show.
TEST(ToolChainAgreement, ASectionFillingAWholeCodePageIsTheSameInEveryView) {
    const ProgramCase cases[] = {
        wholePage("Core12", CORE12_DEVICE, 0x200, 0x200, narrowWords(0x900, 2, 0x9FF)),
        wholePage("Core14", CORE14_BIG_DEVICE, 0x800, 0x800, narrowWords(0x2000, 2, 0x27FF)),
        wholePage("Core16", CORE16_DEVICE, 0x2000, 0x2000, {0x00, 0xE0, 0x00, 0x00}),
        wholePage("Core16E", CORE16E_DEVICE, 0x10000, 0x10000, {0x00, 0xEC, 0x00, 0xF0}),
    };
    for (const ProgramCase& c : cases)
        checkProgram(c);
}

const char* const CORE14_LKR_MANY = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nCODEPAGE NAME=page1 "
                                    "START=0x800 END=0xFFF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";

TEST(ToolChainAgreement, ManySectionsAndSymbolsSpanSeveralCodFileBlocks) {
    ProgramCase c{"Core14 many",
                  CORE14_BIG_DEVICE,
                  0,
                  CORE14_LKR_MANY,
                  {},
                  narrowWords(0x2000, 2, 0x27FF),
                  narrowWords(0x1683, 2, 0x3FFF)};
    // Sections of one and two words alternate, three locations apart, which leaves a gap after
    // each and keeps the used ranges separate. The last one, k = 299, starts at 0x100 + 897 =
    // 0x481 and ends at 0x482, well inside page0.
    for (uint32_t k = 0; k < 300; ++k)
        c.sections.push_back({".s" + std::to_string(k), STYP_TEXT | STYP_ABS, 0x100 + 3 * k,
                              narrowWords(static_cast<uint16_t>(k), 1 + k % 2, 0x3FFF)});
    checkProgram(c);
}

} // namespace
