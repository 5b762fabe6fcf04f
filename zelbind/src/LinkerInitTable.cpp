// The .cinit table: for every initialised-data section of nonzero size, in name order, where its ROM image
// lies in program memory, where the section lies in data memory and how many bytes to copy. The start-up
// code finds it through "_cinit".
#include "Linker.h"

#include "UtMisc.h"
#include "dvproc.h"

namespace {

void appendValue(std::vector<uint8_t>& bytes, uint32_t value, int width) {
    for (int k = 0; k < width; ++k)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// The device's table has 16-bit fields, but a command file may declare memory beyond the device's
// addresses: such an entry would send the start-up code to copy the wrong bytes to the wrong place.
bool fitsField(uint32_t value, int width) {
    return width == 4 || value <= 0xFFFF;
}

} // namespace

bool Linker::isInitTableAssigned() const {
    return hasSectionDesc(cInitTableName);
}

// 32-bit fields where the device's program or data addresses go past 16 bits.
bool Linker::initTableIsLong() const {
    return getMaxROMAddr(cProcType) > 0xFFFF || getMaxRAMAddr(cProcType) > 0xFFFF;
}

uint32_t Linker::getInitTableSize() const {
    uint32_t entries = 0;
    for (const auto* entry : cInputSections)
        if (entry->second.type == Coff::idata && entry->second.size != 0)
            ++entries;
    uint32_t bytes = (initTableIsLong() ? 12 : 6) * entries + 2;
    return getInitImageSize(bytes);
}

bool Linker::allocateInitTable(std::string& err) {
    uint32_t size = getInitTableSize();
    bool placed;
    if (const SectionDesc* directive = findSectionDesc(cInitTableName)) {
        if (!directive->getRunMemory().empty()) {
            err =
                "section '" + cInitTableName +
                "' contains initialized rom data and can not have a 'RAM' memory attribute specified in the "
                "linker command file.";
            return false;
        }
        placed = allocateRelAssigned(cCodePage, directive->getLoadMemory(), cInitTableName, size, false, err);
    } else {
        placed = allocateRelUnassigned(cCodePage, cInitTableName, size, false, err);
    }
    if (!placed)
        return false;
    cCinitSym.n_value = regionOf(cInitTableName).getAllocatedStart(cInitTableName);
    return true;
}

bool Linker::buildInitTable(std::string& err) {
    const int width = initTableIsLong() ? 4 : 2;
    std::vector<uint8_t> entries;
    uint16_t count = 0;
    for (const auto* entry : cInputSections) {
        const auto& [name, sec] = *entry;
        if (sec.type != Coff::idata)
            continue;
        const std::string image = getInitImageName(name);
        const Memory& data = regionOf(name);
        uint32_t size = data.getAllocatedSize(name);
        if (size == 0)
            continue;
        const uint32_t rom = regionOf(image).getAllocatedStart(image);
        const uint32_t ram = data.getAllocatedStart(name);
        if (!fitsField(rom, width) || !fitsField(ram, width) || !fitsField(size, width)) {
            err = "section '" + printableText(name) + "' at " + hexPrint(ram, 4) + " with its ROM image at " +
                  hexPrint(rom, 4) + " and a size of " + hexPrint(size, 4) +
                  " bytes does not fit the 16-bit fields of the '" + cInitTableName + "' table.";
            return false;
        }
        appendValue(entries, rom, width);
        appendValue(entries, ram, width);
        appendValue(entries, size, width);
        ++count;
    }
    std::vector<uint8_t> table;
    appendValue(table, count, 2);
    table.insert(table.end(), entries.begin(), entries.end());
    cInitTable = Data(static_cast<uint32_t>(table.size()), table.data());
    return true;
}
