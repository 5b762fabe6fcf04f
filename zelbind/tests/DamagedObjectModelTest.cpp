// Damaged objects given to the four programs that read them: what each prints, how it ends and what it
// leaves behind, held against a model of the reading and of the linker's checks written from the format
// alone. A sound object is spoiled one field at a time at the values where a reader goes wrong (zero,
// one past, the end of the file, an area ending one byte past it, a key equal to the string table's
// size, a symbol index equal to the count), and two fields at a time from fixed seeds, where the order
// of the two messages counts.
#include "LinkRun.h"
#include "ScratchDir.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Names in messages show their control characters as \x and two hexadecimal digits.
std::string shown(const std::string& name) {
    std::string text;
    for (unsigned char c : name) {
        if (c >= 0x20 && c != 0x7F) {
            text += static_cast<char>(c);
            continue;
        }
        const char* digits = "0123456789abcdef";
        text += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    }
    return text;
}

// What a reading of one image gives, and for a taken image what the linker's checks report.
struct Reading {
    std::vector<std::string> messages; // in the order printed, without "Error - "
    bool taken = false;
    std::vector<std::string> checks;
};

// The reading of an image as the format gives it, with the two limits of our own on top: what is copied
// out of a file never exceeds its size, and zero-filled contents stay below 16 MB.
class ReadingModel {
public:
    ReadingModel(const Bytes& image, std::string name) : cImage(image), cName(std::move(name)) {}

    // Nothing when the image lies outside what the model covers: a file without symbols, whose string
    // table is sought where the reader chooses.
    std::optional<Reading> run() {
        if (read())
            cOut.taken = true;
        if (cUncovered)
            return std::nullopt;
        if (cOut.taken)
            verify();
        return cOut;
    }

private:
    struct Section {
        Bytes header;
        std::vector<uint32_t> relocSymbols;
        std::vector<std::pair<uint32_t, uint32_t>> lines; // l_srcndx, l_fcnndx
    };

    bool has(uint64_t at, uint64_t length) const { return at + length <= cImage.size(); }
    uint32_t u8(uint64_t at) const { return cImage[at]; }
    uint32_t u16(uint64_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    Bytes bytes(uint64_t at, uint64_t length) const {
        return Bytes(cImage.begin() + static_cast<std::ptrdiff_t>(at),
                     cImage.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    static uint32_t u32of(const Bytes& r, size_t at) {
        return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
    }
    static std::string inlineName(const Bytes& r) {
        std::string name;
        for (size_t k = 0; k < 8 && r[k] != 0; ++k)
            name += static_cast<char>(r[k]);
        return name;
    }
    bool take(uint64_t& left, uint64_t wanted) {
        if (wanted > left)
            return false;
        left -= wanted;
        return true;
    }

    bool fail(const std::string& ending) {
        cOut.messages.push_back("Coff file '" + cName + ending);
        return false;
    }

    static int auxKind(const Bytes& e) {
        const int sclass = static_cast<int8_t>(e[16]);
        const uint32_t type = e[14] | e[15] << 8;
        const std::string name = u32of(e, 0) == 0 ? std::string() : inlineName(e);
        if (e[17] == 0)
            return AUX_NONE;
        if (sclass == C_FILE)
            return AUX_FILE;
        if (sclass == C_EOS)
            return AUX_EOS;
        for (int field = 0; field < 6; ++field)
            if ((type >> (4 + 2 * field) & 3) == 3)
                return AUX_ARR;
        if ((type >> 4 & 3) == 2)
            return AUX_FCN;
        if (sclass == C_FIELD)
            return AUX_FIELD;
        if (name == ".bf" || name == ".bb")
            return AUX_BOBF;
        if (name == ".ef" || name == ".eb")
            return AUX_EOBF;
        if (sclass == C_STRTAG || sclass == C_UNTAG || sclass == C_ENTAG)
            return AUX_TAG;
        if ((type & 15) >= 8 && (type & 15) <= 10)
            return AUX_VAR;
        if (sclass == C_SECTION || (sclass == C_STAT && e[0] == '.'))
            return AUX_SCN;
        return AUX_NONE;
    }

    bool read() {
        if (!has(0, 20))
            return fail("' could not read file header.");
        if (u16(0) != 0x1234)
            return fail("' does not appear to be a valid COFF file.");
        const uint32_t nscns = u16(2), symptr = u32(8), nsyms = u32(12), opthdr = u16(16);
        const bool old = opthdr != 16;
        if (!old && !has(20, 16))
            return fail("' could not read optional file header.");
        if (old)
            cOut.messages.push_back("Coff file '" + cName + "' missing optional file header.");
        if (symptr == 0 && nsyms == 0) {
            cUncovered = true;
            return false;
        }
        // The string table, behind the symbol table, is read first.
        const uint64_t table = uint64_t{symptr} + 18 * uint64_t{nsyms};
        if (!has(table, 4))
            return fail("' could not read string table length.");
        const uint32_t length = u32(table);
        const uint64_t block = length > 4 ? length - 4 : 0;
        if (!has(table + 4, block) || !take(cCopyLeft, block))
            return fail("' could not read string table.");
        if (!take(cCopyLeft, 18 * uint64_t{nsyms}))
            return fail("' could not read symbol table.");
        uint32_t nextKey = 4;
        for (uint64_t at = 0; at < block;) {
            uint64_t end = at;
            while (end < block && cImage[table + 4 + end] != 0)
                ++end;
            if (end == at || end == block)
                break;
            const Bytes text = bytes(table + 4 + at, end - at);
            cStrings[static_cast<uint32_t>(4 + at)] = std::string(text.begin(), text.end());
            at = end + 1;
            nextKey = static_cast<uint32_t>(4 + at);
        }
        for (uint32_t i = 0; i < nsyms; ++i) {
            Bytes e = bytes(symptr + 18 * uint64_t{i}, 18);
            cEntries.push_back(e);
            cKinds.push_back(AUX_NONE);
            const int k = auxKind(e);
            const uint32_t n = e[17];
            Bytes first;
            if (old && k == AUX_FILE && i + 1 < nsyms) {
                uint64_t end = symptr + 18 * uint64_t{i + 1};
                while (end < table && cImage[end] != 0)
                    ++end;
                const uint64_t textLength = end - (symptr + 18 * uint64_t{i + 1});
                first = bytes(symptr + 18 * uint64_t{i + 1}, 18);
                uint32_t key = 0; // an empty name is not kept
                if (textLength != 0) {
                    key = nextKey;
                    nextKey += static_cast<uint32_t>(textLength + 1);
                    cStrings[key] = "moved";
                }
                for (int b = 0; b < 4; ++b) {
                    first[b] = static_cast<uint8_t>(key >> 8 * b);
                    first[4 + b] = 0;
                }
            }
            if (k == AUX_NONE)
                continue;
            if (uint64_t{i} + n >= nsyms)
                break;
            cEntries.push_back(first.empty() ? bytes(symptr + 18 * uint64_t{i + 1}, 18) : first);
            cKinds.push_back(k);
            for (uint32_t a = 2; a <= n; ++a) {
                cEntries.push_back(bytes(symptr + 18 * uint64_t{i + a}, 18));
                cKinds.push_back(AUX_FCN_CALLS);
            }
            i += n;
        }
        for (uint32_t k = 0; k < nscns; ++k) {
            const uint64_t at = 20 + uint64_t{opthdr} + 40 * uint64_t{k};
            if (!has(at, 40))
                return fail("' could not read section header.");
            const Bytes h = bytes(at, 40);
            std::string name = inlineName(h);
            if (u32of(h, 0) == 0) {
                auto found = cStrings.find(u32of(h, 4));
                if (found == cStrings.end()) {
                    cOut.messages.push_back("Unable to find section name in string table.");
                    return false;
                }
                name = found->second;
            }
            cNumbers[static_cast<int>(k + 1)] = name;
            Section& s = cSections[name];
            s.header = h;
            const uint32_t size = u32of(h, 16), scnptr = u32of(h, 20), relptr = u32of(h, 24),
                           lnnoptr = u32of(h, 28), counts = u32of(h, 32), flags = u32of(h, 36);
            const uint32_t nreloc = counts & 0xFFFF, nlnno = counts >> 16;
            if (size == 0)
                continue;
            if ((scnptr == 0 || (flags & STYP_BSS)) && !take(cZeroFillLeft, size))
                return fail("' could not read raw data.");
            if (scnptr != 0 && (!has(scnptr, size) || !take(cCopyLeft, size)))
                return fail("' could not read raw data.");
            const uint32_t lineSize = old ? 6 : 16, relocSize = old ? 10 : 12;
            if (!take(cCopyLeft, uint64_t{nlnno} * lineSize))
                return fail("' could not read line numbers.");
            uint32_t function = 0;
            for (uint32_t m = 0; m < nlnno; ++m) {
                const uint64_t line = lnnoptr + uint64_t{lineSize} * m;
                if (!has(line, lineSize))
                    return fail("' could not read line numbers.");
                if (!old) {
                    s.lines.emplace_back(u32(line), u32(line + 12));
                } else if (u16(line + 4) == 0) {
                    function = u32(line);
                } else {
                    s.lines.emplace_back(0, function);
                }
            }
            if (!take(cCopyLeft, uint64_t{nreloc} * relocSize))
                return fail("' could not read relocation info.");
            for (uint32_t j = 0; j < nreloc; ++j) {
                const uint64_t r = relptr + uint64_t{relocSize} * j;
                if (!has(r, relocSize))
                    return fail("' could not read relocation info.");
                s.relocSymbols.push_back(u32(r + 4));
                cHasRelocList.insert(name);
            }
        }
        return true;
    }

    void check(const std::string& text) { cOut.checks.push_back("Coff file '" + cName + text); }

    void verify() {
        const size_t n = cEntries.size();
        auto valid = [n](uint32_t index) { return index < n; };
        for (size_t i = 0; i < n; ++i) {
            const int scnum = static_cast<int16_t>(cEntries[i][12] | cEntries[i][13] << 8);
            if (cKinds[i] == AUX_NONE && scnum != 0 && scnum != -1 && scnum != -2 && !cNumbers.count(scnum))
                check("' symbol[" + std::to_string(i) + "] has an invalid n_scnum.");
        }
        for (size_t i = 0; i < n; ++i)
            if (cKinds[i] == AUX_NONE && u32of(cEntries[i], 0) == 0 && !cStrings.count(u32of(cEntries[i], 4)))
                check("' symbol[" + std::to_string(i) + "] has an invalid n_offset.");
        size_t position = 0;
        for (const auto& [name, s] : cSections) {
            if (u32of(s.header, 0) == 0 && !cStrings.count(u32of(s.header, 4)))
                check("' section[" + std::to_string(position) + "] has an invalid s_offset.");
            ++position;
        }
        for (const auto& [name, s] : cSections) {
            if (!cHasRelocList.count(name))
                continue;
            if (n == 0) {
                check("' has relocation entries but an empty symbol table.");
                continue;
            }
            for (size_t j = 0; j < s.relocSymbols.size(); ++j)
                if (!valid(s.relocSymbols[j]))
                    check("', section '" + shown(name) + "' reloc[" + std::to_string(j) +
                          "] has an invalid r_symndx.");
        }
        for (size_t i = 0; i < n; ++i) {
            const uint32_t at0 = u32of(cEntries[i], 0), at12 = u32of(cEntries[i], 12);
            bool ok = true;
            switch (cKinds[i]) {
            case AUX_TAG:
            case AUX_BOBF:
                ok = valid(at12);
                break;
            case AUX_EOS:
            case AUX_ARR:
            case AUX_VAR:
                ok = valid(at0);
                break;
            case AUX_FCN:
                ok = valid(at0) && valid(at12);
                break;
            case AUX_FCN_CALLS:
                ok = at0 == 0xFFFFFFFFu || valid(at0);
                break;
            default:
                break;
            }
            if (!ok)
                check("' symbol[" + std::to_string(i) + "] has an invalid index.");
        }
        for (const auto& [name, s] : cSections)
            for (size_t j = 0; j < s.lines.size(); ++j) {
                const std::string where = "', section '" + shown(name) + "' line[" + std::to_string(j) + "]";
                if (!valid(s.lines[j].first))
                    check(where + " has an invalid l_srcndx.");
                if (!valid(s.lines[j].second))
                    check(where + " has an invalid l_fcnndx.");
            }
        if (cSections.size() != cNumbers.size())
            check("', cScnHdr.size() != cScnNum.size() . ");
    }

    const Bytes& cImage;
    std::string cName;
    Reading cOut;
    bool cUncovered = false;
    uint64_t cCopyLeft = cImage.size();
    uint64_t cZeroFillLeft = 16u << 20;
    std::map<uint32_t, std::string> cStrings;
    std::vector<Bytes> cEntries;
    std::vector<int> cKinds;
    std::map<int, std::string> cNumbers;
    std::map<std::string, Section> cSections;
    std::set<std::string> cHasRelocList;
};

// A Core14 object that links on its own: a source file, a code section with calls and lines, a data
// section with a long name and one of exactly eight characters, uninitialised data, long and short
// symbol names, a function with a call list, a tag with its members and an array.
Bytes soundObject() {
    CoffBuilder b = objectFor("a.o");
    const uint32_t file = b.fileSymbol("source.asm");
    const int code = b.section(".code", STYP_TEXT, 0, words({0, 0, 0, 0}));
    const int data = b.section(".data_with_a_long_name", STYP_DATA, 0x20, {1, 2});
    b.section("eightchr", STYP_DATA, 0x30, {3});
    b.bssSection(".udata", STYP_BSS, 0x40, 4);
    const uint32_t main = b.function("main", 0, static_cast<int16_t>(code));
    const uint32_t helper =
        b.function("a_long_helper_name", 2, static_cast<int16_t>(code), {main, 0xFFFFFFFFu});
    const uint32_t tag = b.symbol("tag", 0, -2, C_STRTAG);
    aux_tag t{};
    t.x_size = 2;
    t.x_endndx = tag + 4;
    b.aux(t);
    b.symbol("field", 0, -1, C_FIELD);
    b.aux(aux_field{});
    b.symbol("arr", 0, static_cast<int16_t>(data), C_STAT, 0x38);
    aux_arr a{};
    a.x_tagndx = tag;
    b.aux(a);
    b.symbol("value", 1, static_cast<int16_t>(data), C_EXT);
    b.relocation(".code", 0, helper, 0, RELOCT_CALL).relocation(".code", 4, main, 0, RELOCT_CALL);
    b.line(".code", file, 1, 0, 1, main).line(".code", file, 2, 2, 1, helper);
    return b.image();
}

// One field of the image: where, how wide, and the length of the area it points at or counts, for the
// values that make that area end exactly at the end of the file or one byte past it.
struct Field {
    size_t at;
    int width;
    uint64_t extent = 0;
};

uint32_t fieldValue(const Bytes& image, const Field& f) {
    uint32_t value = 0;
    for (int b = 0; b < f.width; ++b)
        value |= uint32_t{image[f.at + b]} << 8 * b;
    return value;
}

void setField(Bytes& image, const Field& f, uint32_t value) {
    for (int b = 0; b < f.width; ++b)
        image[f.at + b] = static_cast<uint8_t>(value >> 8 * b);
}

// Every field of the headers, the relocations, the line entries, the symbol entries and their aux
// entries (as 4-byte words, which holds every index they keep), and the string table's length.
std::vector<Field> fieldsOf(const Bytes& image) {
    const uint32_t nscns = get32(image, 0) >> 16, symptr = get32(image, 8), nsyms = get32(image, 12);
    const uint32_t strings = get32(image, symptr + 18 * nsyms);
    std::vector<Field> fields = {{0, 2},  {2, 2},  {4, 4}, {8, 4, 18u * nsyms + strings},
                                 {12, 4}, {16, 2}, {18, 2}};
    for (size_t at = 20; at < 36; at += 4)
        fields.push_back({at, 4});
    for (uint32_t k = 0; k < nscns; ++k) {
        const size_t h = 36 + 40 * k;
        const uint32_t size = get32(image, h + 16), counts = get32(image, h + 32);
        const uint32_t nreloc = counts & 0xFFFF, nlnno = counts >> 16;
        for (Field f : {Field{h, 4}, Field{h + 4, 4}, Field{h + 8, 4}, Field{h + 12, 4}, Field{h + 16, 4},
                        Field{h + 20, 4, size}, Field{h + 24, 4, 12u * nreloc}, Field{h + 28, 4, 16u * nlnno},
                        Field{h + 32, 2}, Field{h + 34, 2}, Field{h + 36, 4}})
            fields.push_back(f);
        const uint32_t relptr = get32(image, h + 24), lnnoptr = get32(image, h + 28);
        for (uint32_t j = 0; j < nreloc; ++j)
            for (Field f : {Field{relptr + 12 * j, 4}, Field{relptr + 12 * j + 4, 4},
                            Field{relptr + 12 * j + 8, 2}, Field{relptr + 12 * j + 10, 2}})
                fields.push_back(f);
        for (uint32_t j = 0; j < nlnno; ++j)
            for (Field f :
                 {Field{lnnoptr + 16 * j, 4}, Field{lnnoptr + 16 * j + 4, 2}, Field{lnnoptr + 16 * j + 6, 4},
                  Field{lnnoptr + 16 * j + 10, 2}, Field{lnnoptr + 16 * j + 12, 4}})
                fields.push_back(f);
    }
    // Primary entries by their fields, aux entries as words; which is which follows n_numaux.
    for (uint32_t i = 0; i < nsyms; ++i) {
        const size_t e = symptr + 18 * i;
        for (Field f : {Field{e, 4}, Field{e + 4, 4}, Field{e + 8, 4}, Field{e + 12, 2}, Field{e + 14, 2},
                        Field{e + 16, 1}, Field{e + 17, 1}})
            fields.push_back(f);
        const uint32_t numaux = image[e + 17];
        for (uint32_t a = 1; a <= numaux; ++a)
            for (size_t word = 0; word < 16; word += 4)
                fields.push_back({e + 18 * a + word, 4});
        i += numaux;
    }
    fields.push_back({symptr + 18u * nsyms, 4, 0});
    return fields;
}

// The values to try in a field: the edges of its width, one off its own value, the symbol count and the
// string table's size (the first index and key that name nothing, and the last ones that do), the
// file's size, and where its area ends at or one byte past the end.
std::vector<uint32_t> valuesFor(const Bytes& image, const Field& f) {
    const uint32_t nsyms = get32(image, 12);
    const uint32_t strings = get32(image, get32(image, 8) + 18 * nsyms);
    const uint32_t size = static_cast<uint32_t>(image.size());
    const uint32_t was = fieldValue(image, f);
    const uint32_t top = f.width == 4 ? 0xFFFFFFFFu : (1u << 8 * f.width) - 1;
    std::vector<uint32_t> values = {0,         1,     was - 1,     was + 1, top,
                                    nsyms - 1, nsyms, strings - 1, strings, size};
    if (f.width == 2)
        values.insert(values.end(), {0x7FFF, 0x8000, 0xFFFD});
    if (f.extent != 0)
        values.insert(values.end(),
                      {static_cast<uint32_t>(size - f.extent), static_cast<uint32_t>(size - f.extent + 1)});
    std::vector<uint32_t> kept;
    for (uint32_t v : values) {
        v &= top;
        if (v != was && std::find(kept.begin(), kept.end(), v) == kept.end())
            kept.push_back(v);
    }
    return kept;
}

struct Damage {
    std::string label;
    Bytes image;
};

const Bytes& sound() {
    static const Bytes image = soundObject();
    return image;
}

// Every single damage, then pairs of damages from fixed seeds; a fixed list, so that shards take slices.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> all = [] {
        std::vector<Damage> out;
        const std::vector<Field> fields = fieldsOf(sound());
        std::vector<std::pair<Field, uint32_t>> singles;
        for (const Field& f : fields)
            for (uint32_t v : valuesFor(sound(), f))
                singles.emplace_back(f, v);
        for (const auto& [f, v] : singles) {
            Damage d{"byte " + std::to_string(f.at) + " = " + std::to_string(v), sound()};
            setField(d.image, f, v);
            out.push_back(std::move(d));
        }
        // Cut short at every length up to the string table's end.
        for (size_t length = 0; length < sound().size(); length += 7) {
            Damage d{"cut to " + std::to_string(length), Bytes(sound().begin(), sound().begin() + length)};
            out.push_back(std::move(d));
        }
        // The third section named as the first, inline and by a key of the first's long name: two
        // headers of one name.
        Damage twin{"third section named as the first", sound()};
        std::copy_n(sound().begin() + 36, 8, twin.image.begin() + 36 + 2 * 40);
        out.push_back(twin);
        Damage twinKey{"third section named by the second's key", sound()};
        std::copy_n(sound().begin() + 36 + 40, 8, twinKey.image.begin() + 36 + 2 * 40);
        out.push_back(twinKey);
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            std::mt19937 random(seed);
            const size_t first = random() % singles.size();
            const size_t second = random() % singles.size();
            Damage d{"seed " + std::to_string(seed), sound()};
            setField(d.image, singles[first].first, singles[first].second);
            setField(d.image, singles[second].first, singles[second].second);
            out.push_back(std::move(d));
        }
        return out;
    }();
    return all;
}

std::string lines(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages)
        text += "Error - " + m + "\n";
    return text;
}

// The same model's reading under the name a program quotes.
std::optional<Reading> expected(const Bytes& image, const std::string& name) {
    return ReadingModel(image, name).run();
}

// The outputs each program writes beside its input or in its folder.
struct Program {
    const char* label;
    const char* path;
    std::vector<std::string> arguments;
    std::string banner;
    std::string quoted; // the input's name in its messages
    std::vector<std::string> outputs;
    bool checks; // runs the linker's checks on what it read
};

const Program programs[] = {
    {"zelbind",
     ZELBIND_PATH,
     {"a.o", "dev.lkr", "/m", "a.map"},
     std::string(Version::linker()) + "\n" + Version::notice() + "\n",
     "./a.o",
     {"a.out", "a.map"},
     true},
    {"zelsym",
     ZELSYM_PATH,
     {"a.o"},
     std::string(Version::coff2cod()) + "\n" + Version::notice() + "\n",
     "a.o",
     {"a.cod", "a.lst"},
     false},
    {"zelimg",
     ZELIMG_PATH,
     {"a.o"},
     std::string(Version::coff2hex()) + "\n" + Version::notice() + "\n",
     "a.o",
     {"a.hex"},
     false},
    {"zelarc",
     ZELARC_PATH,
     {"/c", "a.lib", "a.o"},
     std::string(Version::librarian()) + "\n" + Version::notice() + "\n\n",
     "a.o",
     {"a.lib"},
     false},
};

// One program on one damaged object: a refused object gives the reader's messages, the count and exit
// code 1, and no output; an object the linker's checks refuse likewise; a taken one starts with what
// the reading said, and a run that ends with 0 has written its outputs.
void expectRun(const ScratchDir& dir, const Program& p, const Damage& d) {
    const std::optional<Reading> model = expected(d.image, p.quoted);
    if (!model)
        return;
    ASSERT_TRUE(writeBytes(dir / "a.o", d.image));
    for (const std::string& out : p.outputs)
        std::remove((dir / out).c_str());
    const ProgramRun run = runProgram(p.path, p.arguments, dir.path());
    const std::string context = std::string(p.label) + ", " + d.label;
    EXPECT_EQ(run.errorText, "") << context;
    const bool refused = !model->taken || (p.checks && !model->checks.empty());
    std::vector<std::string> said = model->messages;
    if (p.checks && model->taken)
        said.insert(said.end(), model->checks.begin(), model->checks.end());
    if (refused) {
        EXPECT_EQ(run.output, p.banner + lines(said) + summary(static_cast<int>(said.size()))) << context;
        EXPECT_EQ(run.exitCode, 1) << context;
        for (const std::string& out : p.outputs)
            EXPECT_FALSE(fileExists(dir / out)) << context << ": " << out;
        return;
    }
    const std::string start = p.banner + lines(said);
    EXPECT_EQ(run.output.substr(0, start.size()), start) << context;
    // What follows is the program's own work: no more words of the reader about the input, nor of the
    // linker's checks of it (the other programs may check section names themselves).
    std::vector<std::string> after = {"' could not read", "' does not appear", "' missing optional"};
    if (p.checks)
        after.insert(after.end(), {"' symbol[", "', section '", "', cScnHdr"});
    for (const std::string& ending : after)
        EXPECT_EQ(run.output.find("Coff file '" + p.quoted + ending, start.size()), std::string::npos)
            << context << "\n"
            << run.output;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << context << "\n" << run.output;
    if (run.exitCode == 0) {
        for (const std::string& out : p.outputs)
            EXPECT_TRUE(fileExists(dir / out)) << context << ": " << out;
    }
    if (p.checks && run.exitCode != 0) {
        EXPECT_FALSE(fileExists(dir / "a.out")) << context;
    }
}

constexpr unsigned SHARDS = 32;

class DamagedObjectShard : public testing::TestWithParam<unsigned> {};

} // namespace

// The sound object is taken by every program and passes the checks; it links.
TEST(DamagedObjectModel, SoundObjectPassesEverywhere) {
    const std::optional<Reading> model = expected(sound(), "./a.o");
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->taken);
    EXPECT_TRUE(model->messages.empty());
    EXPECT_TRUE(model->checks.empty());
    ScratchDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    ASSERT_TRUE(writeBytes(dir / "a.o", sound()));
    for (const Program& p : programs) {
        const ProgramRun run = runProgram(p.path, p.arguments, dir.path());
        EXPECT_EQ(run.output, p.banner + summary(0)) << p.label;
        EXPECT_EQ(run.exitCode, 0) << p.label;
    }
}

// The damages reach every message of the reader and of the checks, both endings of a run, and pairs
// whose two faults are both said.
TEST(DamagedObjectModel, DamagesReachEveryEnding) {
    std::set<std::string> endings;
    size_t taken = 0, refused = 0, bothSaid = 0;
    for (const Damage& d : damages()) {
        const std::optional<Reading> model = expected(d.image, "a.o");
        if (!model)
            continue;
        (model->taken && model->checks.empty() ? taken : refused) += 1;
        std::vector<std::string> said = model->messages;
        said.insert(said.end(), model->checks.begin(), model->checks.end());
        for (std::string m : said) {
            // The ending alone: drop the name and the numbers in it.
            if (m.rfind("Coff file '", 0) == 0)
                m = m.substr(m.find('\'', 11));
            for (char& c : m)
                if (c >= '0' && c <= '9')
                    c = '#';
            endings.insert(m);
        }
        if (d.label.rfind("seed", 0) == 0 && said.size() >= 2)
            ++bothSaid;
    }
    for (const char* ending :
         {"' could not read file header.", "' does not appear to be a valid COFF file.",
          "' could not read optional file header.", "' missing optional file header.",
          "' could not read string table length.", "' could not read string table.",
          "' could not read section header.", "' could not read raw data.", "' could not read line numbers.",
          "' could not read relocation info.", "Unable to find section name in string table.",
          "' symbol[#] has an invalid n_scnum.", "' symbol[#] has an invalid n_offset.",
          "' symbol[#] has an invalid index.", "' reloc[#] has an invalid r_symndx.",
          "' line[#] has an invalid l_srcndx.", "' line[#] has an invalid l_fcnndx.",
          "', cScnHdr.size() != cScnNum.size() . "})
        EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [&](const std::string& m) {
            return m.find(ending) != std::string::npos;
        })) << ending;
    EXPECT_GT(taken, 100u);
    EXPECT_GT(refused, 100u);
    EXPECT_GT(bothSaid, 25u);
}

TEST_P(DamagedObjectShard, EachProgramSaysWhatTheReadingFoundAndEndsAsItSays) {
    ScratchDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    const std::vector<Damage>& all = damages();
    for (size_t k = GetParam(); k < all.size(); k += SHARDS)
        for (const Program& p : programs) {
            // The linker sees every damage, the other three a quarter each: they report through the same
            // reader, and differ only in what they do after it.
            if (!p.checks && (k / SHARDS) % 4 != static_cast<size_t>(&p - programs) % 4)
                continue;
            expectRun(dir, p, all[k]);
        }
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedObjectShard, testing::Range(0u, SHARDS));
