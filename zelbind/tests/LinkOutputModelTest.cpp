// Random links, from fixed seeds, of objects and a library built in memory, for every core family: the
// executable is read back byte by byte by a reader of its own (not the project's) and compared with what
// the inputs say it must hold: section order, numbers and flags, contents and ROM images, line numbers
// moved with their sections, the symbol table input by input with its section numbers and indexes moved,
// and the file and optional headers.
#include "LinkRun.h"
#include "ObjectModel.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// A reader of the executable's bytes.

struct RawSection {
    // One 40-byte section header with what it points to. The contents stay empty when the header
    // has no raw data pointer, whatever size it states.
    std::string name;
    uint32_t paddr = 0, vaddr = 0, size = 0, scnptr = 0, relptr = 0, lnnoptr = 0, flags = 0;
    uint16_t nreloc = 0, nlnno = 0;
    std::vector<uint8_t> contents;
    std::vector<coff_lineno> lines;
    // Runs parallel to lines. It is compared with the line pointer in a function's aux entry,
    // which is a file offset and not an index.
    std::vector<uint32_t> lineOffsets; // the file offset of each line entry
};

struct RawExecutable {
    uint16_t magic = 0, nscns = 0, opthdr = 0, flags = 0;
    uint32_t symptr = 0, nsyms = 0;
    uint16_t optMagic = 0, vstamp = 0;
    uint32_t procType = 0, romWidth = 0, ramWidth = 0;
    std::vector<RawSection> sections;
    // Raw 18-byte slots, aux entries included, so a position here equals a symbol index in the
    // file.
    std::vector<std::array<uint8_t, 18>> symbols;
    // Keyed by byte offset from the start of the string table, the form in which names refer to
    // it. The first possible key is 4, behind the length word.
    std::map<uint32_t, std::string> strings;
};

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    // at() throws when the offset lies outside the file, so a wrong offset ends the test instead
    // of reading stray memory.
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | uint32_t{le16(b, at + 2)} << 16;
}

uint32_t le32(const uint8_t* p) {
    // The top byte is widened before the shift. As a plain int, a byte of 0x80 or more shifted by
    // 24 would not fit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// An 8-byte name field: inline, or a key into the string table behind four zero bytes.
std::string nameAt(const RawExecutable& exe, const uint8_t* field) {
    if (le32(field) == 0) {
        // A key without a string gives a marker text instead of a failure here. The comparisons
        // then show the bad key, and the test of fill names looks for the marker.
        auto found = exe.strings.find(le32(field + 4));
        return found == exe.strings.end() ? "<no string " + std::to_string(le32(field + 4)) + ">"
                                          : found->second;
    }
    size_t n = 0;
    // A name of exactly eight characters has no terminator, so the field's width has to end the
    // scan as well.
    while (n < 8 && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Fails the test (and returns false) when a record lies outside the file.
bool readExecutable(const std::vector<uint8_t>& b, RawExecutable& exe) {
    // Works in 64 bits, so an offset near 4 GB plus a length cannot wrap round and pass.
    // ADD_FAILURE does not leave the function, hence the result that callers must act on.
    auto inside = [&](uint64_t at, uint64_t length, const char* what) {
        if (at + length <= b.size())
            return true;
        ADD_FAILURE() << what << " at " << at << " of " << length << " bytes lies outside a file of "
                      << b.size();
        return false;
    };
    // 20 bytes of file header and 16 of optional header, which is as far as the fixed reads below
    // go.
    if (!inside(0, 36, "headers"))
        return false;
    exe.magic = le16(b, 0);
    exe.nscns = le16(b, 2);
    exe.symptr = le32(b, 8);
    exe.nsyms = le32(b, 12);
    exe.opthdr = le16(b, 16);
    exe.flags = le16(b, 18);
    exe.optMagic = le16(b, 20);
    exe.vstamp = le16(b, 22);
    exe.procType = le32(b, 24);
    exe.romWidth = le32(b, 28);
    exe.ramWidth = le32(b, 32);
    // Without symbols the string table follows the last area of the file.
    const size_t headers = 20 + exe.opthdr;
    if (!inside(headers, 40ull * exe.nscns, "section headers"))
        return false;
    uint64_t strtab = uint64_t{exe.symptr} + 18ull * exe.nsyms;
    if (exe.symptr == 0 && exe.nsyms == 0) {
        // The start is the highest end among the section headers, the raw data and the line
        // numbers at 16 bytes each. With one section, headers end at 36 + 40 = 76, and 4 bytes of
        // data there put the string table at 80. Uninitialised data has no file pointer and does
        // not count.
        strtab = headers + 40ull * exe.nscns;
        for (uint32_t n = 0; n < exe.nscns; ++n) {
            const size_t at = headers + 40 * n;
            if (le32(b, at + 16) != 0 && le32(b, at + 20) != 0)
                strtab = std::max<uint64_t>(strtab, uint64_t{le32(b, at + 20)} + le32(b, at + 16));
            if (le16(b, at + 34) != 0)
                strtab = std::max<uint64_t>(strtab, le32(b, at + 28) + 16ull * le16(b, at + 34));
        }
    }
    if (exe.nsyms != 0) {
        if (!inside(exe.symptr, 18ull * exe.nsyms, "symbol table") || !inside(strtab, 4, "string table"))
            return false;
    }
    if (inside(strtab, 4, "string table length")) {
        // The length counts its own four bytes, so a table without strings has length 4 and the
        // loop below does not run.
        const uint32_t length = le32(b, strtab);
        if (!inside(strtab, length, "strings"))
            return false;
        // Records a string at each place one begins: "ab" at 4 ends at 6, and the next key is 7. A
        // key into the middle of a string is therefore unknown to nameAt().
        for (uint32_t at = 4; at < length;) {
            uint32_t end = at;
            while (end < length && b[strtab + end])
                ++end;
            exe.strings[at] = std::string(b.begin() + static_cast<long>(strtab + at),
                                          b.begin() + static_cast<long>(strtab + end));
            at = end + 1;
        }
    }
    for (uint32_t k = 0; k < exe.nsyms; ++k) {
        std::array<uint8_t, 18> entry{};
        std::memcpy(entry.data(), b.data() + exe.symptr + 18 * k, 18);
        exe.symbols.push_back(entry);
    }
    // Comes after the string table has been read, because section names longer than eight
    // characters are looked up in it.
    for (uint32_t n = 0; n < exe.nscns; ++n) {
        const size_t at = headers + 40 * n;
        RawSection s;
        s.name = nameAt(exe, b.data() + at);
        s.paddr = le32(b, at + 8);
        s.vaddr = le32(b, at + 12);
        s.size = le32(b, at + 16);
        s.scnptr = le32(b, at + 20);
        s.relptr = le32(b, at + 24);
        s.lnnoptr = le32(b, at + 28);
        s.nreloc = le16(b, at + 32);
        s.nlnno = le16(b, at + 34);
        s.flags = le32(b, at + 36);
        if (s.scnptr != 0) {
            // The range must be checked before the copy, whose iterators would otherwise run past
            // the end of the file image.
            if (!inside(s.scnptr, s.size, "raw data"))
                return false;
            s.contents.assign(b.begin() + s.scnptr, b.begin() + s.scnptr + s.size);
        }
        if (s.nlnno != 0 && !inside(s.lnnoptr, 16ull * s.nlnno, "line numbers"))
            return false;
        for (uint32_t k = 0; k < s.nlnno; ++k) {
            // Entries are 16 bytes apart, and the address starts at offset 6, which is not
            // aligned. Reading byte by byte avoids relying on how the compiler lays out
            // coff_lineno.
            const size_t l = s.lnnoptr + 16 * k;
            s.lines.push_back(
                coff_lineno{le32(b, l), le16(b, l + 4), le32(b, l + 6), le16(b, l + 10), le32(b, l + 12)});
            s.lineOffsets.push_back(static_cast<uint32_t>(l));
        }
        exe.sections.push_back(std::move(s));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The families and the regions a random link is placed in.

struct Core {
    // One family as the generator and the model see it. The name goes into the test name, so it is
    // limited to letters, digits and underscores.
    const char* name;
    uint16_t device;
    uint32_t romBytes, ramBytes; // bytes a location
    uint16_t retlw;              // 0: ROM images hold the data's bytes themselves
    uint16_t wordMask;
    // The last program location, inclusive. The absolute sections are placed downwards from here,
    // and the coverage check has one counter for each location up to it.
    uint32_t codeEnd;
    const char* data; // DATABANK lines
    uint32_t maxData; // bytes of one data contribution
    // Sets F_EXTENDED in every input, and the executable is then expected to have 0x4000 in its
    // header flags.
    bool extended;
};

// The last two rows differ in name and in the extended flag alone. Data contributions are kept to
// a few bytes so that those of several inputs fit the banks together.
const Core CORES[] = {
    {"Core14", CORE14, 2, 1, 0x3400, 0x3FFF, 0x7FF, "DATABANK NAME=gpr0 START=0x20 END=0x6F\n", 4, false},
    {"Core12", CORE12, 2, 1, 0x0800, 0x0FFF, 0x1FF,
     "DATABANK NAME=gpr0 START=0x10 END=0x1F\nDATABANK NAME=gpr1 START=0x30 END=0x3F\n", 1, false},
    {"Core16", CORE16, 2, 1, 0, 0xFFFF, 0xFFF, "DATABANK NAME=gpr0 START=0x20 END=0xFF\n", 4, false},
    {"Core16E", CORE16E, 1, 1, 0, 0xFFFF, 0x1FF, "DATABANK NAME=gpr0 START=0x0 END=0x5F\n", 4, false},
    {"Core16Eext", CORE16E, 1, 1, 0, 0xFFFF, 0x1FF, "DATABANK NAME=gpr0 START=0x0 END=0x5F\n", 4, true},
};

// Section names every input may use; a name has one kind in every input.
struct PoolSection {
    const char* name;
    uint32_t flags;
};

// Each input takes about half of these, so most links join contributions from several inputs.
// Names of more than eight characters make the section headers use the string table.
const PoolSection POOL[] = {
    {".code", STYP_TEXT},
    {"code_long_name", STYP_TEXT},
    {".vals", STYP_DATA},
    {"initdat8", STYP_DATA},
    {".bss", STYP_BSS},
    {"udata_long", STYP_BSS},
    {"romtab", STYP_ROMDATA},
    {"ovrcode", STYP_TEXT | STYP_OVERLAY},
    {"ovrdata", STYP_BSS | STYP_OVERLAY},
};

bool isCodeMemory(uint32_t flags) {
    // Tells which bytes-per-location figure applies and whether a section takes up program memory.
    // Initialised data is not included: it is placed in data memory, and its ROM image is a
    // separate section marked STYP_ROMDATA.
    return (flags & (STYP_TEXT | STYP_ROMDATA)) != 0;
}

// ---------------------------------------------------------------------------------------------------
// One input as the generator made it, with what the model needs to know of it.

struct InSection {
    int number;
    std::string name;
    uint32_t flags;
    // The section's address in the input. Symbol and line addresses there include it, so the model
    // subtracts it before adding the place the linker chose.
    uint32_t base;
    std::vector<uint8_t> bytes; // contents, or zeros of uninitialised data
};

struct InSymbol {
    std::string name;     // of a primary entry
    std::string fileName; // of an AUX_FILE entry
    std::string external; // an external reference: the definition's name
};

// The generator fills builder, sections and names side by side; built is made from the builder
// once nothing more is added. Inputs are held by pointer and must not move, since the generator
// and the model use their addresses as keys.
struct Input {
    std::string file;
    CoffBuilder builder;
    std::vector<InSection> sections;
    std::map<uint32_t, InSymbol> names; // by entry index
    Coff built;

    explicit Input(const std::string& f, const Core& core)
        : file(f), builder(objectFor(f, core.device, core.extended ? F_EXTENDED : 0)) {}
    // Finds a section by the number the builder gave it, or returns null when the input has no
    // such section.
    const InSection* section(int number) const {
        for (const InSection& s : sections)
            if (s.number == number)
                return &s;
        return nullptr;
    }
};

class Generator {
public:
    Generator(const Core& core, uint32_t seed) : cCore(core), cRandom(seed) {}

    // Gives 0 to n - 1, and n must be at least 1, as n - 1 would wrap. The standard does not fix
    // how a distribution maps its draws, so one seed can make different links with different
    // standard libraries.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(cRandom); }
    bool coin() { return pick(2) == 0; }

    // Random filling makes untouched fields count: a byte that the linker should copy and does not
    // will differ from the model.
    std::array<uint8_t, 18> randomSlot() {
        std::array<uint8_t, 18> slot{};
        for (uint8_t& b : slot)
            b = static_cast<uint8_t>(pick(256));
        return slot;
    }

    template <class Aux> Aux randomAux() {
        std::array<uint8_t, 18> slot = randomSlot();
        Aux aux;
        // An aux type wider than a slot would read past the 18 random bytes.
        static_assert(sizeof(Aux) <= 18);
        std::memcpy(&aux, slot.data(), sizeof(Aux));
        return aux;
    }

    uint32_t addSymbol(Input& in, const std::string& name, uint32_t value, int16_t scnum, int8_t sclass,
                       uint16_t type = 0) {
        // Short names starting with a dot must stand inline, because the kind of an aux entry is
        // told from the inline name, as with ".bf". Other short names go either way, and longer
        // ones go to the string table.
        const uint32_t index = name.size() <= 8 && (name[0] == '.' || coin())
                                   ? in.builder.symbol(name, value, scnum, sclass, type)
                                   : in.builder.tableSymbol(name, value, scnum, sclass, type);
        in.names[index].name = name;
        // The number of entries so far, aux entries included. Random symbol indexes are drawn
        // below it, so they point at entries that exist.
        cCount[&in] = index + 1;
        return index;
    }

    template <class Aux> uint32_t addAux(Input& in, const Aux& aux) {
        const uint32_t index = in.builder.aux(aux);
        cCount[&in] = index + 1;
        return index;
    }

    std::vector<uint8_t> contents(uint32_t flags, uint32_t maxLocations) {
        std::vector<uint8_t> bytes;
        const bool code = isCodeMemory(flags);
        // Zero locations is a possible draw, so empty contributions occur as well.
        const uint32_t locations = pick(maxLocations + 1);
        for (uint32_t k = 0; k < locations; ++k) {
            if (code && cCore.romBytes == 2) {
                // The mask keeps a random word within the family's instruction width, such as 14
                // bits for 0x3FFF. The low byte is stored first.
                const uint16_t w = static_cast<uint16_t>(pick(0x10000) & cCore.wordMask);
                bytes.push_back(static_cast<uint8_t>(w));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            } else {
                bytes.push_back(static_cast<uint8_t>(pick(256)));
            }
        }
        return bytes;
    }

    // Sections first, then the entries that name them, then lines.
    void fill(Input& in, size_t index, bool library, std::vector<std::string>& definitions,
              std::vector<std::string> references) {
        // Applies to the family with two banks of 16 locations. There just .vals and .bss are kept
        // of the data sections.
        const bool smallData = cCore.maxData < 2;
        for (const PoolSection& p : POOL) {
            const bool data = !isCodeMemory(p.flags);
            if (smallData && data && std::string(p.name) != ".vals" && std::string(p.name) != ".bss")
                continue;
            if (!coin())
                continue;
            // One time in three the section starts at a random address below 0x40 in the input
            // although it is relocatable. A linker that adds the new place without taking the old
            // base off then gets wrong symbol values.
            const uint32_t base = pick(3) == 0 ? pick(0x40) : 0;
            std::vector<uint8_t> bytes = contents(p.flags, data ? cCore.maxData : 4);
            int number = (p.flags & STYP_BSS) ? in.builder.bssSection(p.name, p.flags, base,
                                                                      static_cast<uint32_t>(bytes.size()))
                                              : in.builder.section(p.name, p.flags, base, bytes);
            // The input stores no contents for such a section, so the random bytes serve for their
            // count alone.
            if (p.flags & STYP_BSS)
                std::fill(bytes.begin(), bytes.end(), 0);
            in.sections.push_back({number, p.name, p.flags, base, bytes});
        }
        // An absolute code section of its own at a fixed place near the end of program memory.
        if (coin()) {
            const std::string name = "abs" + std::to_string(index) + (library ? "l" : "");
            // Slots are 8 locations apart and hold at most 2, and the index differs for every
            // input, so they cannot overlap. With codeEnd 0x7FF the first object gets 0x7F8; a
            // member with index 3 gets 0x800 - 0x20 - 0x40 = 0x7A0.
            const uint32_t at =
                cCore.codeEnd + 1 - 8 * static_cast<uint32_t>(index + 1) - (library ? 0x40 : 0);
            std::vector<uint8_t> bytes = contents(STYP_TEXT, 2);
            if (bytes.empty())
                bytes.assign(cCore.romBytes, 0x01);
            int number = in.builder.section(name, STYP_TEXT | STYP_ABS, at, bytes);
            in.sections.push_back({number, name, STYP_TEXT | STYP_ABS, at, bytes});
        }

        // Makes two entries, the .file symbol and its aux entry with the name. They bypass
        // addSymbol(), so the names and the count are set by hand here.
        const uint32_t fileEntry = in.builder.fileSymbol("src_" + in.file + ".c");
        in.names[fileEntry].name = ".file";
        in.names[fileEntry + 1].fileName = "src_" + in.file + ".c";
        cCount[&in] = fileEntry + 2;

        std::vector<uint32_t> functions;
        for (const InSection& s : in.sections) {
            const int16_t n = static_cast<int16_t>(s.number);
            const uint32_t locations = static_cast<uint32_t>(
                s.bytes.size() / (isCodeMemory(s.flags) ? cCore.romBytes : cCore.ramBytes));
            // A random address inside the section, or its base when it is empty, because pick()
            // cannot take 0.
            auto at = [&] { return s.base + (locations ? pick(locations) : 0); };
            if (coin()) { // a section symbol, its aux entry with bytes that look like a symbol of this
                          // section
                // Only an inline name starting with a dot makes a static symbol a section symbol.
                if (s.name.size() <= 8 && s.name[0] == '.' && coin()) {
                    const uint32_t i = in.builder.symbol(s.name, s.base, n, C_STAT);
                    in.names[i].name = s.name;
                } else {
                    addSymbol(in, s.name, s.base, n, C_SECTION);
                }
                std::array<uint8_t, 18> slot = randomSlot();
                // Offsets 12 and 16 are where a primary entry keeps its section number and storage
                // class. A linker that walks the table without skipping aux entries would renumber
                // or move these bytes, and the comparison of slots would show it.
                slot[12] = static_cast<uint8_t>(n);
                slot[13] = 0;
                slot[16] = C_EXT;
                syment aux;
                std::memcpy(&aux, slot.data(), 18);
                addAux(in, aux);
            }
            addSymbol(in, "lab" + std::to_string(s.number), at(), n, C_LABEL);
            addSymbol(in, "a_rather_long_static_" + std::to_string(s.number), at(), n, C_STAT);
            // Holds the file name and the section number, so it is unique over the whole link and
            // can be defined as an external without a clash.
            std::string global = "g_" + in.file + "_" + std::to_string(s.number);
            addSymbol(in, global, at(), n, C_EXT);
            definitions.push_back(global);
            if (s.flags & STYP_TEXT) {
                // Type 2 << 4 is 0x20, a function by the first derived-type field. That is what
                // makes the entries that follow count as function aux entries.
                const uint32_t fn =
                    addSymbol(in, "fn" + std::to_string(s.number) + in.file, at(), n, C_EXT, 2 << 4);
                aux_fcn fcn = randomAux<aux_fcn>();
                // An arbitrary index among the existing entries. It has to be moved by the number
                // of entries loaded before this input.
                fcn.x_tagndx = pick(cCount[&in]);
                fcn.x_endndx = fn + 1;
                fcn.x_actscnum = 0; // no activation records: those links need a call graph of their own
                addAux(in, fcn);
                for (uint32_t c = pick(3); c > 0; --c) {
                    aux_fcn_calls call = randomAux<aux_fcn_calls>();
                    const uint32_t what = pick(4);
                    // Gives the three forms of a call entry. With a nonzero x_is_interrupt or a
                    // callee of 0xFFFFFFFF the callee stays as it is; otherwise it is a symbol
                    // index and moves with the input.
                    call.x_is_interrupt = what == 0 ? 1 + pick(2) : 0;
                    call.x_calleendx =
                        what == 1
                            ? 0xFFFFFFFFu
                            : (functions.empty() ? fn
                                                 : functions[pick(static_cast<uint32_t>(functions.size()))]);
                    addAux(in, call);
                }
                // Added after its own calls, so a first function names itself as callee and later
                // ones name functions made earlier.
                functions.push_back(fn);
                uint32_t bf = addSymbol(in, ".bf", at(), n, C_FCN);
                aux_bobf bobf = randomAux<aux_bobf>();
                bobf.x_srcndx = fileEntry;
                bobf.x_endndx = bf + 1;
                addAux(in, bobf);
                addSymbol(in, ".ef", at(), n, C_FCN);
                aux_eobf eobf = randomAux<aux_eobf>();
                eobf.x_srcndx = fileEntry;
                addAux(in, eobf);
                const uint32_t lines = s.bytes.empty() ? 0 : pick(4); // a section of no size keeps no lines
                // The first line carries flag 1 and the function's index, which marks where the
                // function's lines begin. Later lines leave that bit clear and take a random
                // symbol index, which has to be moved all the same.
                for (uint32_t k = 0; k < lines; ++k)
                    in.builder.line(s.name, fileEntry, static_cast<uint16_t>(pick(500)), at(),
                                    static_cast<uint16_t>(k == 0 ? 1 | (pick(2) << 4) : pick(2) << 4),
                                    k == 0 ? fn : pick(cCount[&in]));
            } else if (!s.bytes.empty() && coin()) {
                // Lines of a section that is not code stay out of the executable.
                in.builder.line(s.name, fileEntry, 7, at(), 1, 0);
            }
        }
        // A structure with a member and its end, a variable and an array of it.
        const uint32_t tag = addSymbol(in, "tg" + in.file, 0, -2, C_STRTAG);
        aux_tag t = randomAux<aux_tag>();
        t.x_endndx = tag + 1;
        addAux(in, t);
        addSymbol(in, "member", 0, -1, 8);
        const uint32_t eos = addSymbol(in, ".eos", 2, -2, C_EOS);
        aux_eos e = randomAux<aux_eos>();
        e.x_tagndx = tag;
        addAux(in, e);
        (void)eos;
        // Picks the first data section for one variable of type 8 and one array, then stops. Type
        // 3 << 4 | 4 is 0x34, an array by the first derived-type field.
        for (const InSection& s : in.sections) {
            if (s.flags & (STYP_TEXT | STYP_ROMDATA))
                continue;
            addSymbol(in, "v" + std::to_string(s.number), s.base, static_cast<int16_t>(s.number), C_STAT, 8);
            aux_var v = randomAux<aux_var>();
            v.x_tagndx = tag;
            addAux(in, v);
            addSymbol(in, "ar" + std::to_string(s.number), s.base, static_cast<int16_t>(s.number), C_STAT,
                      static_cast<uint16_t>(3 << 4 | 4));
            aux_arr a = randomAux<aux_arr>();
            a.x_tagndx = tag;
            addAux(in, a);
            break;
        }
        // Absolute and debug entries, and a symbol of an unknown storage class.
        addSymbol(in, "absval", 0x1234 + static_cast<uint32_t>(index), -1, C_STAT);
        addSymbol(in, "dbg", 77, -2, 50);
        for (const std::string& ref : references) {
            // Section number 0 makes it a reference. The name is kept apart because the model has
            // to look up the definition's final value.
            uint32_t r = addSymbol(in, ref, 0, 0, C_EXT, coin() ? 0 : 2 << 4);
            in.names[r].external = ref;
        }
    }

private:
    const Core& cCore;
    std::mt19937 cRandom;
    // Keyed by address, which holds as long as each Input stays where it was allocated.
    std::map<const Input*, uint32_t> cCount;
};

// ---------------------------------------------------------------------------------------------------
// The model: what the executable of these inputs holds.

struct Expected {
    std::vector<std::string> order; // section names in number order, fill sections left out
    std::map<std::string, uint32_t> flags;
    std::map<std::string, uint32_t> size;
};

bool hasFunctionType(uint16_t type) {
    // Looks at the first derived level alone, bits 4 and 5: 0x20 gives 2 and is a function, 0x34
    // gives 3 and is not.
    return ((type >> 4) & 3) == 2;
}

bool hasArrayType(uint16_t type) {
    // Six derived levels of two bits each fill bits 4 to 15, and an array at one of them is
    // enough.
    for (int k = 0; k < 6; ++k)
        if (((type >> (4 + 2 * k)) & 3) == 3)
            return true;
    return false;
}

// The kind of a symbol's first aux entry, from the entry alone.
int firstAuxKind(const syment& s, const std::string& inlineName) {
    // The order of the tests is part of the rule. Array comes before function and before the base
    // type, and names come before the base type; type 0x34 is an array although its low bits are a
    // base type too. A name from the string table arrives here as empty text and cannot match.
    if (s.n_numaux == 0)
        return AUX_NONE;
    if (s.n_sclass == C_FILE)
        return AUX_FILE;
    if (s.n_sclass == C_EOS)
        return AUX_EOS;
    if (hasArrayType(s.n_type))
        return AUX_ARR;
    if (hasFunctionType(s.n_type))
        return AUX_FCN;
    if (s.n_sclass == C_FIELD)
        return AUX_FIELD;
    if (inlineName == ".bf" || inlineName == ".bb")
        return AUX_BOBF;
    if (inlineName == ".ef" || inlineName == ".eb")
        return AUX_EOBF;
    if (s.n_sclass == C_STRTAG || s.n_sclass == C_UNTAG || s.n_sclass == C_ENTAG)
        return AUX_TAG;
    const int base = s.n_type & 0xF;
    if (base == 8 || base == 9 || base == 10)
        return AUX_VAR;
    if (s.n_sclass == C_SECTION || (s.n_sclass == C_STAT && inlineName.size() && inlineName[0] == '.'))
        return AUX_SCN;
    return AUX_NONE;
}

// Storage classes whose value is an address. A C_SECTION symbol is not among them: its section
// number changes but its value stays as in the input, whereas a section symbol of class C_STAT
// moves.
bool movesWithItsSection(const syment& s) {
    return s.n_scnum > 0 && (s.n_sclass == C_EXT || s.n_sclass == C_STAT || s.n_sclass == C_LABEL ||
                             s.n_sclass == C_BLOCK || s.n_sclass == C_FCN);
}

std::string inlineNameOf(const syment& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    // Four zero bytes mean that the name is in the string table. The empty result keeps such a
    // name from being taken for ".bf" or a section name.
    if (le32(p) == 0)
        return "";
    size_t n = 0;
    while (n < 8 && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Adds to a little-endian field in place. It is used for symbol indexes, which grow by the number
// of entries loaded before the input.
void add32(std::array<uint8_t, 18>& slot, size_t at, uint32_t delta) {
    uint32_t v = le32(slot.data() + at) + delta;
    for (int k = 0; k < 4; ++k)
        slot[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

void put32(std::array<uint8_t, 18>& slot, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        slot[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Points into CORES, which lives as long as the program, so the cases can be copied freely by
// GoogleTest.
struct LinkCase {
    const Core* core;
    uint32_t seed;
};

class LinkOutputModel : public testing::TestWithParam<LinkCase> {};

std::string caseName(const testing::TestParamInfo<LinkCase>& info) {
    return std::string(info.param.core->name) + "_seed" + std::to_string(info.param.seed);
}

std::vector<LinkCase> allCases() {
    std::vector<LinkCase> cases;
    // Five cores with twelve seeds each give 60 cases, each listed under its core and seed.
    for (const Core& core : CORES)
        for (uint32_t seed = 1; seed <= 12; ++seed)
            cases.push_back({&core, seed});
    return cases;
}

} // namespace

// Generates the inputs, links them with the program, reads the executable back and compares it
// area by area. The order matters: the placement of contributions is worked out from the contents
// check first, and the expected symbols and lines are built on it.
TEST_P(LinkOutputModel, ExecutableHoldsWhatTheInputsSay) {
    const Core& core = *GetParam().core;
    const uint32_t seed = GetParam().seed;
    // Mixing in the device gives families different draws for one seed. The two Core16E rows share
    // a device, so for equal seeds they link the same inputs apart from the extended flag.
    Generator gen(core, seed * 7919u + core.device);

    // Objects, then the members of one library that the first object calls.
    const size_t objects = 1 + gen.pick(3);
    const bool withLibrary = gen.coin();
    const bool strip = gen.pick(4) == 0;
    const bool stack = gen.coin();
    const bool fill = gen.pick(3) != 0;
    std::vector<std::unique_ptr<Input>> inputs;
    for (size_t k = 0; k < objects; ++k)
        inputs.push_back(std::make_unique<Input>("m" + std::to_string(k) + ".o", core));
    std::vector<std::unique_ptr<Input>> members;
    if (withLibrary) {
        members.push_back(std::make_unique<Input>("la.o", core));
        members.push_back(std::make_unique<Input>("lb.o", core));
    }
    std::vector<std::string> definitions;
    std::vector<std::vector<std::string>> defined(objects);
    for (size_t k = 0; k < objects; ++k) {
        std::vector<std::string> mine;
        std::vector<std::string> refs;
        // Naming both members makes the linker load both, which the list of loaded inputs below
        // takes for granted.
        if (k == 0 && withLibrary)
            refs = {"liba_fn", "libb_fn"};
        // The symbols the linker makes: the table's start, and the stack's start and size.
        if (k + 1 == objects) {
            refs.push_back("_cinit");
            if (stack)
                refs.insert(refs.end(), {"_stack", "_stksize"});
        }
        // Each object refers to one symbol of each earlier object, where that object defined one,
        // so references cross input boundaries.
        for (size_t j = 0; j < k; ++j)
            if (!defined[j].empty())
                refs.push_back(defined[j][gen.pick(static_cast<uint32_t>(defined[j].size()))]);
        gen.fill(*inputs[k], k, false, mine, refs);
        defined[k] = mine;
    }
    for (size_t m = 0; m < members.size(); ++m) {
        Input& in = *members[m];
        std::vector<std::string> mine;
        // The index runs on from the objects, which keeps the absolute sections apart. The names
        // collected in "mine" are dropped, so nothing refers to these globals.
        gen.fill(in, objects + m, true, mine, {});
        // The name the first object asks for, in a section of the member's own.
        const int n = in.builder.section(m == 0 ? "libcodea" : "libcodeb", STYP_TEXT, 0, words({0x0001}));
        in.sections.push_back({n, m == 0 ? "libcodea" : "libcodeb", STYP_TEXT, 0, {0x01, 0x00}});
        if (core.romBytes == 1)
            in.sections.back().bytes = {0x01, 0x00};
        uint32_t i = gen.addSymbol(in, m == 0 ? "liba_fn" : "libb_fn", 0, static_cast<int16_t>(n), C_EXT);
        (void)i;
    }
    // Option-header words the executable takes from its first input.
    const uint16_t optMagic = static_cast<uint16_t>(gen.pick(0x10000));
    const uint16_t vstamp = static_cast<uint16_t>(gen.pick(0x10000));

    LinkDir dir;
    std::vector<std::string> arguments{"dev.lkr"};
    for (auto& in : inputs) {
        in->built = in->builder.build();
        if (&in == &inputs.front()) {
            in->built.cOptHdr.magic = optMagic;
            in->built.cOptHdr.vstamp = vstamp;
        } else {
            // The XOR changes the value in every case, so taking the word from a later object
            // cannot pass by chance.
            in->built.cOptHdr.magic = static_cast<uint16_t>(optMagic ^ 0x5555);
            in->built.cOptHdr.vstamp = static_cast<uint16_t>(vstamp ^ 0xAAAA);
        }
        ASSERT_TRUE(writeBytes(dir / in->file, imageOf(in->built)));
        arguments.push_back(in->file);
    }
    if (withLibrary) {
        std::vector<CoffBuilder> built;
        for (auto& m : members) {
            // The model's copy. The library is made from the builder itself, so both must come
            // from the same finished state.
            m->built = m->builder.build();
            built.push_back(m->builder);
        }
        dir.library("lib.lib", built);
        arguments.insert(arguments.end(), {"/l", ".", "lib.lib"});
    }
    if (strip)
        arguments.push_back("/s");
    // With FILL the linker must cover the free locations with fill sections. The stack size of 3
    // here is the figure expected for .stack and _stksize below.
    std::string commands = "CODEPAGE NAME=page0 START=0x0 END=" + hexPrint(core.codeEnd, 2) +
                           (fill ? " FILL=0x3FF0" : "") + "\n" + core.data +
                           (stack ? "STACK SIZE=0x3\n" : "");
    dir.write("dev.lkr", commands);
    ProgramRun run = dir.link(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output << commands;

    RawExecutable exe;
    const std::vector<uint8_t> image = readBytes(dir / "a.out");
    ASSERT_TRUE(readExecutable(image, exe));
    // Every area where the layout puts it, and each function's line pointer at its flagged line.
    ReadOutcome<Coff> readBack = readCoff(ByteView(image.data(), image.size()), "a.out");
    ASSERT_TRUE(readBack.model);
    EXPECT_TRUE(modelImage(describedObject(*readBack.model)) == image) << "the executable's layout";

    // Command-line order, then the library members. Symbol bases, the place of each contribution
    // and the order of lines all follow from it.
    std::vector<Input*> loaded;
    for (auto& in : inputs)
        loaded.push_back(in.get());
    for (auto& m : members)
        loaded.push_back(m.get());

    // Sections in order of first appearance, each initialised-data section followed by its ROM image.
    Expected want;
    // The contributions to each output section in load order. The pointers lead into the inputs'
    // section lists, which must not grow from here on.
    std::map<std::string, std::vector<std::pair<const Input*, const InSection*>>> parts;
    for (const Input* in : loaded)
        for (const InSection& s : in->sections) {
            parts[s.name].push_back({in, &s});
            // The first input to use a name settles the section's place and flags; later ones just
            // add bytes.
            if (want.flags.count(s.name))
                continue;
            want.order.push_back(s.name);
            want.flags[s.name] = s.flags & ~STYP_OVERLAY;
            if (s.flags & STYP_DATA) {
                want.order.push_back(s.name + "_i");
                want.flags[s.name + "_i"] = STYP_ROMDATA;
            }
        }
    // Sections made by the linker follow those of the inputs: first the table, then the stack.
    // Fill sections come behind these and are checked by position.
    want.order.push_back(".cinit");
    want.flags[".cinit"] = STYP_ROMDATA;
    if (stack) {
        want.order.push_back(".stack");
        want.flags[".stack"] = STYP_BSS;
    }

    EXPECT_EQ(exe.magic, 0x1234);
    EXPECT_EQ(exe.opthdr, 16);
    EXPECT_EQ(exe.flags, (strip ? 0x0086 : 0x0002) | (core.extended ? 0x4000 : 0));
    EXPECT_EQ(exe.optMagic, optMagic);
    EXPECT_EQ(exe.vstamp, vstamp);
    EXPECT_EQ(exe.procType, core.device);
    // Width of a program location in bits. The one-byte location is tested first, since it alone
    // decides for Core16E.
    EXPECT_EQ(exe.romWidth, core.romBytes == 1      ? 8u
                            : core.device == CORE12 ? 12u
                            : core.device == CORE16 ? 16u
                                                    : 14u);
    EXPECT_EQ(exe.ramWidth, 8u);
    ASSERT_EQ(exe.nscns, exe.sections.size());
    ASSERT_GE(exe.sections.size(), want.order.size());

    std::map<std::string, const RawSection*> byName;
    std::map<std::string, int> numberOf;
    for (size_t k = 0; k < exe.sections.size(); ++k) {
        const RawSection& s = exe.sections[k];
        EXPECT_TRUE(byName.emplace(s.name, &s).second) << "two sections named " << s.name;
        // Section numbers in symbols count from 1, so the section at position 0 has number 1.
        numberOf[s.name] = static_cast<int>(k + 1);
        EXPECT_EQ(s.vaddr, 0u) << s.name;
        EXPECT_EQ(s.nreloc, 0u) << s.name;
        if (k < want.order.size()) {
            EXPECT_EQ(s.name, want.order[k]) << "section " << k + 1;
            EXPECT_EQ(s.flags, want.flags[want.order[k]]) << s.name;
        } else {
            // Numbering starts at 1 behind the expected sections: with 10 of those, position 10
            // gives 10 + 1 - 10 = 1, so ".fill_1".
            EXPECT_EQ(s.name, ".fill_" + std::to_string(k + 1 - want.order.size()));
            EXPECT_EQ(s.flags, STYP_TEXT) << s.name;
            EXPECT_TRUE(fill) << s.name;
        }
        if (s.flags & STYP_BSS) {
            EXPECT_EQ(s.scnptr, 0u) << s.name;
        } else if (s.size != 0) {
            EXPECT_NE(s.scnptr, 0u) << s.name;
        }
        if (!(s.flags & STYP_TEXT) || strip) {
            EXPECT_EQ(s.nlnno, 0u) << s.name;
        }
    }

    // Contents: every contribution at its place, overlaid ones over each other in load order; each
    // contribution's first location, which moves its symbols and lines.
    std::map<std::pair<const Input*, int>, uint32_t> loadOf;
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const auto& [name, list] : parts) {
        const RawSection* out = byName.count(name) ? byName[name] : nullptr;
        ASSERT_TRUE(out) << name;
        const uint32_t bpl = isCodeMemory(list.front().second->flags) ? core.romBytes : core.ramBytes;
        std::vector<uint8_t> bytes;
        uint32_t offset = 0;
        for (const auto& [in, s] : list) {
            const bool overlay = (s->flags & STYP_OVERLAY) != 0;
            // Ordinary contributions are laid end to end, while overlaid ones each start at 0. Of
            // two with 4 and 2 bytes, ordinary ones take 6 bytes; overlaid ones take 4, the first
            // two of them from the later input.
            const uint32_t at = overlay ? 0 : offset;
            if (bytes.size() < at + s->bytes.size())
                bytes.resize(at + s->bytes.size());
            std::copy(s->bytes.begin(), s->bytes.end(), bytes.begin() + at);
            // Byte offsets become locations here. With two bytes a location, a contribution at
            // byte 4 loads two locations after the section's start.
            loadOf[{in, s->number}] = out->paddr + at / bpl;
            if (!overlay)
                offset += static_cast<uint32_t>(s->bytes.size());
        }
        if (list.front().second->flags & STYP_ABS) {
            EXPECT_EQ(out->paddr, list.front().second->base) << name;
        }
        EXPECT_EQ(out->size, bytes.size()) << name;
        if (!(out->flags & STYP_BSS)) {
            EXPECT_EQ(out->contents, bytes) << name;
        }
        contents[name] = bytes;
        if (list.front().second->flags & STYP_DATA) {
            std::vector<uint8_t> image;
            // With a retlw word each data byte becomes one program word with that word's high byte
            // on top: 0x5A on Core14 gives the bytes 5A 34. With retlw 0 the image equals the
            // data.
            for (uint8_t b : bytes) {
                if (core.retlw) {
                    image.push_back(b);
                    image.push_back(static_cast<uint8_t>(core.retlw >> 8));
                } else {
                    image.push_back(b);
                }
            }
            ASSERT_TRUE(byName.count(name + "_i"));
            EXPECT_EQ(byName[name + "_i"]->contents, image) << name << "_i";
            EXPECT_EQ(byName[name + "_i"]->size, image.size()) << name << "_i";
        }
    }
    if (stack) {
        EXPECT_EQ(byName[".stack"]->size, 3u);
    }

    // Program memory: with FILL every location lies in exactly one section; without, in at most one.
    std::vector<int> cover(core.codeEnd + 1, 0);
    for (const RawSection& s : exe.sections) {
        if (!isCodeMemory(s.flags))
            continue;
        // Rounds up, so a location that is filled in part still counts as taken. A section without
        // bytes covers nothing.
        for (uint32_t l = 0; l < (s.size + core.romBytes - 1) / core.romBytes; ++l)
            if (s.paddr + l < cover.size())
                ++cover[s.paddr + l];
            else
                ADD_FAILURE() << s.name << " reaches past program memory";
    }
    for (uint32_t l = 0; l <= core.codeEnd; ++l)
        if (cover[l] > 1 || (fill && cover[l] != 1)) {
            ADD_FAILURE() << "program location " << l << " lies in " << cover[l] << " sections";
            // One report is enough, as a single misplaced section would otherwise fail at a long
            // row of locations.
            break;
        }

    // The string table holds every string of every input, also when no symbol is kept.
    std::set<std::string> strings;
    for (const auto& [key, text] : exe.strings)
        strings.insert(text);
    // Compares texts and not keys, because joining the tables gives the strings new offsets.
    for (const Input* in : loaded)
        for (const auto& [key, text] : in->built.cStrTbl)
            EXPECT_TRUE(strings.count(std::string(text))) << in->file << ": " << text;

    // The symbol table: every entry of every input, input by input.
    if (strip) {
        EXPECT_EQ(exe.nsyms, 0u);
        for (const RawSection& s : exe.sections)
            EXPECT_EQ(s.nlnno, 0u) << s.name;
        // Ends the test here for stripped links. Everything below needs symbols or lines, and the
        // strings above had to be checked first.
        return;
    }
    // Final values of the names that can be referred to, starting with those the linker makes. It
    // is filled in a pass of its own because a reference can come before its definition, as when
    // the first object calls a library member.
    std::map<std::string, uint32_t> definitionValue{{"_cinit", byName[".cinit"]->paddr}};
    if (stack) {
        definitionValue["_stack"] = byName[".stack"]->paddr;
        definitionValue["_stksize"] = 3;
    }
    std::vector<uint32_t> baseOf;
    uint32_t base = 0;
    for (const Input* in : loaded) {
        baseOf.push_back(base);
        const std::vector<syment>& table = in->built.cSymTbl;
        // Steps over aux entries, whose bytes must not be read as symbols.
        for (size_t i = 0; i < table.size(); i += 1 + table[i].n_numaux) {
            const syment& s = table[i];
            if (s.n_sclass == C_EXT && s.n_scnum > 0 && movesWithItsSection(s)) {
                const InSection* sec = in->section(s.n_scnum);
                definitionValue[in->names.at(static_cast<uint32_t>(i)).name] =
                    s.n_value - sec->base + loadOf[{in, s.n_scnum}];
            }
        }
        base += static_cast<uint32_t>(table.size());
    }
    ASSERT_EQ(exe.nsyms, base);

    // Each function's first line in the executable, by its index there.
    std::map<uint32_t, uint32_t> firstLineOf;
    for (const RawSection& s : exe.sections)
        for (size_t k = 0; k < s.lines.size(); ++k)
            if ((s.lines[k].l_flags & 1) && !firstLineOf.count(s.lines[k].l_fcnndx))
                firstLineOf[s.lines[k].l_fcnndx] = s.lineOffsets[k];

    for (size_t f = 0; f < loaded.size(); ++f) {
        const Input* in = loaded[f];
        const uint32_t b = baseOf[f];
        const std::vector<syment>& table = in->built.cSymTbl;
        for (size_t i = 0; i < table.size(); i += 1 + table[i].n_numaux) {
            const syment& s = table[i];
            const auto& got = exe.symbols[b + i];
            const std::string where = in->file + " entry " + std::to_string(i);
            EXPECT_EQ(nameAt(exe, got.data()), in->names.at(static_cast<uint32_t>(i)).name) << where;
            uint32_t value = s.n_value;
            int16_t scnum = s.n_scnum;
            if (s.n_scnum > 0) {
                const InSection* sec = in->section(s.n_scnum);
                ASSERT_TRUE(sec) << where;
                scnum = static_cast<int16_t>(numberOf[sec->name]);
                if (movesWithItsSection(s))
                    value = s.n_value - sec->base + loadOf[{in, s.n_scnum}];
            } else if (s.n_scnum == 0 && s.n_sclass == C_EXT) {
                const std::string& ref = in->names.at(static_cast<uint32_t>(i)).external;
                ASSERT_TRUE(definitionValue.count(ref)) << where << " " << ref;
                // The reference takes the value of its definition but keeps section number 0.
                value = definitionValue[ref];
            }
            EXPECT_EQ(le32(got.data() + 8), value) << where;
            EXPECT_EQ(static_cast<int16_t>(got[12] | got[13] << 8), scnum) << where;
            EXPECT_EQ(static_cast<uint16_t>(got[14] | got[15] << 8), s.n_type) << where;
            EXPECT_EQ(got[16], static_cast<uint8_t>(s.n_sclass)) << where;
            EXPECT_EQ(got[17], s.n_numaux) << where;
            const int kind = firstAuxKind(s, inlineNameOf(s));
            for (size_t k = 1; k <= s.n_numaux; ++k) {
                // Starts as the input's bytes. The steps below change the fields that linking has
                // to change, and the rest must be carried over bit for bit.
                std::array<uint8_t, 18> want18{};
                std::memcpy(want18.data(), &table[i + k], 18);
                const auto& got18 = exe.symbols[b + i + k];
                const std::string auxWhere = where + " aux " + std::to_string(k);
                if (k == 1 && kind == AUX_FILE) {
                    // The string's offset may differ between the tables, so the text is compared.
                    // The executable's own key is then copied into the expectation, leaving the
                    // other 14 bytes to be checked.
                    EXPECT_EQ(exe.strings[le32(got18.data())],
                              in->names.at(static_cast<uint32_t>(i + 1)).fileName)
                        << auxWhere;
                    std::memcpy(want18.data(), got18.data(), 4);
                } else if (k == 1) {
                    // Offset 0 holds a tag or source index and offset 12 an end index. Kinds that
                    // fall to the default hold no symbol index and stay unchanged.
                    switch (kind) {
                    case AUX_TAG:
                        add32(want18, 12, b);
                        break;
                    case AUX_BOBF:
                    case AUX_FCN:
                        add32(want18, 0, b);
                        add32(want18, 12, b);
                        break;
                    case AUX_EOS:
                    case AUX_ARR:
                    case AUX_VAR:
                    case AUX_EOBF:
                        add32(want18, 0, b);
                        break;
                    default:
                        break;
                    }
                    if (kind == AUX_FCN) {
                        const int16_t act = static_cast<int16_t>(want18[16] | want18[17] << 8);
                        const InSection* sec = act > 0 ? in->section(act) : nullptr;
                        const int16_t moved = sec ? static_cast<int16_t>(numberOf[sec->name]) : act;
                        want18[16] = static_cast<uint8_t>(moved);
                        want18[17] = static_cast<uint8_t>(static_cast<uint16_t>(moved) >> 8);
                        const uint32_t self = b + static_cast<uint32_t>(i);
                        // The line pointer becomes the file offset of the function's flagged line,
                        // or 0 for a function without lines. The random value from the input must
                        // not survive.
                        put32(want18, 8, firstLineOf.count(self) ? firstLineOf[self] : 0);
                    }
                } else if (kind == AUX_FCN) {
                    const uint32_t callee = le32(want18.data());
                    // The word at offset 4 is the interrupt field. A nonzero value there, or the
                    // callee 0xFFFFFFFF, means that no symbol index is to be moved.
                    if (le32(want18.data() + 4) == 0 && callee != 0xFFFFFFFFu)
                        add32(want18, 0, b);
                }
                EXPECT_EQ(got18, want18) << auxWhere;
            }
        }
    }

    // Lines of code sections, input by input, moved with their sections and their indexes.
    std::map<std::string, std::vector<coff_lineno>> lines;
    for (size_t f = 0; f < loaded.size(); ++f) {
        const Input* in = loaded[f];
        for (const InSection& s : in->sections) {
            if (!(s.flags & STYP_TEXT))
                continue;
            auto found = in->built.cLineNum.find(s.name);
            if (found == in->built.cLineNum.end())
                continue;
            // Takes each line by value, so moving it leaves the input's table as it was.
            for (coff_lineno l : found->second) {
                l.l_srcndx += baseOf[f];
                l.l_fcnndx += baseOf[f];
                l.l_paddr = l.l_paddr - s.base + loadOf[{in, s.number}];
                lines[s.name].push_back(l);
            }
        }
    }
    for (const RawSection& s : exe.sections) {
        // The lookup makes an empty list for a section without lines, so such a section is checked
        // for having none.
        const std::vector<coff_lineno>& want = lines[s.name];
        ASSERT_EQ(s.lines.size(), want.size()) << s.name;
        for (size_t k = 0; k < want.size(); ++k) {
            // The unary plus hands EXPECT_EQ a promoted copy instead of a reference to the
            // structure's member.
            EXPECT_EQ(+s.lines[k].l_srcndx, +want[k].l_srcndx) << s.name << " line " << k;
            EXPECT_EQ(+s.lines[k].l_lnno, +want[k].l_lnno) << s.name << " line " << k;
            EXPECT_EQ(+s.lines[k].l_paddr, +want[k].l_paddr) << s.name << " line " << k;
            EXPECT_EQ(+s.lines[k].l_flags, +want[k].l_flags) << s.name << " line " << k;
            EXPECT_EQ(+s.lines[k].l_fcnndx, +want[k].l_fcnndx) << s.name << " line " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomLinks, LinkOutputModel, testing::ValuesIn(allCases()), caseName);

// From the hundredth on, a fill section's name is too long to stand in its header and lies in the string
// table, also when the executable keeps no symbols.
TEST(LinkOutputFillNames, EveryFillSectionIsNamedInItsHeader) {
    for (const bool strip : {false, true}) {
        SCOPED_TRACE(strip ? "with /s" : "with symbols");
        CoffBuilder b = objectFor("holes.o");
        // One-word sections at 1, 3 and so on up to 201 leave location 0, the 100 even locations
        // between them and everything from 202 on. The name ".fill_99" fills the eight bytes of a
        // header field; ".fill_100" needs nine.
        const uint32_t pieces = 101; // 101 code sections leave 102 holes between and around them
        for (uint32_t k = 0; k < pieces; ++k)
            b.section("a" + std::to_string(k), STYP_TEXT | STYP_ABS, 1 + 2 * k, words({0x0008}));
        b.symbol("start", 0, 1, C_EXT);
        LinkDir dir;
        std::vector<std::string> options;
        if (strip)
            options.push_back("/s");
        ProgramRun run = dir.linkObjects({b},
                                         "CODEPAGE NAME=page0 START=0x0 END=0x7FF FILL=0x3FFF\n"
                                         "DATABANK NAME=gpr0 START=0x20 END=0x6F\n",
                                         options);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        RawExecutable exe;
        ASSERT_TRUE(readExecutable(readBytes(dir / "a.out"), exe));
        std::vector<std::string> fills;
        // The marker for a missing string is collected too. Otherwise a fill section with a bad
        // name key would drop out of the list unnoticed.
        for (const RawSection& s : exe.sections)
            if (s.name.rfind(".fill_", 0) == 0 || s.name.rfind("<no string", 0) == 0)
                fills.push_back(s.name);
        // A lower bound, since .cinit also needs program memory and may take up a hole. With 101
        // names, two lie beyond the eight-byte limit.
        ASSERT_GE(fills.size(), 101u);
        for (size_t k = 0; k < fills.size(); ++k)
            EXPECT_EQ(fills[k], ".fill_" + std::to_string(k + 1));
    }
}

// A section's header in the executable carries its kind and its absolute, shared and access attributes,
// never the overlay flag; ROM images, the table and the stack carry their kind alone.
TEST(LinkOutputSectionFlags, HeadersCarryKindAndAttributes) {
    struct Case {
        const char* name;
        uint32_t in;
        uint32_t address;
        uint32_t out;
    };
    // The last column is written as plain numbers and not with the STYP_ names, so a wrong
    // constant cannot cancel out. For "abscode" 0x1020 is the absolute bit 0x1000 with the code
    // bit 0x0020; "ovrcode" keeps 0x0020 alone.
    const Case cases[] = {
        {"abscode", STYP_TEXT | STYP_ABS, 0x80, 0x1020},
        {"ovrcode", STYP_TEXT | STYP_OVERLAY, 0, 0x0020},
        {"romtab", STYP_ROMDATA, 0, 0x0100},
        {"near", STYP_DATA | STYP_ACCESS, 0, 0x8040},
        {"nearbss", STYP_BSS | STYP_ACCESS, 0, 0x8080},
        {"shbss", STYP_BSS | STYP_SHARED, 0, 0x2080},
        {"absbss", STYP_BSS | STYP_ABS, 0x120, 0x1080},
        {"ovrbss", STYP_BSS | STYP_OVERLAY, 0, 0x0080},
    };
    CoffBuilder b = objectFor("flags.o", CORE16E);
    for (const Case& c : cases) {
        if (c.in & STYP_BSS)
            b.bssSection(c.name, c.in, c.address, 2);
        else
            b.section(c.name, c.in, c.address, {1, 2});
    }
    LinkDir dir;
    // Each attribute needs a region to go to: the access and shared sections have banks of their
    // own, and the absolute address 0x120 lies in gpr1.
    ProgramRun run = dir.linkObjects({b}, "CODEPAGE NAME=page0 START=0x0 END=0x1FF\n"
                                          "ACCESSBANK NAME=acc START=0x0 END=0x5F\n"
                                          "SHAREBANK NAME=sh START=0x60 END=0x7F\n"
                                          "DATABANK NAME=gpr1 START=0x100 END=0x1FF\nSTACK SIZE=0x4\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    RawExecutable exe;
    const std::vector<uint8_t> image = readBytes(dir / "a.out");
    ASSERT_TRUE(readExecutable(image, exe));
    // Every area where the layout puts it, and each function's line pointer at its flagged line.
    ReadOutcome<Coff> readBack = readCoff(ByteView(image.data(), image.size()), "a.out");
    ASSERT_TRUE(readBack.model);
    EXPECT_TRUE(modelImage(describedObject(*readBack.model)) == image) << "the executable's layout";
    std::map<std::string, uint32_t> flags;
    for (const RawSection& s : exe.sections)
        flags[s.name] = s.flags;
    // A section missing from the executable reads as 0 here, which matches none of the expected
    // values.
    for (const Case& c : cases)
        EXPECT_EQ(flags[c.name], c.out) << c.name;
    // The data section "near" has the access attribute, but its ROM image lies in program memory
    // and must not inherit it.
    EXPECT_EQ(flags["near_i"], STYP_ROMDATA);
    EXPECT_EQ(flags[".cinit"], STYP_ROMDATA);
    EXPECT_EQ(flags[".stack"], STYP_BSS);
}
