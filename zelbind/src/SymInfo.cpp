/*
 * Fills and prints one symbol row, and supplies two orderings, by address and by name, for sorting
 * the same rows in different ways.
 */
#include "SymInfo.h"

#include "UtMisc.h"

SymbolInfo::SymbolInfo(const std::string& name, uint32_t address, SectionInfo::Location location,
                       StorageClass storageClass, Kind kind, const std::string& file)
    : cName(name), cAddress(address), cLocation(location), cStorageClass(storageClass), cKind(kind),
      cFile(file) {}

void SymbolInfo::print(std::ostream& out) const {
    out << "SymbolInfo: cName=" << printableText(cName) << ", cAddress=" << hexPrint(cAddress, 4)
        << ", cLocation=" << cLocation << ", cStorageClass=" << cStorageClass << ", cKind=" << cKind
        << ", cFile=" << printableText(cFile) << '\n';
}

// Compares the number alone, ignoring cLocation, so program and data symbols mix if sorted
// together.
bool symbolinfo_address_less(const SymbolInfo& a, const SymbolInfo& b) {
    return a.cAddress < b.cAddress;
}

bool symbolinfo_name_less(const SymbolInfo& a, const SymbolInfo& b) {
    return a.cName < b.cName;
}
