/*
 * Turns a COFF executable into the list of label and function names in its program memory. read
 * loads the whole file, has the COFF reader build a model from the bytes and passes that to
 * symbolsOf, which filters the symbol table in one walk. Failures, running out of memory included,
 * come back as nothing with the reason in error.
 */
#include "ProgramSymbolFile.h"

#include "Coff.h"
#include "FileAccess.h"

#include <climits>
#include <new>
#include <unordered_set>

namespace stimforge {

namespace {

// The executable's model, or nothing with the reason in `error`.
std::unique_ptr<Coff> readCoffFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    FileRead read = readFile(path, bytes, UINT32_MAX);
    if (!read) {
        error = "Could not open Coff file '" + path + "' for reading: " + read.reason() + ".";
        return nullptr;
    }
    ReadOutcome<Coff> coff = readCoff(ByteView(bytes.data(), bytes.size()), path);
    if (!coff)
        error = coff.failure();
    return std::move(coff.model);
}

// Goes from section number to name to header, as the headers are keyed by name; a number missing
// from either map counts as not program memory.
bool isProgramSection(const Coff& coff, int16_t number) {
    auto name = coff.cScnNum.find(number);
    if (name == coff.cScnNum.end())
        return false;
    auto header = coff.cScnHdr.find(name->second);
    return header != coff.cScnHdr.end() && (header->second.s_flags & (STYP_TEXT | STYP_ROMDATA));
}

// A symbol's name, or empty when its string-table entry is missing.
std::string nameOf(const Coff& coff, const syment& symbol) {
    if (Coff::needsString(symbol) && !coff.cStrTbl.count(static_cast<int>(symbol._n_offset)))
        return std::string();
    return Coff::getName(symbol, coff.cStrTbl);
}

} // namespace

std::optional<ProgramSymbolFile> ProgramSymbolFile::read(const std::string& path, std::string& error) {
    try {
        std::unique_ptr<Coff> coff = readCoffFile(path, error);
        if (!coff)
            return std::nullopt;
        return symbolsOf(*coff);
    } catch (const std::bad_alloc&) {
        error = "There is not enough memory to read '" + path + "'.";
        return std::nullopt;
    }
}

ProgramSymbolFile ProgramSymbolFile::symbolsOf(const Coff& coff) {
    ProgramSymbolFile file;
    file.cProcType = coff.cOptHdr.proc_type;
    std::unordered_set<std::string> seen;
    const std::vector<syment>& table = coff.cSymTbl;
    // Auxiliary entries sit in the same table behind their symbol and must be stepped over: a
    // symbol at index 5 with n_numaux 2 is followed by the one at 8.
    for (size_t i = 0; i < table.size(); i += 1 + table[i].n_numaux) {
        const syment& symbol = table[i];
        const bool label =
            symbol.n_sclass == C_EXT || symbol.n_sclass == C_STAT || symbol.n_sclass == C_LABEL;
        // Section numbers of zero and below mark COFF's undefined, absolute and debugging symbols.
        // Past this test the number is known to be in cScnNum, so at() below finds it.
        if (!label || symbol.n_scnum <= 0 || !isProgramSection(coff, symbol.n_scnum))
            continue;
        std::string name = nameOf(coff, symbol);
        // A section's own symbol carries the section's name.
        if (name.empty() || name[0] == '.' || name == coff.cScnNum.at(symbol.n_scnum) ||
            !seen.insert(name).second)
            continue;
        // Bits 4 and 5 hold the first derived type, 2 being a function: 0x24 gives 2, while 0x14,
        // a pointer, gives 1.
        const bool function = (symbol.n_type >> 4 & 3) == 2;
        file.cSymbols.push_back({name, function ? kFunction : kLabel});
    }
    return file;
}

} // namespace stimforge
