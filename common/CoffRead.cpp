// Reading one COFF image, in the current layout or the older one without an optional header.
#include "Coff.h"

#include "FileIo.h"
#include "UtError.h"

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

// Zero-filled contents are made for sections whose bytes the file does not hold. Nothing this large
// fits any device's memory, so a larger total is taken as a damaged header rather than allocated.
constexpr uint64_t MAX_ZERO_FILL = 16u << 20;

class CoffReader {
public:
    CoffReader(ByteView image, const std::string& name) : cImage(image), cName(name) {}

    std::unique_ptr<Coff> read();

private:
    bool fail(const char* ending);
    bool readHeaders();
    bool readStringTable();
    bool readSymbolTable();
    bool readSections();
    bool readSection(int number);
    bool readRawData(const std::string& name, const scnhdr& h);
    bool readLineNumbers(const std::string& name, const scnhdr& h);
    bool readRelocations(const std::string& name, const scnhdr& h);
    uint64_t stringTablePosition() const;
    uint64_t sectionHeaderPosition(int index) const {
        return 20u + uint64_t{cFile->cFileHdr.f_opthdr} + 40u * index;
    }
    syment moveOldFileName(const ByteView& symbols, uint32_t entry);
    // Bytes of records taken from the file; areas of a sound file do not overlap, so the sum never
    // exceeds the image.
    bool takeFromBudget(uint64_t bytes);

    ByteView cImage;
    const std::string& cName;
    std::unique_ptr<Coff> cFile;
    bool cOldLayout = false;
    uint32_t cNextFreeKey = 4;
    uint64_t cBytesTaken = 0;
    uint64_t cZeroFilled = 0;
};

bool CoffReader::fail(const char* ending) {
    std::ostringstream text;
    text << "Coff file '" << cName << ending;
    Error::report(Error::error, "Coff::make()", text.str());
    return false;
}

bool CoffReader::takeFromBudget(uint64_t bytes) {
    cBytesTaken += bytes;
    return cBytesTaken <= cImage.size();
}

std::unique_ptr<Coff> CoffReader::read() {
    cFile = std::make_unique<Coff>();
    cFile->cFileName = cName;
    if (!readHeaders() || !readStringTable() || !readSymbolTable() || !readSections())
        return nullptr;
    return std::move(cFile);
}

bool CoffReader::readHeaders() {
    filehdr& fh = cFile->cFileHdr;
    if (!cImage.readRecord(0, fh))
        return fail("' could not read file header.");
    if (fh.f_magic != COFF_MAGIC)
        return fail("' does not appear to be a valid COFF file.");
    if (fh.f_opthdr == OPTHDR_SIZE) {
        if (!cImage.readRecord(20, cFile->cOptHdr))
            return fail("' could not read optional file header.");
        return true;
    }
    std::ostringstream text;
    text << "Coff file '" << cName << "' missing optional file header.";
    Error::report(Error::error, "Coff::make()", text.str());
    cOldLayout = true;
    return true;
}

// The string table lies right behind the symbol table. A file without symbols (f_symptr and f_nsyms
// both 0) has it right behind its last header, raw-data, relocation or line-number area.
uint64_t CoffReader::stringTablePosition() const {
    const filehdr& fh = cFile->cFileHdr;
    if (fh.f_symptr != 0 || fh.f_nsyms != 0)
        return uint64_t{fh.f_symptr} + uint64_t{SYMENT_SIZE} * fh.f_nsyms;
    uint64_t end = sectionHeaderPosition(fh.f_nscns);
    uint64_t relocSize = cOldLayout ? OLD_RELOC_SIZE : RELOC_SIZE;
    uint64_t lineSize = cOldLayout ? sizeof(gnu_lineno) : LINENO_SIZE;
    for (int k = 0; k < fh.f_nscns; ++k) {
        scnhdr h;
        if (!cImage.readRecord(sectionHeaderPosition(k), h))
            break;
        if (h.s_size == 0)
            continue;
        if (h.s_scnptr != 0)
            end = std::max(end, uint64_t{h.s_scnptr} + h.s_size);
        if (h.s_nreloc != 0)
            end = std::max(end, uint64_t{h.s_relptr} + relocSize * h.s_nreloc);
        if (h.s_nlnno != 0)
            end = std::max(end, uint64_t{h.s_lnnoptr} + lineSize * h.s_nlnno);
    }
    return end;
}

bool CoffReader::readStringTable() {
    const filehdr& fh = cFile->cFileHdr;
    uint64_t position = stringTablePosition();
    bool stripped = fh.f_symptr == 0 && fh.f_nsyms == 0;
    uint32_t length;
    if (!cImage.read32(position, length)) {
        // A file without symbols may also end without a string table; one whose areas run past its end
        // is cut short.
        if (stripped && position == cImage.size())
            return true;
        return fail("' could not read string table length.");
    }
    uint64_t blockLength = length > 4 ? length - 4u : 0u;
    ByteView block = cImage.sub(position + 4, blockLength);
    if (block.size() != blockLength)
        return fail("' could not read string table.");
    const uint8_t* bytes = block.data();
    size_t at = 0;
    while (at < block.size() && bytes[at] != 0) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes + at, 0, block.size() - at));
        if (!end)
            break; // a last string without its NUL is dropped
        size_t stringLength = static_cast<size_t>(end - (bytes + at));
        cFile->cStrTbl.emplace(static_cast<int>(4 + at),
                               std::string(reinterpret_cast<const char*>(bytes + at), stringLength));
        at += stringLength + 1;
        cNextFreeKey = static_cast<uint32_t>(4 + at);
    }
    return true;
}

// The older layout keeps a source file's name as text in its aux entry; it moves to the string table and
// the entry gets its key, as in the current layout.
syment CoffReader::moveOldFileName(const ByteView& symbols, uint32_t entry) {
    ByteView rest = symbols.from(uint64_t{SYMENT_SIZE} * entry);
    const void* nul = std::memchr(rest.data(), 0, rest.size());
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - rest.data()) : rest.size();
    uint32_t key = cNextFreeKey;
    cFile->cStrTbl[static_cast<int>(key)] = std::string(reinterpret_cast<const char*>(rest.data()), length);
    cNextFreeKey = static_cast<uint32_t>(key + length + 1);
    syment slot;
    symbols.readRecord(uint64_t{SYMENT_SIZE} * entry, slot);
    aux_file file = auxOf<aux_file>(slot);
    file.x_offset = key;
    file.x_incline = 0;
    return slotOf(file);
}

bool CoffReader::readSymbolTable() {
    const filehdr& fh = cFile->cFileHdr;
    uint64_t length = uint64_t{SYMENT_SIZE} * fh.f_nsyms;
    ByteView symbols = cImage.sub(fh.f_symptr, length);
    if (symbols.size() != length)
        return fail("' could not read symbol table.");
    const uint32_t count = fh.f_nsyms;
    cFile->cSymTbl.reserve(count);
    cFile->cAuxType.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        syment entry{};
        symbols.readRecord(uint64_t{SYMENT_SIZE} * i, entry);
        cFile->cSymTbl.push_back(entry);
        cFile->cAuxType.push_back(AUX_NONE);
        int kind = hasAux(entry);
        uint32_t numaux = entry.n_numaux;
        if (kind == AUX_NONE)
            continue;
        syment first{};
        if (cOldLayout && kind == AUX_FILE && i + 1 < count)
            first = moveOldFileName(symbols, i + 1);
        else
            symbols.readRecord(uint64_t{SYMENT_SIZE} * (i + 1), first);
        // Aux entries that would run past the declared count are dropped, and the walk ends.
        if (uint64_t{i} + numaux >= count)
            break;
        cFile->cSymTbl.push_back(first);
        cFile->cAuxType.push_back(kind);
        for (uint32_t a = 2; a <= numaux; ++a) {
            syment call{};
            symbols.readRecord(uint64_t{SYMENT_SIZE} * (i + a), call);
            cFile->cSymTbl.push_back(call);
            cFile->cAuxType.push_back(AUX_FCN_CALLS);
        }
        i += numaux;
    }
    return true;
}

bool CoffReader::readSections() {
    for (int k = 0; k < cFile->cFileHdr.f_nscns; ++k)
        if (!readSection(k))
            return false;
    return true;
}

bool CoffReader::readSection(int index) {
    scnhdr h;
    if (!cImage.readRecord(sectionHeaderPosition(index), h))
        return fail("' could not read section header.");
    std::string name = Coff::getName(h, cFile->cStrTbl);
    cFile->cScnHdr[name] = h;
    cFile->cScnNum[index + 1] = name;
    if (h.s_size == 0)
        return true;
    return readRawData(name, h) && readLineNumbers(name, h) && readRelocations(name, h);
}

bool CoffReader::readRawData(const std::string& name, const scnhdr& h) {
    if (h.s_scnptr == 0) {
        cZeroFilled += h.s_size;
        if (cZeroFilled > MAX_ZERO_FILL)
            return fail("' could not read raw data.");
        cFile->cRawData[name] = Data(h.s_size);
        return true;
    }
    ByteView bytes = cImage.sub(h.s_scnptr, h.s_size);
    if (bytes.size() != h.s_size || !takeFromBudget(h.s_size))
        return fail("' could not read raw data.");
    cFile->cRawData[name] = Data(h.s_size, bytes.data());
    return true;
}

bool CoffReader::readLineNumbers(const std::string& name, const scnhdr& h) {
    if (h.s_nlnno == 0)
        return true;
    uint64_t recordSize = cOldLayout ? sizeof(gnu_lineno) : LINENO_SIZE;
    ByteView area = cImage.sub(h.s_lnnoptr, recordSize * h.s_nlnno);
    if (area.size() != recordSize * h.s_nlnno || !takeFromBudget(area.size()))
        return fail("' could not read line numbers.");
    std::vector<coff_lineno>& lines = cFile->cLineNum[name];
    if (!cOldLayout) {
        for (uint32_t m = 0; m < h.s_nlnno; ++m) {
            coff_lineno line{};
            area.readRecord(LINENO_SIZE * m, line);
            lines.push_back(line);
        }
    } else {
        uint32_t function = 0;
        for (uint32_t m = 0; m < h.s_nlnno; ++m) {
            gnu_lineno old{};
            area.readRecord(sizeof(gnu_lineno) * m, old);
            if (old.l_lnno == 0) {
                function = old.l_symndx;
                continue;
            }
            lines.push_back(coff_lineno{0, old.l_lnno, old.l_paddr, 1, function});
        }
    }
    if (lines.empty())
        cFile->cLineNum.erase(name);
    return true;
}

bool CoffReader::readRelocations(const std::string& name, const scnhdr& h) {
    if (h.s_nreloc == 0)
        return true;
    uint64_t recordSize = cOldLayout ? OLD_RELOC_SIZE : RELOC_SIZE;
    ByteView area = cImage.sub(h.s_relptr, recordSize * h.s_nreloc);
    if (area.size() != recordSize * h.s_nreloc || !takeFromBudget(area.size()))
        return fail("' could not read relocation info.");
    std::vector<reloc>& relocs = cFile->cReloc[name];
    relocs.reserve(relocs.size() + h.s_nreloc);
    for (uint32_t j = 0; j < h.s_nreloc; ++j) {
        reloc r{};
        if (cOldLayout) {
            area.read32(recordSize * j, r.r_vaddr);
            area.read32(recordSize * j + 4, r.r_symndx);
            r.r_offset = 0;
            r.r_type = RELOCT_LOW;
        } else {
            area.readRecord(recordSize * j, r);
        }
        relocs.push_back(r);
    }
    return true;
}

} // namespace

std::unique_ptr<Coff> Coff::make(const ByteView& file, uint64_t offset, const std::string& name) {
    return CoffReader(file.from(offset), name).read();
}

std::unique_ptr<Coff> Coff::make(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(fileName, bytes)) {
        Error::report(Error::error, "Coff::make()",
                      "Could not open Coff file '" + fileName + "' for reading.");
        return nullptr;
    }
    return make(ByteView(bytes.data(), bytes.size()), 0, fileName);
}
