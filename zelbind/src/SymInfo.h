#pragma once
// One row of the map file's symbol tables.
#include "SecInfo.h"

#include <cstdint>
#include <ostream>
#include <string>

class SymbolInfo {
public:
    enum StorageClass { ext = 0, stat = 1 };
    enum Kind { function = 0, variable = 1 };

    SymbolInfo() = default;
    SymbolInfo(const std::string& name, uint32_t address, SectionInfo::Location location,
               StorageClass storageClass, Kind kind, const std::string& file);

    void print(std::ostream& out) const;

    std::string cName;
    uint32_t cAddress = 0; // locations
    SectionInfo::Location cLocation = SectionInfo::progMem;
    StorageClass cStorageClass = ext;
    Kind cKind = variable;
    std::string cFile; // the source file whose scope encloses the symbol, or empty
};

bool symbolinfo_address_less(const SymbolInfo& a, const SymbolInfo& b);
// Byte order without case folding; a name sorts before every longer name that begins with it.
bool symbolinfo_name_less(const SymbolInfo& a, const SymbolInfo& b);
