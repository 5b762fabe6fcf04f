/*
 * Fills and prints one section row, derives a memory space from a section type, and orders rows by
 * address. The constructor stores location and type independently, so a caller wanting them to
 * agree calls locationOf first.
 */
#include "SecInfo.h"

#include "UtMisc.h"

SectionInfo::SectionInfo(const std::string& name, uint32_t address, uint32_t size, Location location,
                         Coff::ScnType type, bool abs, bool shared, bool access)
    : cName(name), cAddress(address), cSize(size), cLocation(location), cType(type), cAbs(abs),
      cShared(shared), cAccess(access) {}

SectionInfo::Location SectionInfo::locationOf(Coff::ScnType type) {
    return type == Coff::idata || type == Coff::udata || type == Coff::actrec ? dataMem : progMem;
}

void SectionInfo::print(std::ostream& out) const {
    out << "SectionInfo: cName=" << printableText(cName) << ", cAddress=" << hexPrint(cAddress, 4)
        << ", cSize=" << hexPrint(cSize, 4) << ", cLocation=" << cLocation << ", cType=" << cType
        << ", cAbs=" << cAbs << ", cShared=" << cShared << ", cAccess=" << cAccess << '\n';
}

// Rows at equal addresses compare as equivalent, so std::sort may leave them in either order.
bool sectioninfo_address_less(const SectionInfo& a, const SectionInfo& b) {
    return a.cAddress < b.cAddress;
}
