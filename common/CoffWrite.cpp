// Layout and writing of a model: where every area lies, and the bytes of the image in that order.
#include "Coff.h"

#include "FileIo.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"

#include <ctime>
#include <iostream>

namespace {

struct Area {
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t end() const { return start + length; }
};

struct Layout {
    Area headers, rawData, relocs, lines, symbols, strings;
};

const scnhdr& headerOf(const Coff& coff, const std::string& name) {
    static const scnhdr none{};
    auto it = coff.cScnHdr.find(name);
    return it == coff.cScnHdr.end() ? none : it->second;
}

template <class Map> size_t countOf(const Map& lists, const std::string& name) {
    auto it = lists.find(name);
    return it == lists.end() ? 0 : it->second.size();
}

uint32_t rawSizeOf(const Coff& coff, const std::string& name) {
    auto it = coff.cRawData.find(name);
    return it == coff.cRawData.end() ? 0 : it->second.size();
}

uint64_t stringAreaLength(const Coff::StringTable& strTbl) {
    uint64_t length = 4;
    for (const auto& entry : strTbl)
        length += entry.second.size() + 1;
    return length;
}

// The areas follow each other without gaps. Sections are taken from the numbering, which is what the
// writer writes, so the layout always describes the image.
Layout computeLayout(const Coff& coff) {
    Layout l;
    uint64_t raw = 0, relocs = 0, lines = 0;
    for (const auto& [number, name] : coff.cScnNum) {
        if (!isBssScn(headerOf(coff, name)))
            raw += rawSizeOf(coff, name);
        relocs += countOf(coff.cReloc, name);
        lines += countOf(coff.cLineNum, name);
    }
    l.headers = {36, uint64_t{SCNHDR_SIZE} * coff.cScnNum.size()};
    l.rawData = {l.headers.end(), raw};
    l.relocs = {l.rawData.end(), uint64_t{RELOC_SIZE} * relocs};
    l.lines = {l.relocs.end(), uint64_t{LINENO_SIZE} * lines};
    l.symbols = {l.lines.end(), uint64_t{SYMENT_SIZE} * coff.cSymTbl.size()};
    l.strings = {l.symbols.end(), stringAreaLength(coff.cStrTbl)};
    return l;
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
bool checkLimits(const Coff& coff, const Layout& l) {
    bool ok = true;
    auto fail = [&](const std::string& text) {
        Error::report(Error::error, "Coff::preWrite()", "Coff file '" + coff.cFileName + "'" + text);
        ok = false;
    };
    if (coff.cScnNum.size() > 0xFFFF)
        fail(" has more than 65535 sections.");
    for (const auto& [number, name] : coff.cScnNum) {
        if (countOf(coff.cReloc, name) > 0xFFFF)
            fail(", section '" + name + "' has more than 65535 relocations.");
        if (countOf(coff.cLineNum, name) > 0xFFFF)
            fail(", section '" + name + "' has more than 65535 line numbers.");
    }
    if (l.strings.end() > 0xFFFFFFFFull)
        fail(" is larger than 4 GB.");
    return ok;
}

} // namespace

bool Coff::preWrite() {
    Debug trace("Coff::preWrite");
    if (trace)
        std::cout << std::endl << "Coff::preWrite" << std::endl;
    Layout l = computeLayout(*this);
    if (trace)
        traceLayout(l);
    bool fits = checkLimits(*this, l);

    cFileHdr.f_nscns = static_cast<uint16_t>(cScnNum.size());
    cFileHdr.f_timdat = static_cast<uint32_t>(std::time(nullptr));
    cFileHdr.f_nsyms = static_cast<uint32_t>(cSymTbl.size());
    cFileHdr.f_symptr = cSymTbl.empty() ? 0 : static_cast<uint32_t>(l.symbols.start);

    uint64_t rawPos = l.rawData.start, relocPos = l.relocs.start, linePos = l.lines.start;
    for (const auto& [number, name] : cScnNum) {
        scnhdr& h = cScnHdr[name];
        uint32_t size = cRawData[name].size();
        size_t nreloc = cReloc[name].size();
        size_t nlnno = cLineNum[name].size();
        if (trace) {
            std::cout << "scnNum=" << number << ", secName=" << name << std::endl;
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
    fixupAuxFcns();
    // The writer always writes a 16-byte optional header; a model read in the older layout says
    // otherwise, and its image would not describe itself.
    cFileHdr.f_opthdr = OPTHDR_SIZE;
    cFileHdr.f_magic = COFF_MAGIC;
    return fits;
}

bool Coff::layOutAgain() {
    uint32_t stamp = cFileHdr.f_timdat;
    bool fits = preWrite();
    cFileHdr.f_timdat = stamp;
    return fits;
}

void Coff::fixupAuxFcns() {
    Debug trace("Coff::fixupAuxFcns");
    const size_t count = cSymTbl.size();
    size_t i = 0;
    while (i < count) {
        const syment& entry = cSymTbl[i];
        if (hasAux(entry) != AUX_FCN) {
            i += 1 + entry.n_numaux;
            continue;
        }
        if (i + 1 >= count)
            break;
        auto section = cScnNum.find(entry.n_scnum);
        if (section != cScnNum.end()) {
            const std::string& name = section->second;
            uint32_t base = headerOf(*this, name).s_lnnoptr;
            auto lines = cLineNum.find(name);
            if (lines != cLineNum.end()) {
                aux_fcn fcn = auxOf<aux_fcn>(cSymTbl[i + 1]);
                for (size_t k = 0; k < lines->second.size(); ++k) {
                    const coff_lineno& line = lines->second[k];
                    if (!hasFcnIndex(line) || line.l_fcnndx != i)
                        continue;
                    uint32_t position = static_cast<uint32_t>(base + uint64_t{LINENO_SIZE} * k);
                    if (trace)
                        std::cout << "Coff::fixupAuxFcns() - symbol '" << getName(entry, cStrTbl)
                                  << "' in section '" << name << "'  from " << hexPrint(fcn.x_lnnoptr, 4)
                                  << " to " << hexPrint(position, 4) << std::endl;
                    fcn.x_lnnoptr = position;
                }
                cSymTbl[i + 1] = slotOf(fcn);
            }
        }
        i += 2;
    }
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

class ImageWriter {
public:
    ImageWriter(const Coff& coff, std::FILE* file) : cCoff(coff), cFile(file) {}

    bool run() {
        if (!put(&cCoff.cFileHdr, sizeof(filehdr), "file header") ||
            !put(&cCoff.cOptHdr, sizeof(opthdr), "optional file header"))
            return false;
        for (const auto& [number, name] : cCoff.cScnNum)
            if (!put(&headerOf(cCoff, name), sizeof(scnhdr), "section header"))
                return false;
        for (const auto& [number, name] : cCoff.cScnNum) {
            auto raw = cCoff.cRawData.find(name);
            if (raw != cCoff.cRawData.end() && raw->second.size() && !isBssScn(headerOf(cCoff, name)) &&
                !put(raw->second.bytes(), raw->second.size(), "raw data"))
                return false;
        }
        for (const auto& [number, name] : cCoff.cScnNum)
            if (!putAll(cCoff.cReloc, name, "reloc"))
                return false;
        for (const auto& [number, name] : cCoff.cScnNum)
            if (!putAll(cCoff.cLineNum, name, "lineinfo"))
                return false;
        if (!cCoff.cSymTbl.empty() &&
            !put(cCoff.cSymTbl.data(), SYMENT_SIZE * cCoff.cSymTbl.size(), "symbol"))
            return false;
        uint32_t length = static_cast<uint32_t>(stringAreaLength(cCoff.cStrTbl));
        if (!put(&length, 4, "string table length"))
            return false;
        for (const auto& entry : cCoff.cStrTbl)
            if (!put(entry.second.c_str(), entry.second.size() + 1, "string"))
                return false;
        return true;
    }

private:
    bool put(const void* bytes, size_t length, const char* what) {
        if (std::fwrite(bytes, 1, length, cFile) == length)
            return true;
        Error::report(Error::error, "Coff::write()",
                      "Coff file '" + cCoff.cFileName + "' could not write " + what + ".");
        return false;
    }

    template <class Map> bool putAll(const Map& lists, const std::string& name, const char* what) {
        auto it = lists.find(name);
        if (it == lists.end() || it->second.empty())
            return true;
        return put(it->second.data(), sizeof(it->second[0]) * it->second.size(), what);
    }

    const Coff& cCoff;
    std::FILE* cFile;
};

} // namespace

bool Coff::write(std::FILE* file, int32_t position) {
    std::fseek(file, position, SEEK_SET);
    return ImageWriter(*this, file).run();
}

bool Coff::write() {
    AtomicFile out;
    if (!out.open(cFileName)) {
        Error::report(Error::error, "Coff::write()",
                      "Could not open Coff file '" + cFileName + "' for writing.");
        return false;
    }
    if (!write(out.file(), 0))
        return false;
    if (!out.commit()) {
        Error::report(Error::error, "Coff::write()",
                      "Could not open Coff file '" + cFileName + "' for writing.");
        return false;
    }
    return true;
}
