// The COD file of the built zelsym, held against an account of its own: a reader that knows only the
// file's layout follows the directories' block numbers and takes every record out of its slots, and a
// model that says, from the executable alone, which blocks there must be, in which order and with what in
// them. Programs are made by hand at the sizes where tables fill a block or take one more, and at random
// from fixed seeds: every core, code above 64 KB and far above, many source files, names at and past
// the lengths the file holds.
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

namespace {

// One page of code is 0x10000 bytes, which is 128 of these blocks. That is why a directory's index
// has 128 entries and why slot numbers are split by 128 further down.
constexpr size_t BLOCK = 512;
constexpr uint16_t CORE16_DEVICE = 0x6A01; // QVS2501

struct Device {
    uint16_t code;
    const char* name;
    // Turns a location into a byte address: location 0x8000 is byte 0x10000, page 1, at two bytes
    // per word, but still byte 0x8000, page 0, at one.
    uint32_t bytesPerWord;
};
// The order matters: programs made by hand use entry 0 unless told otherwise and pick entry 3 as
// the one with a single byte per word, and the random programs draw an index below 4.
const Device DEVICES[] = {
    {CORE14_DEVICE, "QVF381", 2},
    {CORE12_DEVICE, "QVT361", 2},
    {CORE16_DEVICE, "QVS2501", 2},
    {CORE16E_DEVICE, "QVE333", 1},
};

// ---- The executable, as the test lays it out ----

struct SectionPlan {
    std::string name;
    uint32_t flags;
    // Counted in the device's own words, not bytes. Two program-memory sections of a program must
    // not share a location, because the model sorts by it and equal keys would come out in no
    // fixed order.
    uint32_t location;
    // For a STYP_BSS section only the size of this vector reaches the executable.
    std::vector<uint8_t> bytes;
    // Code locations given to source lines, in the order of the section's line records.
    std::vector<std::pair<uint32_t, std::pair<size_t, uint16_t>>> lines; // location, (source, line)
};

struct SourcePlan {
    std::string name;
    bool listed = true; // bit 0 of x_flags clear
    // Sets both the text written to disk and how many lines the model walks, so a line number
    // given in a section's records must lie in 1 to this count or the model gives no record for
    // it.
    int lines = 0;
};

struct SymbolPlan {
    std::string name;
    uint32_t value;
    int section; // index into the sections, -1, -2, -3 for section numbers 0, -1 and -2, NO_SECTION for one
                 // that names no section
    int8_t storageClass;
};

constexpr int NO_SECTION = 1000;
// Must stay above the number of sections in a program whose symbols use NO_SECTION. The random
// programs that do so have at most five.
constexpr int16_t NO_SECTION_NUMBER = 99;

struct Program {
    Device device = DEVICES[0];
    bool extended = false;
    std::vector<SectionPlan> sections;
    std::vector<SourcePlan> sources;
    // Symbols that stand before the first source file, and after the last.
    std::vector<SymbolPlan> symbolsBefore, symbolsAfter;
    bool listing = true;
    // Zero leaves the option off the command line. A negative value is passed on as it is.
    int pageLength = 0;
};

struct Built {
    std::vector<uint8_t> image;
    // Holds an entry for unlisted sources too, so the source index in a section's line records can
    // be used on it directly.
    std::vector<uint32_t> fileIndex; // symbol index of each source's .file entry
};

// Lays the plan out as an executable. The order of the calls is the order of the symbol table,
// which expectSymbols counts on: symbolsBefore, then the source files, then symbolsAfter. Line
// records come last because they need the symbol index of their source's .file entry.
Built build(const Program& p) {
    CoffBuilder b("prog.cof");
    b.flags(static_cast<uint16_t>(F_EXEC | (p.extended ? F_EXTENDED : 0)))
        .processor(p.device.code, p.device.bytesPerWord == 1 ? 16 : 14, 8);
    // The section number the builder gave to each plan, by the plan's index, so that a SymbolPlan
    // can name its section by position.
    std::vector<int16_t> numbers;
    for (const SectionPlan& s : p.sections)
        numbers.push_back(static_cast<int16_t>(
            s.flags & STYP_BSS ? b.bssSection(s.name, 0, s.location, static_cast<uint32_t>(s.bytes.size()))
                               : b.section(s.name, s.flags, s.location, s.bytes)));
    auto symbols = [&](const std::vector<SymbolPlan>& list) {
        for (const SymbolPlan& s : list) {
            // The plan keeps 0 and above for real sections, so the special numbers are shifted
            // down by one: -1 becomes section number 0, -2 becomes -1 and -3 becomes -2.
            int16_t scnum = s.section == NO_SECTION ? NO_SECTION_NUMBER
                            : s.section >= 0        ? numbers[static_cast<size_t>(s.section)]
                                                    : static_cast<int16_t>(s.section + 1);
            b.symbol(s.name, s.value, scnum, s.storageClass);
        }
    };
    symbols(p.symbolsBefore);
    Built built;
    for (const SourcePlan& s : p.sources) {
        built.fileIndex.push_back(sourceFile(b, s.name, 0, s.listed ? 0 : 1));
        endOfFile(b);
    }
    symbols(p.symbolsAfter);
    // Line records are attached by section name, so the names within a program have to be unique.
    // The sort by name in expectLines needs the same.
    for (const SectionPlan& s : p.sections)
        for (const auto& [location, at] : s.lines)
            b.line(s.name, built.fileIndex[at.first], at.second, location);
    built.image = b.image();
    return built;
}

// The text ends in a newline and so has exactly the given number of lines; zero gives an empty
// file.
std::string sourceText(int lines) {
    std::string text;
    for (int k = 1; k <= lines; ++k)
        text += " nop ; line " + std::to_string(k) + "\n";
    return text;
}

// ---- What the file must hold ----

struct LineRecord {
    uint8_t file, flags;
    uint16_t line, address;
    bool operator==(const LineRecord&) const = default;
};
// Both ends are byte offsets within one page and both are inclusive, so a full page is 0 to 0xFFFF
// and still fits 16 bits.
struct Range {
    uint16_t start, last;
    bool operator==(const Range&) const = default;
};
struct ShortSymbol {
    std::string name;
    uint8_t type;
    uint16_t value;
    bool operator==(const ShortSymbol&) const = default;
};
struct LongSym {
    std::string name;
    uint16_t type;
    uint32_t value;
    bool operator==(const LongSym&) const = default;
};
using CodeSlot = std::array<uint8_t, BLOCK>;

std::ostream& operator<<(std::ostream& out, const LineRecord& r) {
    // The int casts matter, as a uint8_t sent to a stream prints as a character and not as a
    // number.
    return out << "{file " << int{r.file} << ", flags " << int{r.flags} << ", line " << r.line << ", address "
               << r.address << "}";
}
std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << "{" << r.start << ", " << r.last << "}";
}
std::ostream& operator<<(std::ostream& out, const ShortSymbol& s) {
    return out << "{" << s.name << ", type " << int{s.type} << ", value " << s.value << "}";
}
std::ostream& operator<<(std::ostream& out, const LongSym& s) {
    return out << "{" << s.name << ", type " << s.type << ", value " << s.value << "}";
}

// Where two lists of records part: their sizes and the first pair that differs.
template <class Record>
std::string difference(const std::vector<Record>& actual, const std::vector<Record>& expected) {
    std::ostringstream text;
    text << actual.size() << " records for " << expected.size();
    // Runs to the longer of the two lists, so a list that is merely too short or too long is
    // reported too: three records for two equal ones gives "record 2 is ..., expected none".
    for (size_t k = 0; k < std::max(actual.size(), expected.size()); ++k) {
        if (k < actual.size() && k < expected.size() && actual[k] == expected[k])
            continue;
        text << "; record " << k << " is ";
        if (k < actual.size())
            text << actual[k];
        else
            text << "missing";
        text << ", expected ";
        if (k < expected.size())
            text << expected[k];
        else
            text << "none";
        break;
    }
    return text.str();
}

// Compares whole lists but prints only the first pair that differs, since tables can hold hundreds
// of records. The last argument is spliced into a stream chain, so it may itself contain <<. The
// lists are evaluated again when the check fails, so pass plain variables.
#define EXPECT_RECORDS(actual, expected, what)                                                               \
    EXPECT_TRUE((actual) == (expected)) << what << ": " << difference(actual, expected)

// What the model expects, filled by expectCode, expectLines and expectSymbols. The two per-page
// vectors have one entry per page, including pages that hold nothing.
struct Contents {
    // The highest page that program memory reaches, plus one. It is also the number of
    // directories, so code in pages 0 and 2 only still makes three.
    size_t pages = 1;
    // Slots that no section touches are absent. The map's ascending keys give the order in which
    // expectedLayout numbers the code blocks.
    std::map<uint64_t, CodeSlot> code; // by byte address / 512
    std::vector<std::vector<Range>> memoryMap;
    std::vector<std::vector<LineRecord>> lines;
    std::vector<std::string> sourceNames;
    std::vector<ShortSymbol> symbols;
    std::vector<LongSym> longSymbols;
};

// A data or BSS flag wins over text and ROM data when a section carries both.
bool isProgramMemory(uint32_t flags) {
    return (flags & (STYP_TEXT | STYP_ROMDATA)) && !(flags & (STYP_DATA | STYP_BSS));
}

// Works out code slots, memory map and page count. It has to run before expectLines, which sizes
// its tables by the page count.
void expectCode(const Program& p, Contents& c) {
    std::vector<const SectionPlan*> order;
    for (const SectionPlan& s : p.sections)
        if (isProgramMemory(s.flags) && !s.bytes.empty())
            order.push_back(&s);
    // Ascending location is both the order of the memory-map records and the order of writing, so
    // where two sections overlap, the one that starts higher wins.
    std::sort(order.begin(), order.end(),
              [](const SectionPlan* a, const SectionPlan* b) { return a->location < b->location; });
    const uint64_t bpw = p.device.bytesPerWord;
    for (const SectionPlan* s : order) {
        // The last byte is inclusive. Location 0x7FF8 with 0x20 bytes at two bytes per word runs
        // from 0xFFF0 to 0x1000F, which gives page 0 the range 0xFFF0 to 0xFFFF and page 1 the
        // range 0 to 0xF.
        const uint64_t first = bpw * s->location, last = first + s->bytes.size() - 1;
        // Takes the maximum because a section that starts later may end in a lower page than an
        // earlier, longer one.
        c.pages = std::max<size_t>(c.pages, last / 0x10000 + 1);
        c.memoryMap.resize(c.pages);
        for (uint64_t page = first >> 16; page <= last >> 16; ++page) {
            uint32_t lo = page == first >> 16 ? first & 0xFFFF : 0;
            uint32_t hi = page == last >> 16 ? last & 0xFFFF : 0xFFFF;
            // Rounds the end up to the last byte of its word. With two bytes per word, a single
            // byte at 0 has hi = 0 and (0 + 1) % 2 = 1, so the range is 0 to 1; hi = 1 adds
            // nothing. With one byte per word the remainder is 0 throughout.
            c.memoryMap[page].push_back(
                {static_cast<uint16_t>(lo), static_cast<uint16_t>(hi + (hi + 1) % bpw)});
        }
        for (size_t j = 0; j < s->bytes.size(); ++j) {
            uint64_t at = first + j;
            // A slot that is already there keeps its bytes and only those of this section are
            // replaced. A new one is zero wherever no section reaches.
            auto [slot, fresh] = c.code.try_emplace(at / BLOCK);
            if (fresh)
                slot->second.fill(0);
            slot->second[at % BLOCK] = s->bytes[j];
        }
    }
    // Gives page 0 its empty list when the loop found no section at all.
    c.memoryMap.resize(c.pages);
}

// Replays the listing line by line and notes the record each line leaves. Without a listing the
// tables exist but are empty, so the layout gives them no blocks.
void expectLines(const Program& p, Contents& c) {
    c.lines.assign(c.pages, {});
    if (!p.listing)
        return;
    const LineRecord banner{0, 0x02, 1, 0};
    // Eight heading records for one listing page. They go to page 0 even when the lines around
    // them belong to code in another page, so page 0's table mixes them with its own records in
    // listing order.
    auto banners = [&] { c.lines[0].insert(c.lines[0].end(), 8, banner); };
    banners();
    int count = 0;
    auto bodyLine = [&] {
        ++count;
        // The count runs on across sources. At length 3, 40 lines bring 13 more headings, so page
        // 0 gets 8 + 40 + 13 * 8 = 152 records. Zero must be tested first, as a remainder by zero
        // is undefined; a negative length divides at the same counts as its positive twin.
        if (p.pageLength != 0 && count % p.pageLength == 0)
            banners();
    };
    // A line with code in several sections leaves its records in the order of the section names,
    // not of addresses. Only STYP_TEXT counts here, so ROM data, though program memory, gives no
    // line records.
    std::vector<const SectionPlan*> byName;
    for (const SectionPlan& s : p.sections)
        if (s.flags & STYP_TEXT)
            byName.push_back(&s);
    std::sort(byName.begin(), byName.end(),
              [](const SectionPlan* a, const SectionPlan* b) { return a->name < b->name; });
    const uint32_t wordsPerPage = 0x10000 / p.device.bytesPerWord;
    // Numbers the listed sources only, so an unlisted one leaves no gap, while the records in the
    // plan go by position among all sources. Eight bits suffice for 256 listed sources, 0 to 255.
    uint8_t number = 0;
    for (size_t f = 0; f < p.sources.size(); ++f) {
        if (!p.sources[f].listed)
            continue;
        for (int line = 1; line <= p.sources[f].lines; ++line) {
            // Tells a line's first record, flagged 0x80, from further ones of the same line,
            // flagged 0x00. If it is still true after the search, the line has no code and leaves
            // one 0x90 record in page 0.
            bool first = true;
            for (const SectionPlan* s : byName)
                for (const auto& [location, at] : s->lines)
                    if (at.first == f && at.second == line) {
                        // The page comes from the full word location and the stored address is its
                        // low 16 bits. At two bytes per word, location 0x18001 goes to page 3 with
                        // address 0x8001. Locations must lie inside program memory, or the page
                        // index would run past the tables.
                        c.lines[location / wordsPerPage].push_back(
                            {number, static_cast<uint8_t>(first ? 0x80 : 0x00), static_cast<uint16_t>(line),
                             static_cast<uint16_t>(location)});
                        first = false;
                        bodyLine();
                    }
            if (first) {
                c.lines[0].push_back({number, 0x90, static_cast<uint16_t>(line), 0});
                bodyLine();
            }
        }
        ++number;
    }
}

// Symbols keep the order of the executable's symbol table; nothing is sorted or merged.
void expectSymbols(const Program& p, Contents& c) {
    for (const SourcePlan& s : p.sources)
        if (s.listed)
            c.sourceNames.push_back(s.name);
    for (const auto* list : {&p.symbolsBefore, &p.symbolsAfter})
        for (const SymbolPlan& s : *list) {
            // NO_SECTION is 1000 and so passes this test: a symbol whose section number names no
            // section is kept, while one with section number 0, -1 or -2 is dropped.
            bool kept = s.section >= 0 &&
                        (s.storageClass == C_EXT || s.storageClass == C_STAT || s.storageClass == C_LABEL);
            if (!kept)
                continue;
            // A section number that names no section is of no program memory.
            uint8_t type =
                s.section != NO_SECTION && isProgramMemory(p.sections[static_cast<size_t>(s.section)].flags)
                    ? 46
                    : 47;
            // The short record holds 12 characters and the low 16 bits of the value, the long one
            // 127 characters and the full value. A value of 0x20406 is 0x0406 here and 0x20406 in
            // the long table.
            c.symbols.push_back({s.name.substr(0, 12), type, static_cast<uint16_t>(s.value)});
            c.longSymbols.push_back({s.name.substr(0, 127), type, s.value});
        }
}

Contents expectedContents(const Program& p) {
    Contents c;
    expectCode(p, c);
    expectLines(p, c);
    expectSymbols(p, c);
    return c;
}

// ---- Where the blocks of those contents must lie ----

struct Span {
    int first = 0, last = 0;
    bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << s.first << ".." << s.last;
}

// Long symbols lie one after the other; one that would end past its block starts the next.
size_t longSymbolBlocks(const std::vector<LongSym>& symbols) {
    // Starting with a full block makes the first symbol open one, and an empty list needs none.
    size_t blocks = 0, fill = BLOCK;
    for (const LongSym& s : symbols) {
        // One length byte, two bytes of type and four of value surround the name. Four names of
        // 121 characters take 4 * 128 = 512 bytes and fit exactly; a last name of 122 would end at
        // 513 and moves on.
        size_t size = s.name.size() + 7;
        if (fill + size > BLOCK) {
            ++blocks;
            fill = 0;
        }
        fill += size;
    }
    return blocks;
}

struct Layout {
    // Block number of the code in each 512-byte slot, by page and slot; 0 where there is no code.
    std::vector<std::array<int, 128>> index;
    Span symbols, names, local, longSymbols, messages;
    std::vector<Span> lines, memoryMap;
    size_t blocks = 0;
};

// Hands out block numbers in file order: directories, code, short symbols, source names, line
// tables page by page, memory maps page by page, long symbols. The order of the steps below is
// therefore itself part of what is tested.
Layout expectedLayout(const Contents& c) {
    Layout l;
    // The directories take blocks 0 to pages - 1, so the first code block follows them.
    int next = static_cast<int>(c.pages);
    l.index.assign(c.pages, {});
    // With code at the start of pages 0 and 2, the keys are 0 and 256. After three directories
    // they become block 3 in index[0][0] and block 4 in index[2][0].
    for (const auto& [slot, bytes] : c.code)
        l.index[slot / 128][slot % 128] = next++;
    // An empty table takes no block and keeps the span 0 to 0.
    auto take = [&](size_t blocks) {
        Span s;
        if (blocks) {
            s = {next, next + static_cast<int>(blocks) - 1};
            next += static_cast<int>(blocks);
        }
        return s;
    };
    // Rounds up to whole blocks. The counts per block follow from record sizes of 16, 64, 6 and 4
    // bytes; with 6 bytes, 85 records fill 510 bytes and two are left over.
    auto fixed = [](size_t records, size_t perBlock) { return (records + perBlock - 1) / perBlock; };
    l.symbols = take(fixed(c.symbols.size(), 32));
    l.names = take(fixed(c.sourceNames.size(), 8));
    for (const auto& page : c.lines)
        l.lines.push_back(take(fixed(page.size(), 85)));
    for (const auto& page : c.memoryMap)
        l.memoryMap.push_back(take(fixed(page.size(), 128)));
    l.longSymbols = take(longSymbolBlocks(c.longSymbols));
    l.blocks = static_cast<size_t>(next);
    return l;
}

// ---- A reader of the file from its layout alone ----

class CodFile {
public:
    // Keeps a reference only, so the bytes must outlive the reader.
    explicit CodFile(const std::vector<uint8_t>& bytes) : cBytes(bytes) {}

    size_t blocks() const { return cBytes.size() / BLOCK; }
    // Block numbers come from the file under test and may be anything, so one that is negative or
    // past the end gives null instead of a pointer.
    const uint8_t* block(int n) const {
        return n >= 0 && static_cast<size_t>(n) < blocks() ? cBytes.data() + BLOCK * static_cast<size_t>(n)
                                                           : nullptr;
    }
    static uint16_t le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
    // Block numbers are read as signed 16-bit values, so 0x8000 and above turn negative and
    // block() answers null for them.
    static int number(const uint8_t* at) { return static_cast<int16_t>(le16(at)); }
    // A length byte larger than the area is cut to it, so a wrong length shows up as a wrong text
    // and not as a read into the next field.
    static std::string counted(const uint8_t* at, size_t area) {
        return std::string(reinterpret_cast<const char*>(at + 1), std::min<size_t>(at[0], area));
    }
    // A counted string whose area holds nothing past its text.
    static bool cleanArea(const uint8_t* at, size_t area) {
        return std::all_of(at + 1 + std::min<size_t>(at[0], area), at + 1 + area,
                           [](uint8_t b) { return !b; });
    }

    // The directories along NextDir from block 0, no more than `limit`.
    std::vector<int> chain(size_t limit) const {
        std::vector<int> found;
        for (int n = 0; block(n) && found.size() < limit; n = number(block(n) + 441)) {
            found.push_back(n);
            if (number(block(n) + 441) == 0)
                break;
        }
        return found;
    }

    // Each block of a table in turn, while it lies in the file.
    template <class Visit> bool eachBlock(Span s, Visit visit) const {
        if (s.first == 0 || s.first > s.last)
            return true;
        for (int n = s.first; n <= s.last; ++n) {
            if (!block(n))
                return false;
            visit(block(n));
        }
        return true;
    }

private:
    const std::vector<uint8_t>& cBytes;
};

// The records of the fixed slots, and how many slots after the last record are not all zero.
template <class Record, class Take>
std::vector<Record> fixedRecords(const CodFile& f, Span s, size_t size, size_t& dirtySlots, Take take) {
    std::vector<Record> records;
    // Stays set from one block to the next, so a gap at the end of the first block makes the
    // records of the second count as dirty. Those records are still collected and show up in the
    // list comparison as well.
    bool ended = false;
    f.eachBlock(s, [&](const uint8_t* block) {
        for (size_t at = 0; at + size <= BLOCK; at += size) {
            const uint8_t* slot = block + at;
            // An all-zero slot stands for no record, so this works only for records that cannot be
            // all zero. Symbols and names have a length, and line records have a line of at least
            // 1.
            bool empty = std::all_of(slot, slot + size, [](uint8_t b) { return !b; });
            if (empty) {
                ended = true;
                continue;
            }
            if (ended)
                ++dirtySlots;
            records.push_back(take(slot));
        }
        // Bytes after the last whole slot must be zero too. This concerns 6-byte records, which
        // leave bytes 510 and 511 of a block unused.
        if (std::any_of(block + BLOCK / size * size, block + BLOCK, [](uint8_t b) { return b; }))
            ++dirtySlots;
    });
    return records;
}

// Reads records of varying length and notes in fills how many bytes of each block they take, which
// checkFile uses to see whether a block was closed too early.
std::vector<LongSym> longRecords(const CodFile& f, Span s, size_t& dirtyBytes, std::vector<size_t>& fills) {
    std::vector<LongSym> records;
    f.eachBlock(s, [&](const uint8_t* block) {
        size_t at = 0;
        // The length is read as signed, so only 1 to 127 starts a record. Zero ends the block, and
        // so does a record that would run past its end.
        while (at<BLOCK&& static_cast<int8_t>(block[at])> 0 && at + 7 + block[at] <= BLOCK) {
            size_t n = block[at];
            const uint8_t* r = block + at;
            // The type is stored low byte first but the value high byte first. The cast before the
            // shift by 24 keeps a high byte of 0x80 or more out of an int's sign bit.
            records.push_back(
                {std::string(reinterpret_cast<const char*>(r + 1), n), CodFile::le16(r + 1 + n),
                 static_cast<uint32_t>(r[3 + n]) << 24 | r[4 + n] << 16 | r[5 + n] << 8 | r[6 + n]});
            at += n + 7;
        }
        fills.push_back(at);
        dirtyBytes +=
            static_cast<size_t>(std::count_if(block + at, block + BLOCK, [](uint8_t b) { return b; }));
    });
    return records;
}

// Month and day as "%d%b%y" writes them in the C locale, and a time of day as hours * 100 + minutes.
bool isDate(const std::string& text) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first because the other tests index into the text, and the digits
    // before stoi, which would throw on letters.
    if (text.size() != 7 || !isdigit(text[0]) || !isdigit(text[1]) || !isdigit(text[5]) || !isdigit(text[6]))
        return false;
    int day = std::stoi(text.substr(0, 2));
    return day >= 1 && day <= 31 &&
           std::find(std::begin(months), std::end(months), text.substr(2, 3)) != std::end(months);
}

// Compares the file against the contents and layout; every difference is a failure naming the case.
void checkFile(const std::vector<uint8_t>& bytes, const Program& p, const Contents& c, const Layout& l) {
    ASSERT_EQ(bytes.size() % BLOCK, 0u);
    ASSERT_EQ(bytes.size() / BLOCK, l.blocks) << "blocks in the file";
    CodFile f(bytes);

    // One more than expected is allowed, so a chain that is too long shows up as an extra
    // directory and not as a match.
    std::vector<int> dirs = f.chain(c.pages + 1);
    std::vector<int> expectedDirs(c.pages);
    for (size_t k = 0; k < c.pages; ++k)
        expectedDirs[k] = static_cast<int>(k);
    ASSERT_EQ(dirs, expectedDirs) << "the directory chain";

    for (size_t k = 0; k < c.pages; ++k) {
        const uint8_t* d = f.block(dirs[k]);
        EXPECT_EQ(CodFile::number(d + 439), static_cast<int>(k)) << "HighAddr of directory " << k;
        EXPECT_EQ(CodFile::le16(d + 451), 1) << "CodType of directory " << k;
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(CodFile::number(d + 2 * i), l.index[k][static_cast<size_t>(i)])
                << "Index[" << i << "] of directory " << k;
        EXPECT_EQ((Span{CodFile::number(d + 434), CodFile::number(d + 436)}), l.lines[k])
            << "line table " << k;
        EXPECT_EQ((Span{CodFile::number(d + 443), CodFile::number(d + 445)}), l.memoryMap[k])
            << "memory map " << k;
        if (k == 0)
            continue;
        // Everything but the page's own fields is zero.
        for (size_t at = 256; at < BLOCK; ++at) {
            // The line table's span is at 434 to 437, then from 439 the page number, the next
            // directory and the memory map's span, and at 451 the code type. Byte 438 lies between
            // them and must be zero.
            bool own = (at >= 434 && at < 438) || (at >= 439 && at < 447) || at == 451 || at == 452;
            if (!own) {
                EXPECT_EQ(d[at], 0) << "byte " << at << " of directory " << k;
            }
        }
    }

    const uint8_t* d0 = f.block(0);
    EXPECT_EQ(CodFile::counted(d0 + 256, 63), std::string("prog.cod"));
    EXPECT_TRUE(isDate(CodFile::counted(d0 + 320, 7))) << CodFile::counted(d0 + 320, 7);
    // Hours times 100 plus minutes, so 13:45 is 1345 and the largest valid value is 2359.
    int time = CodFile::le16(d0 + 328);
    EXPECT_TRUE(time / 100 < 24 && time % 100 < 60) << time;
    EXPECT_EQ(CodFile::counted(d0 + 330, 19), std::string("ZELSYM 3.93"));
    EXPECT_EQ(CodFile::counted(d0 + 350, 11), std::string());
    EXPECT_EQ(CodFile::counted(d0 + 362, 63), std::string(Version::notice()));
    EXPECT_EQ(CodFile::counted(d0 + 453, 8), std::string(p.device.name));
    for (size_t at : {256u, 320u, 330u, 350u, 362u})
        EXPECT_TRUE(CodFile::cleanArea(d0 + at, at == 320 ? 7 : at == 330 ? 19 : at == 350 ? 11 : 63)) << at;
    EXPECT_TRUE(CodFile::cleanArea(d0 + 453, 8));
    EXPECT_EQ(d0[438], 0) << "AddrSize";
    EXPECT_EQ(d0[470], p.extended ? 1 : 0) << "IsExtended";
    EXPECT_EQ((Span{CodFile::number(d0 + 426), CodFile::number(d0 + 428)}), l.symbols) << "symbol table";
    EXPECT_EQ((Span{CodFile::number(d0 + 430), CodFile::number(d0 + 432)}), l.names) << "name table";
    EXPECT_EQ((Span{CodFile::number(d0 + 447), CodFile::number(d0 + 449)}), Span{}) << "local variables";
    EXPECT_EQ((Span{CodFile::number(d0 + 462), CodFile::number(d0 + 464)}), l.longSymbols) << "long symbols";
    EXPECT_EQ((Span{CodFile::number(d0 + 466), CodFile::number(d0 + 468)}), Span{}) << "debug messages";
    EXPECT_TRUE(std::all_of(d0 + 471, d0 + BLOCK, [](uint8_t b) { return !b; })) << "Spare";

    // Code: every 512 bytes of every page through the Index, as the sections lay them.
    for (size_t k = 0; k < c.pages; ++k)
        for (int i = 0; i < 128; ++i) {
            int n = CodFile::number(f.block(dirs[k]) + 2 * i);
            auto want = c.code.find(k * 128 + static_cast<size_t>(i));
            // A wrong index entry has already been reported above, so a missing block is passed
            // over here to avoid reading through null.
            if (want == c.code.end() || !f.block(n))
                continue;
            // Counting first gives one failure per block where a comparison byte by byte could
            // give 512.
            size_t differ = 0;
            for (size_t j = 0; j < BLOCK; ++j)
                differ += f.block(n)[j] != want->second[j];
            EXPECT_EQ(differ, 0u) << "bytes differ in the code block of page " << k << " slot " << i;
        }

    // Added up over the symbol, name, line and memory-map tables and checked once after them.
    size_t dirty = 0;
    auto symbols = fixedRecords<ShortSymbol>(f, l.symbols, 16, dirty, [](const uint8_t* s) {
        return ShortSymbol{std::string(reinterpret_cast<const char*>(s + 1), std::min<size_t>(s[0], 12)),
                           s[13], CodFile::le16(s + 14)};
    });
    EXPECT_RECORDS(symbols, c.symbols, "short symbols");
    auto names = fixedRecords<std::string>(f, l.names, 64, dirty, [](const uint8_t* s) {
        EXPECT_TRUE(CodFile::cleanArea(s, 63));
        return CodFile::counted(s, 63);
    });
    EXPECT_RECORDS(names, c.sourceNames, "source names");
    for (size_t k = 0; k < c.pages; ++k) {
        auto lines = fixedRecords<LineRecord>(f, l.lines[k], 6, dirty, [](const uint8_t* s) {
            return LineRecord{s[0], s[1], CodFile::le16(s + 2), CodFile::le16(s + 4)};
        });
        EXPECT_RECORDS(lines, c.lines[k], "line records of page " << k);
        auto ranges = fixedRecords<Range>(f, l.memoryMap[k], 4, dirty, [](const uint8_t* s) {
            return Range{CodFile::le16(s), CodFile::le16(s + 2)};
        });
        // A range of one byte at the start of a page is stored as 0 to 0, which reads as an empty slot.
        std::vector<Range> readable;
        // Such a range arises only at one byte per word, as the rounding makes it 0 to 1
        // otherwise. A section of 0x10001 bytes from 0 leaves one in page 1. Its block still
        // counts in the layout; only the record cannot be read back.
        std::copy_if(c.memoryMap[k].begin(), c.memoryMap[k].end(), std::back_inserter(readable),
                     [](const Range& r) { return r.start != 0 || r.last != 0; });
        EXPECT_RECORDS(ranges, readable, "memory map of page " << k);
    }
    EXPECT_EQ(dirty, 0u) << "slots after the records that are not zero";

    size_t dirtyBytes = 0;
    std::vector<size_t> fills;
    auto longSymbols = longRecords(f, l.longSymbols, dirtyBytes, fills);
    EXPECT_RECORDS(longSymbols, c.longSymbols, "long symbols");
    EXPECT_EQ(dirtyBytes, 0u) << "bytes after the long symbols of a block";
    // A block was closed only for a record that would not fit in it.
    size_t record = 0;
    // The last block is left out, as it may end partly filled for want of symbols.
    for (size_t b = 0; b + 1 < fills.size() && record < longSymbols.size(); ++b) {
        size_t taken = 0;
        // Assigns records to this block by adding up their sizes until its fill is reached. The
        // next record is then the first of the following block. With three records of 128 bytes
        // the fill is 384, and a next name of 122 characters needs 384 + 129 = 513, so closing the
        // block was right.
        while (record < longSymbols.size() && taken + longSymbols[record].name.size() + 7 <= fills[b])
            taken += longSymbols[record++].name.size() + 7;
        if (record < longSymbols.size()) {
            EXPECT_GT(fills[b] + longSymbols[record].name.size() + 7, BLOCK) << "long-symbol block " << b;
        }
    }
}

struct RunResult {
    ProgramRun run;
    std::vector<uint8_t> cod;
};

// Builds the program, runs the converter on it in a scratch directory and reads the result into
// memory. A COD file that was not written leaves cod empty, and the caller's check of the exit
// code comes before any use of it.
RunResult convert(const Program& p) {
    ScratchDir dir;
    Built built = build(p);
    EXPECT_TRUE(writeBytes(dir / "prog.cof", built.image));
    // Sources are written whether listed or not; the difference lies only in the executable's
    // .file entries.
    for (const SourcePlan& s : p.sources)
        dir.write(s.name, sourceText(s.lines));
    std::vector<std::string> args;
    if (!p.listing)
        args.push_back("-d");
    if (p.pageLength) {
        args.push_back("-n");
        args.push_back(std::to_string(p.pageLength));
    }
    // The converter runs inside the scratch directory and gets a bare name, which is why checkFile
    // expects plain "prog.cod" in the file's name field.
    args.push_back("prog.cof");
    RunResult r;
    r.run = runProgram(ZELSYM_PATH, args, dir.path());
    if (fileExists(dir / "prog.cod"))
        r.cod = readBytes(dir / "prog.cod");
    return r;
}

// The converter's own reader gives back the same records from the same file.
void checkReadBack(const std::vector<uint8_t>& bytes, const Contents& c) {
    ReadOutcome<Cod> read = readCod(ByteView(bytes.data(), bytes.size()), "prog.cod");
    ASSERT_TRUE(read.model) << read.failure();
    const Cod& cod = *read.model;
    // Fatal because the loops below index the reader's per-page tables up to this count.
    ASSERT_EQ(cod.cDirectories.size(), c.pages);
    std::vector<ShortSymbol> symbols;
    for (const Symbol& s : cod.cSymbolList)
        symbols.push_back(
            {std::string(s.Name, std::min<size_t>(s.NameLen, 12)), s.SymbolType, s.SymbolValue});
    EXPECT_RECORDS(symbols, c.symbols, "short symbols read back");
    std::vector<LongSym> longSymbols;
    for (const LongSymbol& s : cod.cLongSymbolList)
        longSymbols.push_back({s.Name, static_cast<uint16_t>(s.Type), s.Value});
    EXPECT_RECORDS(longSymbols, c.longSymbols, "long symbols read back");
    std::vector<std::string> names;
    for (const SourceName& s : cod.cSourceNameList)
        names.emplace_back(s.FileName, std::min<size_t>(s.FileNameLen, 63));
    EXPECT_RECORDS(names, c.sourceNames, "source names read back");
    for (size_t k = 0; k < c.pages; ++k) {
        std::vector<LineRecord> lines;
        for (const LineInfo& l : cod.cLineInfoTables[k])
            lines.push_back({l.FileNum, l.Flags, l.Line, l.CodeAddress});
        EXPECT_RECORDS(lines, c.lines[k], "line records read back, page " << k);
        std::vector<Range> ranges, readable;
        for (const MemoryMap& m : cod.cMemoryMapLists[k])
            ranges.push_back({m.Start, m.Last});
        std::copy_if(c.memoryMap[k].begin(), c.memoryMap[k].end(), std::back_inserter(readable),
                     [](const Range& r) { return r.start != 0 || r.last != 0; });
        EXPECT_RECORDS(ranges, readable, "memory map read back, page " << k);
        size_t blocks = 0;
        for (const auto& [key, block] : cod.cRawDataMaps[k]) {
            // The reader keys code blocks by slot within a page, the model by slot over the whole
            // memory, so slot 3 of page 2 is 2 * 128 + 3 = 259.
            auto want = c.code.find(k * 128 + static_cast<size_t>(key));
            // Fatal, as the next check would otherwise read through the end iterator.
            ASSERT_NE(want, c.code.end()) << "page " << k << " slot " << key;
            EXPECT_EQ(0, std::memcmp(block.Bytes, want->second.data(), BLOCK))
                << "page " << k << " slot " << key;
            ++blocks;
        }
        // The loop shows that the blocks read are all expected ones; equal counts then show that
        // none is missing.
        EXPECT_EQ(blocks, static_cast<size_t>(std::count_if(c.code.begin(), c.code.end(), [&](const auto& e) {
                      return e.first / 128 == k;
                  })));
    }
}

// Runs one program through both checks. A fatal failure in checkFile leaves only that function, so
// the read-back check still runs.
void convertAndCheck(const Program& p) {
    RunResult r = convert(p);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output << r.run.errorText;
    Contents c = expectedContents(p);
    checkFile(r.cod, p, c, expectedLayout(c));
    checkReadBack(r.cod, c);
}

// ---- Programs made by hand ----

std::vector<uint8_t> counting(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> bytes(n);
    for (size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(first + k * 7);
    return bytes;
}

// The number comes first to tell names apart, then filling up to the length: nameOf(12, 5) is
// "n12_n". A length shorter than the prefix cuts it, so nameOf(12, 2) is "n1", and a length of 0
// is treated as 1.
std::string nameOf(size_t k, size_t length, char fill = 'n') {
    std::string name = "n" + std::to_string(k) + "_";
    name.resize(std::max(length, name.size()), fill);
    return name.substr(0, std::max<size_t>(length, 1));
}

Program oneSection(uint32_t location, size_t size, const Device& device = DEVICES[0]) {
    Program p;
    p.device = device;
    p.sections.push_back({".code", STYP_TEXT, location, counting(size), {}});
    return p;
}

// Values are multiples of 0x10203, so from the second symbol on they exceed 16 bits and the short
// and long tables must differ: the second has 0x0203 in one and 0x10203 in the other.
Program withSymbols(std::vector<size_t> lengths) {
    Program p = oneSection(0, 4);
    for (size_t k = 0; k < lengths.size(); ++k)
        p.symbolsAfter.push_back({nameOf(k, lengths[k]), static_cast<uint32_t>(0x10203 * k), 0, C_EXT});
    return p;
}

Program withSources(size_t count, int lines = 1) {
    Program p = oneSection(0, 4);
    for (size_t k = 0; k < count; ++k)
        p.sources.push_back({nameOf(k, 10) + ".asm", true, lines});
    return p;
}

// One source of `lines` lines without code: with the first page's eight heading records, 8 + lines
// records in page 0.
Program withLinesInPageZero(int lines) {
    Program p = oneSection(0, 4);
    p.sources.push_back({"one.asm", true, lines});
    return p;
}

// `words` code words of one source line each, at byte address 0x10000 on.
Program withLinesInPageOne(int words) {
    // At two bytes per word, location 0x8000 is the first word of page 1. Page 0 then has only the
    // eight heading records in its line table.
    Program p = oneSection(0x8000, 2 * static_cast<size_t>(words));
    p.sources.push_back({"code.asm", true, words});
    for (int w = 0; w < words; ++w)
        p.sections[0].lines.push_back(
            {0x8000u + static_cast<uint32_t>(w), {0, static_cast<uint16_t>(w + 1)}});
    return p;
}

Program withRanges(size_t count) {
    Program p;
    // Sections of two bytes start eight bytes apart, giving ranges 0 to 1, 8 to 9 and so on that
    // do not touch. Adding 1000 to the number keeps names equally long, so they sort as the
    // locations do.
    for (size_t k = 0; k < count; ++k)
        p.sections.push_back(
            {".c" + std::to_string(1000 + k), STYP_TEXT, static_cast<uint32_t>(4 * k), counting(2), {}});
    return p;
}

// `count` ranges of one word in each of the given pages, and as many code words with a line record each:
// every page's memory map and line table then takes more than one block, and the tables of one kind are
// numbered page after page.
Program withTablesInPages(std::vector<uint32_t> pages, size_t count) {
    Program p;
    p.sources.push_back({"many.asm", true, static_cast<int>(count * pages.size())});
    // Runs on through all pages, so each section's word belongs to a source line of its own and no
    // line is left without code.
    int line = 0;
    for (uint32_t page : pages)
        for (size_t k = 0; k < count; ++k) {
            const uint32_t location = page * 0x8000 + static_cast<uint32_t>(4 * k);
            p.sections.push_back({".p" + std::to_string(page) + "_" + std::to_string(1000 + k),
                                  STYP_TEXT,
                                  location,
                                  counting(2, static_cast<uint8_t>(k)),
                                  {{location, {0, static_cast<uint16_t>(++line)}}}});
        }
    return p;
}

struct HandCase {
    const char* label;
    Program program;
};

const HandCase handCases[] = {
    {"one byte in page 0", oneSection(0, 1)},
    {"code only in pages 0 and 2",
     [] {
         // Word 0x10000 is byte 0x20000, the start of page 2. Page 1 has no code but still needs a
         // directory to carry the chain on.
         Program p = oneSection(0, 2);
         p.sections.push_back({".high", STYP_TEXT, 0x10000, counting(2), {}});
         return p;
     }()},
    {"a whole page and one byte more", oneSection(0, 0x10001, DEVICES[3])},
    {"a section across a page boundary", oneSection(0x7FF8, 0x20)},
    {"a section over four pages", oneSection(0x8000, 0x30000, DEVICES[3])},
    {"a later section written over an earlier one",
     [] {
         // Word 0x81 is byte 0x102, so five bytes in the first block are replaced and the rest
         // stay. The memory map keeps both ranges, 0 to 0x3FF and 0x102 to 0x107.
         Program p = oneSection(0, 0x400);
         p.sections.push_back({".over", STYP_ROMDATA, 0x81, counting(5, 0xF0), {}});
         return p;
     }()},
    {"code far above, page 0x1F3", oneSection(0x1F3 * 0x8000 + 0x100, 0x300)},
    {"32 short symbols fill a block", withSymbols(std::vector<size_t>(32, 5))},
    {"a 33rd starts a second", withSymbols(std::vector<size_t>(33, 5))},
    {"names of 11, 12, 13, 126, 127, 128 and 200 characters", withSymbols({11, 12, 13, 126, 127, 128, 200})},
    {"long symbols of 4 x 128 bytes share a block", withSymbols({121, 121, 121, 121})},
    {"one byte more moves the last to the next block", withSymbols({121, 121, 121, 122})},
    {"long symbols of 127-character names, five to a block and one more",
     withSymbols(std::vector<size_t>(5, 127))},
    {"8 source names fill a block", withSources(8)},
    {"a 9th starts a second", withSources(9)},
    {"many source files", withSources(60, 2)},
    {"85 line records in page 0", withLinesInPageZero(77)},
    {"86 line records in page 0", withLinesInPageZero(78)},
    {"85 line records in page 1", withLinesInPageOne(85)},
    {"86 line records in page 1", withLinesInPageOne(86)},
    {"128 memory-map records fill a block", withRanges(128)},
    {"129 take a second", withRanges(129)},
    {"two-block memory maps and line tables in pages 0, 1 and 3", withTablesInPages({0, 1, 3}, 129)},
    {"three-block memory maps in pages 2 and 4 only", withTablesInPages({2, 4}, 257)},
    {"line records with banners every 3 lines",
     [] {
         Program p = withLinesInPageZero(40);
         p.pageLength = 3;
         return p;
     }()},
    {"256 source files, the last numbered 255", withSources(256)},
    {"the largest file: 32767 blocks, the last page 32764",
     [] {
         // The byte lies in page 32764, which makes 32765 directories. One code block and one
         // memory-map block bring the total to 32767, so the highest block number, 32766, still
         // fits a signed 16-bit field.
         Program p = oneSection(32764u * 0x8000u, 1);
         // A listing would give page 0 a line table for its heading records and so add a block.
         p.listing = false;
         return p;
     }()},
    {"no listing, no line records",
     [] {
         Program p = withLinesInPageOne(10);
         p.listing = false;
         return p;
     }()},
};

class HandMade : public testing::TestWithParam<HandCase> {};

TEST_P(HandMade, CodFileHoldsWhatTheExecutableGives) {
    // The checks sit in shared helpers, so the label is what tells which case a failure belongs
    // to.
    SCOPED_TRACE(GetParam().label);
    convertAndCheck(GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(CodLayout, HandMade, testing::ValuesIn(handCases));

// ---- Programs made at random ----

class Random {
public:
    explicit Random(uint32_t seed) : cEngine(seed) {}
    // Needs n of at least 1, since n - 1 wraps for 0. The standard fixes the engine's numbers but
    // not how the distribution maps them, so a seed may give another program under another
    // standard library.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(cEngine); }
    bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
    // Values are equally likely, so naming one twice doubles its share.
    template <class T> T pick(std::initializer_list<T> values) {
        return values.begin()[below(static_cast<uint32_t>(values.size()))];
    }
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v)
            b = static_cast<uint8_t>(below(256));
        return v;
    }
    std::string name(size_t length) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        std::string s(length, 'x');
        // The first character comes from the 52 letters, later ones also from digits and
        // underscore. The - 1 leaves out the string's closing zero.
        for (size_t k = 0; k < length; ++k)
            s[k] = letters[k == 0 ? below(52) : below(sizeof letters - 1)];
        return s;
    }

private:
    std::mt19937 cEngine;
};

uint64_t randomByteAddress(Random& r) {
    switch (r.below(6)) {
    case 0:
    case 1:
        return r.below(0x10000);
    case 2:
        return 0x10000 * uint64_t{1 + r.below(3)} + r.below(0x10000);
    case 3: // just below a page boundary
        // At most 600 bytes lie between the start and the boundary, so longer sections cross into
        // the next page.
        return 0x10000 * uint64_t{1 + r.below(4)} - 1 - r.below(600);
    case 4: // far above
        return 0x10000 * uint64_t{r.pick<uint32_t>({0x40, 0x1FF, 0x3FF})} + r.below(0x10000);
    default: // at a block's edge
        return 512 * uint64_t{r.below(1024)};
    }
}

// All choices come from one stream of numbers, so adding, removing or moving a draw changes
// everything after it for the same seed.
Program randomProgram(uint32_t seed) {
    Random r(seed);
    Program p;
    p.device = DEVICES[r.below(4)];
    // The flag is the file header's, whatever the core.
    p.extended = r.chance(p.device.bytesPerWord == 1 ? 50 : 10);
    const uint32_t bpw = p.device.bytesPerWord;
    const uint32_t sections = 1 + r.below(5);
    std::vector<uint32_t> used;
    for (uint32_t k = 0; k < sections; ++k) {
        // Drawn again until no earlier section starts there, as equal locations would leave the
        // winner of an overlap open. Partial overlaps are allowed. Dividing by the word size
        // rounds an odd byte address down to a whole word.
        uint32_t location;
        do
            location = static_cast<uint32_t>(randomByteAddress(r) / bpw);
        while (std::find(used.begin(), used.end(), location) != used.end());
        used.push_back(location);
        // Sizes at and one off a block and a page, where an extra block or directory may be
        // needed.
        size_t size = r.pick<size_t>({1, 2, 3, 511, 512, 513, 1024, 0x10000, 0x10001});
        if (r.chance(50))
            size = 1 + r.below(3000);
        // The first is code, as an executable without program memory is refused.
        uint32_t flags =
            r.pick<uint32_t>({STYP_TEXT, STYP_TEXT, STYP_TEXT, STYP_ROMDATA, STYP_DATA, STYP_BSS});
        if (k == 0)
            flags = STYP_TEXT;
        // The section's index at the end keeps names unique even if the random number repeats,
        // while that number in front makes the order by name differ from the order of creation.
        p.sections.push_back({".s" + std::to_string(r.below(1000)) + "_" + std::to_string(k),
                              flags,
                              location,
                              flags & STYP_BSS ? std::vector<uint8_t>(size) : r.bytes(size),
                              {}});
    }
    const uint32_t sources = r.pick<uint32_t>({0, 1, 7, 8, 9, 16, 17, 30});
    for (uint32_t k = 0; k < sources; ++k) {
        size_t length = r.pick<size_t>({6, 20, 61, 62});
        const std::string base = "f" + std::to_string(k) + "_";
        // The prefix with the source's number keeps file names in the scratch directory distinct.
        // A length of 6 leaves no room for random letters, so such a name is just prefix and
        // extension: "f0_.asm", seven characters.
        const std::string name =
            base + r.name(length > base.size() + 4 ? length - base.size() - 4 : 0) + ".asm";
        p.sources.push_back(
            {name, !r.chance(10), static_cast<int>(r.pick<uint32_t>({0, 1, 40, 84, 85, 86, 170}))});
    }
    // Code words given to random lines of listed sources, in no particular order within a section.
    std::vector<size_t> listed;
    for (size_t k = 0; k < p.sources.size(); ++k)
        if (p.sources[k].listed && p.sources[k].lines > 0)
            listed.push_back(k);
    for (SectionPlan& s : p.sections) {
        // Records of a section that is not code are no lines of the listing.
        const bool takesLines =
            (s.flags & STYP_TEXT) || ((s.flags & (STYP_ROMDATA | STYP_DATA)) && r.chance(30));
        if (!takesLines || listed.empty())
            continue;
        // Only whole words count. One byte at two bytes per word gives 0 words and so 0 records,
        // and the loop that draws below(words) is not entered.
        const uint32_t words = static_cast<uint32_t>(s.bytes.size() / bpw);
        const uint32_t records = std::min<uint32_t>(words, r.below(300));
        for (uint32_t n = 0; n < records; ++n) {
            size_t source = listed[r.below(static_cast<uint32_t>(listed.size()))];
            s.lines.push_back({s.location + r.below(words),
                               {source, static_cast<uint16_t>(
                                            1 + r.below(static_cast<uint32_t>(p.sources[source].lines)))}});
        }
    }
    // Or, as an assembler gives them, in order of file and line: only the first code section by name
    // keeps its records, sorted.
    if (r.chance(50)) {
        std::vector<SectionPlan*> code;
        for (SectionPlan& s : p.sections)
            if (s.flags & STYP_TEXT)
                code.push_back(&s);
        std::sort(code.begin(), code.end(),
                  [](const SectionPlan* a, const SectionPlan* b) { return a->name < b->name; });
        // A line's records come in section-name order, so clearing the other code sections leaves
        // one sorted list as the only source of records. The first entry exists because section 0
        // is code.
        for (size_t k = 1; k < code.size(); ++k)
            code[k]->lines.clear();
        auto& lines = code.front()->lines;
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return std::tie(a.second, a.first) < std::tie(b.second, b.first);
        });
    }
    const uint32_t symbols = r.pick<uint32_t>({0, 5, 31, 32, 33, 64, 65, 150});
    for (uint32_t k = 0; k < symbols; ++k) {
        // Lengths around 12 and 127, where the short and the long table cut names.
        size_t length = r.pick<size_t>({1, 5, 8, 9, 11, 12, 13, 40, 120, 126, 127, 128, 200});
        // Gives -1, -2 or -3 in the other cases, which build turns into section numbers 0, -1 and
        // -2.
        int section = r.chance(85) ? static_cast<int>(r.below(sections)) : -1 - static_cast<int>(r.below(3));
        if (r.chance(3))
            section = NO_SECTION;
        int8_t storageClass = r.pick<int8_t>({C_EXT, C_EXT, C_STAT, C_LABEL, 0, 4});
        SymbolPlan s{r.name(length), static_cast<uint32_t>(r.below(0xFFFFFFFFu)), section, storageClass};
        (r.chance(50) ? p.symbolsBefore : p.symbolsAfter).push_back(s);
    }
    p.listing = r.chance(80);
    p.pageLength = r.chance(30) ? static_cast<int>(1 + r.below(60)) : 0;
    // A negative length pages by the remainder all the same.
    if (r.chance(20))
        p.pageLength = -p.pageLength;
    return p;
}

TEST(CodLayout, ProgramsMadeAtRandom) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        convertAndCheck(randomProgram(seed));
        // A fatal failure inside a helper only returns from that helper, so the loop has to ask.
        // Stopping at the first failing seed keeps its messages from being buried under those of
        // later ones.
        if (HasFatalFailure() || HasFailure())
            break;
    }
}

} // namespace
