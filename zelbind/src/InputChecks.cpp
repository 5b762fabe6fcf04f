/*
 * Checks entries that the linker's walk takes for symbols, and charges the zero-filled section
 * contents of a link's inputs to one shared budget. verifySymbolWalk() goes on after a bad entry,
 * so one call reports all it finds. ZeroFillBudget keeps the remaining bytes between calls, so
 * what take() answers depends on the inputs taken before.
 */
#include "InputChecks.h"

#include "SymbolWalk.h"
#include "UtError.h"
#include "UtMisc.h"

bool verifySymbolWalk(const Coff& coff) {
    const std::vector<syment>& table = coff.cSymTbl;
    bool sound = true;
    auto fail = [&](size_t i, const char* what) {
        Error::report(Error::error, "Coff::verify()",
                      "Coff file '" + printableText(coff.cFileName) + "' symbol[" + std::to_string(i) +
                          "] has an invalid " + what + ".");
        sound = false;
    };
    for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
        if (i >= coff.cAuxType.size() || coff.cAuxType[i] == AUX_NONE)
            continue;
        const syment& s = table[i];
        const int scnum = s.n_scnum;
        // 0, -1 and -2 are COFF's undefined, absolute and debug section numbers, which have no
        // section header to look up.
        if (scnum != 0 && scnum != -1 && scnum != -2 && !coff.cScnNum.count(scnum))
            fail(i, "n_scnum");
        if (Coff::needsString(s) && !coff.cStrTbl.count(static_cast<int>(s._n_offset)))
            fail(i, "n_offset");
    }
    return sound;
}

namespace {

// The contents that reading gave the sections without bytes in the file: zeros, as many as their sizes.
uint64_t zeroFilledBytes(const Coff& coff) {
    uint64_t bytes = 0;
    for (const auto& [name, h] : coff.cScnHdr)
        if (h.s_scnptr == 0)
            bytes += h.s_size;
    return bytes;
}

} // namespace

bool ZeroFillBudget::take(const Coff& coff, const std::string& library) {
    uint64_t bytes = zeroFilledBytes(coff);
    // With 100 bytes left, an object of 60 passes and leaves 40; one of 50 then fails.
    if (bytes <= cLeft) {
        cLeft -= bytes;
        return true;
    }
    Error::report(Error::error, "Coff::make()",
                  "Coff file '" + printableText(coff.cFileName) + "' could not read raw data.");
    if (!library.empty())
        Error::report(Error::error, "Archive::make()",
                      "Could not build member '" + printableText(coff.cFileName) + "' in library file '" +
                          printableText(library) + "'. ");
    // After a failure, just inputs without zero-filled bytes still pass.
    cLeft = 0;
    return false;
}

bool ZeroFillBudget::take(const Archive& library) {
    for (const auto& member : library.cObjects)
        if (!take(*member, library.cFileName))
            return false;
    return true;
}
