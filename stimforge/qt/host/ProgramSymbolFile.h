#pragma once
// The program's symbols as the IDE gives them: the labels and functions of program memory in a COFF
// executable, in symbol-table order, each name once.
#include "HostInterfaces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Coff;

namespace stimforge {

class ProgramSymbolFile {
public:
    // Kinds of symbol: a label, a function.
    static constexpr int kLabel = 0;
    static constexpr int kFunction = 1;

    // The symbols of an executable; nothing when it cannot be read, `error` then saying why in the
    // reader's words ("Coff file 'a.out' could not read symbol table."). Nothing is printed.
    static std::optional<ProgramSymbolFile> read(const std::string& path, std::string& error);

    const std::vector<ProgramSymbol>& symbols() const { return cSymbols; }
    // The processor type code of the file's optional header.
    uint32_t processorType() const { return cProcType; }

private:
    static ProgramSymbolFile symbolsOf(const Coff& coff);

    std::vector<ProgramSymbol> cSymbols;
    uint32_t cProcType = 0;
};

} // namespace stimforge
