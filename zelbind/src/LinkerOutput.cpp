// The executable: its sections numbered in order of first appearance, the symbols of every input in load
// order, the contents of every section from the inputs' patched parts, the ROM images and the .cinit table,
// the line numbers, the headers, and the writing of the file and the map.
#include "Linker.h"

#include "LocationBytes.h"
#include "MapFile.h"
#include "ReadBudget.h"
#include "SymbolWalk.h"
#include "UtAssert.h"
#include "UtMisc.h"
#include "dvinst.h"
#include "dvproc.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t CALL_THROUGH_POINTER = 0xFFFFFFFFu;
constexpr size_t MAX_SYMBOL_SECTION_NUMBER = 0x7FFF;

// The symbol-index fields of a first auxiliary entry: bytes 0 to 3 and 12 to 15.
void moveIndexAt(syment& slot, size_t at, uint32_t base) {
    uint32_t index;
    std::memcpy(&index, reinterpret_cast<const char*>(&slot) + at, 4);
    index += base;
    std::memcpy(reinterpret_cast<char*>(&slot) + at, &index, 4);
}

void moveFirstAuxIndexes(syment& slot, int kind, uint32_t base) {
    switch (kind) {
    case AUX_TAG:
        moveIndexAt(slot, 12, base);
        break;
    case AUX_BOBF:
        // The source file's entry, as the line numbers of the block name it, and the entry after it.
        moveIndexAt(slot, 0, base);
        moveIndexAt(slot, 12, base);
        break;
    case AUX_EOS:
    case AUX_ARR:
    case AUX_VAR:
    case AUX_EOBF:
        moveIndexAt(slot, 0, base);
        break;
    case AUX_FCN:
        moveIndexAt(slot, 0, base);
        moveIndexAt(slot, 12, base);
        break;
    default:
        break;
    }
}

// A call entry names its callee by index, like every other index of the table; a call through a pointer
// and an interrupt mark name none.
void moveCallIndex(syment& slot, uint32_t base) {
    aux_fcn_calls call = auxOf<aux_fcn_calls>(slot);
    if (call.x_is_interrupt != 0 || call.x_calleendx == CALL_THROUGH_POINTER)
        return;
    call.x_calleendx += base;
    slot = slotOf(call);
}

// A function's record as the executable holds it: its activation record named by the executable's
// section number, as its own n_scnum is (a number that names no section of the input is kept), and no
// position in its input's file: the layout points it at the function's first line in the executable,
// and at none when the executable holds no line of the function.
template <class NumberOf> void moveFunctionRecord(syment& slot, NumberOf outputNumberOf) {
    aux_fcn fcn = auxOf<aux_fcn>(slot);
    fcn.x_actscnum = outputNumberOf(fcn.x_actscnum);
    fcn.x_lnnoptr = 0;
    slot = slotOf(fcn);
}

} // namespace

uint32_t Linker::bytesPerLocation(MemType memType) const {
    ZEL_ASSERT("Linker", (memType == rom) || (memType == ram));
    if (memType == rom) {
        ZEL_ASSERT("Linker", cRomWidthBits);
        return locationBytes(cRomWidthBits);
    }
    ZEL_ASSERT("Linker", cRamWidthBits);
    return locationBytes(cRamWidthBits);
}

int Linker::appendOutputSection(const std::string& name) {
    const int number = static_cast<int>(cOutput.cScnNum.size()) + 1;
    cOutput.cScnNum.emplace_hint(cOutput.cScnNum.end(), number, name);
    return number;
}

// A section keeps the number it was given first.
void Linker::numberOutputSection(const std::string& name, Section& section) {
    if (section.outputNumber == 0)
        section.outputNumber = appendOutputSection(name);
}

// A section the linker made, which placement has put in a region.
void Linker::numberOutputSection(const std::string& name) {
    Section* section = findSection(name);
    ZEL_ASSERT("Linker", section && section->mem);
    numberOutputSection(name, *section);
}

// Sections are numbered in the order the inputs first name them, each ROM image behind its section.
bool Linker::buildOutputScnNum(std::string& err) {
    for (const std::vector<Part>& parts : cParts)
        for (const Part& part : parts) {
            if (!part.name || part.section->outputNumber != 0)
                continue;
            numberOutputSection(*part.name, *part.section);
            if (part.kind == Coff::idata)
                numberOutputSection(getInitImageName(*part.name));
        }
    numberOutputSection(cInitTableName);
    if (cStackSet)
        numberOutputSection(cStackScnName);
    for (std::vector<Part>& parts : cParts)
        for (Part& part : parts)
            if (part.name)
                part.outputNumber = static_cast<int16_t>(part.section->outputNumber);
    // Symbols carry their section number in 16 signed bits.
    if (cOutput.cScnNum.size() > MAX_SYMBOL_SECTION_NUMBER) {
        err =
            "the executable would have more than " + std::to_string(MAX_SYMBOL_SECTION_NUMBER) + " sections.";
        return false;
    }
    return true;
}

bool Linker::buildOutputSymbolTbl(std::string& /*err*/) {
    if (cStrip)
        return true;
    cSymbolBase.assign(cCoff.size(), 0);
    std::vector<syment>& out = cOutput.cSymTbl;
    std::vector<int>& kinds = cOutput.cAuxType;
    size_t symbols = 0;
    for (const auto& coff : cCoff)
        symbols += coff->cSymTbl.size();
    out.reserve(out.size() + symbols);
    kinds.reserve(kinds.size() + symbols);
    uint32_t base = 0;
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        cSymbolBase[input] = base;
        const std::vector<syment>& table = coff.cSymTbl;
        const std::vector<Part>& parts = cParts[input];
        auto outputNumberOf = [&parts](int16_t number) {
            const bool named = number > 0 && static_cast<size_t>(number) < parts.size() && parts[number].name;
            return named ? parts[number].outputNumber : number;
        };
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            syment symbol = table[i];
            if (symbol.n_scnum > 0)
                symbol.n_scnum = parts.at(symbol.n_scnum).outputNumber;
            const size_t at = out.size();
            out.push_back(symbol);
            kinds.push_back(AUX_NONE);
            const int kind = hasAux(table[i]);
            size_t k = 1;
            for (; const syment* aux = auxEntry(table, i, k); ++k) {
                syment slot = *aux;
                if (k == 1) {
                    moveFirstAuxIndexes(slot, kind, base);
                    if (kind == AUX_FCN)
                        moveFunctionRecord(slot, outputNumberOf);
                    kinds.push_back(kind);
                } else {
                    if (kind == AUX_FCN)
                        moveCallIndex(slot, base);
                    kinds.push_back(AUX_FCN_CALLS);
                }
                out.push_back(slot);
            }
            // An input's table may end inside its last symbol's aux entries; counting the missing ones
            // would give the next input's entries to that symbol.
            out[at].n_numaux = static_cast<uint8_t>(k - 1);
        }
        base += static_cast<uint32_t>(table.size());
    }
    return true;
}

Data Linker::initImageOf(const Data& bytes) const {
    if (getInitImageSize(bytes.size()) == bytes.size())
        return bytes;
    // One RETLW word a byte, the byte as its literal.
    Data image(2 * bytes.size());
    for (uint32_t k = 0; k < bytes.size(); ++k) {
        uint16_t word = 0;
        setInstType(&word, INST_RETLW, cInstSet);
        setOperandOne(&word, bytes.bytes()[k], cInstSet);
        image.bytes()[2 * k] = static_cast<uint8_t>(word & 0xFF);
        image.bytes()[2 * k + 1] = static_cast<uint8_t>(word >> 8);
    }
    return image;
}

bool Linker::buildOutputRawData(std::string& err) {
    // Uninitialised data takes no room in the file, and its readers give it zeros up to a cap: an
    // executable beyond it could not be read back.
    uint64_t uninitialised = cStackSet ? cStackDesc.getSize() : 0;
    for (const auto* entry : cInputSections)
        if (entry->second.type == Coff::udata)
            uninitialised += static_cast<uint32_t>(entry->second.size);
    if (uninitialised > ReadBudget::OBJECT_ZERO_FILL) {
        err = "the executable would hold more than " + hexPrint(ReadBudget::OBJECT_ZERO_FILL, 4) +
              " bytes of uninitialized data.";
        return false;
    }
    for (auto* section : cInputSections) {
        auto& [name, sec] = *section;
        auto entry = cOutput.cRawData.emplace_hint(cOutput.cRawData.end(), name,
                                                   Data(static_cast<uint32_t>(sec.size)));
        sec.contents = &entry->second;
    }
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        for (const Part& part : cParts[input]) {
            if (!part.name || part.kind == Coff::udata)
                continue;
            const std::string& name = *part.name;
            auto bytes = coff.cRawData.find(name);
            if (bytes == coff.cRawData.end() || bytes->second.size() == 0)
                continue;
            uint64_t offset = uint64_t{part.offset} * bytesPerLocation(part.region->type());
            Data& contents = *part.section->contents;
            if (offset + bytes->second.size() > contents.size()) {
                err = "file '" + printableText(coff.cFileName) + "', section '" + printableText(name) +
                      "', contents of " + std::to_string(bytes->second.size()) +
                      " bytes do not lie inside the section.";
                return false;
            }
            std::memcpy(contents.bytes() + offset, bytes->second.bytes(), bytes->second.size());
        }
    }
    for (const auto* entry : cInputSections)
        if (entry->second.type == Coff::idata)
            cOutput.cRawData.insert_or_assign(getInitImageName(entry->first),
                                              initImageOf(*entry->second.contents));
    cOutput.cRawData[cInitTableName] = initImageOf(cInitTable);
    if (cStackSet)
        cOutput.cRawData[cStackScnName] = Data(cStackDesc.getSize());
    return true;
}

bool Linker::buildOutputLineInfo(std::string& /*err*/) {
    if (cStrip)
        return true;
    forEachCodeLineTable([this](size_t input, const Part& part, const std::vector<coff_lineno>& lines) {
        const uint32_t base = cSymbolBase[input];
        std::vector<coff_lineno>& out = cOutput.cLineNum[*part.name];
        for (coff_lineno line : lines) {
            line.l_srcndx += base;
            line.l_fcnndx += base;
            out.push_back(line);
        }
    });
    return true;
}

bool Linker::addInitScnNames(std::string& /*err*/) {
    std::vector<std::string> images;
    for (const auto* entry : cInputSections) {
        if (entry->second.type != Coff::idata)
            continue;
        std::string image = getInitImageName(entry->first);
        if (image.size() > 8)
            images.push_back(std::move(image));
    }
    cOutput.cStrTbl.reserve(cOutput.cStrTbl.size() + images.size());
    for (const std::string& image : images)
        appendString(image);
    return true;
}

bool Linker::buildOutputScnHdrs(std::string& /*err*/) {
    auto makeHeader = [&](const std::string& name, uint32_t start, uint32_t flags) -> scnhdr& {
        // Mostly in name order: each header goes in behind the last.
        scnhdr& h = cOutput.cScnHdr.try_emplace(cOutput.cScnHdr.end(), name)->second;
        nameHeader(h, name);
        h.s_paddr = start;
        h.s_vaddr = 0;
        h.s_flags = flags;
        return h;
    };
    auto placedStart = [&](const std::string& name) { return regionOf(name).getAllocatedStart(name); };
    // ROM images get their headers with their sections.
    for (const auto* entry : cInputSections) {
        const auto& [name, sec] = *entry;
        ZEL_ASSERT("Linker", sec.mem);
        scnhdr& h = makeHeader(name, sec.start, 0);
        Coff::setScnFlags(h, sec.type, sec.abs, sec.share, sec.access);
        if (sec.type == Coff::idata) {
            const std::string image = getInitImageName(name);
            makeHeader(image, placedStart(image), STYP_ROMDATA);
        }
    }
    makeHeader(cInitTableName, placedStart(cInitTableName), STYP_ROMDATA);
    if (cStackSet)
        makeHeader(cStackScnName, placedStart(cStackScnName), STYP_BSS);
    return true;
}

bool Linker::buildOutputHdrs(std::string& /*err*/) {
    const Coff& first = *cCoff.front();
    cOutput.cFileHdr.f_opthdr = OPTHDR_SIZE;
    cOutput.cFileHdr.f_flags =
        static_cast<uint16_t>(F_EXEC | (cStrip ? F_LNNO | F_LSYMS : 0) | (cExtendedMode ? F_EXTENDED : 0));
    cOutput.cOptHdr.magic = first.cOptHdr.magic;
    cOutput.cOptHdr.vstamp = first.cOptHdr.vstamp;
    cOutput.cOptHdr.proc_type = getDvsProcType(cProcType);
    cOutput.cOptHdr.rom_width_bits = cRomWidthBits;
    cOutput.cOptHdr.ram_width_bits = cRamWidthBits;
    cOutput.cFileName = cOutputFile;
    return true;
}

// The layout reports a count that does not fit its field; the checker reports what it finds.
bool Linker::buildExecutable(std::string& err) {
    if (!cOutput.preWrite())
        return false;
    if (!cOutput.verify()) {
        err = "Internal Coff output file is corrupt.";
        return false;
    }
    return true;
}

// The file is written only when the layout and the checks passed, and appears only when it was written
// whole.
bool Linker::writeOutput(std::string& err) {
    return buildExecutable(err) && cOutput.write();
}

bool Linker::writeMapFile() {
    return MapFile::write(cMapFile, cOutput, calcProgMemSize());
}

uint32_t Linker::calcProgMemSize() const {
    uint64_t total = 0;
    for (const Memory& page : cCodePage)
        total += page.size();
    return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
}
