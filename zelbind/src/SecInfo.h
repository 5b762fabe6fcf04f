#pragma once
// One row of the map file's section table.
#include "Coff.h"

#include <cstdint>
#include <ostream>
#include <string>

class SectionInfo {
public:
    enum Location { progMem = 0, dataMem = 1 };

    SectionInfo() = default;
    SectionInfo(const std::string& name, uint32_t address, uint32_t size, Location location,
                Coff::ScnType type, bool abs, bool shared, bool access);

    // Data kinds live in data memory; code, ROM data and sections of no known kind in program memory.
    static Location locationOf(Coff::ScnType type);

    void print(std::ostream& out) const;

    std::string cName;
    uint32_t cAddress = 0; // locations
    uint32_t cSize = 0;    // bytes
    Location cLocation = progMem;
    Coff::ScnType cType = Coff::unknown;
    bool cAbs = false;
    bool cShared = false;
    bool cAccess = false;
};

bool sectioninfo_address_less(const SectionInfo& a, const SectionInfo& b);
