// External names across objects and library members made by zelarc, held against a model of our own over
// links made at random from a fixed seed: which members a link takes, which definitions clash or go
// missing and the message that says so, the executable's sections, symbol table and string table as a
// reader of our own finds them in the file's bytes, and the map's symbols sorted by name.
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// External names: short ones, one of exactly eight characters and one of nine, long ones of which one is
// the start or the end of another, bytes above 0x7F (which order after every ASCII byte), and the names
// the linker defines itself.
std::vector<std::string> globalNames() {
    std::vector<std::string> names = {"f1",
                                      "g2",
                                      "mid",
                                      "eight_ch",
                                      "nine_char",
                                      "alpha_long_name",
                                      "alpha_long_name_x",
                                      "x_alpha_long_name",
                                      "Zeta_long_name",
                                      "zeta_long_name",
                                      "\xc3\xa9t\xc3\xa9_long_name",
                                      "\xc3\xa9t\xc3\xa9",
                                      "_stack",
                                      "_cinit"};
    // More names, so that most links define each once; function_number_1 begins function_number_10.
    for (int k = 1; k <= 12; ++k) {
        names.push_back("fn" + std::to_string(k));
        names.push_back("function_number_" + std::to_string(k));
    }
    return names;
}
const std::vector<std::string> GLOBAL_NAMES = globalNames();
// Section names, two of them also symbols' names, which then share their string.
const std::vector<std::string> CODE_SECTIONS = {".code", "code_of_the_link", "prog", "alpha_long_name"};
const std::vector<std::string> DATA_SECTIONS = {"vars", "udata_section_long", "nine_char"};
// Initialised data, whose ROM images are named "_i" behind: "idat_i" stays inline, the others go into the
// string table behind every input's string.
const std::vector<std::string> IDATA_SECTIONS = {"idat", "initdat8", "idata_section"};
// Source names, one of them also a symbol's name: the two share one string.
const std::vector<std::string> SOURCES = {"main.asm", "a_rather_long_source.asm", "alpha_long_name"};

struct SectionSpec {
    enum Kind { code, udata, idata, absolute, overlay };
    std::string name;
    Kind kind = code;
    uint32_t base = 0; // s_paddr in the input
    uint32_t size = 0; // bytes
};

struct SymbolSpec {
    std::string name;
    uint32_t value = 0;
    int16_t scnum = 0; // the input's section number, or 0, -1, -2
    int8_t sclass = C_EXT;
    bool inTable = false; // a short name kept in the string table all the same
    std::string source;   // for C_FILE: the source name its aux entry gives
};

struct ObjectSpec {
    std::string file;
    std::vector<SectionSpec> sections; // numbered from 1
    std::vector<SymbolSpec> symbols;
    std::vector<std::string> spareStrings; // in the string table, named by nothing

    bool defines(const std::string& name) const {
        return std::any_of(symbols.begin(), symbols.end(), [&](const SymbolSpec& s) {
            return s.sclass == C_EXT && s.scnum > 0 && s.name == name;
        });
    }
    // The texts the object's string table holds.
    std::set<std::string> strings() const {
        std::set<std::string> texts(spareStrings.begin(), spareStrings.end());
        for (const SectionSpec& section : sections)
            if (section.name.size() > 8)
                texts.insert(section.name);
        for (const SymbolSpec& s : symbols) {
            if (s.sclass == C_FILE)
                texts.insert(s.source);
            else if (s.name.size() > 8 || s.inTable)
                texts.insert(s.name);
        }
        return texts;
    }
    CoffBuilder build() const {
        CoffBuilder b = objectFor(file);
        for (const SectionSpec& section : sections) {
            if (section.kind == SectionSpec::code)
                b.section(section.name, STYP_TEXT, section.base, Bytes(section.size, 0));
            else if (section.kind == SectionSpec::idata)
                b.section(section.name, STYP_DATA, section.base, Bytes(section.size, 0x5A));
            else if (section.kind == SectionSpec::absolute)
                b.section(section.name, STYP_TEXT | STYP_ABS, section.base, Bytes(section.size, 0));
            else if (section.kind == SectionSpec::overlay)
                b.bssSection(section.name, STYP_OVERLAY, section.base, section.size);
            else
                b.bssSection(section.name, 0, section.base, section.size);
        }
        for (const std::string& text : spareStrings)
            b.string(text);
        for (const SymbolSpec& s : symbols) {
            if (s.sclass == C_FILE)
                b.fileSymbol(s.source);
            else if (s.inTable)
                b.tableSymbol(s.name, s.value, s.scnum, s.sclass);
            else
                b.symbol(s.name, s.value, s.scnum, s.sclass);
        }
        return b;
    }
};

// Locations of a part: program memory counts words on this core, data memory bytes.
uint32_t locationsOf(const SectionSpec& section) {
    const bool program = section.kind == SectionSpec::code || section.kind == SectionSpec::absolute;
    return program ? (section.size + 1) / 2 : section.size;
}

class Random {
public:
    explicit Random(uint32_t seed) : cEngine(seed) {}
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(cEngine); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T> const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<uint32_t>(items.size()))];
    }
    std::mt19937& engine() { return cEngine; }

private:
    std::mt19937 cEngine;
};

// The linker's own "_cinit" is defined by an input only now and then: it always clashes.
std::string randomGlobal(Random& random) {
    for (;;) {
        const std::string& name = random.pick(GLOBAL_NAMES);
        if (name != "_cinit" || random.chance(10))
            return name;
    }
}

// A library member never defines a name twice nor one that another member of its library defines, which
// the librarian refuses: `taken` holds those names (null for an object file, which may).
ObjectSpec randomObject(Random& random, const std::string& file, std::set<std::string>* taken) {
    ObjectSpec object;
    object.file = file;
    SectionSpec code;
    code.name = random.pick(CODE_SECTIONS);
    code.size = 2 * random.below(5);
    code.base = random.chance(25) ? 0x10 : 0;
    object.sections.push_back(code);
    for (const SectionSpec::Kind kind : {SectionSpec::udata, SectionSpec::idata}) {
        if (!random.chance(kind == SectionSpec::udata ? 50 : 35))
            continue;
        SectionSpec data;
        data.name = random.pick(kind == SectionSpec::udata ? DATA_SECTIONS : IDATA_SECTIONS);
        data.kind = kind;
        data.size = random.below(4);
        data.base = random.chance(25) ? 0x08 : 0;
        object.sections.push_back(data);
    }
    auto inSection = [&](SymbolSpec& s) {
        s.scnum = static_cast<int16_t>(1 + random.below(static_cast<uint32_t>(object.sections.size())));
        const SectionSpec& section = object.sections[s.scnum - 1];
        const uint32_t locations = locationsOf(section);
        s.value = section.base + (locations ? random.below(locations) : 0);
    };
    std::vector<SymbolSpec> symbols;
    for (uint32_t k = 1 + random.below(4); k > 0; --k) {
        SymbolSpec s;
        s.name = randomGlobal(random);
        if (taken && !taken->insert(s.name).second)
            continue;
        inSection(s);
        symbols.push_back(s);
    }
    for (uint32_t k = random.below(3); k > 0; --k) {
        SymbolSpec s;
        s.name = random.chance(70) ? random.pick(GLOBAL_NAMES) : "local_label_name";
        s.sclass = random.chance(50) ? C_STAT : C_LABEL;
        inSection(s);
        symbols.push_back(s);
    }
    if (random.chance(20)) {
        SymbolSpec s; // an absolute external, which defines nothing for the others
        s.name = random.pick(GLOBAL_NAMES);
        s.scnum = -1;
        s.value = 0x1234 + random.below(16);
        symbols.push_back(s);
    }
    for (SymbolSpec& s : symbols)
        s.inTable = s.name.size() <= 8 && random.chance(20);
    if (random.chance(50)) {
        SymbolSpec file;
        file.name = ".file";
        file.scnum = -2;
        file.sclass = C_FILE;
        file.source = random.pick(SOURCES);
        object.symbols.push_back(file);
    }
    object.symbols.insert(object.symbols.end(), symbols.begin(), symbols.end());
    if (random.chance(20))
        object.spareStrings.push_back(random.chance(30)   ? "spare_string_unused"
                                      : random.chance(50) ? "idata_section_i"
                                                          : "sp");
    return object;
}

// Now and then a section at a fixed address of its own (`slot` numbers them in the link), or a part of an
// overlaid data section, which every input's part starts at the section's start; a label in it, and a
// reference to it.
void addPlacedSections(Random& random, ObjectSpec& object, uint32_t& slot) {
    for (const SectionSpec::Kind kind : {SectionSpec::absolute, SectionSpec::overlay}) {
        if (!random.chance(20))
            continue;
        SectionSpec section;
        section.kind = kind;
        if (kind == SectionSpec::absolute) {
            section.name = "abs" + std::to_string(slot);
            section.base = 0x600 + 0x10 * slot++;
            section.size = 2 + 2 * random.below(4);
        } else {
            section.name = "overlaid_data";
            section.size = 1 + random.below(4);
        }
        object.sections.push_back(section);
        SymbolSpec label;
        label.name = "placed_label";
        label.sclass = C_LABEL;
        label.scnum = static_cast<int16_t>(object.sections.size());
        label.value = section.base + random.below(locationsOf(section));
        object.symbols.push_back(label);
        if (random.chance(50)) {
            SymbolSpec reference;
            reference.name = "." + section.name;
            object.symbols.push_back(reference);
        }
    }
}

// References go mostly to names that some object or member of the link defines (`defined`), now and then
// to a section of the object or to none; they then stand anywhere among the object's symbols after its
// .file entry.
void addReferences(Random& random, ObjectSpec& object, const std::vector<std::string>& defined) {
    const uint32_t first = !object.symbols.empty() && object.symbols[0].sclass == C_FILE ? 1 : 0;
    for (uint32_t k = random.below(4); k > 0; --k) {
        SymbolSpec s;
        if (random.chance(10))
            s.name = "." + random.pick(object.sections).name;
        else if (random.chance(3))
            s.name = ".no_such_section";
        else if (!defined.empty() && random.chance(92))
            s.name = random.pick(defined);
        else
            s.name = randomGlobal(random);
        s.inTable = s.name.size() <= 8 && random.chance(20);
        const uint32_t at = first + random.below(static_cast<uint32_t>(object.symbols.size()) - first + 1);
        object.symbols.insert(object.symbols.begin() + at, s);
    }
}

struct LibrarySpec {
    std::string file;
    std::vector<ObjectSpec> members;
};

struct LinkSpec {
    std::vector<ObjectSpec> objects;
    std::vector<LibrarySpec> libraries;
    std::vector<std::string> arguments; // after dev.lkr: objects and libraries interleaved
    bool strip = false;                 // /s: no symbols, the string table all the same
};

LinkSpec randomLink(Random& random, int number) {
    LinkSpec link;
    const std::string tag = std::to_string(number);
    for (uint32_t k = 1 + random.below(3); k > 0; --k)
        link.objects.push_back(
            randomObject(random, "o" + tag + "_" + std::to_string(link.objects.size()) + ".o", nullptr));
    for (uint32_t k = random.below(4); k > 0; --k) {
        LibrarySpec library;
        library.file = "lib" + std::to_string(link.libraries.size()) + ".lib";
        std::set<std::string> taken;
        for (uint32_t m = 1 + random.below(4); m > 0; --m) {
            // Members of two libraries may have one name, which the inputs' parts must not mix up.
            const std::string place = std::to_string(library.members.size());
            const std::string name = random.chance(30)
                                         ? "member" + place + ".o"
                                         : "m" + std::to_string(link.libraries.size()) + place + ".o";
            ObjectSpec member = randomObject(random, name, &taken);
            library.members.push_back(member);
        }
        link.libraries.push_back(library);
    }
    std::set<std::string> definedSet;
    auto collect = [&](const ObjectSpec& o) {
        for (const SymbolSpec& s : o.symbols)
            if (s.sclass == C_EXT && s.scnum > 0)
                definedSet.insert(s.name);
    };
    for (const ObjectSpec& o : link.objects)
        collect(o);
    for (const LibrarySpec& l : link.libraries)
        for (const ObjectSpec& m : l.members)
            collect(m);
    const std::vector<std::string> defined(definedSet.begin(), definedSet.end());
    uint32_t slot = 0;
    for (ObjectSpec& o : link.objects)
        addPlacedSections(random, o, slot);
    for (LibrarySpec& l : link.libraries)
        for (ObjectSpec& m : l.members)
            addPlacedSections(random, m, slot);
    for (ObjectSpec& o : link.objects)
        addReferences(random, o, defined);
    for (LibrarySpec& l : link.libraries)
        for (ObjectSpec& m : l.members)
            addReferences(random, m, defined);
    link.strip = random.chance(10);
    // Objects and libraries interleaved, each kind in its own order; libraries may come first.
    std::vector<bool> isLibrary(link.objects.size(), false);
    isLibrary.resize(link.objects.size() + link.libraries.size(), true);
    std::shuffle(isLibrary.begin(), isLibrary.end(), random.engine());
    size_t object = 0, library = 0;
    for (bool lib : isLibrary)
        link.arguments.push_back(lib ? link.libraries[library++].file : link.objects[object++].file);
    return link;
}

// What the linker should do with a link.
struct Expected {
    std::vector<const ObjectSpec*> inputs; // load order
    std::vector<std::string> names;        // the names messages give them
    std::optional<std::string> failure;    // the message of a failed link
    bool strip = false;
    std::map<std::string, const SymbolSpec*> definitions;
    std::map<std::string, size_t> definingInput;
};

std::vector<const ObjectSpec*> importedMembers(const LinkSpec& link) {
    std::vector<std::map<std::string, const ObjectSpec*>> indexes;
    for (const LibrarySpec& library : link.libraries) {
        std::map<std::string, const ObjectSpec*> index;
        for (const ObjectSpec& member : library.members)
            for (const SymbolSpec& s : member.symbols)
                if (s.sclass == C_EXT && s.scnum > 0)
                    index.emplace(s.name, &member);
        indexes.push_back(index);
    }
    std::vector<const ObjectSpec*> inputs;
    for (const ObjectSpec& object : link.objects)
        inputs.push_back(&object);
    for (;;) {
        std::set<std::string> defined, referenced;
        for (const ObjectSpec* input : inputs)
            for (const SymbolSpec& s : input->symbols)
                if (s.sclass == C_EXT && s.scnum > 0)
                    defined.insert(s.name);
                else if (s.sclass == C_EXT && s.scnum == 0)
                    referenced.insert(s.name);
        const ObjectSpec* member = nullptr;
        for (const std::string& name : referenced) {
            if (defined.count(name))
                continue;
            for (const auto& index : indexes)
                if (auto found = index.find(name); found != index.end()) {
                    member = found->second;
                    break;
                }
            if (member)
                break;
        }
        if (!member)
            break;
        inputs.push_back(member);
    }
    return inputs;
}

Expected expect(const LinkSpec& link) {
    Expected e;
    e.inputs = importedMembers(link);
    e.strip = link.strip;
    for (size_t k = 0; k < e.inputs.size(); ++k)
        e.names.push_back(k < link.objects.size() ? "./" + e.inputs[k]->file : e.inputs[k]->file);
    std::set<std::string> defined{"_cinit"};
    for (size_t k = 0; k < e.inputs.size() && !e.failure; ++k)
        for (const SymbolSpec& s : e.inputs[k]->symbols)
            if (s.sclass == C_EXT && s.scnum > 0) {
                if (!defined.insert(s.name).second) {
                    e.failure = "symbol '" + s.name + "' has multiple definitions.";
                    break;
                }
                e.definitions[s.name] = &s;
                e.definingInput[s.name] = k;
            }
    for (size_t k = 0; k < e.inputs.size() && !e.failure; ++k)
        for (const SymbolSpec& s : e.inputs[k]->symbols)
            if (s.sclass == C_EXT && s.scnum == 0 && s.name[0] != '.' && !defined.count(s.name)) {
                e.failure =
                    "could not find definition of symbol '" + s.name + "' in file '" + e.names[k] + "'.";
                break;
            }
    std::set<std::string> sections;
    for (const ObjectSpec* input : e.inputs)
        for (const SectionSpec& section : input->sections)
            sections.insert(section.name);
    for (size_t k = 0; k < e.inputs.size() && !e.failure; ++k)
        for (const SymbolSpec& s : e.inputs[k]->symbols)
            if (s.sclass == C_EXT && s.scnum == 0 && s.name[0] == '.' && !sections.count(s.name.substr(1))) {
                e.failure = "could not resolve section reference '" + s.name.substr(1) + "' in file '" +
                            e.names[k] + "'.";
                break;
            }
    return e;
}

// The executable as its bytes have it, read without the project's reader.
struct Image {
    struct Section {
        std::string name;
        uint32_t address = 0;
        uint32_t flags = 0;
    };
    struct Entry {
        std::string name;
        uint32_t value = 0;
        int16_t scnum = 0;
        uint16_t type = 0;
        int8_t sclass = 0;
        uint8_t numaux = 0;
        uint32_t firstWord = 0; // an aux entry's first four bytes
    };
    std::vector<Section> sections;
    std::vector<Entry> entries;
    std::map<uint32_t, std::string> strings;
    uint32_t stringTableSize = 0;
    std::string fault; // what the reader could not make sense of
};

uint16_t le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

uint32_t le32(const Bytes& b, size_t at) {
    return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

// An 8-byte name field: inline up to its first NUL, or a key of the string table.
std::string nameAt(const Bytes& b, size_t at, const Image& image) {
    if (le32(b, at) == 0) {
        auto found = image.strings.find(le32(b, at + 4));
        return found == image.strings.end() ? "<no string " + std::to_string(le32(b, at + 4)) + ">"
                                            : found->second;
    }
    std::string name;
    for (size_t k = 0; k < 8 && b.at(at + k); ++k)
        name.push_back(static_cast<char>(b.at(at + k)));
    return name;
}

Image readImage(const Bytes& b) {
    Image image;
    const uint16_t sections = le16(b, 2);
    const uint32_t symptr = le32(b, 8), nsyms = le32(b, 12);
    const uint16_t opthdr = le16(b, 16);
    // Without symbols the string table follows the last of the headers, contents, relocations and line
    // numbers, and f_symptr is 0.
    size_t strings = size_t{symptr} + 18 * size_t{nsyms};
    if (nsyms == 0) {
        strings = 20 + size_t{opthdr} + 40 * size_t{sections};
        for (size_t k = 0; k < sections; ++k) {
            const size_t at = 20 + opthdr + 40 * k;
            if (le32(b, at + 20) != 0)
                strings = std::max<size_t>(strings, size_t{le32(b, at + 20)} + le32(b, at + 16));
            strings = std::max<size_t>(strings, size_t{le32(b, at + 24)} + 12 * size_t{le16(b, at + 32)});
            strings = std::max<size_t>(strings, size_t{le32(b, at + 28)} + 16 * size_t{le16(b, at + 34)});
        }
    }
    image.stringTableSize = le32(b, strings);
    for (size_t at = strings + 4; at < strings + image.stringTableSize;) {
        const auto* start = b.data() + at;
        const size_t length =
            strnlen(reinterpret_cast<const char*>(start), strings + image.stringTableSize - at);
        if (at + length >= strings + image.stringTableSize) {
            image.fault = "a string runs past the table's size";
            break;
        }
        image.strings[static_cast<uint32_t>(at - strings)] =
            std::string(reinterpret_cast<const char*>(start), length);
        at += length + 1;
    }
    for (size_t k = 0; k < sections; ++k) {
        const size_t at = 20 + opthdr + 40 * k;
        image.sections.push_back({nameAt(b, at, image), le32(b, at + 8), le32(b, at + 36)});
    }
    for (size_t k = 0; k < nsyms;) {
        const size_t at = symptr + 18 * k;
        Image::Entry entry{nameAt(b, at, image),
                           le32(b, at + 8),
                           static_cast<int16_t>(le16(b, at + 12)),
                           le16(b, at + 14),
                           static_cast<int8_t>(b.at(at + 16)),
                           b.at(at + 17),
                           0};
        image.entries.push_back(entry);
        for (size_t a = 1; a <= entry.numaux && k + a < nsyms; ++a)
            image.entries.push_back({"<aux>", 0, 0, 0, 0, 0, le32(b, at + 18 * a)});
        k += 1 + entry.numaux;
    }
    return image;
}

// The map file's rows of the symbols sorted by name, as the map lays out a row.
std::string mapRow(const std::string& name, uint32_t address, bool data, int8_t sclass,
                   const std::string& file) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%06x", address & 0xFFFFFF);
    char row[512];
    std::snprintf(row, sizeof row, "%25s %10s %10s %10s %-25s", name.c_str(), hex, data ? "data" : "program",
                  sclass == C_EXT ? "extern" : "static", file.c_str());
    return row;
}

// The lines of a text between the rule line after `title` and the next empty line.
std::vector<std::string> rowsUnder(const std::string& text, const std::string& title) {
    std::vector<std::string> rows;
    size_t at = text.find(title);
    if (at == std::string::npos)
        return {"<no title " + title + ">"};
    for (int skip = 0; skip < 3; ++skip)
        at = text.find('\n', at) + 1; // the title's, the column header's and the rule's lines
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string row = text.substr(at, end - at);
        if (!row.empty() && row.back() == '\r') // the map's lines end as the platform's text lines
            row.pop_back();
        if (row.empty())
            break;
        rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

// What is wrong with the map's symbols sorted by name: every defined symbol of every input with its
// final address and the source file whose scope encloses it, program memory first, each group in
// byte order of the names (rows of one name in any order).
template <class FinalValue>
std::vector<std::string> compareMap(const Expected& e, const Image& image, const std::string& map,
                                    const FinalValue& finalValue) {
    std::map<std::string, bool> dataSection;
    for (const Image::Section& section : image.sections)
        dataSection[section.name] = (section.flags & (STYP_DATA | STYP_BSS)) != 0;
    std::vector<std::pair<std::string, std::string>> groups[2];
    std::string file;
    for (size_t k = 0; k < e.inputs.size() && !e.strip; ++k)
        for (const SymbolSpec& s : e.inputs[k]->symbols) {
            if (s.sclass == C_FILE)
                file = s.source;
            if (s.scnum <= 0 || (s.sclass != C_EXT && s.sclass != C_STAT && s.sclass != C_LABEL))
                continue;
            const bool data = dataSection[e.inputs[k]->sections[s.scnum - 1].name];
            groups[data].emplace_back(s.name, mapRow(s.name, finalValue(k, s), data, s.sclass, file));
        }
    std::vector<std::string> expected;
    for (auto& group : groups) {
        std::sort(group.begin(), group.end());
        for (const auto& row : group)
            expected.push_back(row.second);
    }
    const std::vector<std::string> rows = rowsUnder(map, "Symbols - Sorted by Name");
    // Rows of one name may come in any order within their memory's group.
    std::vector<std::string> sorted = rows;
    const size_t groupEnd = std::min(groups[0].size(), sorted.size());
    for (size_t from = 0, k = 0; k <= sorted.size(); ++k)
        if (k == sorted.size() || k == groupEnd || sorted[k].substr(0, 26) != sorted[from].substr(0, 26)) {
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                      sorted.begin() + static_cast<std::ptrdiff_t>(k));
            from = k;
        }
    if (sorted != expected) {
        std::string text = "the map's symbols differ:\n";
        for (const std::string& row : rows)
            text += "    got  '" + row + "'\n";
        for (const std::string& row : expected)
            text += "    want '" + row + "'\n";
        return {text};
    }
    return {};
}

// Everything wrong with the executable against the model, one line each.
std::vector<std::string> compare(const Expected& e, const Image& image, const std::string& map) {
    std::vector<std::string> faults;
    if (!image.fault.empty())
        faults.push_back(image.fault);
    // Sections in order of first appearance, then .cinit.
    std::vector<std::string> order;
    for (const ObjectSpec* input : e.inputs)
        for (const SectionSpec& section : input->sections)
            if (std::find(order.begin(), order.end(), section.name) == order.end()) {
                order.push_back(section.name);
                if (section.kind == SectionSpec::idata)
                    order.push_back(section.name + "_i");
            }
    order.push_back(".cinit");
    std::map<std::string, uint32_t> address;
    std::map<std::string, int16_t> number;
    std::vector<std::string> read;
    for (size_t k = 0; k < image.sections.size(); ++k) {
        read.push_back(image.sections[k].name);
        address[image.sections[k].name] = image.sections[k].address;
        number[image.sections[k].name] = static_cast<int16_t>(k + 1);
    }
    if (read != order) {
        faults.push_back("sections differ");
        return faults;
    }
    // Each part starts where the parts of the inputs before it end.
    std::vector<std::map<std::string, uint32_t>> loadStart(e.inputs.size());
    std::map<std::string, uint32_t> next = address;
    for (size_t k = 0; k < e.inputs.size(); ++k)
        for (const SectionSpec& section : e.inputs[k]->sections) {
            if (section.kind == SectionSpec::absolute) {
                loadStart[k][section.name] = section.base;
            } else if (section.kind == SectionSpec::overlay) {
                loadStart[k][section.name] = address[section.name];
            } else {
                loadStart[k][section.name] = next[section.name];
                next[section.name] += locationsOf(section);
            }
        }
    auto finalValue = [&](size_t k, const SymbolSpec& s) {
        const SectionSpec& section = e.inputs[k]->sections[s.scnum - 1];
        return s.value - section.base + loadStart[k][section.name];
    };
    std::set<std::string> strings, initialised;
    size_t at = 0;
    for (size_t k = 0; k < e.inputs.size(); ++k) {
        const std::set<std::string> own = e.inputs[k]->strings();
        strings.insert(own.begin(), own.end());
        for (const SectionSpec& section : e.inputs[k]->sections)
            if (section.kind == SectionSpec::idata)
                initialised.insert(section.name);
        for (const SymbolSpec& s : e.inputs[k]->symbols) {
            if (e.strip)
                break;
            const std::string where = e.names[k] + " '" + s.name + "'";
            if (at >= image.entries.size()) {
                faults.push_back("no entry for " + where);
                return faults;
            }
            const Image::Entry& entry = image.entries[at++];
            uint32_t value = s.value;
            int16_t scnum = s.scnum;
            if (s.scnum > 0) {
                value = finalValue(k, s);
                scnum = number[e.inputs[k]->sections[s.scnum - 1].name];
            } else if (s.sclass == C_EXT && s.scnum == 0) {
                if (s.name[0] == '.')
                    value = address[s.name.substr(1)];
                else if (s.name == "_cinit")
                    value = address[".cinit"];
                else
                    value = finalValue(e.definingInput.at(s.name), *e.definitions.at(s.name));
            }
            if (entry.name != s.name)
                faults.push_back(where + " is named '" + entry.name + "'");
            if (entry.value != value)
                faults.push_back(where + " has value " + std::to_string(entry.value) + ", not " +
                                 std::to_string(value));
            if (entry.scnum != scnum || entry.sclass != s.sclass || entry.type != 0)
                faults.push_back(where + " has section " + std::to_string(entry.scnum) + " and class " +
                                 std::to_string(entry.sclass));
            if (entry.numaux != (s.sclass == C_FILE ? 1 : 0)) {
                faults.push_back(where + " has " + std::to_string(entry.numaux) + " aux entries");
                return faults;
            }
            if (s.sclass == C_FILE) {
                const uint32_t key = image.entries[at++].firstWord;
                auto found = image.strings.find(key);
                if (found == image.strings.end() || found->second != s.source)
                    faults.push_back(where + " names no source '" + s.source + "'");
            }
        }
    }
    if (at != image.entries.size())
        faults.push_back(std::to_string(image.entries.size() - at) + " entries more than the inputs hold");
    // Every string of every input once, in byte order from key 4.
    std::map<uint32_t, std::string> layout;
    uint32_t key = 4;
    for (const std::string& text : strings) {
        layout[key] = text;
        key += static_cast<uint32_t>(text.size()) + 1;
    }
    // The long ROM image names go behind, in their sections' name order, whatever the table holds.
    for (const std::string& section : initialised)
        if (const std::string image = section + "_i"; image.size() > 8) {
            layout[key] = image;
            key += static_cast<uint32_t>(image.size()) + 1;
        }
    if (layout != image.strings)
        faults.push_back("the string table differs");
    if (image.stringTableSize != key)
        faults.push_back("the string table's size is " + std::to_string(image.stringTableSize) + ", not " +
                         std::to_string(key));
    for (const std::string& fault : compareMap(e, image, map, finalValue))
        faults.push_back(fault);
    return faults;
}

std::string describe(const LinkSpec& link) {
    std::string text;
    auto object = [&](const ObjectSpec& o) {
        text += "  " + o.file + ":";
        for (const SectionSpec& s : o.sections)
            text +=
                " [" + s.name + " base " + std::to_string(s.base) + " size " + std::to_string(s.size) + "]";
        for (const SymbolSpec& s : o.symbols)
            text += " " + s.name + "(" + std::to_string(s.sclass) + "," + std::to_string(s.scnum) + "," +
                    std::to_string(s.value) + (s.inTable ? ",t" : "") + ")";
        text += "\n";
    };
    for (const ObjectSpec& o : link.objects)
        object(o);
    for (const LibrarySpec& l : link.libraries) {
        text += " " + l.file + "\n";
        for (const ObjectSpec& m : l.members)
            object(m);
    }
    return text;
}

} // namespace

// The 300 links of one seed, made in order; they run in shards, so that they run side by side and a
// build with the sanitizers stays within a test's time.
constexpr int kLinks = 300;
constexpr int kLinksPerShard = 75;

std::vector<LinkSpec> randomLinks() {
    Random random(5003);
    std::vector<LinkSpec> links;
    for (int number = 0; number < kLinks; ++number)
        links.push_back(randomLink(random, number));
    return links;
}

class LinkSymbolsShard : public testing::TestWithParam<int> {};

TEST_P(LinkSymbolsShard, RandomLinksOfObjectsAndLibrariesHoldToTheModel) {
    const std::vector<LinkSpec> links = randomLinks();
    const int first = GetParam() * kLinksPerShard;
    int failed = 0;
    for (int number = first; number < first + kLinksPerShard && failed < 3; ++number) {
        const LinkSpec& link = links[static_cast<size_t>(number)];
        LinkDir dir;
        dir.write("dev.lkr", std::string(CORE14_LKR));
        for (const ObjectSpec& object : link.objects)
            dir.write(object.file, object.build());
        for (const LibrarySpec& library : link.libraries) {
            std::vector<std::string> arguments{"/q", "/c", library.file};
            for (const ObjectSpec& member : library.members) {
                dir.write(member.file, member.build());
                arguments.push_back(member.file);
            }
            ProgramRun made = runProgram(ZELARC_PATH, arguments, dir.path());
            ASSERT_EQ(made.exitCode, 0) << made.output << made.errorText;
        }
        std::vector<std::string> arguments{"dev.lkr"};
        arguments.insert(arguments.end(), link.arguments.begin(), link.arguments.end());
        arguments.insert(arguments.end(), {"/l", ".", "/m", "a.map"});
        if (link.strip)
            arguments.push_back("/s");
        const ProgramRun run = dir.link(arguments);
        const Expected e = expect(link);
        std::vector<std::string> faults;
        if (e.failure) {
            if (run.output != failure(*e.failure))
                faults.push_back("printed " + run.output + "expected " + *e.failure);
            if (dir.has("a.out"))
                faults.push_back("an executable was written");
            // A link that fails on its names leaves the error map under the map's name, never a map.
            const std::string map = dir.text("a.map");
            if (map.find("Linker Error Map File - Created") == std::string::npos ||
                map.find("Section Info") != std::string::npos)
                faults.push_back("no error map was written");
        } else if (run.output != banner() + summary(0) || run.exitCode != 0) {
            faults.push_back("printed " + run.output);
        } else {
            faults = compare(e, readImage(readBytes(dir / "a.out")), dir.text("a.map"));
        }
        if (!faults.empty()) {
            ++failed;
            std::string text;
            for (const std::string& fault : faults)
                text += "  " + fault + "\n";
            ADD_FAILURE() << "link " << number << ":\n" << describe(link) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LinkSymbolsShard, testing::Range(0, kLinks / kLinksPerShard));

// The seed gives links of every kind.
TEST(LinkSymbols, TheRandomLinksAreOfEveryKind) {
    int linked = 0, imported = 0;
    std::map<std::string, int> kinds;
    for (const LinkSpec& link : randomLinks()) {
        const Expected e = expect(link);
        imported += static_cast<int>(e.inputs.size() - link.objects.size());
        if (e.failure)
            ++kinds[e.failure->substr(0, e.failure->find('\''))];
        else
            ++linked;
    }
    EXPECT_GT(linked, 100);
    EXPECT_GT(imported, 300);
    for (const char* kind :
         {"symbol ", "could not find definition of symbol ", "could not resolve section reference "})
        EXPECT_GT(kinds[kind], 5) << kind;
}
