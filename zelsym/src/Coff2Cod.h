#pragma once
// The COFF-to-COD transformation: an executable in memory becomes a COD model (identification, code
// blocks per 64 KB page, memory maps, source names, symbols) and, unless asked not to, a listing file that
// interleaves source lines with addresses, code words and disassembly, adding the COD line records as it
// goes.
#include "BufferedOutput.h"
#include "Cod.h"
#include "Coff.h"
#include "ListingMarks.h"
#include "SourceLines.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Coff2Cod {
public:
    // Limits of the file format that the transformation checks before it fills a record.
    static constexpr size_t MAX_SOURCE_FILES = 256;
    static constexpr size_t MAX_SOURCE_NAME = 62;
    // Include files nest at most this deep in a listing.
    static constexpr int MAX_INCLUDE_DEPTH = 256;

    Coff2Cod();
    ~Coff2Cod();

    // The model, owned by this object, or null after a reported error. When a listing is asked for, it is
    // complete and in place when this returns the model.
    Cod* transform(const Coff& coff, int listingPageLength, bool noListing);

    // The steps of transform.
    void createDirectory(const Coff& coff);
    bool createRawDataAndMemoryMap(const Coff& coff);
    bool createSourceFileInfo(const Coff& coff);
    void createSymbolTables(const Coff& coff);
    static std::vector<bool> programMemorySections(const Coff& coff);
    static bool isCodSymbol(const Coff& coff, size_t index);
    void buildLineMap(const Coff& coff);
    bool createListFile(const Coff& coff);

    // The output files beside the executable: its directory as given, its base name, ".cod" or ".lst".
    static std::string outputFileName(const std::string& coffFileName, const char* extension);
    const std::string& codFileName() const { return cCodFileName; }

private:
    bool replacesInput(const std::string& input, const char* kind) const;
    bool codFileReplacesListing() const;

    struct Section {
        const scnhdr* header = nullptr;
        // The bytes of its data, null when it has none.
        const uint8_t* bytes = nullptr;
        uint64_t size = 0;
        const std::string* name = nullptr;
        const coff_lineno* lines = nullptr;
        // Its records, and the line map's entry of the first when the records are in order.
        uint32_t records = 0;
        size_t firstEntry = 0;
        // The first location of the section and how many its data holds, at least in part, up to the
        // last location of 32 bits, so that a location below the first is one more than all of them.
        uint32_t first = 0;
        uint64_t locations = 0;
        bool holds(uint32_t location) const { return static_cast<uint32_t>(location - first) < locations; }
    };
    struct Device {
        int procIndex = 0;
        int instSet = 0;
        uint32_t bytesPerWord = 0;
        int extended = 0;
        // A page of COD_PAGE_BYTES holds this many words, and when they are a power of two, a location's
        // page is this shift away.
        uint32_t wordsPerPage = 0;
        int pageShift = -1;
    };

    Device deviceOf(const Coff& coff) const;
    bool addSectionBytes(const std::string& name, uint64_t firstByte, const Data& data);

    // The listing.
    bool doNextFile(const Coff& coff, unsigned long& index);
    bool getNextFileIndex(unsigned long& index) const;
    bool getEofIndex(unsigned long& index) const;
    // Asked at every source line, mostly from the same start and of a mark that is no listed file.
    bool hasInclude(unsigned long start, unsigned long line) {
        if (start == cNoIncludeFrom)
            return false;
        return includes(start, line);
    }
    bool includes(unsigned long start, unsigned long line);
    size_t nextFileOrEof(unsigned long start);
    void updateListOn(unsigned long start, unsigned long line);
    void listIncludesOfUnlisted(const Coff& coff, unsigned long& index);
    // A source line to list: its first piece, and where the rest of it comes from.
    struct SourceText {
        std::string_view first;
        SourceLines* rest = nullptr;
    };
    // An entry of the line map (below): a section and one of its line-number records.
    struct LineEntry {
        uint32_t section; // in cLineSections
        uint32_t record;  // in the section's line numbers
    };
    // A source file as it is listed: its ".file" entry, its number among the source names, its name as
    // shown and its lines, the first entry of the line map not passed yet, and the line being listed, its
    // number and its first piece. One object goes down the calls of every line, so that their arguments
    // stay few.
    struct ListedFile {
        unsigned long entry;
        // The line map's keys of its lines are this base and the line number, up to this line: 65535, or
        // 0 when the entry is too large for a key.
        uint64_t keyBase;
        unsigned long lastKeyedLine;
        int sourceNumber;
        std::string_view name;
        // The name and a line end, then at least 64 characters of anything, so that the line's ending
        // is copied in pieces of a fixed size.
        std::string_view ending;
        SourceLines* lines;
        // The cursor's index in the line map, kept up to date only when the records are not in order.
        size_t cursor = 0;
        // While the cursor is in the map: the entry's section and record, and the end of the records that
        // follow it in the map: of its section when the records are in order, else the record's own.
        const Section* section = nullptr;
        const coff_lineno* record = nullptr;
        const coff_lineno* sectionEnd = nullptr;
        uint64_t cursorKey = 0; // of the entry at the cursor, above every key past the map's end
        unsigned long line = 0;
        std::string_view text = {};
    };
    // The file's lines from the next one on, up to the end or a line that includes a file: true after
    // such a line.
    bool listLines(ListedFile& file, unsigned long index);
    void listSourceLine(ListedFile& file);
    void setCursor(ListedFile& file, size_t cursor) const {
        file.cursor = cursor;
        if (cursor >= cLineRecords) {
            file.cursorKey = UINT64_MAX;
            return;
        }
        pointCursorAt(file, lineEntry(cursor));
    }
    void pointCursorAt(ListedFile& file, const LineEntry& entry) const {
        const Section& section = cLineSections[entry.section];
        file.section = &section;
        file.record = section.lines + entry.record;
        file.sectionEnd = cLinesInOrder ? section.lines + section.records : file.record + 1;
        file.cursorKey = lineKey(file.record->l_srcndx, file.record->l_lnno);
    }
    // Run at every record: in order, the next record mostly follows in the same section, and then only
    // the record moves.
    void advanceCursor(ListedFile& file) const {
        if (++file.record < file.sectionEnd) {
            file.cursorKey = lineKey(file.record->l_srcndx, file.record->l_lnno);
            return;
        }
        advanceCursorFurther(file);
    }
    // In order, to the first record of the next section; else to the map's next entry.
    void advanceCursorFurther(ListedFile& file) const {
        if (cLinesInOrder) {
            const auto section = static_cast<uint32_t>(file.section - cLineSections.data()) + 1;
            if (section < cLineSections.size())
                pointCursorAt(file, {section, 0});
            else
                file.cursorKey = UINT64_MAX;
            return;
        }
        if (++file.cursor < cLineRecords)
            pointCursorAt(file, cLineMap[file.cursor]);
        else
            file.cursorKey = UINT64_MAX;
    }
    void listCodeWord(const ListedFile& file, uint32_t location, const Section& section, bool first);
    // The address and value of a code word's line.
    struct CodeWord {
        uint32_t address;
        uint16_t value;
    };
    // Whether nothing but its lines and their code can come between the file's lines from `index` on:
    // no listing switch, no include, no banner; and whether its records and pages are of the kind the
    // plain lines take.
    bool isPlainFile(const ListedFile& file, unsigned long index);
    // What the plain lines keep in variables of their own while they are listed, and hand back to the
    // members each other step works with: the reader's, the output's and the cursor's places, the pending
    // words and the address's high digits.
    struct PlainPlaces {
        const char* at;
        char* out;
        unsigned long line;
        const coff_lineno* record;
        uint64_t cursorKey;
        uint32_t addressHigh;
        uint32_t highDigits;
        uint8_t pending;
    };
    // What the plain lines read as they go and never change: the ends of the reader's characters, of the
    // output's chunk and of the cursor's section, the section's data and first location, the locations
    // whose words the plain lines list (those in the section's data with the word after them, in the
    // page of the line table at hand, and of six digits), that table and the first one, which takes the
    // lines without code; and of the file, its keys, its lines' ending and its number among the source
    // names.
    struct PlainBounds {
        const char* end;
        const char* outEnd;
        const coff_lineno* sectionEnd;
        const uint8_t* bytes;
        uint32_t first;
        uint32_t plainFirst;
        uint32_t plainLocations;
        uint32_t bytesPerWord;
        std::vector<LineInfo>* table;
        std::vector<LineInfo>* noCodeTable;
        uint64_t keyBase;
        unsigned long lastKeyedLine;
        const char* ending;
        size_t endingLength;
        uint8_t sourceNumber;
    };
    bool listPlainLines(ListedFile& file);
    void takePlaces(const ListedFile& file, PlainPlaces& places, PlainBounds& bounds);
    void handPlaces(ListedFile& file, const PlainPlaces& places);
    // Why the plain lines stopped: the next line or the next word of the line is not plain, the cursor
    // passed its section's last record, the output's chunk is full, or the lines from the next one on
    // have no keys in the line map.
    enum class PlainStop : uint8_t { LINE, FURTHER_WORDS, SECTION_END, CHUNK, KEYS_END };
    // The plain lines from the places on, up to one that is not; the places are those it stopped at.
    PlainStop listPlainRun(const ListedFile& file, const PlainBounds& bounds, PlainPlaces& kept);
    // A word known to lie whole in its section's data and page, the first of its line or one after it.
    template <bool FIRST, class Start>
    void listPlainWord(const ListedFile& file, const PlainBounds& bounds, PlainPlaces& places,
                       uint32_t location, uint16_t line, std::string_view text, const Start& start);
    static bool isPlainWord(const PlainBounds& bounds, uint32_t location);
    // The words after the first of a plain line.
    template <class Start>
    PlainStop listPlainFurtherWords(const ListedFile& file, const PlainBounds& bounds, PlainPlaces& places,
                                    std::string_view text, const Start& start);
    // The words of the line of `key` from the cursor on, the first of them with the line's source text
    // unless a word of the line was listed before them; whether any was, then or before.
    bool listWordsOfLine(ListedFile& file, uint64_t key, bool listedCode);
    // The words of the current line from the cursor on, after its first word was listed.
    void listFurtherWords(ListedFile& file);
    // The next line of a plain file when it does not lie whole in the reader's buffer, from the members,
    // as listLines takes it; false when there is none, or the listing stopped.
    bool listNextLine(ListedFile& file);
    // The line of a word whose long fields push the columns after it aside, at `line`, as writeBodyLine
    // writes it, with the source text of the file when it is the first word of its line; where the
    // output goes on. The text comes first, so that it is passed in registers, where a copy in memory
    // was made at every word.
    char* listShiftedWord(std::string_view text, char* line, CodeWord code, size_t disassembly,
                          const ListedFile* file);
    // putValueAndDisassembly as a call of its own, for the few words of the plain lines that are not kept.
    size_t disassembleUnkept(char* line, uint32_t address, uint16_t word, uint16_t next);
    // The directory whose line table takes the records of a location.
    size_t lineTableOf(uint32_t location) const;
    // That table. Code words come in address order, so the page of the last location asked is kept.
    std::vector<LineInfo>& lineTableFor(uint32_t location) {
        if (location - cTablePageFirst >= cTablePageWords)
            findLineTable(location);
        return *cLineTable;
    }
    void findLineTable(uint32_t location);
    void lstBanner(bool firstPage);
    // A banner after every page of the asked length.
    void doBanner() {
        if (cPageLength != 0 && ++cLineCount % cPageLength == 0)
            lstBanner(false);
    }
    // What the value and disassembly columns of a code word show, kept per word when the disassembly
    // depends on nothing but the word, or on nothing but the word and the one after it: a program
    // repeats its words and its two-word instructions, and a copy costs less than a call of the
    // disassembler and the value's digits. Blanks follow the text, so that it is copied in one piece.
    struct ShownWord {
        enum Kind : uint8_t {
            ALONE,         // the word's line, whatever follows it
            WITH_NEXT,     // the line of the word before `next`
            MADE_EACH_TIME // its line depends on its address, or is too long
        };
        char text[23];
        char value[4];
        uint8_t length;    // 0 while not kept
        uint8_t wordsUsed; // 1 or 2, or 0 for a word that is no instruction, which leaves none pending
        Kind kind;
        uint16_t next;
    };
    static_assert(sizeof(ShownWord) == 32);
    // The words of the same high byte, taken when the first of them is met.
    using ShownWords = std::unique_ptr<ShownWord[]>;
    // The value of the word at `address`, followed by `next`, in its column of the body line at `line`,
    // and its disassembly or what stands in its place in the next column, with room for DISASM_ROOM
    // characters, and the disassembly's length; its words become the pending ones.
    size_t putValueAndDisassembly(char* line, uint32_t address, uint16_t word, uint16_t next);
    // The disassembly of a word met for the first time, at `at`, and its length.
    size_t disassembleWord(char* at, uint32_t address, uint16_t word, uint16_t next);
    // The six digits of an address of at most six, at `p`.
    void putAddressDigits(char* p, uint32_t address);
    // The space of a body line, with blanks up to the source column.
    char* startBodyLine();
    // A body line at `p` of the code word, whose value and disassembly of `disassembly` characters are in
    // place, the source line of the file, or both; a line without a file shows no source text and no file
    // name.
    void writeBodyLine(char* p, const CodeWord* code, size_t disassembly, const ListedFile* file);
    void writeShiftedBodyLine(char* line, const CodeWord* code, std::string_view disassembly,
                              const SourceText& source, std::string_view fileName);
    // False, after reporting it, when the listing file could not be made or written.
    bool listingWritten(const CommitResult& result);
    bool listingStopped() const { return cListingFailed || !cListFile->ok(); }
    void addBannerRecord();

    Cod cCod;
    bool cListOn = true;
    int cPageLength = 0;
    int64_t cLineCount = 0;
    std::unique_ptr<BufferedOutput> cListFile;
    // The first ".file" or ".eof" entry from the start position asked for last, and when it is a listed
    // file, the line it is the include of.
    unsigned long cMarkFrom = 0;
    size_t cMark = SIZE_MAX;
    bool cMarkIsListedFile = false;
    // The start whose lines are known to include nothing, unless each line is traced; none while no
    // mark is known.
    unsigned long cNoIncludeFrom = ULONG_MAX;
    uint32_t cMarkIncline = 0;
    bool cListSwitches = false;
    std::map<int, int> cFileIndex;
    // The line map: every line-number record of a code section, ordered by the records' source file entry
    // and line, and within a line in the order the records were added. A program has a record for nearly
    // every code word, and its records mostly come in that order already: the map is then the records as
    // they stand, section after section, and only records out of order are given an index of entries.
    static uint64_t lineKey(uint64_t fileEntry, uint64_t line) { return fileEntry << 16 | line; }
    const coff_lineno& recordOf(const LineEntry& entry) const {
        return cLineSections[entry.section].lines[entry.record];
    }
    uint64_t keyOf(const LineEntry& entry) const {
        const coff_lineno& record = recordOf(entry);
        return lineKey(record.l_srcndx, record.l_lnno);
    }
    // Entry `k` of the line map, below cLineRecords.
    LineEntry lineEntry(size_t k) const;
    size_t firstLineEntry(uint64_t key) const;
    std::vector<Section> cLineSections;
    std::vector<LineEntry> cLineMap; // empty when the records are in order
    bool cLinesInOrder = true;
    size_t cLineRecords = 0;

    std::string cCodFileName;
    std::string cListFileName;
    Device cDevice;
    std::unique_ptr<ListingMarks> cMarks;
    int64_t cBannerTime = 0;
    uint8_t cPendingWords = 1;
    ShownWords cShownWords[0x100];
    // The code words' addresses mostly grow by a word, so that only the low digits change: the digits
    // of the address shifted by 8 last written, and that shifted address, none at first.
    char cAddressHighDigits[4] = {};
    uint32_t cAddressHigh = UINT32_MAX;
    // The line table last found and the locations of its page; none when it takes no page's locations.
    std::vector<LineInfo>* cLineTable = nullptr;
    uint32_t cTablePageFirst = 0;
    uint32_t cTablePageWords = 0;
    int cDepth = 0;
    bool cListingFailed = false;
    bool cTraceHasInclude = false;
};
