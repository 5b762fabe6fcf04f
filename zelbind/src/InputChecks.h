#pragma once
// Checks of the linker's inputs that their readers do not make: the entries that the linker's walk over
// n_numaux takes for symbols where the reader saw aux entries, and the zero-filled contents of all the
// inputs of one link together. Each check reports what it finds, as the readers do.
#include "ArFile.h"
#include "Coff.h"
#include "ReadBudget.h"

#include <cstdint>
#include <string>

// The reader takes an aux entry of no known kind for a symbol, and checks it as one; the linker steps over
// every symbol's n_numaux entries. Where the two disagree, the linker would take an entry for a symbol that
// nothing checked: it gets the checks of a symbol here, with the checker's messages.
bool verifySymbolWalk(const Coff& coff);

// Each file's reader holds its zero-filled contents to a cap, but a link reads any number of files:
// together they are held to the cap of one library.
class ZeroFillBudget {
public:
    // False, after the reader's report for that object or library member, when it takes more than is left.
    bool take(const Coff& coff, const std::string& library = "");
    bool take(const Archive& library);

private:
    uint64_t cLeft = ReadBudget::LIBRARY_ZERO_FILL;
};
