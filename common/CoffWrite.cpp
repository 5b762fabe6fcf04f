// Layout and writing of a model: where every area lies, and the bytes of the image in that order.
#include "Coff.h"

#include "BufferedOutput.h"
#include "CoffSections.h"
#include "FileIo.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iostream>
#include <unordered_map>

namespace {

struct Area {
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t end() const { return start + length; }
};

struct Layout {
    Area headers, rawData, relocs, lines, symbols, strings;
};

uint64_t stringAreaLength(const Coff::StringTable& strTbl) {
    uint64_t length = 4;
    for (const auto& entry : strTbl)
        length += entry.second.size() + 1;
    return length;
}

// The areas follow each other without gaps. Sections are taken from the numbering, which is what the
// writer writes, so the layout always describes the image.
template <class Entry> Layout computeLayout(const Coff& coff, const std::vector<Entry>& sections) {
    Layout l;
    uint64_t raw = 0, relocs = 0, lines = 0;
    for (const Entry& section : sections) {
        if (!section.isBss())
            raw += section.rawSize();
        relocs += section.relocCount();
        lines += section.lineCount();
    }
    l.headers = {36, uint64_t{SCNHDR_SIZE} * sections.size()};
    l.rawData = {l.headers.end(), raw};
    l.relocs = {l.rawData.end(), uint64_t{RELOC_SIZE} * relocs};
    l.lines = {l.relocs.end(), uint64_t{LINENO_SIZE} * lines};
    l.symbols = {l.lines.end(), uint64_t{SYMENT_SIZE} * coff.cSymTbl.size()};
    l.strings = {l.symbols.end(), stringAreaLength(coff.cStrTbl)};
    return l;
}

Layout computeLayout(const Coff& coff) {
    return computeLayout(coff, numberedSections(coff));
}

void traceArea(const char* name, const Area& a) {
    std::cout << name << "Start=" << hexPrint(static_cast<uint32_t>(a.start), 4) << ", " << name
              << "Length=" << hexPrint(static_cast<uint32_t>(a.length), 4) << std::endl;
}

void traceLayout(const Layout& l) {
    traceArea("secHdr", l.headers);
    traceArea("rawData", l.rawData);
    traceArea("reloc", l.relocs);
    traceArea("line", l.lines);
    traceArea("symbol", l.symbols);
    traceArea("string", l.strings);
}

// Counts that the format keeps in 16-bit fields, and positions in 32-bit ones, must fit.
template <class Entry>
bool checkLimits(const Coff& coff, const std::vector<Entry>& sections, const Layout& l) {
    bool ok = true;
    auto fail = [&](const std::string& text) {
        Error::report(Error::error, "Coff::preWrite()",
                      "Coff file '" + printableText(coff.cFileName) + "'" + text);
        ok = false;
    };
    if (sections.size() > 0xFFFF)
        fail(" has more than 65535 sections.");
    for (const Entry& section : sections) {
        if (section.relocCount() > 0xFFFF)
            fail(", section '" + printableText(*section.name) + "' has more than 65535 relocations.");
        if (section.lineCount() > 0xFFFF)
            fail(", section '" + printableText(*section.name) + "' has more than 65535 line numbers.");
    }
    if (l.strings.end() > 0xFFFFFFFFull)
        fail(" is larger than 4 GB.");
    return ok;
}

// Per section, its flagged line entries as (function index, position in the list), sorted, so that the
// entries of one function are found by a search instead of a walk over the list.
using FlaggedLines = std::vector<std::pair<uint32_t, uint32_t>>;

FlaggedLines flaggedLinesOf(const std::vector<coff_lineno>& lines) {
    FlaggedLines flagged;
    for (size_t k = 0; k < lines.size(); ++k)
        if (hasFcnIndex(lines[k]))
            flagged.emplace_back(lines[k].l_fcnndx, static_cast<uint32_t>(k));
    std::sort(flagged.begin(), flagged.end());
    return flagged;
}

// The line-number positions of the functions' aux entries, for the layout the headers now describe.
void fixupAuxFcnsOf(Coff& coff, std::vector<SectionRecords<Coff>>& sections) {
    // The switch is asked once: asking looks its name up.
    const bool trace = static_cast<bool>(Debug("Coff::fixupAuxFcns"));
    // Per section, by its place in `sections`, once a function of it has been met.
    std::vector<FlaggedLines> flaggedBySection(sections.size());
    std::vector<bool> flaggedKnown(sections.size(), false);
    const size_t count = coff.cSymTbl.size();
    size_t i = 0;
    while (i < count) {
        const syment& entry = coff.cSymTbl[i];
        if (hasAux(entry) != AUX_FCN) {
            i += 1 + entry.n_numaux;
            continue;
        }
        if (i + 1 >= count)
            break;
        SectionRecords<Coff>* section = sectionNumbered(sections, entry.n_scnum);
        if (section && section->lines) {
            const size_t place = static_cast<size_t>(section - sections.data());
            FlaggedLines& flagged = flaggedBySection[place];
            if (!flaggedKnown[place]) {
                flagged = flaggedLinesOf(*section->lines);
                flaggedKnown[place] = true;
            }
            uint32_t base = section->header ? section->header->s_lnnoptr : 0;
            aux_fcn fcn = auxOf<aux_fcn>(coff.cSymTbl[i + 1]);
            // Of several entries that name the function, the last one counts.
            auto first = std::lower_bound(flagged.begin(), flagged.end(),
                                          std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(i), 0));
            for (auto match = first; match != flagged.end() && match->first == i; ++match) {
                uint32_t position = static_cast<uint32_t>(base + uint64_t{LINENO_SIZE} * match->second);
                if (trace)
                    std::cout << "Coff::fixupAuxFcns() - symbol '"
                              << printableText(Coff::getName(entry, coff.cStrTbl)) << "' in section '"
                              << printableText(*section->name) << "'  from " << hexPrint(fcn.x_lnnoptr, 4)
                              << " to " << hexPrint(position, 4) << std::endl;
                fcn.x_lnnoptr = position;
            }
            coff.cSymTbl[i + 1] = slotOf(fcn);
        }
        // Call records follow the function's first aux entry; their bytes are no symbol.
        i += 1 + entry.n_numaux;
    }
}

} // namespace

bool Coff::preWrite() {
    // The switch is asked once: asking looks its name up.
    const bool trace = static_cast<bool>(Debug("Coff::preWrite"));
    if (trace)
        std::cout << std::endl << "Coff::preWrite" << std::endl;
    SectionTable<Coff> table(*this);
    std::vector<SectionRecords<Coff>>& sections = table.entries;
    Layout l = computeLayout(*this, sections);
    if (trace)
        traceLayout(l);
    // A model that cannot be written is left as it is.
    if (!sectionCountsMatch(*this, "Coff::preWrite()", sections) || !checkLimits(*this, sections, l))
        return false;

    cFileHdr.f_nscns = static_cast<uint16_t>(cScnNum.size());
    cFileHdr.f_timdat = static_cast<uint32_t>(std::time(nullptr));
    cFileHdr.f_nsyms = static_cast<uint32_t>(cSymTbl.size());
    cFileHdr.f_symptr = cSymTbl.empty() ? 0 : static_cast<uint32_t>(l.symbols.start);

    // Every numbered section leaves the layout with a buffer, empty where it had none.
    table.addMissingContents();
    uint64_t rawPos = l.rawData.start, relocPos = l.relocs.start, linePos = l.lines.start;
    for (SectionRecords<Coff>& section : sections) {
        const std::string& name = *section.name;
        scnhdr& h = *section.header;
        uint32_t size = section.rawSize();
        size_t nreloc = section.relocCount();
        size_t nlnno = section.lineCount();
        if (trace) {
            std::cout << "scnNum=" << section.number << ", secName=" << printableText(name) << std::endl;
            std::cout << "raw data: size=" << size << ", ptr=" << hexPrint(static_cast<uint32_t>(rawPos), 4)
                      << std::endl;
            std::cout << "reloc: num=" << nreloc << ", ptr=" << hexPrint(static_cast<uint32_t>(relocPos), 4)
                      << std::endl;
            std::cout << "line: num=" << nlnno << ", ptr=" << hexPrint(static_cast<uint32_t>(linePos), 4)
                      << std::endl;
        }
        bool bss = isBssScn(h);
        h.s_size = size;
        h.s_scnptr = (size != 0 && !bss) ? static_cast<uint32_t>(rawPos) : 0;
        if (!bss)
            rawPos += size;
        h.s_nreloc = static_cast<uint16_t>(nreloc);
        h.s_relptr = nreloc ? static_cast<uint32_t>(relocPos) : 0;
        relocPos += uint64_t{RELOC_SIZE} * nreloc;
        h.s_nlnno = static_cast<uint16_t>(nlnno);
        h.s_lnnoptr = nlnno ? static_cast<uint32_t>(linePos) : 0;
        linePos += uint64_t{LINENO_SIZE} * nlnno;
    }
    fixupAuxFcnsOf(*this, sections);
    // The writer always writes a 16-byte optional header; a model read in the older layout says
    // otherwise, and its image would not describe itself.
    cFileHdr.f_opthdr = OPTHDR_SIZE;
    cFileHdr.f_magic = COFF_MAGIC;
    return true;
}

namespace {

// The headers give every area the place and the count that the layout gives it, so the writer writes
// the image they describe. Positions of areas without bytes are looked at by no reader; that of
// uninitialised data is, in a file without symbols, where the string table is sought behind it.
bool describesItsImage(const Coff& coff) {
    std::vector<SectionRecords<const Coff>> sections = numberedSections(coff);
    if (coff.cScnHdr.size() != sections.size())
        return false;
    for (const auto& section : sections)
        if (!section.header)
            return false;
    const Layout l = computeLayout(coff, sections);
    const filehdr& fh = coff.cFileHdr;
    if (fh.f_magic != COFF_MAGIC || fh.f_opthdr != OPTHDR_SIZE || fh.f_nscns != sections.size() ||
        fh.f_nsyms != coff.cSymTbl.size() || l.strings.end() > UINT32_MAX)
        return false;
    if (fh.f_symptr != l.symbols.start && (fh.f_symptr != 0 || !coff.cSymTbl.empty()))
        return false;
    uint64_t rawPos = l.rawData.start, relocPos = l.relocs.start, linePos = l.lines.start;
    for (const auto& section : sections) {
        const scnhdr& h = *section.header;
        const uint32_t size = section.rawSize();
        const uint64_t rawPtr = section.isBss() ? 0 : rawPos;
        if (h.s_size != size || (size != 0 && h.s_scnptr != rawPtr))
            return false;
        if (!section.isBss())
            rawPos += size;
        if (h.s_nreloc != section.relocCount() || (h.s_nreloc != 0 && h.s_relptr != relocPos))
            return false;
        relocPos += uint64_t{RELOC_SIZE} * h.s_nreloc;
        if (h.s_nlnno != section.lineCount() || (h.s_nlnno != 0 && h.s_lnnoptr != linePos))
            return false;
        linePos += uint64_t{LINENO_SIZE} * h.s_nlnno;
    }
    return true;
}

} // namespace

bool Coff::layOutAgain() {
    // A model that its headers describe is written as it came: a new layout would also set what its
    // producer put in the functions' line pointers, and the object put into a library or taken out of
    // one would no longer be the same.
    if (describesItsImage(*this))
        return true;
    uint32_t stamp = cFileHdr.f_timdat;
    bool fits = preWrite();
    cFileHdr.f_timdat = stamp;
    return fits;
}

void Coff::fixupAuxFcns() {
    std::vector<SectionRecords<Coff>> sections = numberedSections(*this);
    fixupAuxFcnsOf(*this, sections);
}

uint32_t Coff::size() const {
    Debug trace("Coff::size");
    Layout l = computeLayout(*this);
    if (trace) {
        std::cout << std::endl << "Coff::size" << std::endl;
        traceLayout(l);
        std::cout << "fileLength=" << hexPrint(static_cast<uint32_t>(l.strings.end()), 4) << std::endl;
    }
    return static_cast<uint32_t>(l.strings.end());
}

namespace {

// The areas of an image in the order the writer writes them, with the names its failure messages use.
struct WrittenArea {
    uint64_t end;
    const char* what;
};

std::vector<WrittenArea> writtenAreas(const Layout& l) {
    return {{20, "file header"},
            {36, "optional file header"},
            {l.headers.end(), "section header"},
            {l.rawData.end(), "raw data"},
            {l.relocs.end(), "reloc"},
            {l.lines.end(), "lineinfo"},
            {l.symbols.end(), "symbol"},
            {l.strings.start + 4, "string table length"},
            {l.strings.end(), "string"}};
}

// Writes into an image sized once for the whole layout, so that each area is one copy.
class ImageFiller {
public:
    explicit ImageFiller(uint8_t* at) : cAt(at) {}
    void bytes(const void* data, size_t length) {
        if (length == 0)
            return;
        std::memcpy(cAt, data, length);
        cAt += length;
    }

private:
    uint8_t* cAt;
};

// Writes into a file being made, without an image of the whole.
class StreamedImage {
public:
    explicit StreamedImage(BufferedOutput& file) : cFile(file) {}
    void bytes(const void* data, size_t length) {
        cFile.append(ByteView(static_cast<const uint8_t*>(data), length));
    }

private:
    BufferedOutput& cFile;
};

template <class Sink, class Record> void putRecords(Sink& sink, const Record* records, size_t count) {
    sink.bytes(records, sizeof(Record) * count);
}

template <class Sink, class List> void putList(Sink& sink, const List* list) {
    if (list)
        putRecords(sink, list->data(), list->size());
}

// The areas in the order of the layout: headers, contents, relocations, line numbers, symbols, strings.
template <class Sink>
void putImage(Sink& sink, const Coff& coff, const std::vector<SectionRecords<const Coff>>& sections,
              const Layout& l) {
    putRecords(sink, &coff.cFileHdr, 1);
    putRecords(sink, &coff.cOptHdr, 1);
    for (const auto& section : sections)
        putRecords(sink, section.header, 1);
    for (const auto& section : sections)
        if (section.raw && !section.isBss())
            putRecords(sink, section.raw->bytes(), section.raw->size());
    for (const auto& section : sections)
        putList(sink, section.relocs);
    for (const auto& section : sections)
        putList(sink, section.lines);
    putRecords(sink, coff.cSymTbl.data(), coff.cSymTbl.size());
    uint32_t length = static_cast<uint32_t>(l.strings.length);
    putRecords(sink, &length, 1);
    // The table keeps each text followed by its NUL.
    for (const auto& entry : coff.cStrTbl)
        sink.bytes(entry.second.data(), entry.second.size() + 1);
}

// The sections as they are written and their layout, or false after the report of a model that cannot be
// written.
bool writableLayout(const Coff& coff, std::vector<SectionRecords<const Coff>>& sections, Layout& l) {
    sections = numberedSections(coff);
    if (!sectionCountsMatch(coff, "Coff::write()", sections))
        return false;
    l = computeLayout(coff, sections);
    if (l.strings.end() > UINT32_MAX) {
        Error::report(Error::error, "Coff::write()",
                      "Coff file '" + printableText(coff.cFileName) + "' is larger than 4 GB.");
        return false;
    }
    return true;
}

} // namespace

bool Coff::writeImage(std::vector<uint8_t>& out) const {
    std::vector<SectionRecords<const Coff>> sections;
    Layout l;
    if (!writableLayout(*this, sections, l))
        return false;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(l.strings.end()));
    ImageFiller image(out.data() + start);
    putImage(image, *this, sections, l);
    return true;
}

std::string Coff::writeFailureText(uint64_t offset) const {
    const char* what = "string";
    for (const WrittenArea& area : writtenAreas(computeLayout(*this)))
        if (offset < area.end) {
            what = area.what;
            break;
        }
    return "Coff file '" + printableText(cFileName) + "' could not write " + what + ".";
}

bool Coff::write(std::FILE* file, int32_t position) const {
    std::vector<uint8_t> image;
    if (!writeImage(image))
        return false;
    if (position < 0 || std::fseek(file, position, SEEK_SET) != 0) {
        Error::report(Error::error, "Coff::write()", writeFailureText(0));
        return false;
    }
    size_t written = std::fwrite(image.data(), 1, image.size(), file);
    if (written == image.size())
        return true;
    Error::report(Error::error, "Coff::write()", writeFailureText(written));
    return false;
}

bool Coff::write() const {
    std::vector<SectionRecords<const Coff>> sections;
    Layout l;
    if (!writableLayout(*this, sections, l))
        return false;
    const CommitMessages messages{"Coff::write()",
                                  "Could not open Coff file '" + printableText(cFileName) + "' for writing.",
                                  [this](uint64_t offset) { return writeFailureText(offset); }};
    BufferedOutput file;
    CommitResult result = file.open(cFileName);
    if (result) {
        StreamedImage image(file);
        putImage(image, *this, sections, l);
        result = file.commit();
    }
    return reportCommitResult(messages, result);
}
