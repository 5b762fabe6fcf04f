#pragma once
// Small hand-made files that cost a careless reader or writer far more memory, time or output than their
// size: the fixtures of the tests that hold every program to small costs for small files, and seeds of
// the fuzz targets.
#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

// An object in the older layout (no optional header, no sections) whose symbol table holds one file
// entry with its aux entry per name, each name inline in its aux entry; names longer than 17 characters
// are cut, and with `terminated` false no byte of the table is 0, so that every name runs on to the end of
// the table.
std::vector<uint8_t> oldLayoutFileNames(const std::vector<std::string>& names, bool terminated = true);
// `count` file entries of the second kind.
std::vector<uint8_t> runOnFileNames(uint32_t count);

// An object whose two sections are both named ".code"; the second one has `fillBytes` of contents that
// the file does not hold (zero-filled when read).
std::vector<uint8_t> twinSections(uint32_t fillBytes);

// A library of `members` small members, each with an uninitialised-data section whose file position
// points at all the library's bytes behind it.
std::vector<uint8_t> libraryOfSharedBss(uint32_t members);

// An object of `functions` functions in one code section whose line table holds `lines` entries, one
// flagged entry for each function and unflagged ones after them.
std::vector<uint8_t> manyFunctions(uint32_t functions, uint32_t lines);

// A library file of the given members, each image stored as given under its name, with no check of
// what the images hold.
std::vector<uint8_t> libraryOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);

// Objects whose symbols have aux entries of no kind the reader knows: the reader walks such an aux entry
// as a symbol, a walk over n_numaux steps over it. Both are built for a Core14 device (0x4E01).
// This one defines main in its code section; its .file entry, a symbol to the reader, is the second
// entry of such a pair, so that a walk over n_numaux takes the .file's aux entry for a symbol, here an
// external one of section 500.
std::vector<uint8_t> auxEntryTakenAsSymbol();
// A library of one member "m.o" whose definitions of X and Y hide from a walk over n_numaux behind such
// aux entries, and which refers to both.
std::vector<uint8_t> definitionsHiddenFromTheImport();

} // namespace hostile
