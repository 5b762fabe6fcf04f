#pragma once
// The linker's map file: sections, the runs of program memory in use and the defined symbols of an
// executable, in a text file with CR LF line ends.
#include "Coff.h"
#include "SecInfo.h"
#include "SymInfo.h"

#include <cstdint>
#include <string>

class MapFile {
public:
    // Writes the map of `output` to `mapFileName`; `progMemSize` is the number of program locations the
    // device description declares. False after reporting when the file could not be written.
    static bool write(const std::string& mapFileName, const Coff& output, uint32_t progMemSize);
    // The text that write() writes.
    static std::string text(const Coff& output, uint32_t progMemSize);

    static std::string strType(Coff::ScnType type);
    static std::string strLocation(SectionInfo::Location location);
    static std::string strStorageClass(SymbolInfo::StorageClass storageClass);
    static std::string strKind(SymbolInfo::Kind kind);
};
