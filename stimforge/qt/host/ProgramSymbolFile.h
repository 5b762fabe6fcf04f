#pragma once
// The program's symbols as the IDE gives them: the labels and functions of program memory in a COFF
// executable, in symbol-table order, each name once.
#include "HostInterfaces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stimforge {

class ProgramSymbolFile {
public:
    // Kinds of symbol: a label, a function.
    static constexpr int kLabel = 0;
    static constexpr int kFunction = 1;

    // The symbols of an executable; empty (after the reader's report) when it cannot be read.
    static std::optional<ProgramSymbolFile> read(const std::string& path);

    const std::vector<ProgramSymbol>& symbols() const { return cSymbols; }
    // The processor type code of the file's optional header.
    uint32_t processorType() const { return cProcType; }

private:
    std::vector<ProgramSymbol> cSymbols;
    uint32_t cProcType = 0;
};

} // namespace stimforge
