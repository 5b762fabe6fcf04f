// The listing file: every line of every listed source file in symbol-table order, each include file right
// after the line that includes it, with the address, code word and disassembly of each code word the line
// produced; optionally in pages under a banner. While it writes, it adds the COD line records.
#include "Coff2Cod.h"

#include "FileIo.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"
#include "dvinst.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iostream>
#include <sstream>

namespace {

constexpr const char* EOL = "\r\n";
constexpr const char* COLUMN_HEADER =
    "Address  Value    Disassembly              Source                       "
    "                                                    File";
constexpr const char* DASHES =
    "-------  -------  -----------------------  ---------------------------------------"
    "----------------------------------------  -----";
constexpr const char* ILLEGAL_OPCODE = "??? Illegal Opcode";
// Where a body line's value, disassembly and source text begin after an address of six digits, how wide
// the disassembly's and the source's columns are, and the longest file name that still goes into the same
// space as the columns before it.
constexpr size_t VALUE_COLUMN = 9;
constexpr size_t DISASSEMBLY_COLUMN = 18;
constexpr size_t DISASSEMBLY_WIDTH = 24;
constexpr size_t SOURCE_COLUMN = 43;
constexpr size_t SOURCE_WIDTH = 80;
constexpr size_t FILE_NAME_SPACE = 1024;

// The digits of a byte, two by two, as "%02x" gives them.
struct HexPairs {
    char text[256][2];
    constexpr HexPairs() : text{} {
        for (int k = 0; k < 256; ++k) {
            text[k][0] = "0123456789abcdef"[k >> 4];
            text[k][1] = "0123456789abcdef"[k & 0xF];
        }
    }
};
constexpr HexPairs HEX_PAIRS;

// At least `width` (an even number) lower-case hexadecimal digits, as "%0*lx" gives them.
char* putHex(char* p, uint32_t value, int width) {
    int digits = std::max(width, static_cast<int>(std::bit_width(value) + 3) / 4);
    char* end = p + digits;
    char* at = end;
    for (; at - p >= 2; value >>= 8) {
        at -= 2;
        std::memcpy(at, HEX_PAIRS.text[value & 0xFF], 2);
    }
    if (at > p)
        *p = "0123456789abcdef"[value & 0xF];
    return end;
}

// Exactly four digits of a word.
void putFourDigits(char* p, uint16_t value) {
    std::memcpy(p, HEX_PAIRS.text[value >> 8], 2);
    std::memcpy(p + 2, HEX_PAIRS.text[value & 0xFF], 2);
}

// An empty text may have no characters at all to copy from.
char* putText(char* p, std::string_view text) {
    return std::copy(text.begin(), text.end(), p);
}

// `text` and blanks after it up to `width` characters.
char* putPadded(char* p, std::string_view text, size_t width) {
    p = putText(p, text);
    if (text.size() < width) {
        std::memset(p, ' ', width - text.size());
        p += width - text.size();
    }
    return p;
}

// The source text in its column of 80 and blanks after it: 80 characters copied from the text's start,
// which its reader's read-ahead allows, then 80 blanks from the text's end, which the line's space holds
// and the columns after it overwrite. Both are copies of a fixed length, a few wide stores each, where a
// fill of the text's own length became a string instruction whose start-up cost more than the line's
// other columns.
void putSourceColumn(char* to, std::string_view text) {
    static_assert(SourceLines::READ_AHEAD >= SOURCE_WIDTH);
    std::memcpy(to, text.data(), SOURCE_WIDTH);
    std::memset(to + text.size(), ' ', SOURCE_WIDTH);
}

// The first characters of a line that lies in the reader's buffer, read once both to find the line's end
// and to fill its source column: a line that fits the column ends among them.
constexpr size_t LINE_START = 96;
static_assert(SourceLines::READ_AHEAD >= LINE_START && LINE_START > SOURCE_WIDTH + 1);
#if defined(__SSE2__)
// Spelled out piece by piece: as arrays in loops, the pieces stayed in memory.
class LineStart {
public:
    explicit LineStart(const char* at)
        : c0(load(at)), c1(load(at + 16)), c2(load(at + 32)), c3(load(at + 48)), c4(load(at + 64)),
          c5(load(at + 80)) {}
    // The index of the first '\n' among them, LINE_START when there is none.
    size_t lineEnd() const {
        const uint64_t found = uint64_t{newlines(c0)} | uint64_t{newlines(c1)} << 16 |
                               uint64_t{newlines(c2)} << 32 | uint64_t{newlines(c3)} << 48;
        if (found != 0)
            return static_cast<unsigned>(std::countr_zero(found));
        const uint32_t further = newlines(c4) | newlines(c5) << 16;
        return further != 0 ? 64 + static_cast<unsigned>(std::countr_zero(further)) : LINE_START;
    }
    // The source column of the line's first `length` characters, as putSourceColumn fills it.
    void putSourceColumn(char* to, size_t length) const {
        static_assert(SOURCE_WIDTH == 5 * 16);
        store(to, c0);
        store(to + 16, c1);
        store(to + 32, c2);
        store(to + 48, c3);
        store(to + 64, c4);
        std::memset(to + length, ' ', SOURCE_WIDTH);
    }

private:
    static __m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static void store(char* at, __m128i chars) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), chars); }
    static uint32_t newlines(__m128i chars) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\n'))));
    }

    __m128i c0, c1, c2, c3, c4, c5;
};
#else
class LineStart {
public:
    explicit LineStart(const char* at) : cAt(at) {}
    size_t lineEnd() const {
        const void* found = std::memchr(cAt, '\n', LINE_START);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - cAt) : LINE_START;
    }
    void putSourceColumn(char* to, size_t length) const { ::putSourceColumn(to, {cAt, length}); }

private:
    const char* cAt;
};
#endif

// The first `length` characters of the ending, mostly in one copy of a fixed size, else 32 at a time;
// what lies past them in the line's space is of no account.
constexpr size_t ENDING_COPY = 64;
// An ending no longer than ENDING_COPY, in that one copy: two copies of 32, which become wide moves,
// where one of 64 may become a string instruction.
[[gnu::always_inline]] inline char* putShortEnding(char* to, const char* ending, size_t length) {
    static_assert(ENDING_COPY == 64);
    std::memcpy(to, ending, 32);
    std::memcpy(to + 32, ending + 32, 32);
    return to + length;
}
[[gnu::always_inline]] inline char* putEnding(char* to, std::string_view ending, size_t length) {
    if (length <= ENDING_COPY)
        return putShortEnding(to, ending.data(), length);
    for (size_t at = 0; at < length; at += 32)
        std::memcpy(to + at, ending.data() + at, 32);
    return to + length;
}

// The 16-bit little-endian word at `offset` of `size` bytes; bytes past their end count as 0.
uint16_t wordAt(const uint8_t* bytes, uint64_t size, uint64_t offset) {
    uint16_t word = 0;
    if (offset < size)
        word = bytes[offset];
    if (offset + 1 < size)
        word = static_cast<uint16_t>(word | bytes[offset + 1] << 8);
    return word;
}

// A code word and the word after it, both as wordAt gives them; mostly both lie inside the data.
struct WordPair {
    uint16_t word;
    uint16_t next;
};

WordPair wordsAt(const uint8_t* bytes, uint64_t size, uint64_t offset) {
    if (offset + 4 <= size) {
        const uint8_t* at = bytes + offset;
        return {static_cast<uint16_t>(at[0] | at[1] << 8), static_cast<uint16_t>(at[2] | at[3] << 8)};
    }
    return {wordAt(bytes, size, offset), wordAt(bytes, size, offset + 2)};
}

} // namespace

void Coff2Cod::buildLineMap(const Coff& coff) {
    cLineSections.clear();
    cLineMap.clear();
    cLineRecords = 0;
    for (const auto& [name, header] : coff.cScnHdr) {
        if (Coff::getScnType(header) != Coff::code)
            continue;
        auto lines = coff.cLineNum.find(name);
        if (lines == coff.cLineNum.end() || lines->second.empty())
            continue;
        Section& section = cLineSections.emplace_back();
        section.name = &name;
        auto data = coff.cRawData.find(name);
        if (data != coff.cRawData.end()) {
            section.header = &header;
            section.bytes = data->second.bytes();
            section.size = data->second.size();
            section.first = header.s_paddr;
            section.locations =
                std::min((uint64_t{data->second.size()} + cDevice.bytesPerWord - 1) / cDevice.bytesPerWord,
                         (uint64_t{1} << 32) - section.first);
        }
        section.lines = lines->second.data();
        section.records = static_cast<uint32_t>(lines->second.size());
        section.firstEntry = cLineRecords;
        cLineRecords += section.records;
    }
    // Line numbers usually come in order already. Walked by pointer up to the first key that falls, so
    // that each record takes the load of its key and a comparison.
    cLinesInOrder = [this] {
        uint64_t lastKey = 0;
        for (const Section& section : cLineSections) {
            const coff_lineno* const end = section.lines + section.records;
            for (const coff_lineno* record = section.lines; record < end; ++record) {
                const uint64_t key = lineKey(record->l_srcndx, record->l_lnno);
                if (key < lastKey)
                    return false;
                lastKey = key;
            }
        }
        return true;
    }();
    if (!cLinesInOrder) {
        cLineMap.reserve(cLineRecords);
        for (uint32_t section = 0; section < cLineSections.size(); ++section)
            for (uint32_t record = 0; record < cLineSections[section].records; ++record)
                cLineMap.push_back({section, record});
        std::stable_sort(cLineMap.begin(), cLineMap.end(),
                         [this](const LineEntry& a, const LineEntry& b) { return keyOf(a) < keyOf(b); });
    }
    if (Debug("Coff2Cod::buildLineMap")) {
        std::cout << "Coff2Cod::buildLineMap() - Dumping contents of cLine: " << std::endl;
        for (size_t k = 0; k < cLineRecords; ++k) {
            const LineEntry entry = lineEntry(k);
            std::cout << "   srcndx=" << recordOf(entry).l_srcndx << ",  linenum=" << recordOf(entry).l_lnno
                      << ",  paddr=" << recordOf(entry).l_paddr
                      << ",  secName=" << printableText(*cLineSections[entry.section].name) << std::endl;
        }
    }
}

Coff2Cod::LineEntry Coff2Cod::lineEntry(size_t k) const {
    if (!cLinesInOrder)
        return cLineMap[k];
    auto section = std::upper_bound(cLineSections.begin(), cLineSections.end(), k,
                                    [](size_t at, const Section& s) { return at < s.firstEntry; });
    const size_t index = static_cast<size_t>(section - cLineSections.begin()) - 1;
    return {static_cast<uint32_t>(index), static_cast<uint32_t>(k - cLineSections[index].firstEntry)};
}

bool Coff2Cod::createListFile(const Coff& coff) {
    if (cListFileName.empty())
        cListFileName = outputFileName(coff.cFileName, ".lst");
    if (cDevice.bytesPerWord == 0)
        cDevice = deviceOf(coff);
    if (cCod.cLineInfoTables.empty())
        cCod.cLineInfoTables.emplace_back();
    cMarks = std::make_unique<ListingMarks>(coff);
    cTraceHasInclude = static_cast<bool>(Debug("Coff2Cod::hasInclude"));
    cListingFailed = false;
    cMark = SIZE_MAX;
    cNoIncludeFrom = ULONG_MAX;
    for (ShownWords& words : cShownWords)
        words.reset();
    cAddressHigh = UINT32_MAX;
    cLineTable = nullptr;
    cTablePageFirst = 0;
    cTablePageWords = 0;
    cListSwitches = cMarks->hasListSwitches();
    cListFile = std::make_unique<BufferedOutput>();
    if (!listingWritten(cListFile->open(cListFileName)))
        return false;
    unsigned long index = 0;
    lstBanner(true);
    while (!listingStopped() && getNextFileIndex(index)) {
        cListOn = true;
        doNextFile(coff, index);
    }
    bool written = !cListingFailed && listingWritten(cListFile->commit());
    cListFile.reset();
    return written;
}

bool Coff2Cod::listingWritten(const CommitResult& result) {
    const std::string shown = printableText(cListFileName);
    if (!reportCommitResult({"Coff2Cod::createListFile()",
                             "Could not open list file '" + shown + "' for writing.",
                             [&](uint64_t) { return "Could not write list file '" + shown + "'."; }},
                            result)) {
        cListingFailed = true;
        return false;
    }
    return true;
}

bool Coff2Cod::getNextFileIndex(unsigned long& index) const {
    size_t found = cMarks->nextListedFile(index);
    if (found < cMarks->limit()) {
        index = found;
        return true;
    }
    index = std::max<unsigned long>(index, cMarks->limit());
    return false;
}

// A file without an end of its own ends where the next source file begins, so that the files after it
// are still listed.
bool Coff2Cod::getEofIndex(unsigned long& index) const {
    size_t found = cMarks->nextEof(index);
    if (found < cMarks->limit()) {
        index = found + 1;
        return true;
    }
    getNextFileIndex(index);
    return false;
}

// The first ".list" or ".nolist" entry for this line before the next ".file" or ".eof" sets the switch.
void Coff2Cod::updateListOn(unsigned long start, unsigned long line) {
    size_t stop = nextFileOrEof(start);
    size_t found = cMarks->listSwitch(start, stop, line);
    if (found < stop)
        cListOn = cMarks->kind(found) == ListingMarks::list;
}

// The first ".file" entry from `start`, unless an ".eof" comes first, is the include of this line.
// Asked at every source line, mostly from the same start.
size_t Coff2Cod::nextFileOrEof(unsigned long start) {
    if (cMark == SIZE_MAX || start != cMarkFrom) {
        cMarkFrom = start;
        cMark = cMarks->nextFileOrEof(start);
        cMarkIsListedFile = cMark < cMarks->limit() && cMarks->kind(cMark) == ListingMarks::file &&
                            cMarks->isListedFile(cMark);
        cMarkIncline = cMarkIsListedFile ? cMarks->fileAux(cMark).x_incline : 0;
        cNoIncludeFrom = cMarkIsListedFile || cTraceHasInclude ? ULONG_MAX : start;
    }
    return cMark;
}

bool Coff2Cod::includes(unsigned long start, unsigned long line) {
    if (cTraceHasInclude)
        std::cout << "Coff2Cod::hasInclude() - index=" << start << " line=" << line << std::endl;
    const size_t found = nextFileOrEof(start);
    if (!cMarkIsListedFile)
        return false;
    bool included = cMarkIncline == line || (cMarkIncline == 0 && found == start);
    if (included && cTraceHasInclude)
        std::cout << "Coff2Cod::hasInclude() - found index=" << found << " line=" << line << std::endl;
    return included;
}

bool Coff2Cod::doNextFile(const Coff& coff, unsigned long& index) {
    if (!getNextFileIndex(index))
        return true;
    const unsigned long fileEntry = index;
    auto number = cFileIndex.find(static_cast<int>(fileEntry));
    const int sourceNumber = number == cFileIndex.end() ? 0 : number->second;
    const std::string fileName = Coff::getName(cMarks->fileAux(fileEntry), coff.cStrTbl);
    if (cDepth >= MAX_INCLUDE_DEPTH) {
        std::ostringstream text;
        text << "Source file '" << printableText(fileName) << "' is included more than " << MAX_INCLUDE_DEPTH
             << " levels deep.";
        Error::report(Error::error, "Coff2Cod::doNextFile()", text);
        cListingFailed = true;
        index = cMarks->limit();
        return false;
    }
    index = fileEntry + 2;
    SourceLines source;
    if (!source.open(fileName)) {
        Error::report(Error::warning, "Coff2Cod::doNextFile()",
                      "Could not open source file '" + printableText(fileName) +
                          "'.\nThis file will not be present in the list file.");
        listIncludesOfUnlisted(coff, index);
        getEofIndex(index);
        return false;
    }
    ++cDepth;
    cPendingWords = 1;
    // The file column shows the name as messages do: a line end in it would split every line of the
    // file, and the listing's lines would no longer match the line records.
    const std::string shownName = printableText(fileName);
    const std::string ending = shownName + EOL + std::string(ENDING_COPY, '\0');
    // The line map's entries of this file, met in line order.
    const bool keyed = fileEntry <= UINT32_MAX;
    ListedFile file{.entry = fileEntry,
                    .keyBase = keyed ? lineKey(fileEntry, 0) : 0,
                    .lastKeyedLine = keyed ? 0xFFFFul : 0ul,
                    .sourceNumber = sourceNumber,
                    .name = shownName,
                    .ending = ending,
                    .lines = &source};
    setCursor(file, firstLineEntry(lineKey(fileEntry, 0)));
    while (listLines(file, index)) {
        // The count is the file's own: what an include leaves pending is no word of this file.
        const uint8_t pending = cPendingWords;
        doNextFile(coff, index);
        cPendingWords = pending;
    }
    --cDepth;
    getEofIndex(index);
    return true;
}

// Apart from doNextFile, whose strings and recursion would weigh on the loop that every line passes.
bool Coff2Cod::listLines(ListedFile& file, unsigned long index) {
    if (isPlainFile(file, index) && listPlainLines(file))
        return false;
    while (!listingStopped() && file.lines->nextLine(file.text)) {
        const unsigned long line = ++file.line;
        if (cListSwitches)
            updateListOn(index, line);
        if (cListOn)
            listSourceLine(file);
        if (hasInclude(index, line))
            return true;
    }
    return false;
}

bool Coff2Cod::isPlainFile(const ListedFile& file, unsigned long index) {
    if (cListSwitches || !cListOn || cPageLength != 0 || !cLinesInOrder || cDevice.pageShift < 0 ||
        file.name.size() + 2 > ENDING_COPY)
        return false;
    nextFileOrEof(index);
    return cNoIncludeFrom == index;
}

[[gnu::always_inline]] inline void Coff2Cod::takePlaces(const ListedFile& file, PlainPlaces& places,
                                                        PlainBounds& bounds) {
    const std::string_view unread = file.lines->unread();
    places.at = unread.data();
    bounds.end = unread.data() + unread.size();
    places.out = cListFile->space(BufferedOutput::MAX_SPACE);
    places.line = file.line;
    places.record = file.record;
    bounds.sectionEnd = file.sectionEnd;
    places.cursorKey = file.cursorKey;
    const Section* section = file.section;
    bounds.bytes = section ? section->bytes : nullptr;
    bounds.first = section ? section->first : 0;
    const uint64_t size = section ? section->size : 0;
    bounds.table = cLineTable;
    const uint64_t pairLocations =
        size < 4 ? 0 : std::min(section->locations, (size - 4) / cDevice.bytesPerWord + 1);
    const uint64_t plainFirst = std::max(bounds.first, cTablePageFirst);
    const uint64_t plainEnd = std::min(
        {bounds.first + pairLocations, uint64_t{cTablePageFirst} + cTablePageWords, uint64_t{0x1000000}});
    bounds.plainFirst = static_cast<uint32_t>(plainFirst);
    bounds.plainLocations = plainEnd > plainFirst ? static_cast<uint32_t>(plainEnd - plainFirst) : 0;
    places.pending = cPendingWords;
    places.addressHigh = cAddressHigh;
    std::memcpy(&places.highDigits, cAddressHighDigits, sizeof places.highDigits);
}

[[gnu::always_inline]] inline void Coff2Cod::handPlaces(ListedFile& file, const PlainPlaces& places) {
    file.lines->passTo(places.at);
    cListFile->filled(places.out);
    file.line = places.line;
    file.record = places.record;
    file.cursorKey = places.cursorKey;
    cPendingWords = places.pending;
    cAddressHigh = places.addressHigh;
    std::memcpy(cAddressHighDigits, &places.highDigits, sizeof places.highDigits);
}

[[gnu::always_inline]] inline bool Coff2Cod::listWordsOfLine(ListedFile& file, uint64_t key,
                                                             bool listedCode) {
    for (; file.cursorKey == key; advanceCursor(file)) {
        const Section& section = *file.section;
        const uint32_t location = file.record->l_paddr;
        // A record whose address lies outside its section's data has no word to show.
        if (!section.holds(location))
            continue;
        listCodeWord(file, location, section, !listedCode);
        listedCode = true;
    }
    return listedCode;
}

void Coff2Cod::listFurtherWords(ListedFile& file) {
    listWordsOfLine(file, file.keyBase | file.line, true);
}

bool Coff2Cod::listNextLine(ListedFile& file) {
    if (!file.lines->nextLine(file.text))
        return false;
    ++file.line;
    listSourceLine(file);
    return !listingStopped();
}

char* Coff2Cod::listShiftedWord(std::string_view text, char* line, CodeWord code, size_t disassembly,
                                const ListedFile* file) {
    char shown[DISASM_ROOM];
    std::memcpy(shown, line + DISASSEMBLY_COLUMN, disassembly);
    const SourceText source = file ? SourceText{text, file->lines} : SourceText{};
    writeShiftedBodyLine(line, &code, std::string_view(shown, disassembly), source,
                         file ? file->name : std::string_view());
    return cListFile->space(BufferedOutput::MAX_SPACE);
}

namespace {
// The blanks before a body line's source column, in three wide stores of one value, where a copy of
// blanks from memory loaded them again at every line.
constexpr size_t BLANKS_COPY = 48;
static_assert(BLANKS_COPY >= SOURCE_COLUMN);
[[gnu::always_inline]] inline void putLeadingBlanks(char* p) {
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    for (size_t at = 0; at < BLANKS_COPY; at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), blanks);
#else
    std::memset(p, ' ', BLANKS_COPY);
#endif
}

} // namespace

size_t Coff2Cod::disassembleUnkept(char* line, uint32_t address, uint16_t word, uint16_t next) {
    return putValueAndDisassembly(line, address, word, next);
}

// listCodeWord and writeBodyLine of a word, with the places in variables; the first word of a line shows
// its source text, whose first characters `start` holds.
template <bool FIRST, class Start>
[[gnu::always_inline]] inline void
Coff2Cod::listPlainWord(const ListedFile& file, const PlainBounds& bounds, PlainPlaces& places,
                        uint32_t location, uint16_t line, std::string_view text, const Start& start) {
    bounds.table->push_back(LineInfo(bounds.sourceNumber,
                                     FIRST ? uint8_t{LineInfo::FIRST_WORD} : uint8_t{LineInfo::FURTHER_WORD},
                                     line, static_cast<uint16_t>(location)));
    const uint8_t* const bytes = bounds.bytes + uint64_t{location - bounds.first} * bounds.bytesPerWord;
    const auto word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    const auto next = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    char* const p = places.out;
    putLeadingBlanks(p);
    if (places.pending > 0)
        --places.pending;
    if (places.pending == 0) {
        const ShownWord* shownWords = cShownWords[word >> 8].get();
        const ShownWord* shown = shownWords ? &shownWords[word & 0xFF] : nullptr;
        // A kept line is never longer than its column; one made each time may be.
        static_assert(sizeof ShownWord::text <= DISASSEMBLY_WIDTH);
        if (shown && shown->length != 0 && (shown->kind == ShownWord::ALONE || shown->next == next)) {
            std::memcpy(p + VALUE_COLUMN, shown->value, sizeof shown->value);
            std::memcpy(p + DISASSEMBLY_COLUMN, shown->text, sizeof shown->text);
            places.pending = shown->wordsUsed;
        } else {
            cPendingWords = 0;
            const size_t disassembly = disassembleUnkept(p, location, word, next);
            places.pending = cPendingWords;
            if (disassembly > DISASSEMBLY_WIDTH) {
                places.out = listShiftedWord(text, p, {location, word}, disassembly, FIRST ? &file : nullptr);
                return;
            }
        }
    } else {
        putFourDigits(p + VALUE_COLUMN, word);
    }
    if (location >> 8 != places.addressHigh) {
        places.addressHigh = location >> 8;
        char digits[4];
        putFourDigits(digits, static_cast<uint16_t>(places.addressHigh));
        std::memcpy(&places.highDigits, digits, sizeof digits);
    }
    std::memcpy(p, &places.highDigits, sizeof places.highDigits);
    std::memcpy(p + 4, HEX_PAIRS.text[location & 0xFF], 2);
    char* const end = p + SOURCE_COLUMN + SOURCE_WIDTH;
    if constexpr (FIRST) {
        start.putSourceColumn(p + SOURCE_COLUMN, text.size());
        *end = ' ';
        places.out = putShortEnding(end + 1, bounds.ending, bounds.endingLength);
    } else {
        std::memset(p + SOURCE_COLUMN, ' ', SOURCE_WIDTH + 1);
        places.out = putText(end + 1, EOL);
    }
}

// Whether a word at `location` is one the plain lines list: whole in its section's data with the word
// after it, in the page of the line table at hand, of an address of six digits.
[[gnu::always_inline]] inline bool Coff2Cod::isPlainWord(const PlainBounds& bounds, uint32_t location) {
    return location - bounds.plainFirst < bounds.plainLocations;
}

// The words after the first of a plain line, up to the next line's record; LINE when they all were.
template <class Start>
[[gnu::always_inline]] inline Coff2Cod::PlainStop
Coff2Cod::listPlainFurtherWords(const ListedFile& file, const PlainBounds& bounds, PlainPlaces& places,
                                std::string_view text, const Start& start) {
    const uint64_t key = places.cursorKey;
    do {
        const uint32_t location = places.record->l_paddr;
        if (!isPlainWord(bounds, location) || places.out >= bounds.outEnd)
            return PlainStop::FURTHER_WORDS;
        listPlainWord<false>(file, bounds, places, location, static_cast<uint16_t>(key), text, start);
        if (++places.record == bounds.sectionEnd)
            return PlainStop::SECTION_END;
        places.cursorKey = lineKey(places.record->l_srcndx, places.record->l_lnno);
    } while (places.cursorKey == key);
    return PlainStop::LINE;
}

// The run works on a copy of the places, which stays in registers, where the places themselves, which
// the steps after each stop reach, would be read again after every character stored; the bounds, read
// once or twice a line, are left in memory, where they leave the registers to the places.
Coff2Cod::PlainStop Coff2Cod::listPlainRun(const ListedFile& file, const PlainBounds& bounds,
                                           PlainPlaces& kept) {
    if (kept.line >= bounds.lastKeyedLine)
        return PlainStop::KEYS_END;
    PlainPlaces places = kept;
    // The line's key stands for its number, which is its low 16 bits.
    const uint64_t lastKey = bounds.keyBase | bounds.lastKeyedLine;
    uint64_t key = bounds.keyBase | places.line;
    PlainStop stop;
    for (;;) {
        if (places.out >= bounds.outEnd) {
            stop = PlainStop::CHUNK;
            break;
        }
        if (key >= lastKey) {
            stop = PlainStop::KEYS_END;
            break;
        }
        const LineStart start(places.at);
        const size_t lineEnd = start.lineEnd();
        // A line end past the characters read is none; without one among the first characters, the line
        // is longer than its column.
        const char* const next = places.at + lineEnd + 1;
        if (next > bounds.end) [[unlikely]] {
            stop = PlainStop::LINE;
            break;
        }
        size_t length = lineEnd;
        if (length > 0 && places.at[length - 1] == '\r')
            --length;
        if (length > SOURCE_WIDTH || places.cursorKey <= key) [[unlikely]] {
            stop = PlainStop::LINE;
            break;
        }
        const std::string_view text(places.at, length);
        if (places.cursorKey != key + 1) {
            places.at = next;
            ++key;
            bounds.noCodeTable->push_back(
                LineInfo(bounds.sourceNumber, uint8_t{LineInfo::NO_CODE}, static_cast<uint16_t>(key), 0));
            char* const p = places.out;
            putLeadingBlanks(p);
            start.putSourceColumn(p + SOURCE_COLUMN, text.size());
            p[SOURCE_COLUMN + SOURCE_WIDTH] = ' ';
            places.out =
                putShortEnding(p + SOURCE_COLUMN + SOURCE_WIDTH + 1, bounds.ending, bounds.endingLength);
            continue;
        }
        const uint32_t location = places.record->l_paddr;
        if (!isPlainWord(bounds, location)) {
            stop = PlainStop::LINE;
            break;
        }
        places.at = next;
        ++key;
        listPlainWord<true>(file, bounds, places, location, static_cast<uint16_t>(key), text, start);
        if (++places.record == bounds.sectionEnd) {
            stop = PlainStop::SECTION_END;
            break;
        }
        places.cursorKey = lineKey(places.record->l_srcndx, places.record->l_lnno);
        // Mostly a line has one word; the words after the first have a loop of their own, apart from the
        // lines' one.
        if (places.cursorKey == key) [[unlikely]] {
            stop = listPlainFurtherWords(file, bounds, places, text, start);
            if (stop != PlainStop::LINE)
                break;
        }
    }
    places.line = static_cast<unsigned long>(key - bounds.keyBase);
    kept = places;
    return stop;
}

// The lines of a plain file, in runs of plain lines, each other line or word listed the general way with
// the places handed back. True at the end of the file or when the listing stopped; false when the lines
// from the next one on have no keys in the line map, and are left to listLines.
bool Coff2Cod::listPlainLines(ListedFile& file) {
    PlainPlaces places;
    PlainBounds bounds;
    bounds.outEnd = cListFile->chunkEnd();
    bounds.noCodeTable = &cCod.cLineInfoTables[0];
    bounds.keyBase = file.keyBase;
    bounds.lastKeyedLine = file.lastKeyedLine;
    bounds.ending = file.ending.data();
    bounds.endingLength = file.name.size() + 2;
    bounds.sourceNumber = static_cast<uint8_t>(file.sourceNumber);
    bounds.bytesPerWord = cDevice.bytesPerWord;
    for (;;) {
        takePlaces(file, places, bounds);
        if (listingStopped())
            return true;
        const PlainStop stop = listPlainRun(file, bounds, places);
        handPlaces(file, places);
        switch (stop) {
        case PlainStop::KEYS_END:
            return false;
        case PlainStop::LINE:
            if (!listNextLine(file))
                return true;
            break;
        case PlainStop::SECTION_END:
            advanceCursorFurther(file);
            listFurtherWords(file);
            break;
        case PlainStop::FURTHER_WORDS:
            listFurtherWords(file);
            break;
        case PlainStop::CHUNK:
            break;
        }
    }
}

// A file that could not be read contributes no lines, but the files it includes are listed in its place
// and its own ".eof" still closes it, so that the files after it stay where they belong.
void Coff2Cod::listIncludesOfUnlisted(const Coff& coff, unsigned long& index) {
    ++cDepth;
    while (!listingStopped()) {
        size_t next = cMarks->nextFileOrEof(index);
        if (next >= cMarks->limit() || cMarks->kind(next) != ListingMarks::file ||
            !cMarks->isListedFile(next))
            break;
        doNextFile(coff, index);
    }
    --cDepth;
}

// The first entry of the line map whose key is not below `key`, found by halving.
size_t Coff2Cod::firstLineEntry(uint64_t key) const {
    size_t low = 0;
    size_t high = cLineRecords;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (keyOf(lineEntry(middle)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Made part of its one caller, as it runs for every code word and the call took a good part of its time.
[[gnu::always_inline]] inline void Coff2Cod::listCodeWord(const ListedFile& file, uint32_t location,
                                                          const Section& section, bool first) {
    const uint64_t offset = uint64_t{location - section.first} * cDevice.bytesPerWord;
    const uint8_t flags = first ? LineInfo::FIRST_WORD : LineInfo::FURTHER_WORD;
    lineTableFor(location).emplace_back(static_cast<uint8_t>(file.sourceNumber), flags,
                                        static_cast<uint16_t>(file.line), static_cast<uint16_t>(location));
    const auto [word, word2] = wordsAt(section.bytes, section.size, offset);
    char* const p = startBodyLine();
    // The second word of a two-word instruction is listed without disassembly; a word that is no
    // instruction leaves nothing pending, so the next word is disassembled again.
    size_t disassembly = 0;
    if (cPendingWords > 0)
        --cPendingWords;
    if (cPendingWords == 0)
        disassembly = putValueAndDisassembly(p, location, word, word2);
    else
        putFourDigits(p + VALUE_COLUMN, word);
    // Only the line of the first word shows the source line.
    const CodeWord code{location, word};
    writeBodyLine(p, &code, disassembly, first ? &file : nullptr);
    doBanner();
}

// Made part of listLines, its one caller.
[[gnu::always_inline]] inline void Coff2Cod::listSourceLine(ListedFile& file) {
    bool listedCode = false;
    // The line map's keys are 16-bit line numbers, so longer files show no code past line 65535.
    if (file.line <= file.lastKeyedLine) {
        const uint64_t key = file.keyBase | file.line;
        while (file.cursorKey < key)
            advanceCursor(file);
        listedCode = listWordsOfLine(file, key, false);
    }
    if (listedCode)
        return;
    cCod.cLineInfoTables[0].emplace_back(static_cast<uint8_t>(file.sourceNumber), LineInfo::NO_CODE,
                                         static_cast<uint16_t>(file.line), 0);
    writeBodyLine(startBodyLine(), nullptr, 0, &file);
    doBanner();
}

// A page's table; the first one's for a location beyond the last page.
size_t Coff2Cod::lineTableOf(uint32_t location) const {
    const size_t page =
        cDevice.pageShift >= 0 ? location >> cDevice.pageShift : location / cDevice.wordsPerPage;
    return page < cCod.cLineInfoTables.size() ? page : 0;
}

void Coff2Cod::findLineTable(uint32_t location) {
    const size_t table = lineTableOf(location);
    cLineTable = &cCod.cLineInfoTables[table];
    const uint64_t first = uint64_t{table} * cDevice.wordsPerPage;
    // The first table also takes the locations past the last page, which are not kept.
    const bool holdsLocation = location >= first && location - first < cDevice.wordsPerPage;
    cTablePageFirst = holdsLocation ? static_cast<uint32_t>(first) : 0;
    cTablePageWords = holdsLocation ? cDevice.wordsPerPage : 0;
    // A page's words mostly have a record each, and there are at most as many code records as line
    // numbers: room for them is made once, when the page is first met, as growing by doubling copied
    // every record once more. Later, when pages take turns, the table grows as it would.
    const size_t room = std::min<size_t>(cDevice.wordsPerPage, cLineRecords);
    if (holdsLocation && cLineTable->capacity() < room)
        cLineTable->reserve(cLineTable->size() + room);
}

void Coff2Cod::addBannerRecord() {
    cCod.cLineInfoTables[0].emplace_back(0, LineInfo::HEADING, 1, 0);
}

// Every banner adds eight heading records: one per written line, the time line counting twice (the
// time text ends with a line end of its own), and on the first page one in place of the form feed.
void Coff2Cod::lstBanner(bool firstPage) {
    if (firstPage)
        cBannerTime = static_cast<int64_t>(std::time(nullptr));
    addBannerRecord();
    if (!firstPage) {
        cListFile->append("\f");
        cListFile->append(EOL);
    }
    std::string time;
    ctimeText(cBannerTime, time);
    const std::string lines[] = {Version::coff2cod(),
                                 Version::notice(),
                                 "Listing File Generated: " + time + EOL,
                                 "",
                                 COLUMN_HEADER,
                                 DASHES};
    for (const std::string& line : lines) {
        cListFile->append(line);
        cListFile->append(EOL);
        addBannerRecord();
    }
    addBannerRecord();
}

// Made part of listCodeWord, whose every disassembled word passes here.
[[gnu::always_inline]] inline size_t Coff2Cod::putValueAndDisassembly(char* line, uint32_t address,
                                                                      uint16_t word, uint16_t next) {
    char* const at = line + DISASSEMBLY_COLUMN;
    const ShownWord* words = cShownWords[word >> 8].get();
    const ShownWord* shown = words ? &words[word & 0xFF] : nullptr;
    if (shown && shown->length != 0 && (shown->kind == ShownWord::ALONE || shown->next == next)) {
        std::memcpy(line + VALUE_COLUMN, shown->value, sizeof shown->value);
        std::memcpy(at, shown->text, sizeof shown->text);
        cPendingWords = shown->wordsUsed;
        return shown->length;
    }
    putFourDigits(line + VALUE_COLUMN, word);
    if (shown && shown->kind == ShownWord::MADE_EACH_TIME)
        return disasmInto(at, address, word, next, &cPendingWords, cDevice.instSet, cDevice.extended);
    return disassembleWord(at, address, word, next);
}

// A word met for the first time, or a two-word instruction before another word than the one kept. The
// disassembler keeps the lines that depend on the word alone, and those that depend on both words alone,
// so those are the lines kept here too; of a two-word instruction, the pair met last.
size_t Coff2Cod::disassembleWord(char* at, uint32_t address, uint16_t word, uint16_t next) {
    ShownWords& words = cShownWords[word >> 8];
    if (!words)
        words = std::make_unique<ShownWord[]>(0x100);
    ShownWord& shown = words[word & 0xFF];
    putFourDigits(shown.value, word);
    if (!isOpcodeValid(word, cDevice.instSet, cDevice.extended)) {
        const std::string_view text = ILLEGAL_OPCODE;
        static_assert(std::char_traits<char>::length(ILLEGAL_OPCODE) <= sizeof shown.text);
        std::memset(shown.text, ' ', sizeof shown.text);
        putText(shown.text, text);
        shown.length = static_cast<uint8_t>(text.size());
        shown.wordsUsed = 0;
        shown.kind = ShownWord::ALONE;
        putText(at, text);
        return text.size();
    }
    const size_t length =
        disasmInto(at, address, word, next, &cPendingWords, cDevice.instSet, cDevice.extended);
    size_t keptLength = 0;
    const char* kept = nullptr;
    if (shown.kind != ShownWord::WITH_NEXT) {
        kept = keptDisasmLine(word, cDevice.instSet, cDevice.extended, &keptLength);
        shown.kind = ShownWord::ALONE;
    }
    if (!kept) {
        uint8_t wordsUsed = 0;
        kept = keptDisasmPair(word, next, cDevice.instSet, cDevice.extended, &keptLength, &wordsUsed);
        shown.kind = ShownWord::WITH_NEXT;
    }
    if (!kept || keptLength > sizeof shown.text) {
        shown.kind = ShownWord::MADE_EACH_TIME;
        shown.length = 0;
        return length;
    }
    std::memset(shown.text, ' ', sizeof shown.text);
    std::memcpy(shown.text, kept, keptLength);
    shown.length = static_cast<uint8_t>(keptLength);
    shown.wordsUsed = cPendingWords;
    shown.next = next;
    return length;
}

[[gnu::always_inline]] inline void Coff2Cod::putAddressDigits(char* p, uint32_t address) {
    if (address >> 8 != cAddressHigh) {
        cAddressHigh = address >> 8;
        putFourDigits(cAddressHighDigits, static_cast<uint16_t>(cAddressHigh));
    }
    std::memcpy(p, cAddressHighDigits, sizeof cAddressHighDigits);
    std::memcpy(p + 4, HEX_PAIRS.text[address & 0xFF], 2);
}

// Blanks before the source text, with the disassembly still to be written over them (with at most blanks
// after it, up into the source column), and the source column after them.
[[gnu::always_inline]] inline char* Coff2Cod::startBodyLine() {
    char* const p = cListFile->space(BufferedOutput::MAX_SPACE);
    std::memset(p, ' ', SOURCE_COLUMN);
    static_assert(DISASSEMBLY_COLUMN + DISASM_ROOM <= SOURCE_COLUMN + SOURCE_WIDTH + 1);
    return p;
}

// "%-6s   %-6s   %-24s %-80s %-s" and a line end, written without formatted printing: every line of the
// listing passes here. Mostly every column is in its usual place: the line is blanks with each field
// written over them, the disassembly straight from the disassembler. Made part of each caller, where it
// is known whether the line has a code word and a source line, so that each kind of line takes only its
// own steps.
[[gnu::always_inline]] inline void Coff2Cod::writeBodyLine(char* p, const CodeWord* code, size_t disassembly,
                                                           const ListedFile* file) {
    const std::string_view text = file ? file->text : std::string_view();
    SourceLines* const rest = file ? file->lines : nullptr;
    const std::string_view fileName = file ? file->name : std::string_view();
    // A line longer than the reader's buffer comes in pieces, and needs no padding; its first piece is
    // longer than the column.
    static_assert(SourceLines::SHORTEST_FIRST_PIECE > SOURCE_WIDTH);
    if (text.size() <= SOURCE_WIDTH && fileName.size() <= FILE_NAME_SPACE &&
        (!code || (code->address <= 0xFFFFFF && disassembly <= DISASSEMBLY_WIDTH))) {
        if (code) {
            putAddressDigits(p, code->address);
        }
        char* end = p + SOURCE_COLUMN + SOURCE_WIDTH;
        if (file) {
            // The blanks past the column go under the separator, the ending and the space after the
            // line, which the next line overwrites.
            static_assert(SOURCE_COLUMN + 2 * SOURCE_WIDTH <= BufferedOutput::MAX_SPACE);
            putSourceColumn(p + SOURCE_COLUMN, text);
            *end = ' ';
            end = putEnding(end + 1, file->ending, fileName.size() + 2);
        } else {
            std::memset(p + SOURCE_COLUMN, ' ', SOURCE_WIDTH + 1);
            end = putText(end + 1, EOL);
        }
        cListFile->filled(end);
        return;
    }
    char shown[DISASM_ROOM];
    std::memcpy(shown, p + DISASSEMBLY_COLUMN, disassembly);
    writeShiftedBodyLine(p, code, std::string_view(shown, disassembly), {text, rest}, fileName);
}

// A line whose long fields push the columns after them aside, or whose source text comes in pieces: field
// after field.
void Coff2Cod::writeShiftedBodyLine(char* p, const CodeWord* code, std::string_view disassembly,
                                    const SourceText& source, std::string_view fileName) {
    // Before the source text, at most 8 address digits, 4 value digits and a disassembly line of fewer
    // than 80 characters.
    if (code) {
        p = putHex(p, code->address, 6);
        std::memset(p, ' ', 3);
        p = putHex(p + 3, code->value, 4);
        std::memset(p, ' ', 5);
        p = putPadded(p + 5, disassembly, DISASSEMBLY_WIDTH);
        *p++ = ' ';
    } else {
        std::memset(p, ' ', SOURCE_COLUMN);
        p += SOURCE_COLUMN;
    }
    const bool whole = !source.rest || !source.rest->hasMorePieces();
    if (whole && source.first.size() <= SOURCE_WIDTH && fileName.size() <= FILE_NAME_SPACE) {
        std::memset(p, ' ', SOURCE_WIDTH + 1);
        putText(p, source.first);
        p = putText(p + SOURCE_WIDTH + 1, fileName);
        std::memcpy(p, EOL, 2);
        cListFile->filled(p + 2);
        return;
    }
    cListFile->filled(p);
    size_t length = source.first.size();
    cListFile->append(source.first);
    std::string_view piece;
    while (source.rest && source.rest->nextPiece(piece)) {
        cListFile->append(piece);
        length += piece.size();
    }
    if (length < SOURCE_WIDTH)
        cListFile->append(SOURCE_WIDTH - length, ' ');
    cListFile->append(" ");
    cListFile->append(fileName);
    cListFile->append(EOL);
}
