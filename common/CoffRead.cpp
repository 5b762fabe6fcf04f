// Reading one COFF image, in the current layout or the older one without an optional header.
#include "Coff.h"

#include "FileIo.h"
#include "ReadReport.h"
#include "ReadingNote.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <memory>

namespace {

// A file name of the older layout runs on over the entries after its own up to a NUL; it stops after
// this many characters, so that a table of names without NULs costs a bounded amount per name.
constexpr size_t MAX_MOVED_NAME = 4096;

class CoffReader {
public:
    CoffReader(ByteView image, std::string_view name, ReadBudget& budget)
        : cImage(image), cName(name), cBudget(budget) {}

    ReadOutcome<Coff> read();

private:
    std::string message(const char* ending) const;
    bool fail(const char* ending);
    bool readHeaders();
    bool readStringTable();
    bool readSymbolTable();
    bool readSections();
    bool readSection(int number);
    bool readRawData(const std::string& name, const scnhdr& h);
    bool readLineNumbers(const std::string& name, const scnhdr& h);
    bool readRelocations(const std::string& name, const scnhdr& h);
    bool isStripped() const { return cFile->cFileHdr.f_symptr == 0 && cFile->cFileHdr.f_nsyms == 0; }
    uint64_t stringTablePosition() const;
    const char* firstAreaPastEnd() const;
    uint64_t sectionHeaderPosition(int index) const {
        return 20u + uint64_t{cFile->cFileHdr.f_opthdr} + 40u * index;
    }
    uint64_t relocSize() const { return cOldLayout ? OLD_RELOC_SIZE : RELOC_SIZE; }
    uint64_t lineSize() const { return cOldLayout ? sizeof(gnu_lineno) : LINENO_SIZE; }
    syment moveOldFileName(const ByteView& symbols, uint32_t entry);

    ByteView cImage;
    std::string cName;
    ReadBudget& cBudget;
    std::unique_ptr<Coff> cFile;
    ReadOutcome<Coff> cOutcome;
    bool cOldLayout = false;
    uint32_t cNextFreeKey = 4;
};

std::string CoffReader::message(const char* ending) const {
    return "Coff file '" + printableText(cName) + ending;
}

bool CoffReader::fail(const char* ending) {
    cOutcome.fail(message(ending));
    return false;
}

ReadOutcome<Coff> CoffReader::read() {
    cFile = std::make_unique<Coff>();
    cFile->cFileName = cName;
    if (readHeaders() && readStringTable() && readSymbolTable() && readSections())
        cOutcome.model = std::move(cFile);
    return std::move(cOutcome);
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
    // Said, but no failure: the file is read in the older layout.
    cOutcome.messages.push_back(message("' missing optional file header."));
    cOldLayout = true;
    return true;
}

// The string table lies right behind the symbol table. A file without symbols (f_symptr and f_nsyms
// both 0) has it right behind its last header, raw-data, relocation or line-number area.
uint64_t CoffReader::stringTablePosition() const {
    const filehdr& fh = cFile->cFileHdr;
    if (!isStripped())
        return uint64_t{fh.f_symptr} + uint64_t{SYMENT_SIZE} * fh.f_nsyms;
    uint64_t end = sectionHeaderPosition(fh.f_nscns);
    for (int k = 0; k < fh.f_nscns; ++k) {
        scnhdr h;
        if (!cImage.readRecord(sectionHeaderPosition(k), h))
            break;
        if (h.s_size == 0)
            continue;
        if (h.s_scnptr != 0)
            end = std::max(end, uint64_t{h.s_scnptr} + h.s_size);
        if (h.s_nreloc != 0)
            end = std::max(end, uint64_t{h.s_relptr} + relocSize() * h.s_nreloc);
        if (h.s_nlnno != 0)
            end = std::max(end, uint64_t{h.s_lnnoptr} + lineSize() * h.s_nlnno);
    }
    return end;
}

// For a file without symbols, whose string table is sought behind its areas: the message of the first
// area, in reading order, that runs past the end of the image, or null.
const char* CoffReader::firstAreaPastEnd() const {
    for (int k = 0; k < cFile->cFileHdr.f_nscns; ++k) {
        scnhdr h;
        if (!cImage.readRecord(sectionHeaderPosition(k), h))
            return "' could not read section header.";
        if (h.s_size == 0)
            continue;
        if (h.s_scnptr != 0 && !cImage.has(h.s_scnptr, h.s_size))
            return "' could not read raw data.";
        if (!cImage.has(h.s_lnnoptr, lineSize() * h.s_nlnno))
            return "' could not read line numbers.";
        if (!cImage.has(h.s_relptr, relocSize() * h.s_nreloc))
            return "' could not read relocation info.";
    }
    return nullptr;
}

bool CoffReader::readStringTable() {
    // The table is read before the symbol table in front of it: a symbol table that runs past the end
    // of the image leaves no room for the length, and that is what is said.
    uint64_t position = stringTablePosition();
    uint32_t length;
    if (!cImage.read32(position, length)) {
        // A file without symbols may also end without a string table.
        if (isStripped() && position == cImage.size())
            return true;
        if (const char* area = isStripped() ? firstAreaPastEnd() : nullptr)
            return fail(area);
        return fail("' could not read string table length.");
    }
    uint64_t blockLength = length > 4 ? length - 4u : 0u;
    if (!cImage.has(position + 4, blockLength) || !cBudget.takeCopied(blockLength))
        return fail("' could not read string table.");
    ByteView block = cImage.sub(position + 4, blockLength);
    // The strings are counted first, so that the table is not moved while it is read. An empty string
    // ends the table; a last string without its NUL is dropped.
    size_t count = 0;
    size_t end = 0;
    for (;; ++count) {
        CStringRead string = block.cString(end);
        if (string.text.empty() || !string.terminated)
            break;
        end += string.text.size() + 1;
    }
    cFile->cStrTbl.reserve(count);
    const std::string_view texts =
        cFile->cStrTbl.copyTexts(std::string_view(reinterpret_cast<const char*>(block.data()), end));
    for (size_t at = 0; at < end;) {
        const size_t length = texts.find('\0', at) - at;
        cFile->cStrTbl.emplaceCopied(static_cast<int>(4 + at), texts.substr(at, length));
        at += length + 1;
        cNextFreeKey = static_cast<uint32_t>(4 + at);
    }
    return true;
}

// The older layout keeps a source file's name as text in its aux entry; it moves to the string table and
// the entry gets its key, as in the current layout. An empty name is not moved: the string table cannot
// hold an empty string (it would end the table when the file is read again), so the entry names no
// string (key 0).
syment CoffReader::moveOldFileName(const ByteView& symbols, uint32_t entry) {
    uint64_t position = uint64_t{SYMENT_SIZE} * entry;
    CStringRead name = symbols.cString(position, MAX_MOVED_NAME);
    syment slot{};
    (void)symbols.readRecord(position, slot); // the caller checked that the entry lies inside
    aux_file file = auxOf<aux_file>(slot);
    file.x_offset = 0;
    file.x_incline = 0;
    if (!name.text.empty()) {
        uint32_t key = cNextFreeKey;
        cFile->cStrTbl.insert_or_assign(static_cast<int>(key), name.text);
        cNextFreeKey = static_cast<uint32_t>(key + name.text.size() + 1);
        file.x_offset = key;
    }
    return slotOf(file);
}

bool CoffReader::readSymbolTable() {
    const filehdr& fh = cFile->cFileHdr;
    const uint32_t count = fh.f_nsyms;
    std::optional<RecordView<syment>> entries = cImage.records<syment>(fh.f_symptr, count);
    if (!entries || !cBudget.takeCopied(uint64_t{SYMENT_SIZE} * count))
        return fail("' could not read symbol table.");
    ByteView symbols = cImage.sub(fh.f_symptr, uint64_t{SYMENT_SIZE} * count);
    cFile->cSymTbl.reserve(count);
    cFile->cAuxType.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        syment entry = (*entries)[i];
        cFile->cSymTbl.push_back(entry);
        cFile->cAuxType.push_back(AUX_NONE);
        int kind = hasAux(entry);
        uint32_t numaux = entry.n_numaux;
        if (kind == AUX_NONE)
            continue;
        bool moved = cOldLayout && kind == AUX_FILE && i + 1 < count;
        syment first = moved ? moveOldFileName(symbols, i + 1) : syment{};
        // Aux entries that would run past the declared count are dropped, and the walk ends.
        if (uint64_t{i} + numaux >= count)
            break;
        cFile->cSymTbl.push_back(moved ? first : (*entries)[i + 1]);
        cFile->cAuxType.push_back(kind);
        for (uint32_t a = 2; a <= numaux; ++a) {
            cFile->cSymTbl.push_back((*entries)[i + a]);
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
    if (Coff::needsString(h) && !cFile->cStrTbl.count(static_cast<int>(h._s_offset))) {
        cOutcome.fail("Unable to find section name in string table.", true);
        return false;
    }
    std::string name = Coff::getName(h, cFile->cStrTbl);
    cFile->cScnHdr[name] = h;
    cFile->cScnNum[index + 1] = name;
    if (h.s_size == 0)
        return true;
    return readRawData(name, h) && readLineNumbers(name, h) && readRelocations(name, h);
}

bool CoffReader::readRawData(const std::string& name, const scnhdr& h) {
    // Uninitialised data is written back without bytes in the file, to be zero-filled by the next read,
    // so it counts as zero fill even where a file gives it bytes: what one read takes, the read of what
    // is written from it takes too.
    if (isZeroFilledScn(h) && !cBudget.takeZeroFill(h.s_size))
        return fail("' could not read raw data.");
    if (h.s_scnptr == 0) {
        cFile->cRawData[name] = Data(h.s_size);
        return true;
    }
    ByteView bytes = cImage.sub(h.s_scnptr, h.s_size);
    if (bytes.size() != h.s_size || !cBudget.takeCopied(h.s_size))
        return fail("' could not read raw data.");
    cFile->cRawData[name] = Data(h.s_size, bytes.data());
    return true;
}

bool CoffReader::readLineNumbers(const std::string& name, const scnhdr& h) {
    if (h.s_nlnno == 0)
        return true;
    if (!cBudget.takeCopied(lineSize() * h.s_nlnno))
        return fail("' could not read line numbers.");
    std::vector<coff_lineno>& lines = cFile->cLineNum[name];
    if (!cOldLayout) {
        std::optional<RecordView<coff_lineno>> records = cImage.records<coff_lineno>(h.s_lnnoptr, h.s_nlnno);
        if (!records)
            return fail("' could not read line numbers.");
        records->appendTo(lines);
        return true;
    }
    std::optional<RecordView<gnu_lineno>> records = cImage.records<gnu_lineno>(h.s_lnnoptr, h.s_nlnno);
    if (!records)
        return fail("' could not read line numbers.");
    uint32_t function = 0;
    for (size_t m = 0; m < records->size(); ++m) {
        gnu_lineno old = (*records)[m];
        if (old.l_lnno == 0) {
            function = old.l_symndx;
            continue;
        }
        lines.push_back(coff_lineno{0, old.l_lnno, old.l_paddr, 1, function});
    }
    if (lines.empty())
        cFile->cLineNum.erase(name);
    return true;
}

// A relocation record of the older layout: the first 8 bytes of the current one.
#pragma pack(push, 1)
struct old_reloc {
    uint32_t r_vaddr;
    uint32_t r_symndx;
    uint16_t unused;
};
#pragma pack(pop)
static_assert(sizeof(old_reloc) == OLD_RELOC_SIZE);

bool CoffReader::readRelocations(const std::string& name, const scnhdr& h) {
    if (h.s_nreloc == 0)
        return true;
    if (!cBudget.takeCopied(relocSize() * h.s_nreloc))
        return fail("' could not read relocation info.");
    std::vector<reloc>& relocs = cFile->cReloc[name];
    relocs.reserve(relocs.size() + h.s_nreloc);
    if (!cOldLayout) {
        std::optional<RecordView<reloc>> records = cImage.records<reloc>(h.s_relptr, h.s_nreloc);
        if (!records)
            return fail("' could not read relocation info.");
        records->appendTo(relocs);
        return true;
    }
    std::optional<RecordView<old_reloc>> records = cImage.records<old_reloc>(h.s_relptr, h.s_nreloc);
    if (!records)
        return fail("' could not read relocation info.");
    for (size_t j = 0; j < records->size(); ++j) {
        old_reloc old = (*records)[j];
        relocs.push_back(reloc{old.r_vaddr, old.r_symndx, 0, RELOCT_LOW});
    }
    return true;
}

} // namespace

ReadOutcome<Coff> readCoff(ByteView image, std::string_view name, ReadBudget& budget) {
    return CoffReader(image, name, budget).read();
}

ReadOutcome<Coff> readCoff(ByteView image, std::string_view name) {
    ReadBudget budget(image.size(), ReadBudget::OBJECT_ZERO_FILL);
    return CoffReader(image, name, budget).read();
}

std::unique_ptr<Coff> Coff::make(const ByteView& file, uint64_t offset, const std::string& name,
                                 ReadBudget& budget) {
    return reported(readCoff(file.from(offset), name, budget), "Coff::make()");
}

std::unique_ptr<Coff> Coff::make(const ByteView& file, uint64_t offset, const std::string& name) {
    return reported(readCoff(file.from(offset), name), "Coff::make()");
}

std::unique_ptr<Coff> Coff::make(const std::string& fileName) {
    ReadingNote note(fileName);
    FileBytes bytes;
    if (!readWholeFile(fileName, bytes)) {
        Error::report(Error::error, "Coff::make()",
                      "Could not open Coff file '" + printableText(fileName) + "' for reading.");
        return nullptr;
    }
    return make(ByteView(bytes.data(), bytes.size()), 0, fileName);
}
