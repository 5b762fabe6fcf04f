// The COFF-to-COD transformation: identification, code blocks and memory maps, source names and symbols.
#include "Coff2Cod.h"

#include "FileInfo.h"
#include "LocationBytes.h"
#include "SymbolNameCursor.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"
#include "dvproc.h"
#include "scnaddr.h"

#include <algorithm>
#include <bit>
#include <iostream>
#include <sstream>
#include <unordered_set>

namespace {

bool isPrimary(const Coff& coff, size_t index) {
    return index < coff.cAuxType.size() && coff.cAuxType[index] == AUX_NONE;
}

bool isProgramMemory(const scnhdr& header) {
    Coff::ScnType type = Coff::getScnType(header);
    return type == Coff::code || type == Coff::romdata;
}

// The first directory may name no page beyond this one: every page takes a directory block, and the
// file's blocks are counted by signed 16-bit numbers.
constexpr uint64_t LAST_PAGE = COD_MAX_BLOCKS - 1;

} // namespace

Coff2Cod::Coff2Cod() = default;
Coff2Cod::~Coff2Cod() = default;

std::string Coff2Cod::outputFileName(const std::string& coffFileName, const char* extension) {
    FileInfo info(coffFileName);
    std::string directory = coffFileName.substr(0, coffFileName.size() - info.name().size());
    return directory + info.basename() + extension;
}

Coff2Cod::Device Coff2Cod::deviceOf(const Coff& coff) const {
    Device d;
    d.procIndex = convertDvsProcType(static_cast<unsigned short>(coff.cOptHdr.proc_type & 0xFFFF));
    d.instSet = getInstSet(d.procIndex);
    d.bytesPerWord = locationBytes(getRomWidth(d.procIndex));
    d.extended = (coff.cFileHdr.f_flags & F_EXTENDED) ? 1 : 0;
    if (d.bytesPerWord != 0) {
        d.wordsPerPage = COD_PAGE_BYTES / d.bytesPerWord;
        if (std::has_single_bit(d.bytesPerWord) && d.bytesPerWord <= COD_PAGE_BYTES)
            d.pageShift = std::countr_zero(d.wordsPerPage);
    }
    return d;
}

Cod* Coff2Cod::transform(const Coff& coff, int listingPageLength, bool noListing) {
    const unsigned short procType = static_cast<unsigned short>(coff.cOptHdr.proc_type & 0xFFFF);
    if (!isDvsProcTypeSupported(procType)) {
        Error::report(Error::error, "Coff2Cod::transform()",
                      "Unsupported processor type " + hexPrint(procType, 2) + " in file '" +
                          printableText(coff.cFileName) + "'.");
        return nullptr;
    }
    cDevice = deviceOf(coff);
    cCodFileName = outputFileName(coff.cFileName, ".cod");
    // Without a listing, no name of one is compared with the inputs.
    cListFileName = noListing ? std::string() : outputFileName(coff.cFileName, ".lst");
    if (replacesInput(coff.cFileName, "input") || codFileReplacesListing())
        return nullptr;
    cPageLength = listingPageLength;
    cLineCount = 0;
    buildLineMap(coff);
    createDirectory(coff);
    if (!createRawDataAndMemoryMap(coff) || !createSourceFileInfo(coff))
        return nullptr;
    createSymbolTables(coff);
    if (!noListing && !createListFile(coff))
        return nullptr;
    return &cCod;
}

// A COD file or listing named as an input would be put in place of it: an executable named "prog.lst",
// or a source file of that name beside it, would be lost.
bool Coff2Cod::replacesInput(const std::string& input, const char* kind) const {
    const std::pair<const char*, const std::string*> outputs[] = {{"Cod", &cCodFileName},
                                                                  {"List", &cListFileName}};
    for (const auto& [outputKind, output] : outputs)
        if (isSameFile(*output, input)) {
            Error::report(Error::error, "Coff2Cod::transform()",
                          std::string(outputKind) + " file '" + printableText(*output) +
                              "' would replace the " + kind + " file '" + printableText(input) + "'.");
            return true;
        }
    return false;
}

// The two outputs reach one file only where one name is a link to the other: the COD file, written last,
// would take the listing's place and the run would end as a success without one.
bool Coff2Cod::codFileReplacesListing() const {
    if (!isSameFile(cCodFileName, cListFileName))
        return false;
    Error::report(Error::error, "Coff2Cod::transform()",
                  "Cod file '" + printableText(cCodFileName) + "' would replace the List file '" +
                      printableText(cListFileName) + "'.");
    return true;
}

void Coff2Cod::createDirectory(const Coff& coff) {
    if (cCodFileName.empty())
        cCodFileName = outputFileName(coff.cFileName, ".cod");
    Directory d;
    Directory::setText(d.SourceLen, d.Source, cCodFileName);
    Directory::setText(d.VersionLen, d.Version, Version::coff2cod_short());
    Directory::setText(d.NoticeLen, d.Notice, Version::notice());
    const unsigned short procType = static_cast<unsigned short>(coff.cOptHdr.proc_type & 0xFFFF);
    if (isDvsProcTypeSupported(procType))
        Directory::setText(d.ProcessorLen, d.Processor, getDvsProcName(convertDvsProcType(procType)));
    d.IsExtended = (coff.cFileHdr.f_flags & F_EXTENDED) ? 1 : 0;
    cCod.cDirectories.push_back(d);
}

bool Coff2Cod::createRawDataAndMemoryMap(const Coff& coff) {
    if (cDevice.bytesPerWord == 0)
        cDevice = deviceOf(coff);
    cCod.cMemoryMapLists.emplace_back();
    cCod.cRawDataMaps.emplace_back();
    cCod.cLineInfoTables.emplace_back();

    std::vector<ScnAddr> sections;
    for (const auto& [name, header] : coff.cScnHdr) {
        auto raw = coff.cRawData.find(name);
        if (isProgramMemory(header) && raw != coff.cRawData.end() && raw->second.size() > 0)
            sections.emplace_back(name, uint32_t{header.s_paddr});
    }
    // Sections at the same address keep their name order.
    std::stable_sort(sections.begin(), sections.end(), scnaddr_less);
    if (Debug("Coff2Cod::createRawDataAndMemoryMap")) {
        std::cout << "Coff2Cod::createRawDataAndMemoryMap: " << std::endl;
        for (const ScnAddr& s : sections)
            std::cout << "  scnName=" << printableText(s.cName) << ", addr=" << hexPrint(s.cAddress, 4)
                      << std::endl;
    }
    if (sections.empty()) {
        Error::report(Error::error, "Coff2Cod::createRawDataAndMemoryMap()",
                      "Coff file '" + printableText(coff.cFileName) +
                          "' must contain at least one 'code' or 'romdata' section.");
        return false;
    }
    for (const ScnAddr& s : sections)
        if (!addSectionBytes(s.cName, uint64_t{cDevice.bytesPerWord} * s.cAddress, coff.cRawData.at(s.cName)))
            return false;
    return true;
}

// The section's bytes into the code blocks of the pages they cover, and one memory-map record per page.
bool Coff2Cod::addSectionBytes(const std::string& name, uint64_t firstByte, const Data& data) {
    const uint64_t lastByte = firstByte + data.size() - 1;
    const uint64_t firstPage = firstByte >> 16;
    const uint64_t lastPage = lastByte >> 16;
    if (lastPage >= LAST_PAGE) {
        Error::report(Error::error, "Coff2Cod::createRawDataAndMemoryMap()",
                      "Section '" + printableText(name) +
                          "' lies beyond the program memory that a Cod file can address.");
        return false;
    }
    while (cCod.cDirectories.size() <= lastPage)
        cCod.addPage();
    const uint8_t* source = data.bytes();
    for (uint64_t page = firstPage; page <= lastPage; ++page) {
        uint32_t lo = page == firstPage ? static_cast<uint32_t>(firstByte & 0xFFFF) : 0;
        uint32_t hi = page == lastPage ? static_cast<uint32_t>(lastByte & 0xFFFF) : 0xFFFF;
        // With two bytes a word, a range ends on the last byte of its last word.
        uint32_t last = hi + (hi + 1) % cDevice.bytesPerWord;
        cCod.cMemoryMapLists[page].emplace_back(static_cast<uint16_t>(lo), static_cast<uint16_t>(last));
        RawDataMap& blocks = cCod.cRawDataMaps[page];
        blocks.reserveMore((hi >> 9) - (lo >> 9) + 1);
        for (uint32_t slot = lo >> 9; slot <= hi >> 9;) {
            uint32_t from = slot == lo >> 9 ? lo & 0x1FF : 0;
            uint32_t to = slot == hi >> 9 ? hi & 0x1FF : 0x1FF;
            if (from == 0 && to == COD_BLOCK_SIZE - 1) {
                // The whole blocks from here to the last whole one of the page, taken in one copy.
                const uint32_t lastWhole = (hi & 0x1FF) == 0x1FF ? hi >> 9 : (hi >> 9) - 1;
                const uint32_t count = lastWhole - slot + 1;
                blocks.putWhole(static_cast<int>(slot), source, count);
                source += uint64_t{count} * COD_BLOCK_SIZE;
                slot += count;
                continue;
            }
            Block& block = blocks[static_cast<int>(slot)];
            std::copy(source, source + (to - from + 1), block.Bytes + from);
            source += to - from + 1;
            ++slot;
        }
    }
    return true;
}

bool Coff2Cod::createSourceFileInfo(const Coff& coff) {
    for (size_t i = 0; i + 1 < coff.cSymTbl.size(); ++i) {
        const syment& entry = coff.cSymTbl[i];
        if (!isPrimary(coff, i) || entry.n_sclass != C_FILE || isPrimary(coff, i + 1))
            continue;
        aux_file file = auxOf<aux_file>(coff.cSymTbl[i + 1]);
        std::string name = Coff::getName(file, coff.cStrTbl);
        if (replacesInput(name, "source"))
            return false;
        if (file.x_flags & 1)
            continue;
        if (name.size() > MAX_SOURCE_NAME) {
            std::ostringstream text;
            text << "Source file '" << printableText(name) << "' name exceeds file format maximum of "
                 << MAX_SOURCE_NAME << " characters.";
            Error::report(Error::error, "Coff2Cod::createSourceFileInfo()", text);
            return false;
        }
        // File numbers are one byte in the line records.
        if (cCod.cSourceNameList.size() == MAX_SOURCE_FILES) {
            std::ostringstream text;
            text << "Coff file '" << printableText(coff.cFileName)
                 << "' names more than the file format maximum of " << MAX_SOURCE_FILES << " source files.";
            Error::report(Error::error, "Coff2Cod::createSourceFileInfo()", text);
            return false;
        }
        cFileIndex[static_cast<int>(i)] = static_cast<int>(cCod.cSourceNameList.size());
        cCod.cSourceNameList.emplace_back(name);
    }
    return true;
}

// Whether each section number names a section of program memory, found once for all symbols.
std::vector<bool> Coff2Cod::programMemorySections(const Coff& coff) {
    std::vector<bool> programMemory;
    for (const auto& [number, name] : coff.cScnNum) {
        auto header = coff.cScnHdr.find(name);
        if (number < 1 || header == coff.cScnHdr.end() || !isProgramMemory(header->second))
            continue;
        if (programMemory.size() <= static_cast<size_t>(number))
            programMemory.resize(static_cast<size_t>(number) + 1);
        programMemory[static_cast<size_t>(number)] = true;
    }
    return programMemory;
}

// The symbols that go into the COD file: primary entries of a section, external, static or labels.
// Defined before its one caller, which asks it twice of every entry and makes it part of itself.
inline bool Coff2Cod::isCodSymbol(const Coff& coff, size_t index) {
    const syment& entry = coff.cSymTbl[index];
    return isPrimary(coff, index) && entry.n_scnum >= 1 &&
           (entry.n_sclass == C_EXT || entry.n_sclass == C_STAT || entry.n_sclass == C_LABEL);
}

void Coff2Cod::createSymbolTables(const Coff& coff) {
    const std::vector<bool> programMemory = programMemorySections(coff);
    // Each section number's symbol type, looked up once a symbol instead of a bit of the vector.
    std::vector<SymbolTypes> typeOfSection(programMemory.size(), SymbolTypes::constant);
    for (size_t number = 0; number < programMemory.size(); ++number)
        if (programMemory[number])
            typeOfSection[number] = SymbolTypes::address;
    size_t symbols = 0;
    for (size_t i = 0; i < coff.cSymTbl.size(); ++i)
        symbols += isCodSymbol(coff, i) ? 1 : 0;
    cCod.cSymbolList.reserve(cCod.cSymbolList.size() + symbols);
    cCod.cLongSymbolList.reserve(cCod.cLongSymbolList.size() + symbols);
    SymbolNameCursor names(coff.cStrTbl);
    // A long name lies in the string table; many symbols may share its entry. The warning quotes the name
    // whole, so it is given once an entry: once a symbol, it cost the name's length for every symbol.
    std::unordered_set<uint32_t> namesWarned;
    for (size_t i = 0; i < coff.cSymTbl.size(); ++i) {
        if (!isCodSymbol(coff, i))
            continue;
        const syment& entry = coff.cSymTbl[i];
        const size_t number = static_cast<size_t>(entry.n_scnum);
        std::string_view name = names.of(entry);
        // An empty name would read as the end of the records of its block.
        if (name.empty())
            continue;
        const SymbolTypes type =
            number < typeOfSection.size() ? typeOfSection[number] : SymbolTypes::constant;
        cCod.cSymbolList.emplace_back(name.substr(0, Symbol::MAX_LENGTH), type,
                                      static_cast<uint16_t>(entry.n_value));
        // The key is copied out of the packed record, where it may lie unaligned.
        const uint32_t nameKey = entry._n_offset;
        if (name.size() > LongSymbol::MAX_LENGTH && namesWarned.insert(nameKey).second) {
            std::ostringstream text;
            text << "Symbol '" << printableText(name) << "' name exceeds file format maximum of "
                 << LongSymbol::MAX_LENGTH << " characters; it is cut to " << LongSymbol::MAX_LENGTH << ".";
            Error::report(Error::warning, "Coff2Cod::createSymbolTables()", text);
        }
        name = name.substr(0, LongSymbol::MAX_LENGTH);
        // The name made in its place, not assigned to an empty one.
        cCod.cLongSymbolList.push_back(LongSymbol{static_cast<uint8_t>(name.size()), std::string(name),
                                                  static_cast<int16_t>(type), entry.n_value});
    }
}
