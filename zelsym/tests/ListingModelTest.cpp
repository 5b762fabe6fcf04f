// Listings of programs made at random from fixed seeds, held line by line against a model of their own:
// files that include others, files that cannot be read, files not to be listed, listing switches, pages,
// source lines of every length and line end, code of several sections, in order and not, records outside
// their section or past their file's end, and the line records of every page.
#include "Coff2Cod.h"
#include "ZelsymTestSupport.h"

#include "AsciiText.h"
#include "dvinst.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace {

// Turns each seed into a random Program and sends it two ways. ListingModel walks the entries,
// sources and records to work out the expected listing, warnings and line tables, while
// executableOf builds a Coff from the same Program for Coff2Cod to convert. Both ways rely on an
// entry's position in Program::entries being its symbol index, since records name their file by
// it. The sources that exist must be written to the scratch directory before the conversion, and
// those left out lead to the expected warnings. The test then compares output, listing and tables,
// and stops at the first seed that disagrees.
enum class Kind { FILE, AUX, END, LIST, NOLIST, LABEL };

// One entry of the symbol table, as the builder is asked to make it.
struct Entry {
    Kind kind;
    std::string name; // a file's source name
    // For LIST and NOLIST, the source line at which the switch acts; the other kinds leave it 0.
    uint32_t value = 0;
    // Set on the AUX row: the line of the including file after which this file is listed, or 0 for
    // a top file.
    uint32_t incline = 0;
    // Bit 0 on the AUX row takes the file out of both the numbering and the listing.
    uint8_t flags = 0;
};

struct Record {
    // Index of the FILE entry in Program::entries, not the number the file gets in the line
    // tables.
    uint32_t srcndx;
    uint16_t line;
    uint32_t address;
};

struct ModelSection {
    // Counted in locations, so it must be multiplied by bytesPerWord before it is compared with
    // byte offsets.
    uint32_t first = 0;
    std::vector<uint8_t> bytes;
    std::vector<Record> records;
};

// The devices listed, one of each core family, and the Core16E device also in its extended mode.
struct Device {
    uint16_t procType;
    uint32_t romWidth;
    bool extended;
};
constexpr Device DEVICES[] = {
    {CORE14_DEVICE, 14, false}, {CORE12_DEVICE, 12, false}, {0x6A01, 16, false},
    {CORE16E_DEVICE, 8, false}, {CORE16E_DEVICE, 8, true},
};

struct Program {
    Device device{};
    int pageLength = 0;
    std::vector<Entry> entries;                                // by symbol index, aux rows included
    std::map<std::string, ModelSection> sections;              // by name, as the executable keeps them
    std::map<std::string, std::optional<std::string>> sources; // absent: the file is not there
};

// Gives the bytes one address step covers. A device 8 bits wide counts bytes, so a two-byte word
// spans two addresses; on the others it spans one. The word at byte offset 4 lies at first + 4 on
// Core16E and at first + 2 on Core14.
uint32_t bytesPerWord(const Program& p) {
    return p.device.romWidth == 8 ? 1 : 2;
}

// The listing and the line records the program should give, worked out straight from the symbol table, the
// sources and the line records, one source line after the other.
class ListingModel {
public:
    // Keeps a reference to the program, which must therefore outlive the model.
    explicit ListingModel(const Program& p) : cP(p) {
        // The searches stop before the last entry, so that reading the AUX row at i + 1 stays
        // inside the table. ProgramMaker ends the table with a label, so no file or switch is lost
        // by this.
        cLimit = p.entries.empty() ? 0 : p.entries.size() - 1;
        // Numbers follow table order over the unflagged files. A file whose source is absent takes
        // a number too.
        int number = 0;
        for (size_t i = 0; i < p.entries.size(); ++i)
            if (p.entries[i].kind == Kind::FILE && (p.entries[i + 1].flags & 1) == 0)
                cSourceNumber[i] = number++;
        size_t pages = 1;
        // A page is 64 KB of code, and the last byte decides the count. A Core14 section at 0x8000
        // with 4 bytes ends at byte 0x10003, so two tables are needed.
        for (const auto& [name, s] : p.sections)
            if (!s.bytes.empty())
                pages = std::max<size_t>(pages, ((s.first * bytesPerWord(p) + s.bytes.size() - 1) >> 16) + 1);
        cTables.resize(pages);
        const int procIndex = convertDvsProcType(p.device.procType);
        cInstSet = getInstSet(procIndex);
    }

    void run() {
        banner(true);
        size_t index = 0;
        while (nextFile(index)) {
            // Switches of one top file do not reach the next one. Includes are listed through
            // doFile alone, so they share the state of the file around them.
            cListOn = true;
            doFile(index);
        }
    }

    std::string listing;
    std::string warnings;
    std::vector<std::vector<LineInfo>> cTables;

private:
    bool isAux(size_t i) const { return cP.entries[i].kind == Kind::AUX; }
    Kind kind(size_t i) const { return cP.entries[i].kind; }

    // Moves index to the next unflagged file at or after it. When there is none, index goes to the
    // limit, which ends the loop in run, and is not moved backwards.
    bool nextFile(size_t& index) const {
        for (size_t i = index; i < cLimit; ++i)
            if (!isAux(i) && kind(i) == Kind::FILE && (cP.entries[i + 1].flags & 1) == 0) {
                index = i;
                return true;
            }
        index = std::max(index, cLimit);
        return false;
    }
    // Steps past the next END. The search passes over file entries, so a file without its own END
    // is closed by a later file's END. Once no END is left, index moves to the next listed file
    // instead, which keeps the remaining files in the listing.
    bool nextEnd(size_t& index) const {
        for (size_t i = index; i < cLimit; ++i)
            if (!isAux(i) && kind(i) == Kind::END) {
                index = i + 1;
                return true;
            }
        nextFile(index);
        return false;
    }
    // The first file or end entry from `start`.
    size_t nextFileOrEnd(size_t start) const {
        // Flagged files count here, unlike in nextFile, so a flagged file ends the search for
        // includes instead of being skipped.
        for (size_t i = start; i < cLimit; ++i)
            if (!isAux(i) && (kind(i) == Kind::FILE || kind(i) == Kind::END))
                return i;
        return cLimit;
    }
    // Looks no further than the next file or end entry. A switch that stands behind an include's
    // entries is therefore seen only after that include has been listed and index has moved past
    // it.
    void updateListOn(size_t start, unsigned long line) {
        for (size_t i = start; i < cLimit; ++i) {
            if (isAux(i))
                continue;
            if (kind(i) == Kind::END || kind(i) == Kind::FILE)
                return;
            // The first switch in table order for this line decides; a second one for the same
            // line is not looked at.
            if (kind(i) == Kind::LIST && cP.entries[i].value == line) {
                cListOn = true;
                return;
            }
            if (kind(i) == Kind::NOLIST && cP.entries[i].value == line) {
                cListOn = false;
                return;
            }
        }
    }
    bool hasInclude(size_t start, unsigned long line) const {
        size_t i = nextFileOrEnd(start);
        if (i >= cLimit || kind(i) == Kind::END || (cP.entries[i + 1].flags & 1) != 0)
            return false;
        return cP.entries[i + 1].incline == line || (cP.entries[i + 1].incline == 0 && i == start);
    }

    static std::vector<std::string> linesOf(const std::string& text) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // One carriage return is dropped, so a line ending in two keeps the first. A text of a
            // lone "\r" gives one empty line, an empty text gives none, and a final "\n" opens no
            // further line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }

    // Lists the next file and, by recursion, its includes. On return index stands behind the
    // file's entries, so the caller goes on from there without listing them twice.
    void doFile(size_t& index) {
        if (!nextFile(index))
            return;
        const size_t f = index;
        const std::string& name = cP.entries[f + 1].name;
        const int number = cSourceNumber.count(f) ? cSourceNumber.at(f) : 0;
        // Skips the FILE and AUX rows, so that the searches below start among the file's own
        // switches and includes.
        index = f + 2;
        const auto& source = cP.sources.at(name);
        if (!source) {
            warnings += "Warning - Could not open source file '" + name +
                        "'.\nThis file will not be present in the list file.\n";
            // Its includes are listed in its place, and its own end closes it.
            for (;;) {
                // The include lines play no part here, as there are no source lines to match. Each
                // unflagged file met before an END is listed in turn.
                size_t next = nextFileOrEnd(index);
                if (next >= cLimit || kind(next) != Kind::FILE || (cP.entries[next + 1].flags & 1) != 0)
                    break;
                doFile(index);
            }
            nextEnd(index);
            return;
        }
        // The first word of a file is always decoded, whatever the file before it left pending.
        cPending = 1;
        unsigned long line = 0;
        for (const std::string& text : linesOf(*source)) {
            ++line;
            // Switches act before the line is listed: a NOLIST hides its own line and a LIST shows
            // it.
            updateListOn(index, line);
            if (cListOn)
                listLine(f, number, name, line, text);
            // Includes are followed even while listing is off. They come after the including line
            // and inherit the off state until a switch of their own changes it.
            if (hasInclude(index, line)) {
                // doFile resets the count for the included file, so the including file's count is
                // put back afterwards and a two-word instruction split around the include keeps
                // its second word blank.
                const uint8_t pending = cPending;
                doFile(index);
                cPending = pending;
            }
        }
        nextEnd(index);
    }

    // Gives one row per record of this line, with sections by name and records in their stored
    // order. A line without a usable record still gets one row and one NO_CODE record.
    void listLine(size_t f, int number, const std::string& name, unsigned long line,
                  const std::string& text) {
        bool first = true;
        const uint32_t bpw = bytesPerWord(cP);
        if (line <= 0xFFFF) {
            for (const auto& [sectionName, s] : cP.sections) {
                // Rounded up, so an odd last byte counts as a location of its own: 3 bytes at 2
                // per location give 2.
                const uint64_t locations = (s.bytes.size() + bpw - 1) / bpw;
                for (const Record& r : s.records) {
                    if (r.srcndx != f || r.line != line)
                        continue;
                    // The lower bound is tested first because the unsigned subtraction would wrap
                    // for an address before the section.
                    if (r.address < s.first || r.address - s.first >= locations)
                        continue;
                    const uint64_t offset = uint64_t{r.address - s.first} * bpw;
                    // A page holds 0x10000 locations on Core16E and 0x8000 on the others, so
                    // Core16E address 0x10002 and Core14 address 0x8001 both go to table 1.
                    size_t table = r.address / (0x10000 / bpw);
                    if (table >= cTables.size())
                        table = 0;
                    // The record keeps the low 16 bits of the address, so 0x10002 is stored as
                    // 0x0002. It is added before body, which may end the page and append banner
                    // records behind it.
                    cTables[table].emplace_back(
                        static_cast<uint8_t>(number), first ? LineInfo::FIRST_WORD : LineInfo::FURTHER_WORD,
                        static_cast<uint16_t>(line), static_cast<uint16_t>(r.address));
                    const uint16_t w = wordAt(s.bytes, offset);
                    // The following word comes from the section's bytes, whether or not a record
                    // names it, and is 0 past the end.
                    const uint16_t w2 = wordAt(s.bytes, offset + 2);
                    std::string disassembly;
                    // The count is taken down before each word, and a word is decoded when it
                    // reaches 0. After a two-word instruction it is 2: the next word brings it to
                    // 1 and stays blank, the one after brings it to 0 and is decoded.
                    if (cPending > 0)
                        --cPending;
                    if (cPending == 0) {
                        disassembly = "??? Illegal Opcode";
                        // An invalid word leaves the count at 0, so the next word is decoded as
                        // well. The text comes from the same disassembler library, so this test
                        // holds the choice and placement of decoded words to account, not the
                        // instruction tables.
                        if (isOpcodeValid(w, cInstSet, cP.device.extended))
                            disassembly = disasm(r.address, w, w2, &cPending, cInstSet, cP.device.extended);
                    }
                    char address[32];
                    char value[16];
                    // Six digits are a minimum: 0x1000000 prints as seven and shifts the rest of
                    // the row.
                    std::snprintf(address, sizeof address, "%0*lx", 6, static_cast<unsigned long>(r.address));
                    std::snprintf(value, sizeof value, "%0*lx", 4, static_cast<unsigned long>(w));
                    body(address, value, disassembly, first ? text : "", first ? name : "");
                    first = false;
                }
            }
        }
        if (!first)
            return;
        // Lines without code go to the first table with address 0, whatever page the code around
        // them lies in.
        cTables[0].emplace_back(static_cast<uint8_t>(number), LineInfo::NO_CODE, static_cast<uint16_t>(line),
                                0);
        body("", "", "", text, name);
    }

    // Reads the low byte first and counts missing bytes as 0: from the bytes 12 30, offset 0 gives
    // 0x3012 and offset 1 gives 0x0030.
    static uint16_t wordAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
        uint16_t word = offset < bytes.size() ? bytes[offset] : 0;
        if (offset + 1 < bytes.size())
            word = static_cast<uint16_t>(word | bytes[offset + 1] << 8);
        return word;
    }

    // A text longer than its column is kept whole, which pushes the columns after it to the right.
    static std::string padded(const std::string& text, size_t width) {
        return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
    }

    void body(const std::string& address, const std::string& value, const std::string& disassembly,
              const std::string& text, const std::string& name) {
        listing += padded(address, 6) + "   " + padded(value, 6) + "   " + padded(disassembly, 24) + " " +
                   padded(text, 80) + " " + name + "\r\n";
        ++cLineCount;
        // Zero is tested first because it turns paging off and would be a division by zero. A
        // negative length pages like its positive value: with -4 the remainder is 0 at rows 4, 8
        // and so on.
        if (cP.pageLength != 0 && cLineCount % cP.pageLength == 0)
            banner(false);
    }

    void banner(bool firstPage) {
        listing += listingBanner(firstPage);
        for (const LineInfo& r : bannerRecords(1))
            cTables[0].push_back(r);
    }

    const Program& cP;
    size_t cLimit = 0;
    std::map<size_t, int> cSourceNumber;
    int cInstSet = 0;
    bool cListOn = true;
    // Counts body rows across all files, without the banners, so a page can run from one file into
    // the next.
    int cLineCount = 0;
    uint8_t cPending = 1;
};

// Programs made at random.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : cRandom(seed) {}

    // Meant for one call per maker: cFiles is not cleared, so a second program would carry the
    // first one's file indexes. cP points at the local program and is of use only while this runs.
    Program make() {
        Program p;
        p.device = DEVICES[pick(std::size(DEVICES))];
        const int pageLengths[] = {0, 0, 0, 0, 3, 7, -4, 1};
        // Without listing switches, pages and includes, and with the records in order, files are listed
        // by a lane of their own: half the programs are made for it.
        cPlain = pick(2) == 0;
        p.pageLength = cPlain ? 0 : pageLengths[pick(8)];
        cSwitches = !cPlain && pick(2) == 0;
        cIncludes = pick(2) == 0;
        cP = &p;
        const size_t tops = 1 + pick(3);
        for (size_t k = 0; k < tops; ++k)
            addFile(0, 0);
        if (pick(4) == 0)
            flaggedFile();
        // Must come after the last file, because ListingModel does not look at the final entry and
        // addCode uses that entry as one that is no file.
        addLabel();
        addCode();
        return p;
    }

private:
    // Draws from 0 to n - 1, so n must be at least 1. All choices share one engine: adding,
    // removing or moving a draw changes the programs that the seeds stand for.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(cRandom); }

    std::string randomLine(bool shortLines) {
        // Gives lengths from 65530 to 65541, on both sides of 65536.
        if (shortLines && pick(1000) == 0)
            return std::string(65530 + pick(12), 'L') + (pick(2) ? "\r" : "");
        if (shortLines)
            return std::string(pick(90), "abc\t;"[pick(5)]);
        const size_t lengths[] = {0,  1,  5,  15, 16,  17,  40,  79,  80,   81,   82,   95,
                                  96, 97, 98, 99, 127, 128, 200, 300, 1023, 1024, 1100, 3};
        const size_t length = lengths[pick(std::size(lengths))];
        const char chars[] = "abcdefghij KLMNOP;,0123456789\t\"'\x7f\xc3\xa9\xff";
        std::string text;
        // A carriage return may fall inside the line, where it stays text, or at its end, where
        // linesOf drops it before the line end. The - 1 leaves out the terminating zero of chars.
        for (size_t k = 0; k < length; ++k)
            text += pick(60) == 0 ? '\r' : chars[pick(sizeof chars - 1)];
        return text;
    }

    // A source text of `lines` lines (or the lines and a last one left open).
    std::string sourceText(size_t lines) {
        std::string text;
        const bool shortLines = lines > 1000;
        const bool crlf = pick(2) == 0;
        for (size_t k = 0; k < lines; ++k) {
            text += randomLine(shortLines);
            // Values below 3 mean CR LF. Large files draw 1 or 2, or else 5 or 6, so their line
            // ends are all alike and the last line is closed. Small files draw 0 to 7 for each
            // line, and 0 leaves a last line open.
            const size_t end = shortLines ? (crlf ? 1 : 5) + pick(2) : pick(8);
            if (k + 1 == lines && end == 0)
                break; // the last line without a line end
            text += end < 3 ? "\r\n" : "\n";
        }
        if (lines == 0 && pick(3) == 0)
            text = pick(2) ? "\n" : "\r";
        return text;
    }

    void addEntry(Entry e) { cP->entries.push_back(std::move(e)); }
    void addLabel() { addEntry({Kind::LABEL, ""}); }

    void addSwitches(size_t lines) {
        while (cSwitches && pick(3) == 0) {
            // The line lies between 1 and lines + 2, so some switches name a line the source does
            // not have.
            addEntry({pick(2) ? Kind::NOLIST : Kind::LIST, "", static_cast<uint32_t>(1 + pick(lines + 2))});
            if (pick(3) == 0)
                addLabel();
        }
    }

    // A file, its switches and includes, and its end.
    void addFile(int depth, uint32_t incline) {
        const std::string name = "f" + std::to_string(cFiles.size()) + (pick(2) ? ".asm" : ".inc");
        // Now and then a file large enough to pass several of the reader's buffers and the output's chunks.
        const size_t lines = pick(30) == 0 ? 2000 + pick(9000) : pick(6) == 0 ? 0 : 1 + pick(30);
        const bool missing = pick(8) == 0;
        cP->sources[name] = missing ? std::nullopt : std::optional<std::string>(sourceText(lines));
        // Taken before the FILE row is added, so it is that row's index, which the code records
        // use as srcndx.
        const size_t index = cP->entries.size();
        addEntry({Kind::FILE, ""});
        addEntry({Kind::AUX, name, 0, incline, 0});
        // Added before any nested file, since the next name is built from the size of this list.
        // Missing files are added too and so get code records.
        cFiles.push_back({index, lines});
        addSwitches(lines);
        // Includes nest at most two levels below a top file.
        if (depth < 2 && cIncludes) {
            uint32_t at = 0;
            while (pick(3) == 0 && at <= lines) {
                // Grows each time, so includes stand in line order. The bound is checked before
                // the step, so the last one may lie past the file's end, where the line loop does
                // not reach it.
                at += static_cast<uint32_t>(1 + pick(8));
                addFile(depth + 1, at);
                addSwitches(lines);
            }
        }
        // About one file in twelve goes without an END, which exercises the fallbacks of nextEnd
        // and hasInclude.
        if (pick(12) != 0)
            addEntry({Kind::END, ""});
    }

    void flaggedFile() {
        const std::string name = "flagged.asm";
        // The source does exist, so it is the flag alone that keeps the file out of the listing.
        cP->sources[name] = std::string("flagged 1\nflagged 2\n");
        addEntry({Kind::FILE, ""});
        addEntry({Kind::AUX, name, 0, 0, 1});
        addEntry({Kind::END, ""});
    }

    uint16_t randomWord() {
        // Words of each family, two-word instructions among them, and any word at all.
        const uint16_t known[] = {0x3012, 0x00A0, 0x2803, 0x0001, 0x0008, 0x3400, 0x0064, 0x0C12,
                                  0x0E12, 0xEF05, 0xF123, 0x0002, 0xD001, 0xC001, 0xF000, 0x0000};
        return pick(4) == 0 ? static_cast<uint16_t>(pick(0x10000)) : known[pick(std::size(known))];
    }

    // Code lines of every file, laid into a few sections in line order or at random.
    void addCode() {
        struct CodeLine {
            uint32_t srcndx;
            uint16_t line;
            size_t words;
        };
        std::vector<CodeLine> code;
        // Goes two lines past each file's end, and leaves some lines without code. A chosen line
        // gets one word, or two when pick(3) gives 2.
        for (const auto& [index, lines] : cFiles)
            for (size_t line = 1; line <= lines + 2; ++line)
                if (pick(lines > 1000 ? 4 : 3) != 0)
                    code.push_back(
                        {static_cast<uint32_t>(index), static_cast<uint16_t>(line), 1 + pick(3) / 2});
        // Records that name no listed file, and of line 0.
        code.push_back({static_cast<uint32_t>(cP->entries.size() - 1), 1, 1});
        if (!cFiles.empty())
            code.push_back({static_cast<uint32_t>(cFiles[0].first), 0, 1});
        const bool inOrder = cPlain || pick(2) == 0;
        std::sort(code.begin(), code.end(), [](const CodeLine& a, const CodeLine& b) {
            return std::pair(a.srcndx, a.line) < std::pair(b.srcndx, b.line);
        });
        if (!inOrder)
            std::shuffle(code.begin(), code.end(), cRandom);
        const size_t sectionCount = 1 + pick(3);
        // Locations far apart, in any order of their names; now and then one in a second page or above 24
        // bits.
        const uint32_t bpw = bytesPerWord(*cP);
        std::vector<uint32_t> firsts;
        for (size_t k = 0; k < sectionCount; ++k) {
            uint32_t first = static_cast<uint32_t>(0x4000 * (k + 1) / bpw + pick(16));
            if (pick(6) == 0)
                first = 0x10000 / bpw + static_cast<uint32_t>(0x4000 * k);
            if (pick(20) == 0)
                first = 0x1000000 + static_cast<uint32_t>(0x4000 * k);
            firsts.push_back(first);
        }
        std::shuffle(firsts.begin(), firsts.end(), cRandom);
        // Pointers into the map stay valid while further sections are inserted.
        std::vector<ModelSection*> sections;
        for (size_t k = 0; k < sectionCount; ++k) {
            ModelSection& s = cP->sections[".c" + std::to_string(k)];
            s.first = firsts[k];
            sections.push_back(&s);
        }
        // In order, this index only grows, and the names .c0 to .c2 sort the same way, so a walk
        // over the sections by name meets the records in source order.
        size_t at = 0;
        for (const CodeLine& c : code) {
            if (!inOrder)
                at = pick(sectionCount);
            for (size_t w = 0; w < c.words; ++w) {
                // In order, the next section may also take over in the middle of a line's words.
                if (inOrder && pick(c.words > 1 ? 3 : 10) == 0 && at + 1 < sectionCount)
                    ++at;
                ModelSection& s = *sections[at];
                // Now and then a word that no line gave.
                if (pick(12) == 0)
                    addWord(s, randomWord());
                // Worked out before the word is added, so it is the word's own address. With 6
                // bytes already in a section at 0x4000, it is 0x4006 on Core16E and 0x4003 on the
                // others.
                const uint32_t location = s.first + static_cast<uint32_t>(s.bytes.size() / bpw);
                addWord(s, randomWord());
                s.records.push_back({c.srcndx, c.line, location});
            }
        }
        // Records outside their section, before it and past its end, of the first section's first line, so
        // that records in order stay in order.
        if (pick(2) == 0 && !code.empty()) {
            ModelSection& s = *sections[0];
            const Record before{code[0].srcndx, code[0].line, s.first - 1};
            // The 3 keeps the record outside even when a spare word is added below. With 4 bytes
            // at 0x4000 on Core16E the record is at 0x4007, and a spare word extends the section
            // to 0x4005.
            const Record past{code[0].srcndx, code[0].line,
                              s.first + static_cast<uint32_t>(s.bytes.size() / bpw) + 3};
            s.records.insert(s.records.begin(), {before, past});
        }
        // An empty section gets a word here, so none goes into the executable without data.
        for (ModelSection* s : sections) {
            if (s->bytes.empty() || pick(2) == 0)
                addWord(*s, randomWord());
        }
    }

    static void addWord(ModelSection& s, uint16_t word) {
        s.bytes.push_back(static_cast<uint8_t>(word));
        s.bytes.push_back(static_cast<uint8_t>(word >> 8));
    }

    std::mt19937 cRandom;
    bool cPlain = false;
    bool cSwitches = false;
    bool cIncludes = false;
    Program* cP = nullptr;
    std::vector<std::pair<size_t, size_t>> cFiles; // entry index, lines
};

Coff executableOf(const Program& p) {
    CoffBuilder b("model.cof");
    b.flags(p.device.extended ? F_EXEC | F_EXTENDED : F_EXEC)
        .processor(p.device.procType, p.device.romWidth, 8);
    for (const auto& [name, s] : p.sections)
        b.section(name, STYP_TEXT, s.first, s.bytes);
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const Entry& e = p.entries[i];
        uint32_t index = 0;
        switch (e.kind) {
        case Kind::FILE: {
            const Entry& aux = p.entries[i + 1];
            index = sourceFile(b, aux.name, aux.incline, aux.flags);
            // sourceFile makes both rows, so the AUX entry is stepped over and i now stands on it.
            // The check below therefore compares with i - 1.
            ++i;
            break;
        }
        case Kind::END:
            index = b.symbol(".eof", 0, -2, C_FILE);
            break;
        case Kind::LIST:
        case Kind::NOLIST:
            index = b.symbol(e.kind == Kind::LIST ? ".list" : ".nolist", e.value, -2, C_STAT);
            break;
        case Kind::LABEL:
            index = b.symbol("l" + std::to_string(i), 0, 1, C_LABEL);
            break;
        case Kind::AUX:
            break;
        }
        // Records and the model refer to files by entry position, so a shift between the table and
        // the entries would make the whole comparison meaningless.
        EXPECT_EQ(index, e.kind == Kind::FILE ? i - 1 : i);
    }
    for (const auto& [name, s] : p.sections)
        for (const Record& r : s.records)
            b.line(name, r.srcndx, r.line, r.address);
    return b.build();
}

// The first line where two texts part, for a readable failure.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    size_t line = 1;
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        if (actual[at] == '\n')
            ++line;
        ++at;
    }
    // Steps back to the newline before the difference. Up to there both texts are the same, so one
    // start serves for both excerpts.
    const size_t start =
        std::min(actual.rfind('\n', at == 0 ? 0 : at - 1), expected.rfind('\n', at == 0 ? 0 : at - 1));
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return "line " + std::to_string(line) + ":\n  listed: " + printableText(actual.substr(from, 200)) +
           "\n  model:  " + printableText(expected.substr(from, 200));
}

// 600 seeds in shards, so that they run side by side and a build with the sanitizers stays within a
// test's time.
constexpr uint32_t kSeedsPerShard = 50;

class ListingModelShard : public testing::TestWithParam<uint32_t> {};

TEST_P(ListingModelShard, ProgramsMadeAtRandomAgreeWithTheModel) {
    // Shard 0 runs seeds 1 to 50 and shard 11 runs 551 to 600, so shards do not share a seed.
    const uint32_t first = GetParam() * kSeedsPerShard + 1;
    for (uint32_t seed = first; seed < first + kSeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ProgramMaker maker(seed);
        const Program p = maker.make();
        ListingModel model(p);
        model.run();
        ScratchDir dir(true);
        // Absent sources are not written, which is what makes the converter warn about them.
        for (const auto& [name, text] : p.sources)
            if (text)
                dir.write(name, *text);
        const Coff coff = executableOf(p);
        Coff2Cod converter;
        Cod* cod = nullptr;
        CapturedRun run = captureVerboseRun([&] { cod = converter.transform(coff, p.pageLength, false); });
        ASSERT_NE(cod, nullptr) << run.output;
        EXPECT_EQ(run.output, model.warnings);
        const std::string listing = maskListingTime(readText("model.lst"));
        // Reports the first differing line instead of both listings, which can run to thousands of
        // lines.
        if (listing != model.listing)
            ADD_FAILURE() << firstDifference(listing, model.listing);
        EXPECT_EQ(cod->cLineInfoTables, model.cTables);
        if (HasFailure())
            break;
    }
}

// The number of shards times kSeedsPerShard is the number of seeds run, so changing one alone
// changes the coverage.
INSTANTIATE_TEST_SUITE_P(Shards, ListingModelShard, testing::Range<uint32_t>(0, 12));

} // namespace
