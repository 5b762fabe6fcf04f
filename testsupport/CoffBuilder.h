#pragma once
// Builds object files, executables and libraries in memory for tests, benchmarks and the example, so that
// no fixture ever comes from outside the project.
#include "ArFile.h"
#include "Coff.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

class CoffBuilder {
public:
    explicit CoffBuilder(const std::string& fileName);

    // File header flags and the optional header's device fields.
    CoffBuilder& flags(uint16_t fileFlags);
    CoffBuilder& processor(uint16_t procType, uint32_t romWidthBits, uint32_t ramWidthBits);
    CoffBuilder& timestamp(uint32_t seconds);

    // A section with contents (`bytes`), or, for STYP_BSS sections, `size` zero bytes. Returns its number.
    int section(const std::string& name, uint32_t flags, uint32_t address, const std::vector<uint8_t>& bytes);
    int bssSection(const std::string& name, uint32_t flags, uint32_t address, uint32_t size);

    CoffBuilder& relocation(const std::string& section, uint32_t vaddr, uint32_t symndx, int16_t offset,
                            uint16_t type);
    CoffBuilder& line(const std::string& section, uint32_t srcndx, uint16_t lnno, uint32_t paddr,
                      uint16_t lflags = 0, uint32_t fcnndx = 0);

    // A symbol table entry; returns its index. Aux entries follow with `aux`, which also counts them in
    // the symbol's n_numaux.
    uint32_t symbol(const std::string& name, uint32_t value, int16_t scnum, int8_t sclass, uint16_t type = 0);
    // The same with the name in the string table whatever its length, as some writers keep every name.
    uint32_t tableSymbol(const std::string& name, uint32_t value, int16_t scnum, int8_t sclass,
                         uint16_t type = 0);
    template <class Aux> uint32_t aux(const Aux& record) { return addAux(slotOf(record)); }
    // A C_FILE symbol with its aux_file entry naming `source`; returns the symbol's index.
    uint32_t fileSymbol(const std::string& source);
    // A function with its aux_fcn entry and one call entry per callee index (0xFFFFFFFF: through a pointer).
    uint32_t function(const std::string& name, uint32_t value, int16_t scnum,
                      std::initializer_list<uint32_t> callees = {});
    // The same with the section number of its activation record (0: none) in its aux_fcn entry; when
    // `interrupt` is not 0, a last entry marks the function as a handler of that kind.
    uint32_t functionWithRecord(const std::string& name, uint32_t value, int16_t scnum, int16_t actRecSection,
                                const std::vector<uint32_t>& callees = {}, uint32_t interrupt = 0);

    // A string in the string table; returns its key. Long names are added on their own.
    uint32_t string(const std::string& text);

    // The laid-out model; the time stamp stays what timestamp() set (0 by default) so images repeat.
    Coff build() const;
    std::vector<uint8_t> image() const;
    bool writeFile(const std::string& path) const;

private:
    uint32_t addAux(const syment& slot);
    void nameSection(scnhdr& h, const std::string& name);

    Coff cCoff;
    std::unordered_map<std::string, uint32_t> cKeys;
    uint32_t cNextKey = 4;
    uint32_t cTimestamp = 0;
    uint32_t cLastPrimary = 0;
};

// The bytes of a whole file, and helpers to write raw bytes and read a file back.
std::vector<uint8_t> imageOf(const Coff& coff);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);

// A library of the given members written to `path`; members keep their time stamps.
bool writeLibrary(const std::string& path, const std::vector<Coff>& members);

// Little-endian fields of an image, changed or read in place (for damaging or making files by hand).
void set16(std::vector<uint8_t>& image, size_t at, uint16_t value);
void set32(std::vector<uint8_t>& image, size_t at, uint32_t value);
uint32_t get32(const std::vector<uint8_t>& image, size_t at);

// Little-endian words of a code section.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values);
