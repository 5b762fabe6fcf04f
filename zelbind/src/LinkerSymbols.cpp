// Names and values of symbols: one string table for all inputs and the executable, the external
// definitions and references, and the relocation of symbol values and line numbers to where placement
// put each file's part of each section.
#include "Linker.h"

#include "ByteOrder.h"
#include "SymbolWalk.h"
#include "TextInterner.h"
#include "UtAssert.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstring>
#include <span>

std::string Linker::nameOf(const Coff& coff, const syment& symbol) const {
    return Coff::getName(symbol, coff.cStrTbl);
}

namespace {

// A name of the merged string tables as one number: the 8 bytes of the name field, inline names
// zero-filled after their end. Every text stands once in the merged table, so two symbols that keep their
// names alike have the same name exactly when they have the same key; a short text that one file keeps
// in its string table takes the key of the inline form (Linker::externalNameKey).
uint64_t nameKey(const syment& s) {
    char field[8] = {};
    if (Coff::needsString(s))
        std::memcpy(field + 4, &s._n_offset, 4);
    else
        std::memcpy(field, s._n_name, strnlen(s._n_name, 8));
    uint64_t key;
    std::memcpy(&key, field, 8);
    return key;
}

uint64_t inlineNameKey(std::string_view text) {
    char field[8] = {};
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 8));
    uint64_t key;
    std::memcpy(&key, field, 8);
    return key;
}

// The whole inline name ".file", its NUL included, compared at once.
bool isFileSymbol(const syment& s) {
    static constexpr char FILE_NAME[] = ".file";
    return !Coff::needsString(s) && std::memcmp(s._n_name, FILE_NAME, sizeof FILE_NAME) == 0;
}

// How many entries ahead of their turn the merge asks for the keys and texts of names.
constexpr size_t NAMES_AHEAD = 16;

} // namespace

// One input's string-table keys, old to new, taken for one input after the other. Keys as a file's table
// has them lie a few bytes apart: they index a list of new keys directly, which is kept from one input to
// the next and cleared behind each; other keys are searched in the input's own order.
class Linker::KeyMap {
public:
    void take(const Coff::StringTable& table, std::span<const uint32_t> newKeys) {
        clear();
        cNewKeys = newKeys;
        cKeys.clear();
        for (const auto& entry : table)
            cKeys.push_back(static_cast<uint32_t>(entry.first));
        const uint64_t last = cKeys.empty() ? 0 : cKeys.back(); // a table is kept in ascending key
        cDirect = last < 16 * uint64_t{cKeys.size()} + 4096;
        if (!cDirect)
            return;
        if (cByKey.size() <= last)
            cByKey.resize(static_cast<size_t>(last) + 1, NO_KEY);
        for (size_t k = 0; k < cKeys.size(); ++k)
            cByKey[cKeys[k]] = newKeys[k];
    }
    // The new key of `old`, or false when the input's table has no such key.
    bool find(uint32_t old, uint32_t& key) const {
        if (cDirect) {
            if (old >= cByKey.size() || cByKey[old] == NO_KEY)
                return false;
            key = cByKey[old];
            return true;
        }
        auto it = std::lower_bound(cKeys.begin(), cKeys.end(), old);
        if (it == cKeys.end() || *it != old)
            return false;
        key = cNewKeys[static_cast<size_t>(it - cKeys.begin())];
        return true;
    }
    // The new key of the table's k-th entry.
    uint32_t newKeyOfEntry(size_t k) const { return cNewKeys[k]; }

private:
    static constexpr uint32_t NO_KEY = 0; // new keys start at 4

    void clear() {
        if (cDirect)
            for (uint32_t old : cKeys)
                cByKey[old] = NO_KEY;
        cDirect = false;
    }

    std::vector<uint32_t> cKeys; // the input's old keys, ascending
    std::span<const uint32_t> cNewKeys;
    std::vector<uint32_t> cByKey;
    bool cDirect = false;
};

// Every string of every input, once, in byte order. Each input then names its long names by their keys
// in the merged table and keeps its own strings under those keys, so that its names are still looked up
// in a table of its own size. The texts were numbered as the inputs joined the link, so that only the
// distinct ones are sorted and none is hashed again.
void Linker::mergeStringTbls() {
    cNames.numberNewInputs();
    const std::vector<std::string_view>& texts = cNames.texts();
    // Per name: its key in the merged table, which starts at 4; MET marks a text met in some table
    // before the keys are given, UNMET one that stands in none (an inline or a library's name).
    constexpr uint32_t UNMET = 0, MET = 1;
    std::vector<uint32_t> newKey(texts.size(), UNMET);
    // The texts' sort keys are taken when a text is first met, while it is at hand.
    std::vector<ByteOrderKey> order;
    order.reserve(texts.size());
    for (size_t input = 0; input < cCoff.size(); ++input)
        ZEL_ASSERT("Linker", cNames.stringNumbers(input).size() == cCoff[input]->cStrTbl.size());
    // The inputs' entries one after the other. A name met again is mostly another input's, whose key
    // and text lie anywhere in tables larger than the caches: they are asked for some entries ahead.
    const std::span<const uint32_t> numbers = cNames.allStringNumbers();
    for (size_t k = 0; k < numbers.size(); ++k) {
        if (k + NAMES_AHEAD < numbers.size()) {
            __builtin_prefetch(&newKey[numbers[k + NAMES_AHEAD]]);
            __builtin_prefetch(&texts[numbers[k + NAMES_AHEAD]]);
        }
        if (k + NAMES_AHEAD / 2 < numbers.size())
            __builtin_prefetch(texts[numbers[k + NAMES_AHEAD / 2]].data());
        const uint32_t number = numbers[k];
        if (newKey[number] == UNMET) {
            newKey[number] = MET;
            order.push_back(byteOrderKey(texts[number], number));
        }
    }
    sortInByteOrder(order, texts);

    // With room for the long names of the ROM images, which addInitScnNames adds.
    size_t images = 0;
    for (const auto* entry : cInputSections)
        if (entry->second.type == Coff::idata && getInitImageName(entry->first).size() > 8)
            ++images;
    Coff::StringTable::Entries merged;
    merged.reserve(order.size() + images);
    // Keys in byte order. The names that begin with '.' follow each other: section references are one
    // span of keys.
    uint32_t offset = 4;
    cDotNamesBegin = cDotNamesEnd = 0;
    cShortTableNames.clear();
    cFileNameKey = 0;
    for (const ByteOrderKey& entry : order) {
        const std::string_view text = texts[entry.number];
        newKey[entry.number] = offset;
        merged.emplace_back(static_cast<int>(offset), text);
        if (text == ".file")
            cFileNameKey = offset;
        if (text.size() <= 8) {
            if (cShortTableNames.size() <= offset)
                cShortTableNames.resize(offset + 1, false);
            cShortTableNames[offset] = true;
        }
        if (entry.high >> 56 == static_cast<uint8_t>('.') && !text.empty()) {
            if (cDotNamesBegin == cDotNamesEnd)
                cDotNamesBegin = offset;
            cDotNamesEnd = offset + 1;
        }
        offset += static_cast<uint32_t>(text.size()) + 1;
    }
    cOutput.cStrTbl.assign(std::move(merged));
    cMergedStrings = order.size();

    // The long section names that replaceStringTbl records, at most one per header, are room for at once.
    size_t longSectionNames = 0;
    for (const auto& coff : cCoff)
        for (const auto& [name, h] : coff->cScnHdr)
            longSectionNames += Coff::needsString(h) ? 1 : 0;
    cOutputStringKeyNames.reserve(cOutputStringKeyNames.size() + longSectionNames);
    KeyMap keys;
    std::vector<uint32_t> newKeys;
    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        newKeys.clear();
        const std::span<const uint32_t> inputNumbers = cNames.stringNumbers(input);
        const size_t first = static_cast<size_t>(inputNumbers.data() - numbers.data());
        for (size_t k = first; k < first + inputNumbers.size(); ++k) {
            if (k + NAMES_AHEAD < numbers.size())
                __builtin_prefetch(&newKey[numbers[k + NAMES_AHEAD]]);
            newKeys.push_back(newKey[numbers[k]]);
        }
        keys.take(coff.cStrTbl, newKeys);
        replaceStringTbl(coff, keys);
    }
    cNames.release();
    cStringsMerged = true;
}

// The long section names also become names that the output's headers name by key, the first input's
// key for a name that several inputs have.
void Linker::replaceStringTbl(Coff& coff, const KeyMap& keys) {
    // A key that the input's table lacks gets the reader's fatal report for that name. The records are
    // packed: their fields are read and written by value.
    uint32_t key = 0;
    for (auto& [name, h] : coff.cScnHdr) {
        if (!Coff::needsString(h))
            continue;
        if (!keys.find(h._s_offset, key))
            Coff::getName(h, coff.cStrTbl);
        h._s_offset = key;
        addOutputStringKey(name, key);
    }
    std::vector<syment>& symbols = coff.cSymTbl;
    // A .file entry whose auxiliary entry is missing names no source file.
    auto rekeySourceName = [&](size_t i) {
        if (syment* slot = auxEntry(symbols, i, 1)) {
            aux_file file = auxOf<aux_file>(*slot);
            if (!keys.find(file.x_offset, key))
                Coff::getName(file, coff.cStrTbl);
            file.x_offset = key;
            *slot = slotOf(file);
        }
    };
    for (size_t i = 0; i < symbols.size(); i = nextSymbol(symbols, i)) {
        syment& s = symbols[i];
        // A source file entry is one by its name or by its class, as the readers of the executable take
        // it; a writer may keep the name ".file" itself in the string table.
        bool fileEntry = isFileSymbol(s) || s.n_sclass == C_FILE;
        if (Coff::needsString(s)) {
            if (!keys.find(s._n_offset, key))
                Coff::getName(s, coff.cStrTbl);
            s._n_offset = key;
            fileEntry = fileEntry || key == cFileNameKey;
        }
        if (fileEntry)
            rekeySourceName(i);
    }
    // The strings take their new keys, which `keys` lists in the table's order; a text that the input
    // holds twice stays once.
    coff.cStrTbl.rekey([&](size_t k) { return static_cast<int>(keys.newKeyOfEntry(k)); });
}

// A name added after the merge goes behind the table's last string, also when the table holds it already;
// a header that takes the name is named by its first key, which the merged strings, in byte order, have.
uint32_t Linker::appendString(const std::string& text) {
    uint32_t key = 4;
    if (!cOutput.cStrTbl.empty()) {
        const auto& last = *cOutput.cStrTbl.rbegin();
        key = static_cast<uint32_t>(last.first) + static_cast<uint32_t>(last.second.size()) + 1;
    }
    const auto mergedEnd = cOutput.cStrTbl.begin() + static_cast<std::ptrdiff_t>(cMergedStrings);
    const auto merged =
        std::lower_bound(cOutput.cStrTbl.begin(), mergedEnd, std::string_view(text),
                         [](const auto& entry, std::string_view wanted) { return entry.second < wanted; });
    const uint32_t firstKey =
        merged != mergedEnd && merged->second == text ? static_cast<uint32_t>(merged->first) : key;
    cOutput.cStrTbl.emplace_hint(cOutput.cStrTbl.end(), static_cast<int>(key), text);
    addOutputStringKey(text, firstKey);
    return key;
}

void Linker::nameHeader(scnhdr& h, const std::string& name) {
    if (name.size() <= 8) {
        Coff::setName(h, cOutput.cStrTbl, name);
        return;
    }
    int64_t number = cOutputStringKeyNames.find(name);
    if (number < 0)
        Error::report(Error::error, "Coff::setName()",
                      "Could not find section name '" + printableText(name) + "' in string table.", true);
    h._s_zeroes = 0;
    h._s_offset = cOutputStringKeys[static_cast<size_t>(number)];
}

void Linker::addOutputStringKey(std::string_view name, uint32_t key) {
    if (cOutputStringKeyNames.intern(name) == cOutputStringKeys.size())
        cOutputStringKeys.push_back(key);
}

bool Linker::isSectionReference(const Coff& coff, const syment& s) const {
    if (!Coff::needsString(s))
        return s._n_name[0] == '.';
    if (cStringsMerged)
        return s._n_offset >= cDotNamesBegin && s._n_offset < cDotNamesEnd;
    auto text = coff.cStrTbl.find(static_cast<int>(s._n_offset));
    return text != coff.cStrTbl.end() && !text->second.empty() && text->second[0] == '.';
}

uint64_t Linker::shortTableNameKey(const syment& symbol) const {
    auto text = cOutput.cStrTbl.find(static_cast<int>(symbol._n_offset));
    return text != cOutput.cStrTbl.end() ? inlineNameKey(text->second) : nameKey(symbol);
}

// Made part of its callers, which run for every external name: a short text kept in a string table is rare.
[[gnu::always_inline]] inline uint64_t Linker::externalNameKey(const syment& symbol) const {
    if (Coff::needsString(symbol) && symbol._n_offset < cShortTableNames.size() &&
        cShortTableNames[symbol._n_offset]) [[unlikely]]
        return shortTableNameKey(symbol);
    return nameKey(symbol);
}

const syment* Linker::definitionOf(const syment& reference) const {
    return cExtSymDef.find(externalNameKey(reference));
}

bool Linker::buildExtSymDef(std::string& err) {
    auto makeSymbol = [&](syment& s, const std::string& name) {
        s = syment{};
        Coff::setName(s, cOutput.cStrTbl, name);
        s.n_sclass = C_EXT;
        cExtSymDef.insert(nameKey(s), &s);
    };
    makeSymbol(cCinitSym, "_cinit");
    if (cStackSet) {
        makeSymbol(cStackSym, "_stack");
        makeSymbol(cStksizeSym, "_stksize");
    }
    size_t expected = cDefinedNames;
    if (expected == 0) {
        for (const auto& coff : cCoff)
            expected += coff->cSymTbl.size();
        expected /= 2;
    }
    cExtSymDef.reserve(expected + 3);
    cExternalReferences.clear();
    cExternalReferences.reserve(cReferenceCount);
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        const std::vector<syment>& table = coff.cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (Coff::isExtReference(table[i]))
                cExternalReferences.push_back({static_cast<uint32_t>(input), static_cast<uint32_t>(i)});
            else if (Coff::isExtDefinition(table[i]) &&
                     !cExtSymDef.insert(externalNameKey(table[i]), &table[i])) {
                err = "symbol '" + printableText(nameOf(coff, table[i])) + "' has multiple definitions.";
                return false;
            }
        }
    }
    return true;
}

// The definitions found are kept in the order of the references, which the resolution after placement
// takes again.
bool Linker::buildExtRefDef(std::string& err) {
    cReferenceDefinitions.clear();
    for (const auto& [input, index] : cExternalReferences) {
        const Coff& coff = *cCoff[input];
        const syment& symbol = coff.cSymTbl[index];
        if (isSectionReference(coff, symbol))
            continue;
        const syment* definition = definitionOf(symbol);
        if (!definition) {
            err = "could not find definition of symbol '" + printableText(nameOf(coff, symbol)) +
                  "' in file '" + printableText(coff.cFileName) + "'.";
            return false;
        }
        cReferenceDefinitions.push_back(definition);
    }
    return true;
}

Memory& Linker::regionOf(const std::string& section) const {
    const Section* sec = findSection(section);
    ZEL_ASSERT("Linker", sec && sec->mem);
    return *sec->mem;
}

bool Linker::relocateSymbols(std::string& /*err*/) {
    if (cStackSet) {
        const Memory& stack = regionOf(cStackScnName);
        cStackSym.n_value = stack.getAllocatedStart(cStackScnName);
        cStksizeSym.n_value = stack.getAllocatedSize(cStackScnName);
    }
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const std::vector<Part>& parts = cParts[input];
        std::vector<syment>& table = cCoff[input]->cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            syment& s = table[i];
            if (!isRelocatable(s) || static_cast<size_t>(s.n_scnum) >= parts.size() || !parts[s.n_scnum].name)
                continue;
            const Part& part = parts[s.n_scnum];
            s.n_value += part.loadStart - part.base;
        }
    }
    return true;
}

bool Linker::relocateLineInfo(std::string& /*err*/) {
    forEachCodeLineTable([](size_t, const Part& part, std::vector<coff_lineno>& lines) {
        for (coff_lineno& line : lines)
            line.l_paddr += part.loadStart - part.base;
    });
    return true;
}

bool Linker::resolveExternals(std::string& err) {
    size_t resolved = 0;
    for (const auto& [input, index] : cExternalReferences) {
        const Coff& coff = *cCoff[input];
        syment& s = cCoff[input]->cSymTbl[index];
        if (!isSectionReference(coff, s)) {
            const syment* definition =
                resolved < cReferenceDefinitions.size() ? cReferenceDefinitions[resolved++] : definitionOf(s);
            if (!definition) {
                err = "could not resolve symbol '" + printableText(nameOf(coff, s)) + "' in file '" +
                      printableText(coff.cFileName) + "'.";
                return false;
            }
            s.n_value = definition->n_value;
            continue;
        }
        // Only sections of the inputs count: the linker's own sections cannot be referred to.
        std::string section = nameOf(coff, s).substr(1);
        if (!isInputSection(section)) {
            err = "could not resolve section reference '" + printableText(section) + "' in file '" +
                  printableText(coff.cFileName) + "'.";
            return false;
        }
        s.n_value = regionOf(section).getAllocatedStart(section);
    }
    return true;
}
