/*
 * Turns a linked output Coff into the text of a linker map and commits that text to a file.
 * Sections and symbols are first copied out of the Coff into a MapRecords, split into program and
 * data lists, and the table writers then format those lists into one string stream. The order in
 * mapText matters: sections must be collected and sorted by address before program usage is worked
 * out, and the one set of symbol lists is sorted and printed twice, by name and then by address.
 * The str functions supply the words shown in the table cells.
 */
#include "MapFile.h"

#include "AsciiText.h"
#include "FileIo.h"
#include "LocationBytes.h"
#include "UtAssert.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"
#include "dvproc.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

namespace {

// Row ends are spelled out as CR LF, so the text is the same on every platform, and no row flushes
// the stream.
constexpr const char* EOL = "\r\n";
// Passed as a cell through the same row functions as the data, so the dashes line up with the
// columns.
const std::string RULE = "---------";

// Filled by collectSections and collectSymbols. Whatever is not located in progMem goes to the
// data lists.
struct MapRecords {
    std::vector<SectionInfo> progSections;
    std::vector<SectionInfo> dataSections;
    std::vector<SymbolInfo> progSymbols;
    std::vector<SymbolInfo> dataSymbols;
};

// Addresses and sizes show the low 24 bits.
std::string hex3(uint64_t value) {
    // The cast drops bits 32 and up, which the 64-bit run ends of writeProgramUsage may have.
    return hexPrint(static_cast<uint32_t>(value), 3);
}

// The width pads but never cuts: a longer text is printed whole and shifts the rest of its row.
// setw holds for one output only, while std::right stays set on the stream.
std::ostream& right(std::ostream& out, int width, const std::string& text) {
    return out << std::right << std::setw(width) << text;
}

// The result divides section sizes in writeProgramUsage, so it must not be zero. Only the low 16
// bits of proc_type select the device.
uint32_t bytesPerProgramLocation(const Coff& output) {
    int device = convertDvsProcType(static_cast<unsigned short>(output.cOptHdr.proc_type & 0xFFFF));
    return locationBytes(getRomWidth(device));
}

// A number without a name, or a name without a header, gives unknown, so a symbol with an odd
// section number is still listed.
Coff::ScnType kindOfSection(const Coff& output, int number) {
    auto name = output.cScnNum.find(number);
    if (name == output.cScnNum.end())
        return Coff::unknown;
    auto header = output.cScnHdr.find(name->second);
    return header == output.cScnHdr.end() ? Coff::unknown : Coff::getScnType(header->second);
}

void collectSections(const Coff& output, MapRecords& records) {
    for (const auto& [number, name] : output.cScnNum) {
        // Zeroed first, so that a section without a header is listed with address 0 and size 0.
        scnhdr header{};
        auto found = output.cScnHdr.find(name);
        if (found != output.cScnHdr.end())
            header = found->second;
        Coff::ScnType type = Coff::getScnType(header);
        SectionInfo info(name, header.s_paddr, header.s_size, SectionInfo::locationOf(type), type,
                         Coff::isAbs(header), Coff::isShared(header), Coff::isAccess(header));
        (info.cLocation == SectionInfo::progMem ? records.progSections : records.dataSections)
            .push_back(info);
    }
    // writeProgramUsage joins neighbours in a single pass and depends on this ascending order. The
    // sort is stable: sections at one address keep the order in which they were collected.
    std::stable_sort(records.progSections.begin(), records.progSections.end(), sectioninfo_address_less);
    std::stable_sort(records.dataSections.begin(), records.dataSections.end(), sectioninfo_address_less);
}

// Names come from the objects: a line end or terminal command in one must not break its row or start a
// line of its own that reads like the map's, so their control characters are escaped as in messages.
void sectionRow(std::ostream& out, const std::string& name, const std::string& type,
                const std::string& address, const std::string& location, const std::string& size) {
    right(out, 25, printableText(name)) << ' ';
    right(out, 10, type) << ' ';
    right(out, 10, address) << ' ';
    right(out, 10, location) << ' ';
    right(out, 10, size) << EOL;
}

// An activation record's section is named after its function's source path; only the last part is shown.
std::string shownDataName(const SectionInfo& section) {
    if (section.cType != Coff::actrec)
        return section.cName;
    // A slash is looked for only when there is no backslash: 'src\a.c' and 'src/a.c' both show
    // 'a.c', but 'src\lib/a.c' shows 'lib/a.c'.
    std::string::size_type cut = section.cName.rfind('\\');
    if (cut == std::string::npos)
        cut = section.cName.rfind('/');
    return cut == std::string::npos ? section.cName : section.cName.substr(cut + 1);
}

void writeSectionTable(std::ostream& out, const MapRecords& records) {
    out << EOL << "                                 Section Info" << EOL;
    sectionRow(out, "Section", "Type", "Address", "Location", "Size(Bytes)");
    sectionRow(out, RULE, RULE, RULE, RULE, RULE);
    for (const SectionInfo& s : records.progSections)
        sectionRow(out, s.cName, MapFile::strType(s.cType), hex3(s.cAddress),
                   MapFile::strLocation(s.cLocation), hex3(s.cSize));
    for (const SectionInfo& s : records.dataSections)
        sectionRow(out, shownDataName(s), MapFile::strType(s.cType), hex3(s.cAddress),
                   MapFile::strLocation(s.cLocation), hex3(s.cSize));
    out << EOL << EOL;
}

void usageRow(std::ostream& out, const std::string& start, const std::string& end) {
    out << "                          ";
    right(out, 10, start) << "  ";
    right(out, 10, end) << "      " << EOL;
}

// Adjoining sections form one run. Counts are kept wide, so that no section size or total wraps.
void writeProgramUsage(std::ostream& out, const MapRecords& records, uint32_t bytesPerLocation,
                       uint32_t progMemSize) {
    out << EOL << "                              Program Memory Usage " << EOL;
    usageRow(out, "Start", "End");
    usageRow(out, RULE, RULE);
    uint64_t used = 0;
    bool open = false;
    uint64_t first = 0, last = 0;
    for (const SectionInfo& s : records.progSections) {
        // Rounds up to whole locations: 5 bytes at 2 bytes per location are (5 + 2 - 1) / 2 = 3
        // locations.
        uint64_t locations = (uint64_t{s.cSize} + bytesPerLocation - 1) / bytesPerLocation;
        used += locations;
        // An empty section has no last address, since the formula below would put its end before
        // its start. Skipping it also leaves the current run open.
        if (locations == 0)
            continue;
        // The end is inclusive: a run ending at 0x1FF is extended by a section at 0x200. Without
        // the test of open, a first section at address 1 would join a run that does not exist, as
        // last starts at 0.
        if (open && last + 1 == s.cAddress) {
            last += locations;
            continue;
        }
        if (open)
            usageRow(out, hex3(first), hex3(last));
        open = true;
        first = s.cAddress;
        last = s.cAddress + locations - 1;
    }
    // The loop prints a run only when the next one begins, so the final run is still pending here.
    if (open)
        usageRow(out, hex3(first), hex3(last));
    // A size of zero, or usage that reaches or passes the size, shows 100. Below that the division
    // rounds down, so 999 of 1000 shows 99 and 100 never appears while a location is free.
    uint64_t percent = progMemSize != 0 && used < progMemSize ? used * 100 / progMemSize : 100;
    out << "            " << used << " out of " << progMemSize
        << " program addresses used, program memory utilization is " << percent << '%' << EOL << EOL << EOL;
}

// Keeps a stack of the source files open at each point of the table: .file pushes, .eof pops, and
// a listed symbol belongs to the innermost one, or to an empty name outside them all.
void collectSymbols(const Coff& output, MapRecords& records) {
    // Views of the names: many entries may share one long name, which only a listed symbol copies.
    std::vector<std::string_view> openFiles;
    const std::vector<syment>& table = output.cSymTbl;
    // Auxiliary entries share the table but have other layouts, so the step passes over them. An
    // entry with n_numaux 1 at index 4 is followed by index 6.
    for (size_t index = 0; index < table.size(); index += 1 + size_t{table[index].n_numaux}) {
        const syment& entry = table[index];
        std::string_view name = Coff::getNameView(entry, output.cStrTbl);
        // Both the entry's own count and the table's end are checked, because a truncated table
        // may end right after the .file entry.
        if (name == ".file") {
            // A .file entry without its auxiliary entry opens a scope without a name.
            bool hasAux = entry.n_numaux > 0 && index + 1 < table.size();
            openFiles.push_back(hasAux ? Coff::getNameView(auxOf<aux_file>(table[index + 1]), output.cStrTbl)
                                       : "");
        } else if (name == ".eof" && !openFiles.empty()) {
            // Reached only with a file open, so a stray .eof cannot pop an empty stack.
            openFiles.pop_back();
        }
        // Section numbers of zero and below mark undefined, absolute and debugging symbols in
        // COFF, which have no place in a section. The test comes after the file tracking, so
        // unlisted entries still open and close scopes.
        bool listed = entry.n_scnum > 0 &&
                      (entry.n_sclass == C_EXT || entry.n_sclass == C_STAT || entry.n_sclass == C_LABEL);
        if (!listed)
            continue;
        SectionInfo::Location location = SectionInfo::locationOf(kindOfSection(output, entry.n_scnum));
        // C_STAT and C_LABEL both end up as static; only C_EXT shows as extern.
        SymbolInfo info(std::string(name), entry.n_value, location,
                        entry.n_sclass == C_EXT ? SymbolInfo::ext : SymbolInfo::stat,
                        isFcn(entry) ? SymbolInfo::function : SymbolInfo::variable,
                        openFiles.empty() ? "" : std::string(openFiles.back()));
        (location == SectionInfo::progMem ? records.progSymbols : records.dataSymbols).push_back(info);
    }
}

void symbolRow(std::ostream& out, const std::string& name, const std::string& address,
               const std::string& location, const std::string& storage, const std::string& file) {
    right(out, 25, printableText(name)) << ' ';
    right(out, 10, address) << ' ';
    right(out, 10, location) << ' ';
    right(out, 10, storage) << ' ';
    // std::left undoes the std::right that the earlier cells left set on the stream.
    out << std::left << std::setw(25) << printableText(file) << EOL;
}

void writeSymbolTable(std::ostream& out, const char* title, const MapRecords& records) {
    out << EOL << "                              " << title << EOL;
    symbolRow(out, "Name", "Address", "Location", "Storage", "File");
    symbolRow(out, RULE, RULE, RULE, RULE, RULE);
    // Program symbols all come before data symbols, so the order named in the title holds within
    // each group, not across the table.
    for (const auto* group : {&records.progSymbols, &records.dataSymbols})
        for (const SymbolInfo& s : *group)
            symbolRow(out, s.cName, hex3(s.cAddress), MapFile::strLocation(s.cLocation),
                      MapFile::strStorageClass(s.cStorageClass), s.cFile);
    out << EOL << EOL;
}

// Stable on purpose for the second call: sorting by address after sorting by name leaves symbols
// at the same address in name order.
void sortSymbols(MapRecords& records, bool (*less)(const SymbolInfo&, const SymbolInfo&)) {
    std::stable_sort(records.progSymbols.begin(), records.progSymbols.end(), less);
    std::stable_sort(records.dataSymbols.begin(), records.dataSymbols.end(), less);
}

// Goes to standard output, not into the map, and runs after the last sort, so symbols appear in
// address order.
void trace(const MapRecords& records) {
    if (!Debug("MapFile::write"))
        return;
    for (const auto* group : {&records.progSections, &records.dataSections})
        for (const SectionInfo& s : *group)
            s.print(std::cout);
    for (const auto* group : {&records.progSymbols, &records.dataSymbols})
        for (const SymbolInfo& s : *group)
            s.print(std::cout);
}

std::string mapText(const Coff& output, uint32_t progMemSize) {
    std::ostringstream out;
    std::string created;
    // The current time goes into the heading, so maps of identical links made at different times
    // differ here.
    ctimeText(static_cast<int64_t>(std::time(nullptr)), created);
    out << Version::linker() << EOL << "Linker Map File - Created " << created << EOL;

    MapRecords records;
    collectSections(output, records);
    writeSectionTable(out, records);
    writeProgramUsage(out, records, bytesPerProgramLocation(output), progMemSize);

    collectSymbols(output, records);
    sortSymbols(records, symbolinfo_name_less);
    writeSymbolTable(out, "Symbols - Sorted by Name", records);
    sortSymbols(records, symbolinfo_address_less);
    writeSymbolTable(out, "Symbols - Sorted by Address", records);
    trace(records);
    // A stream that cannot grow keeps what it holds and only sets its state: a map cut short there would
    // be written as if whole, so running out of memory ends the link as it does anywhere else.
    if (!out)
        throw std::bad_alloc();
    return out.str();
}

} // namespace

// The local string hides the member function of the same name even within its own initializer,
// which is why the call is qualified with MapFile.
bool MapFile::write(const std::string& mapFileName, const Coff& output, uint32_t progMemSize) {
    // The text is made before the file is opened: a fatal report on the way ends the program without
    // unwinding, and must not leave a temporary file behind. A map file that could not be written whole
    // is no map file: nothing replaces the old one.
    std::string text = MapFile::text(output, progMemSize);
    // The view only points into the local text, which has to stay alive and unchanged until
    // commitFile returns.
    return commitFile(
        mapFileName, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        {"MapFile::write()", "Could not open map file '" + printableText(mapFileName) + "' for writing.",
         [&](uint64_t) { return "Could not write map file '" + printableText(mapFileName) + "'."; }});
}

std::string MapFile::text(const Coff& output, uint32_t progMemSize) {
    return mapText(output, progMemSize);
}

std::string MapFile::strType(Coff::ScnType type) {
    switch (type) {
    case Coff::unknown:
        return "unknown";
    case Coff::code:
        return "code";
    case Coff::idata:
        return "idata";
    case Coff::udata:
        return "udata";
    case Coff::romdata:
        return "romdata";
    case Coff::actrec:
        return "actrec";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new enumerator lacks a case.
    return "";
}

// The conditional would show any value other than progMem as data, hence the assertion before it.
std::string MapFile::strLocation(SectionInfo::Location location) {
    ZEL_ASSERT("MapFile", location == SectionInfo::progMem || location == SectionInfo::dataMem);
    return location == SectionInfo::progMem ? "program" : "data";
}

std::string MapFile::strStorageClass(SymbolInfo::StorageClass storageClass) {
    switch (storageClass) {
    case SymbolInfo::ext:
        return "extern";
    case SymbolInfo::stat:
        return "static";
    }
    return "";
}

std::string MapFile::strKind(SymbolInfo::Kind kind) {
    switch (kind) {
    case SymbolInfo::function:
        return "function";
    case SymbolInfo::variable:
        return "variable";
    }
    return "";
}
