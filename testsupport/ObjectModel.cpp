/*
 * Turns a plain description of an object into the bytes of its file, and into the in-memory Coff
 * meant to stand for it, with field offsets and layout worked out by hand here. planOf computes
 * where each part goes, and modelImage appends the parts in that same order, so the two must
 * change together. describedObject goes the other way, from a Coff back to a description, so that
 * results can be compared. RandomObject makes descriptions from a seed, and modelKey and
 * modelAuxKind supply the string keys and aux kinds the rest relies on.
 */
#include "ObjectModel.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using Slot = std::array<uint8_t, 18>;

// Writes the low 16 bits and drops the rest; put32 counts on that when it passes its whole value
// for the lower half.
void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Reads byte by byte, low byte first, so the result does not depend on the host's byte order or on
// alignment.
uint32_t take16(const uint8_t* at) {
    return static_cast<uint32_t>(at[0] | at[1] << 8);
}

uint32_t take32(const uint8_t* at) {
    return take16(at) | take16(at + 2) << 16;
}

void append16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    append16(out, value);
    append16(out, value >> 16);
}

// The 8 bytes of a name field: the name inline, or four zero bytes and its string-table key.
std::array<uint8_t, 8> nameField(const ModelObject& object, const std::string& name) {
    // A name of exactly eight characters fills the field with no zero behind it. A longer one must
    // be in the object's strings already: modelKey gives 0 for a missing text, and the field would
    // then be all zeros.
    std::array<uint8_t, 8> field{};
    if (name.size() <= 8)
        std::memcpy(field.data(), name.data(), name.size());
    else
        put32(field.data() + 4, modelKey(object, name));
    return field;
}

// Four leading zero bytes mean that the name lies in the string table, and the result is empty.
// Otherwise it ends at the first zero or after eight characters.
std::string inlineName(const Slot& symbol) {
    if (take32(symbol.data()) == 0)
        return {};
    const char* text = reinterpret_cast<const char*>(symbol.data());
    return std::string(text, std::find(text, text + 8, '\0'));
}

bool isBss(const ModelSection& section) {
    return section.flags & STYP_BSS;
}

// File offsets of a section's raw data, relocations and line entries; 0 where it has none in the
// file.
struct SectionPlace {
    uint32_t scnptr, relptr, lnnoptr;
};

// The places stand in the order of the object's sections, one for each, so a section's index
// serves for both.
struct ImagePlan {
    std::vector<SectionPlace> places;
    uint32_t symbolStart = 0;
};

ImagePlan planOf(const ModelObject& object) {
    ImagePlan plan;
    // Totals come first because the file groups parts by kind: all raw data, then all relocations,
    // then all line entries, then the symbols. With two sections, 10 raw bytes, one relocation and
    // two lines, raw data starts at 36 + 80 = 116, relocations at 126, lines at 138 and symbols at
    // 170.
    uint32_t raw = 0, relocs = 0, lines = 0;
    for (const ModelSection& section : object.sections) {
        raw += isBss(section) ? 0 : static_cast<uint32_t>(section.bytes.size());
        relocs += static_cast<uint32_t>(section.relocs.size());
        lines += static_cast<uint32_t>(section.lines.size());
    }
    uint32_t rawAt = 36 + 40 * static_cast<uint32_t>(object.sections.size());
    uint32_t relocAt = rawAt + raw;
    uint32_t lineAt = relocAt + 12 * relocs;
    plan.symbolStart = lineAt + 16 * lines;
    for (const ModelSection& section : object.sections) {
        SectionPlace place{};
        // An uninitialised section takes no room in the file and keeps a scnptr of 0, even though
        // its bytes still give its size in the header.
        if (!isBss(section) && !section.bytes.empty()) {
            place.scnptr = rawAt;
            rawAt += static_cast<uint32_t>(section.bytes.size());
        }
        if (!section.relocs.empty())
            place.relptr = relocAt;
        relocAt += 12 * static_cast<uint32_t>(section.relocs.size());
        if (!section.lines.empty())
            place.lnnoptr = lineAt;
        lineAt += 16 * static_cast<uint32_t>(section.lines.size());
        plan.places.push_back(place);
    }
    return plan;
}

// Each function's first aux entry points at the last line entry of its section that is flagged and names
// the function's index. A function's further aux entries are its call records, never symbols.
std::vector<Slot> symbolsWithLinePointers(const ModelObject& object, const ImagePlan& plan) {
    std::vector<Slot> symbols = object.symbols;
    // Byte 17 is the number of aux entries, so the walk goes from symbol to symbol. It steps by
    // that count whatever the kind is, while modelCoff steps over none for AUX_NONE; the two agree
    // as long as a symbol of that kind has a count of 0, which addSymbol sees to.
    for (size_t i = 0; i < symbols.size(); i += 1 + symbols[i][17]) {
        if (modelAuxKind(symbols[i]) != AUX_FCN || i + 1 >= symbols.size())
            continue;
        // Read as signed, because 0 and the negative numbers name no section. Numbers start at 1,
        // hence the - 1 when indexing.
        int16_t scnum = static_cast<int16_t>(take16(symbols[i].data() + 12));
        if (scnum < 1 || static_cast<size_t>(scnum) > object.sections.size())
            continue;
        const ModelSection& section = object.sections[static_cast<size_t>(scnum) - 1];
        // There is no break, so a later matching entry overwrites an earlier one. With lines at
        // 138 and a match at k = 1, the aux entry gets 154.
        for (size_t k = 0; k < section.lines.size(); ++k) {
            const uint8_t* line = section.lines[k].data();
            if ((take16(line + 10) & 1) && take32(line + 12) == i)
                put32(symbols[i + 1].data() + 8,
                      plan.places[static_cast<size_t>(scnum) - 1].lnnoptr + 16 * static_cast<uint32_t>(k));
        }
    }
    return symbols;
}

// Writes 40 bytes, the step planOf counts for each section. The relocation and line counts are cut
// to 16 bits, so a section must hold fewer than 65536 of either for its header to be right.
void appendSectionHeader(std::vector<uint8_t>& out, const ModelObject& object, const ModelSection& section,
                         const SectionPlace& place) {
    std::array<uint8_t, 8> name = nameField(object, section.name);
    out.insert(out.end(), name.begin(), name.end());
    append32(out, section.paddr);
    append32(out, section.vaddr);
    append32(out, static_cast<uint32_t>(section.bytes.size()));
    append32(out, place.scnptr);
    append32(out, place.relptr);
    append32(out, place.lnnoptr);
    append16(out, static_cast<uint32_t>(section.relocs.size()));
    append16(out, static_cast<uint32_t>(section.lines.size()));
    append32(out, section.flags);
}

// Member header of 280 bytes: a name of up to 255 characters closed by a slash and padded with
// blanks to 256, the date in 12, the size in 10 and the two end bytes. Numbers are decimal with an
// l behind them and zero bytes up to the width, so a size of 1234 is 1234l and five zeros.
void appendHeader(std::vector<uint8_t>& out, const std::string& name, uint32_t timdat, size_t size) {
    std::string field = name.substr(0, 255) + "/";
    field.resize(256, ' ');
    auto fixed = [](std::string text, size_t keep, size_t width) {
        text = text.substr(0, keep);
        text.resize(width, '\0');
        return text;
    };
    // The text kept is one shorter than the field, so at least one zero ends it. The largest
    // 32-bit date has ten digits and just fits with its l.
    field += fixed(std::to_string(timdat) + "l", 11, 12);
    field += fixed(std::to_string(size) + "l", 9, 10);
    field += "\x60\x0A";
    out.insert(out.end(), field.begin(), field.end());
}

} // namespace

// A key is the string's offset in the table, counted from the length field, so the first string
// has key 4. After "abc" with its end byte the next key is 8. Of two equal strings the first one's
// key is returned, and 0, which is no string's offset, means that the text is absent.
uint32_t modelKey(const ModelObject& object, const std::string& text) {
    uint32_t key = 4;
    for (const std::string& string : object.strings) {
        if (string == text)
            return key;
        key += static_cast<uint32_t>(string.size()) + 1;
    }
    return 0;
}

// Tells what a symbol's first aux entry holds. Several tests can be true for one symbol, so their
// order is part of the result; byte 17, the count, must be set beforehand, as 0 there ends the
// matter at once.
int modelAuxKind(const Slot& symbol) {
    const uint32_t type = take16(symbol.data() + 14);
    const int8_t sclass = static_cast<int8_t>(symbol[16]);
    if (symbol[17] == 0)
        return AUX_NONE;
    if (sclass == C_FILE)
        return AUX_FILE;
    if (sclass == C_EOS)
        return AUX_EOS;
    // Looks at the six two-bit derived-type fields from bit 4 up; a 3 in one of them means an
    // array. This goes before the function test, so type 0xE0, with 2 in the first field and 3 in
    // the second, counts as an array.
    for (int field = 0; field < 6; ++field)
        if ((type >> (4 + 2 * field) & 3) == 3)
            return AUX_ARR;
    if ((type >> 4 & 3) == 2)
        return AUX_FCN;
    if (sclass == C_FIELD)
        return AUX_FIELD;
    // Only inline names can match the four marks, since a name in the string table comes back
    // empty.
    const std::string name = inlineName(symbol);
    if (name == ".bf" || name == ".bb")
        return AUX_BOBF;
    if (name == ".ef" || name == ".eb")
        return AUX_EOBF;
    if (sclass == C_STRTAG || sclass == C_UNTAG || sclass == C_ENTAG)
        return AUX_TAG;
    const uint32_t base = type & 15;
    if (base == 8 || base == 9 || base == 10)
        return AUX_VAR;
    // The first byte of a name held in the string table is 0, so the dot test accepts inline names
    // alone.
    if (sclass == C_SECTION || (sclass == C_STAT && symbol[0] == '.'))
        return AUX_SCN;
    return AUX_NONE;
}

// The parts must be appended in the order planOf assumed; nothing here checks the offsets against
// the bytes written so far.
std::vector<uint8_t> modelImage(const ModelObject& object) {
    const ImagePlan plan = planOf(object);
    std::vector<uint8_t> out;
    append16(out, 0x1234);
    append16(out, static_cast<uint32_t>(object.sections.size()));
    append32(out, object.timdat);
    // An object without symbols gets a table offset of 0, though its string table still follows.
    append32(out, object.symbols.empty() ? 0 : plan.symbolStart);
    append32(out, static_cast<uint32_t>(object.symbols.size()));
    append16(out, 16);
    append16(out, object.fileFlags);
    out.insert(out.end(), object.optHdr.begin(), object.optHdr.end());
    for (size_t k = 0; k < object.sections.size(); ++k)
        appendSectionHeader(out, object, object.sections[k], plan.places[k]);
    for (const ModelSection& section : object.sections)
        if (!isBss(section))
            out.insert(out.end(), section.bytes.begin(), section.bytes.end());
    for (const ModelSection& section : object.sections)
        for (const auto& r : section.relocs)
            out.insert(out.end(), r.begin(), r.end());
    for (const ModelSection& section : object.sections)
        for (const auto& line : section.lines)
            out.insert(out.end(), line.begin(), line.end());
    // The patched copy goes out, so the line pointers exist in the image and not in the object's
    // own symbols.
    for (const Slot& symbol : symbolsWithLinePointers(object, plan))
        out.insert(out.end(), symbol.begin(), symbol.end());
    // The length field counts itself and each string with its end byte, so a single "ab" gives 7.
    uint32_t length = 4;
    for (const std::string& string : object.strings)
        length += static_cast<uint32_t>(string.size()) + 1;
    append32(out, length);
    for (const std::string& string : object.strings)
        out.insert(out.end(), string.c_str(), string.c_str() + string.size() + 1);
    return out;
}

// Members follow each other without a fill byte, also after an image of odd length.
std::vector<uint8_t> modelLibrary(const std::vector<ModelObject>& members) {
    std::vector<uint8_t> out{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    for (const ModelObject& member : members) {
        std::vector<uint8_t> image = modelImage(member);
        appendHeader(out, member.fileName, member.timdat, image.size());
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// Fills the Coff as a writer would receive it. Headers, bytes, relocations and lines are stored
// under the section's name, so two sections of one name would run into one; the description must
// keep names distinct.
Coff modelCoff(const ModelObject& object) {
    Coff coff;
    coff.cFileName = object.fileName;
    // What the layout computes starts out wrong, so that a field it leaves alone shows.
    coff.cFileHdr = filehdr{0x4321, 77, 0, 0xDEADBEEF, 12345, 16, object.fileFlags};
    std::memcpy(&coff.cOptHdr, object.optHdr.data(), sizeof coff.cOptHdr);
    for (size_t k = 0; k < object.sections.size(); ++k) {
        const ModelSection& section = object.sections[k];
        scnhdr h{};
        std::array<uint8_t, 8> name = nameField(object, section.name);
        std::memcpy(&h, name.data(), name.size());
        h.s_paddr = section.paddr;
        h.s_vaddr = section.vaddr;
        h.s_size = 0xBAD;
        h.s_scnptr = h.s_relptr = h.s_lnnoptr = 0xBAD0BAD;
        h.s_nreloc = h.s_nlnno = 999;
        h.s_flags = section.flags;
        // Section numbers start at 1.
        coff.cScnNum[static_cast<int>(k) + 1] = section.name;
        coff.cScnHdr[section.name] = h;
        // An empty section gets no raw data entry, rather than one of length 0.
        if (!section.bytes.empty())
            coff.cRawData[section.name] =
                Data(static_cast<uint32_t>(section.bytes.size()), section.bytes.data());
        for (const auto& r : section.relocs) {
            reloc record;
            std::memcpy(&record, r.data(), sizeof record);
            coff.cReloc[section.name].push_back(record);
        }
        for (const auto& line : section.lines) {
            coff_lineno record;
            std::memcpy(&record, line.data(), sizeof record);
            coff.cLineNum[section.name].push_back(record);
        }
    }
    for (size_t i = 0; i < object.symbols.size();) {
        const Slot& symbol = object.symbols[i];
        const int kind = modelAuxKind(symbol);
        // A symbol of unknown kind is taken to have no aux entries, and the slot behind it is then
        // read as a symbol of its own, whatever its count says.
        const size_t numaux = kind == AUX_NONE ? 0 : symbol[17];
        for (size_t a = 0; a <= numaux && i + a < object.symbols.size(); ++a) {
            syment slot;
            std::memcpy(&slot, object.symbols[i + a].data(), sizeof slot);
            coff.cSymTbl.push_back(slot);
            // cAuxType runs parallel to cSymTbl: AUX_NONE for the symbol, its kind for the first
            // aux entry and AUX_FCN_CALLS for further ones. A function with two call records gives
            // AUX_NONE, AUX_FCN, AUX_FCN_CALLS, AUX_FCN_CALLS.
            coff.cAuxType.push_back(a == 0 ? AUX_NONE : a == 1 ? kind : AUX_FCN_CALLS);
        }
        i += 1 + numaux;
    }
    // Counts keys as modelKey does, except that a repeated string also gets an entry under its own
    // later key.
    uint32_t key = 4;
    for (const std::string& string : object.strings) {
        coff.cStrTbl.insert_or_assign(static_cast<int>(key), string);
        key += static_cast<uint32_t>(string.size()) + 1;
    }
    return coff;
}

namespace {

template <size_t N, class Record> std::array<uint8_t, N> bytesOf(const Record& record) {
    // The size check keeps padding out of the record, without which its memory would differ from
    // the bytes in the file.
    static_assert(sizeof(Record) == N);
    std::array<uint8_t, N> bytes;
    std::memcpy(bytes.data(), &record, N);
    return bytes;
}

} // namespace

// Keeps what a description holds and drops what the layout derives: sizes, offsets and record
// counts are not read from the headers. Sections come in the order of cScnNum, and each name there
// must have a header, or at() throws.
ModelObject describedObject(const Coff& coff) {
    ModelObject object;
    object.fileName = coff.cFileName;
    object.fileFlags = coff.cFileHdr.f_flags;
    object.timdat = coff.cFileHdr.f_timdat;
    object.optHdr = bytesOf<16>(coff.cOptHdr);
    for (const auto& [number, name] : coff.cScnNum) {
        ModelSection section;
        section.name = name;
        const scnhdr& h = coff.cScnHdr.at(name);
        section.flags = h.s_flags;
        section.paddr = h.s_paddr;
        section.vaddr = h.s_vaddr;
        // A missing entry and an entry of size 0 both leave the bytes empty, so the two compare
        // equal.
        if (auto raw = coff.cRawData.find(name); raw != coff.cRawData.end() && raw->second.size())
            section.bytes.assign(raw->second.bytes(), raw->second.bytes() + raw->second.size());
        if (auto relocs = coff.cReloc.find(name); relocs != coff.cReloc.end())
            for (const reloc& r : relocs->second)
                section.relocs.push_back(bytesOf<12>(r));
        if (auto lines = coff.cLineNum.find(name); lines != coff.cLineNum.end())
            for (const coff_lineno& line : lines->second)
                section.lines.push_back(bytesOf<16>(line));
        object.sections.push_back(section);
    }
    // Symbols and aux entries are taken over alike as raw slots, without asking for their kind.
    for (const syment& entry : coff.cSymTbl)
        object.symbols.push_back(bytesOf<18>(entry));
    for (const auto& entry : coff.cStrTbl)
        object.strings.push_back(std::string(entry.second));
    return object;
}

namespace {

// Draws each choice from one generator, so a seed with the same names repeats its object in the
// same build. An added or removed draw changes everything drawn after it.
class RandomObject {
public:
    RandomObject(uint32_t seed, const std::string& fileName, const std::string& tag)
        : cRandom(seed), cTag(tag) {
        cObject.fileName = fileName;
    }

    // The order is needed: symbols pick from the sections' numbers and names, and records need the
    // final number of symbols and the list of functions. Strings are scattered between the symbols
    // so that the keys in use do not simply follow one another.
    ModelObject make() {
        // F_EXEC is masked out, so the flags do not mark the image as an executable.
        cObject.fileFlags = static_cast<uint16_t>(below(0x10000) & ~F_EXEC);
        cObject.timdat = static_cast<uint32_t>(cRandom());
        for (uint8_t& byte : cObject.optHdr)
            byte = static_cast<uint8_t>(below(256));
        addStrings(below(4));
        const uint32_t sections = below(7);
        for (uint32_t k = 0; k < sections; ++k)
            addSection(k);
        const uint32_t symbols = below(25);
        for (uint32_t k = 0; k < symbols; ++k) {
            addSymbol(k);
            if (chance(5))
                addStrings(1 + below(3));
        }
        for (ModelSection& section : cObject.sections)
            addRecords(section);
        return cObject;
    }

private:
    // A number from 0 to n - 1; n must not be 0, which callers ensure by testing for empty lists
    // or raising the bound. chance(4) is true about once in four.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(cRandom() % n); }
    bool chance(uint32_t outOf) { return below(outOf) == 0; }

    // A new string, or one the table has already (a duplicate whose later key names nothing).
    void addStrings(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            if (!cObject.strings.empty() && chance(4)) {
                cObject.strings.push_back(
                    cObject.strings[below(static_cast<uint32_t>(cObject.strings.size()))]);
                continue;
            }
            std::string text(1 + below(20), ' ');
            // Characters run from 1 to 255: a zero would end the string early in the table.
            for (char& c : text)
                c = static_cast<char>(1 + below(255));
            cObject.strings.push_back(text);
        }
    }

    // Adds the text only if it is missing, so repeated use of a name shares one entry, and the
    // result is not 0.
    uint32_t key(const std::string& text) {
        if (modelKey(cObject, text) == 0)
            cObject.strings.push_back(text);
        return modelKey(cObject, text);
    }

    // Names of up to, exactly and over eight characters; a long one is put in the table.
    std::string name(const std::string& stem, uint32_t k) {
        // For the stem sc and k = 3, the three cases give sc3, sc3_____ and sc_of_a_longer_name_3,
        // the last with high-bit characters in about half the draws. Sections need distinct names,
        // and the number k in each form provides that.
        std::string text;
        switch (below(3)) {
        case 0:
            text = stem + std::to_string(k);
            break;
        case 1:
            text = (stem + std::to_string(k) + "________").substr(0, 8);
            break;
        default:
            text = stem + "_of_a_longer_name_" + std::to_string(k) + (chance(2) ? "\xE9t\xE9" : "");
            break;
        }
        // Done for any case, as a long stem can exceed eight characters even in the first.
        // nameField relies on the entry being there.
        if (text.size() > 8)
            key(text);
        return text;
    }

    void addSection(uint32_t k) {
        ModelSection section;
        section.name = name(chance(2) ? ".s" : "sc", k);
        static const uint32_t kinds[] = {
            STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA, STYP_ACTREC, 0, STYP_TEXT | STYP_DATA};
        section.flags = kinds[below(7)];
        for (uint32_t attribute : {STYP_ABS, STYP_SHARED, STYP_OVERLAY, STYP_ACCESS, 0x1u, 0x400000u})
            if (chance(4))
                section.flags |= attribute;
        section.paddr = static_cast<uint32_t>(cRandom());
        section.vaddr = chance(2) ? 0 : static_cast<uint32_t>(cRandom());
        // An uninitialised section gets up to 39 zero bytes that serve only as its size. Of the
        // others about one in four stays empty, and addRecords then gives it no records.
        if (isBss(section))
            section.bytes.assign(chance(3) ? 0 : below(40), 0);
        else if (!chance(4))
            for (uint32_t n = 1 + below(24); n > 0; --n)
                section.bytes.push_back(static_cast<uint8_t>(below(256)));
        cObject.sections.push_back(section);
    }

    Slot randomSlot() {
        Slot slot;
        for (uint8_t& byte : slot)
            byte = static_cast<uint8_t>(below(256));
        return slot;
    }

    // About three in four numbers name an existing section when there is one. The rest are 0, the
    // negative numbers and 99, which lies above the six sections an object can have.
    int16_t sectionNumber() {
        const int sections = static_cast<int>(cObject.sections.size());
        if (sections > 0 && !chance(4))
            return static_cast<int16_t>(1 + below(static_cast<uint32_t>(sections)));
        static const int16_t others[] = {0, -1, -2, 99};
        return others[below(4)];
    }

    // A symbol's own entry; its aux entries come from the caller.
    Slot primary(const std::string& symbolName, int8_t sclass, uint16_t type, int16_t scnum) {
        // The aux count in byte 17 stays 0 here; addSymbol fills it in once the aux entries are
        // settled. A name over eight characters must have gone through name() or key() first.
        Slot slot{};
        std::array<uint8_t, 8> field = nameField(cObject, symbolName);
        std::copy(field.begin(), field.end(), slot.begin());
        put32(slot.data() + 8, static_cast<uint32_t>(cRandom()));
        put16(slot.data() + 12, static_cast<uint16_t>(scnum));
        put16(slot.data() + 14, type);
        slot[16] = static_cast<uint8_t>(sclass);
        return slot;
    }

    // Derived-type fields of which none is an array, with `first` in the first one.
    uint16_t typeWithout3(uint32_t first) {
        // The low four bits are the base type and `first` goes into bits 4 and 5, so it must be
        // below 3 to keep arrays out. A 2 there makes the symbol a function.
        uint32_t type = below(16) | first << 4;
        for (int field = 1; field < 6; ++field)
            type |= below(3) << (4 + 2 * field);
        return static_cast<uint16_t>(type);
    }

    void addSymbol(uint32_t k) {
        static const int8_t plainClasses[] = {C_EXT, C_STAT, C_LABEL, 4, 107, C_BLOCK};
        const std::string ext = cTag + "_" + std::to_string(k);
        // Starts with one random aux entry. Cases for symbols without any clear it, and the
        // function case adds up to three call records.
        std::vector<Slot> aux{randomSlot()};
        Slot own;
        switch (below(11)) {
        case 0: {
            own = primary(name(ext, k), plainClasses[below(6)], typeWithout3(below(2)), sectionNumber());
            aux.clear();
            break;
        }
        case 1: {
            own = primary(".file", C_FILE, static_cast<uint16_t>(below(0x10000)), -2);
            // The first four bytes of a file's aux entry hold the key of its name. Only three
            // names exist for one tag, so several file symbols often share a string.
            put32(aux[0].data(), key("src/" + cTag + std::to_string(below(3)) + ".asm"));
            break;
        }
        case 2: {
            bool dotted = !cObject.sections.empty() && chance(2);
            std::string scnName =
                dotted ? cObject.sections[below(static_cast<uint32_t>(cObject.sections.size()))].name : "";
            // A C_STAT symbol is a section symbol to modelAuxKind only if its inline name starts
            // with a dot, so other names go out as C_SECTION. The test of `dotted` comes first
            // because scnName is empty without it.
            if (dotted && scnName[0] == '.' && scnName.size() <= 8)
                own = primary(scnName, C_STAT, 0, sectionNumber());
            else
                own = primary(name("sy", k), C_SECTION, 0, sectionNumber());
            break;
        }
        case 3: {
            static const int8_t tags[] = {C_STRTAG, C_UNTAG, C_ENTAG};
            own = primary(name("tag", k), tags[below(3)], static_cast<uint16_t>(8 + below(3)), -2);
            break;
        }
        case 4:
            own = primary(".eos", C_EOS, 0, -2);
            break;
        case 5: {
            own = primary(name(ext, k), chance(2) ? C_EXT : C_STAT, typeWithout3(2), sectionNumber());
            for (uint32_t calls = below(4); calls > 0; --calls)
                aux.push_back(randomSlot());
            break;
        }
        case 6: {
            uint16_t type = typeWithout3(below(3));
            // Setting both bits of one of the six fields makes it 3 whatever it held, and that
            // outranks a function in the first field.
            type = static_cast<uint16_t>(type | 3u << (4 + 2 * below(6)));
            own = primary(name("arr", k), C_STAT, type, sectionNumber());
            break;
        }
        case 7: {
            static const char* const marks[] = {".bf", ".ef", ".bb", ".eb"};
            uint32_t mark = below(4);
            own = primary(marks[mark], mark < 2 ? C_FCN : C_BLOCK, 0, sectionNumber());
            break;
        }
        case 8:
            own = primary(name("var", k), chance(2) ? C_STAT : 1, static_cast<uint16_t>(8 + below(3)),
                          sectionNumber());
            break;
        case 9:
            own = primary(name("fld", k), C_FIELD, static_cast<uint16_t>(below(8)), -1);
            break;
        default:
            own = primary(name(ext, k), C_EXT, 0, sectionNumber());
            aux.clear();
            break;
        }
        // More aux entries than the kind needs.
        if (!aux.empty() && chance(4))
            for (uint32_t extra = 1 + below(2); extra > 0; --extra)
                aux.push_back(randomSlot());
        // Must come before the calls of modelAuxKind, which answers AUX_NONE for a count of 0. At
        // most six entries can have gathered: one, three call records and two extra.
        own[17] = static_cast<uint8_t>(aux.size());
        // Drops aux entries without a known kind, as they would be read as symbols of their own
        // and the table would no longer match its description.
        if (modelAuxKind(own) == AUX_NONE) {
            aux.clear();
            own[17] = 0;
        }
        if (modelAuxKind(own) == AUX_FCN)
            cFunctions.push_back(static_cast<uint32_t>(cObject.symbols.size()));
        cObject.symbols.push_back(own);
        cObject.symbols.insert(cObject.symbols.end(), aux.begin(), aux.end());
    }

    // A function of the table, an entry behind one (a call record or the next symbol), or any index.
    uint32_t lineFunction() {
        if (!cFunctions.empty() && !chance(4)) {
            uint32_t function = cFunctions[below(static_cast<uint32_t>(cFunctions.size()))];
            return chance(6) ? function + 2 : function;
        }
        // The bound is two above the table's size, so some indexes lie past its end, and it stays
        // above 0 for an empty table.
        return below(static_cast<uint32_t>(cObject.symbols.size()) + 2);
    }

    void addRecords(ModelSection& section) {
        // A section without bytes keeps no records: they would not be read back.
        if (section.bytes.empty())
            return;
        // Raised to 1 for an empty symbol table, since below() divides by it; the records then
        // refer to index 0.
        const uint32_t symbols = static_cast<uint32_t>(std::max<size_t>(cObject.symbols.size(), 1));
        for (uint32_t n = below(4); n > 0; --n) {
            std::array<uint8_t, 12> r;
            // The offset lies within the section's bytes; the early return above keeps this bound
            // from being 0.
            put32(r.data(), below(static_cast<uint32_t>(section.bytes.size())));
            put32(r.data() + 4, below(symbols));
            put16(r.data() + 8, below(0x10000));
            put16(r.data() + 10, 1 + below(33));
            section.relocs.push_back(r);
        }
        for (uint32_t n = below(6); n > 0; --n) {
            std::array<uint8_t, 16> line;
            put32(line.data(), below(symbols));
            put16(line.data() + 4, below(0x10000));
            put32(line.data() + 6, static_cast<uint32_t>(cRandom()));
            // Bit 0 is the flag that symbolsWithLinePointers looks for. It is random already and
            // forced on in half the draws, so about three entries in four carry it.
            put16(line.data() + 10, below(0x10000) | (chance(2) ? 1u : 0u));
            put32(line.data() + 12, lineFunction());
            section.lines.push_back(line);
        }
    }

    std::mt19937 cRandom;
    std::string cTag;
    ModelObject cObject;
    // Indexes of the function symbols in the finished table, gathered by addSymbol for
    // lineFunction.
    std::vector<uint32_t> cFunctions;
};

} // namespace

ModelObject randomObject(uint32_t seed, const std::string& fileName, const std::string& tag) {
    return RandomObject(seed, fileName, tag).make();
}
