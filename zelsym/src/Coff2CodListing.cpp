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
#include <cstdio>
#include <cstring>
#include <ctime>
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
// The listing is handed to its file in pieces of about this size.
constexpr size_t WRITE_OUT_BYTES = 256 * 1024;

// At least `width` lower-case hexadecimal digits, as "%0*lx" gives them.
void formatHex(char* out, uint32_t value, int width) {
    char digits[9];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    int k = 0;
    for (; k < width - n; ++k)
        out[k] = '0';
    while (n > 0)
        out[k++] = digits[--n];
    out[k] = '\0';
}

void appendPadded(std::string& line, const char* text, size_t length, size_t width) {
    line.append(text, length);
    if (length < width)
        line.append(width - length, ' ');
}

// The 16-bit little-endian word at `offset`; bytes past the end of the data count as 0.
uint16_t wordAt(const Data& data, uint64_t offset) {
    uint16_t word = 0;
    if (offset < data.size())
        word = data.bytes()[offset];
    if (offset + 1 < data.size())
        word = static_cast<uint16_t>(word | data.bytes()[offset + 1] << 8);
    return word;
}

} // namespace

void Coff2Cod::buildLineMap(const Coff& coff) {
    cLine.clear();
    cLineSection.clear();
    size_t total = 0;
    for (const auto& [name, lines] : coff.cLineNum)
        total += lines.size();
    cLine.reserve(total);
    cLineSection.reserve(total);
    for (const auto& [name, header] : coff.cScnHdr) {
        if (Coff::getScnType(header) != Coff::code)
            continue;
        auto lines = coff.cLineNum.find(name);
        if (lines == coff.cLineNum.end())
            continue;
        Section section;
        auto data = coff.cRawData.find(name);
        if (data != coff.cRawData.end()) {
            section.header = &header;
            section.data = &data->second;
        }
        for (const coff_lineno& record : lines->second) {
            cLine.emplace_back(name, record);
            cLineSection.push_back(section);
        }
    }
    cLineOrder.clear();
    cLineOrder.reserve(cLine.size());
    for (size_t k = 0; k < cLine.size(); ++k)
        cLineOrder.push_back(
            {lineKey(cLine[k].cLineNo.l_srcndx, cLine[k].cLineNo.l_lnno), static_cast<uint32_t>(k)});
    // Line numbers usually come in order already.
    if (!std::is_sorted(cLineOrder.begin(), cLineOrder.end()))
        std::sort(cLineOrder.begin(), cLineOrder.end());
    if (Debug("Coff2Cod::buildLineMap")) {
        std::cout << "Coff2Cod::buildLineMap() - Dumping contents of cLine: " << std::endl;
        for (const LineKey& order : cLineOrder) {
            const LstLine& entry = cLine[order.entry];
            std::cout << "   srcndx=" << entry.cLineNo.l_srcndx << ",  linenum=" << entry.cLineNo.l_lnno
                      << ",  paddr=" << entry.cLineNo.l_paddr << ",  secName=" << entry.cSection << std::endl;
        }
    }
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
    cListFile = std::make_unique<StreamedFile>();
    if (!listingWritten(cListFile->open(cListFileName)))
        return false;
    cListText.clear();
    cListText.reserve(WRITE_OUT_BYTES + 4096);
    unsigned long index = 0;
    lstBanner(true);
    while (!cListingFailed && getNextFileIndex(index)) {
        cListOn = true;
        doNextFile(coff, index);
    }
    writeOut(true);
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
        cListFile.reset();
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

bool Coff2Cod::getEofIndex(unsigned long& index) const {
    size_t found = cMarks->nextEof(index);
    if (found < cMarks->limit()) {
        index = found + 1;
        return true;
    }
    index = std::max<unsigned long>(index, cMarks->limit());
    return false;
}

// The first ".list" or ".nolist" entry for this line before the next ".file" or ".eof" sets the switch.
void Coff2Cod::updateListOn(unsigned long start, unsigned long line) {
    size_t stop = cMarks->nextFileOrEof(start);
    size_t found = cMarks->listSwitch(start, stop, line);
    if (found < stop)
        cListOn = cMarks->kind(found) == ListingMarks::list;
}

// The first ".file" entry from `start`, unless an ".eof" comes first, is the include of this line.
bool Coff2Cod::hasInclude(unsigned long start, unsigned long line) const {
    if (cTraceHasInclude)
        std::cout << "Coff2Cod::hasInclude() - index=" << start << " line=" << line << std::endl;
    size_t found = cMarks->nextFileOrEof(start);
    if (found >= cMarks->limit() || cMarks->kind(found) != ListingMarks::file || !cMarks->isListedFile(found))
        return false;
    uint32_t incline = cMarks->fileAux(found).x_incline;
    bool included = incline == line || (incline == 0 && found == start);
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
    unsigned long line = 0;
    // The line map's entries of this file, met in line order.
    size_t cursor = static_cast<size_t>(
        std::lower_bound(cLineOrder.begin(), cLineOrder.end(), LineKey{lineKey(fileEntry, 0), 0}) -
        cLineOrder.begin());
    std::string_view text;
    while (!cListingFailed && source.nextLine(text)) {
        ++line;
        updateListOn(index, line);
        if (cListOn)
            listSourceLine(cursor, fileEntry, sourceNumber, line, {text, &source}, fileName);
        if (hasInclude(index, line))
            doNextFile(coff, index);
    }
    --cDepth;
    getEofIndex(index);
    return true;
}

// A file that could not be read contributes no lines, but the files it includes are listed in its place
// and its own ".eof" still closes it, so that the files after it stay where they belong.
void Coff2Cod::listIncludesOfUnlisted(const Coff& coff, unsigned long& index) {
    ++cDepth;
    while (!cListingFailed) {
        size_t next = cMarks->nextFileOrEof(index);
        if (next >= cMarks->limit() || cMarks->kind(next) != ListingMarks::file ||
            !cMarks->isListedFile(next))
            break;
        doNextFile(coff, index);
    }
    --cDepth;
}

void Coff2Cod::listSourceLine(size_t& cursor, unsigned long fileIndex, int sourceNumber, unsigned long line,
                              SourceText text, const std::string& fileName) {
    bool listedCode = false;
    // The line map's keys are 16-bit line numbers, so longer files show no code past line 65535.
    if (line <= 0xFFFF && fileIndex <= UINT32_MAX) {
        const uint64_t key = lineKey(fileIndex, line);
        while (cursor < cLineOrder.size() && cLineOrder[cursor].key < key)
            ++cursor;
        for (size_t at = cursor; at < cLineOrder.size() && cLineOrder[at].key == key; ++at) {
            const LstLine& entry = cLine[cLineOrder[at].entry];
            const Section& section = cLineSection[cLineOrder[at].entry];
            uint64_t location = entry.cLineNo.l_paddr;
            // A record whose address lies outside its section's data has no word to show.
            if (!section.data || location < section.header->s_paddr ||
                (location - section.header->s_paddr) * cDevice.bytesPerWord >= section.data->size())
                continue;
            listCodeWord(entry, section, !listedCode, sourceNumber, line, text, fileName);
            listedCode = true;
        }
    }
    if (listedCode)
        return;
    cCod.cLineInfoTables[0].emplace_back(static_cast<uint8_t>(sourceNumber), LineInfo::NO_CODE,
                                         static_cast<uint16_t>(line), 0);
    writeBodyLine("", "", "", text, fileName);
    doBanner();
}

void Coff2Cod::listCodeWord(const LstLine& entry, const Section& section, bool first, int sourceNumber,
                            unsigned long line, SourceText text, const std::string& fileName) {
    const uint32_t location = entry.cLineNo.l_paddr;
    const uint64_t offset = uint64_t{location - section.header->s_paddr} * cDevice.bytesPerWord;
    size_t directory = location / (COD_PAGE_BYTES / cDevice.bytesPerWord);
    if (directory >= cCod.cLineInfoTables.size())
        directory = 0;
    cCod.cLineInfoTables[directory].emplace_back(
        static_cast<uint8_t>(sourceNumber), first ? LineInfo::FIRST_WORD : LineInfo::FURTHER_WORD,
        static_cast<uint16_t>(line), static_cast<uint16_t>(location));
    const uint16_t word = wordAt(*section.data, offset);
    const uint16_t word2 = offset + 2 < section.data->size() ? wordAt(*section.data, offset + 2) : 0;
    // The second word of a two-word instruction is listed without disassembly; a word that is no
    // instruction leaves nothing pending, so the next word is disassembled again.
    const char* disassembly = "";
    if (cPendingWords > 0)
        --cPendingWords;
    if (cPendingWords == 0) {
        disassembly = ILLEGAL_OPCODE;
        if (isValidWord(word))
            disassembly = disasm(location, word, word2, &cPendingWords, cDevice.instSet, cDevice.extended);
    }
    char address[12], value[12];
    formatHex(address, location, 6);
    formatHex(value, word, 4);
    writeBodyLine(address, value, disassembly, first ? text : SourceText{},
                  first ? std::string_view(fileName) : std::string_view());
    doBanner();
}

// The words of a program repeat, so each word's validity is found once.
bool Coff2Cod::isValidWord(uint16_t word) {
    if (cValidity.empty())
        cValidity.assign(0x10000, -1);
    int8_t& known = cValidity[word];
    if (known < 0)
        known = isOpcodeValid(word, cDevice.instSet, cDevice.extended) ? 1 : 0;
    return known == 1;
}

void Coff2Cod::doBanner() {
    ++cLineCount;
    if (cPageLength != 0 && cLineCount % cPageLength == 0)
        lstBanner(false);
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
        writeText("\f", 1);
        writeText(EOL, 2);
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
        writeText(line.data(), line.size());
        writeText(EOL, 2);
        addBannerRecord();
    }
    addBannerRecord();
}

void Coff2Cod::writeBodyLine(const char* address, const char* value, const char* disassembly,
                             SourceText source, std::string_view fileName) {
    std::string& line = cListText;
    appendPadded(line, address, std::strlen(address), 6);
    line.append(3, ' ');
    appendPadded(line, value, std::strlen(value), 6);
    line.append(3, ' ');
    appendPadded(line, disassembly, std::strlen(disassembly), 24);
    line.push_back(' ');
    // A line longer than the reader's buffer is passed on piece by piece, and needs no padding.
    size_t length = source.first.size();
    line.append(source.first);
    std::string_view piece;
    while (source.rest && source.rest->nextPiece(piece)) {
        writeOut(false);
        line.append(piece);
        length += piece.size();
    }
    if (length < 80)
        line.append(80 - length, ' ');
    line.push_back(' ');
    line.append(fileName);
    line.append(EOL);
    writeOut(false);
}

void Coff2Cod::writeText(const char* text, size_t length) {
    cListText.append(text, length);
}

void Coff2Cod::writeOut(bool all) {
    if (cListText.size() < (all ? 1 : WRITE_OUT_BYTES))
        return;
    if (!cListingFailed)
        listingWritten(cListFile->append(
            ByteView(reinterpret_cast<const uint8_t*>(cListText.data()), cListText.size())));
    cListText.clear();
}
