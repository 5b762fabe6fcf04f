/*
 * Assembles a Coff model piece by piece and turns it into bytes. The adding calls change cCoff
 * directly and return section numbers, symbol indices and string keys for later calls to take.
 * Auxiliary entries attach to the symbol added last, which cLastPrimary remembers. build() lays
 * out a copy, and image() and writeFile() go through it, so a builder can be extended and built
 * again.
 */
#include "CoffBuilder.h"

#include "FileIo.h"

#include <cstdio>
#include <cstring>

CoffBuilder::CoffBuilder(const std::string& fileName) {
    cCoff.cFileName = fileName;
    cCoff.cFileHdr.f_magic = COFF_MAGIC;
    cCoff.cFileHdr.f_opthdr = OPTHDR_SIZE;
}

CoffBuilder& CoffBuilder::flags(uint16_t fileFlags) {
    cCoff.cFileHdr.f_flags = fileFlags;
    return *this;
}

CoffBuilder& CoffBuilder::processor(uint16_t procType, uint32_t romWidthBits, uint32_t ramWidthBits) {
    cCoff.cOptHdr.proc_type = procType;
    cCoff.cOptHdr.rom_width_bits = romWidthBits;
    cCoff.cOptHdr.ram_width_bits = ramWidthBits;
    return *this;
}

CoffBuilder& CoffBuilder::timestamp(uint32_t seconds) {
    cTimestamp = seconds;
    return *this;
}

uint32_t CoffBuilder::string(const std::string& text) {
    // Keys are byte offsets into the table, whose first 4 bytes hold its length: "main" gets 4 and
    // the next text 9, the NUL counted. A text already added gives its first key back.
    auto known = cKeys.find(text);
    if (known != cKeys.end())
        return known->second;
    uint32_t key = cNextKey;
    cKeys.emplace(text, key);
    cCoff.cStrTbl.insert_or_assign(static_cast<int>(key), text);
    cNextKey += static_cast<uint32_t>(text.size()) + 1;
    return key;
}

void CoffBuilder::nameSection(scnhdr& h, const std::string& name) {
    if (name.size() <= 8) {
        Coff::setName(h, cCoff.cStrTbl, name);
        return;
    }
    // Zero in the first four name bytes marks a name kept in the string table, at the key in the
    // next four.
    h._s_zeroes = 0;
    h._s_offset = string(name);
}

int CoffBuilder::section(const std::string& name, uint32_t flags, uint32_t address,
                         const std::vector<uint8_t>& bytes) {
    scnhdr h{};
    nameSection(h, name);
    h.s_paddr = address;
    h.s_flags = flags;
    // Numbers start at 1 in the order of the calls. Headers are keyed by name, so a repeated name
    // replaces the earlier header yet still takes a new number.
    int number = static_cast<int>(cCoff.cScnNum.size()) + 1;
    cCoff.cScnNum[number] = name;
    cCoff.cScnHdr[name] = h;
    if (!bytes.empty())
        cCoff.cRawData[name] = Data(static_cast<uint32_t>(bytes.size()), bytes.data());
    return number;
}

int CoffBuilder::bssSection(const std::string& name, uint32_t flags, uint32_t address, uint32_t size) {
    int number = section(name, flags | STYP_BSS, address, {});
    // section() stored no raw data for the empty bytes, so a size of 0 leaves the section without
    // any.
    if (size)
        cCoff.cRawData[name] = Data(size);
    return number;
}

CoffBuilder& CoffBuilder::relocation(const std::string& section, uint32_t vaddr, uint32_t symndx,
                                     int16_t offset, uint16_t type) {
    cCoff.cReloc[section].push_back(reloc{vaddr, symndx, offset, type});
    return *this;
}

CoffBuilder& CoffBuilder::line(const std::string& section, uint32_t srcndx, uint16_t lnno, uint32_t paddr,
                               uint16_t lflags, uint32_t fcnndx) {
    cCoff.cLineNum[section].push_back(coff_lineno{srcndx, lnno, paddr, lflags, fcnndx});
    return *this;
}

uint32_t CoffBuilder::symbol(const std::string& name, uint32_t value, int16_t scnum, int8_t sclass,
                             uint16_t type) {
    syment s{};
    if (name.size() <= 8) {
        Coff::setName(s, cCoff.cStrTbl, name);
    } else {
        s._n_zeroes = 0;
        s._n_offset = string(name);
    }
    s.n_value = value;
    s.n_scnum = scnum;
    s.n_type = type;
    s.n_sclass = sclass;
    // The index is taken before the push. cAuxType runs parallel to cSymTbl, so an entry added to
    // one needs its kind in the other.
    cLastPrimary = static_cast<uint32_t>(cCoff.cSymTbl.size());
    cCoff.cSymTbl.push_back(s);
    cCoff.cAuxType.push_back(AUX_NONE);
    return cLastPrimary;
}

uint32_t CoffBuilder::tableSymbol(const std::string& name, uint32_t value, int16_t scnum, int8_t sclass,
                                  uint16_t type) {
    const uint32_t index = symbol(name, value, scnum, sclass, type);
    syment& s = cCoff.cSymTbl[index];
    // symbol() has already set a short name inline, and this overrides it. A long name just gets
    // the same key again.
    s._n_zeroes = 0;
    s._n_offset = string(name);
    return index;
}

uint32_t CoffBuilder::addAux(const syment& slot) {
    syment& owner = cCoff.cSymTbl.at(cLastPrimary);
    // The owner is counted up and its kind read before the push_back, which may move the table and
    // leave the reference dangling. The first entry's kind comes from the symbol, later ones are
    // call entries.
    ++owner.n_numaux;
    int kind = owner.n_numaux == 1 ? hasAux(owner) : AUX_FCN_CALLS;
    uint32_t index = static_cast<uint32_t>(cCoff.cSymTbl.size());
    cCoff.cSymTbl.push_back(slot);
    cCoff.cAuxType.push_back(kind);
    return index;
}

uint32_t CoffBuilder::fileSymbol(const std::string& source) {
    uint32_t index = symbol(".file", 0, -2, C_FILE);
    aux_file file{};
    file.x_offset = string(source);
    aux(file);
    return index;
}

uint32_t CoffBuilder::function(const std::string& name, uint32_t value, int16_t scnum,
                               std::initializer_list<uint32_t> callees) {
    return functionWithRecord(name, value, scnum, 0, callees);
}

uint32_t CoffBuilder::functionWithRecord(const std::string& name, uint32_t value, int16_t scnum,
                                         int16_t actRecSection, const std::vector<uint32_t>& callees,
                                         uint32_t interrupt) {
    // 0x20 puts derived type 2, a function in COFF, above the four bits of the base type.
    constexpr uint16_t FUNCTION_TYPE = 2 << 4;
    uint32_t index = symbol(name, value, scnum, C_EXT, FUNCTION_TYPE);
    aux_fcn fcn{};
    fcn.x_actscnum = actRecSection;
    // The aux_fcn has to come first, since addAux() types what follows as calls. A function at
    // index 5 with two callees fills 6 with it and 7 and 8 with the calls.
    aux(fcn);
    for (uint32_t callee : callees) {
        aux_fcn_calls call{};
        call.x_calleendx = callee;
        aux(call);
    }
    if (interrupt) {
        aux_fcn_calls mark{};
        mark.x_is_interrupt = interrupt;
        aux(mark);
    }
    return index;
}

Coff CoffBuilder::build() const {
    Coff coff = cCoff;
    coff.preWrite();
    // Set after preWrite(), so that the stamp of the builder is the one that stays.
    coff.cFileHdr.f_timdat = cTimestamp;
    return coff;
}

std::vector<uint8_t> CoffBuilder::image() const {
    return imageOf(build());
}

bool CoffBuilder::writeFile(const std::string& path) const {
    return writeBytes(path, image());
}

std::vector<uint8_t> imageOf(const Coff& coff) {
    std::vector<uint8_t> bytes;
    // An empty result means failure; a partly written image is not handed out.
    if (!coff.writeImage(bytes))
        bytes.clear();
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return static_cast<bool>(putFile(path, ByteView(bytes.data(), bytes.size())));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    readWholeFile(path, bytes);
    return bytes;
}

bool writeLibrary(const std::string& path, const std::vector<Coff>& members) {
    Archive library;
    library.cFileName = path;
    for (const Coff& member : members)
        library.cObjects.push_back(std::make_unique<Coff>(member));
    // The symbols are made from the members, so all of them must be in before this call.
    library.makeSymbols();
    return library.write();
}

void set16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
    // Low byte first: 0x1234 is stored as 0x34, 0x12. A position past the end throws from at().
    image.at(at) = static_cast<uint8_t>(value);
    image.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void set32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        image.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t get32(const std::vector<uint8_t>& image, size_t at) {
    // The top byte is widened before its shift, as 0x80 or more shifted by 24 would not fit an
    // int.
    return image.at(at) | image.at(at + 1) << 8 | image.at(at + 2) << 16 |
           static_cast<uint32_t>(image.at(at + 3)) << 24;
}

std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}
