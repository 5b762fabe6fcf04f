// Names and values of symbols: one string table for all inputs and the executable, the external
// definitions and references, and the relocation of symbol values and line numbers to where placement
// put each file's part of each section.
#include "Linker.h"

#include "SymbolWalk.h"
#include "UtAssert.h"
#include "UtError.h"

#include <algorithm>
#include <cstring>

std::string Linker::nameOf(const Coff& coff, const syment& symbol) const {
    return Coff::getName(symbol, coff.cStrTbl);
}

namespace {

// A name of the merged string tables as one number: the 8 bytes of the name field, inline names
// zero-filled after their end. Every text stands once in the merged table, so two symbols have the same
// name exactly when they have the same key.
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

bool isInline(const syment& s, const char* name) {
    return !Coff::needsString(s) && std::strncmp(s._n_name, name, 8) == 0;
}

// The new key of `old`, or nothing when the input's table has no such key.
bool newKeyOf(const Linker::KeyMap& keys, uint32_t old, uint32_t& key) {
    auto it = std::lower_bound(keys.begin(), keys.end(), std::pair<uint32_t, uint32_t>(old, 0));
    if (it == keys.end() || it->first != old)
        return false;
    key = it->second;
    return true;
}

} // namespace

// Every string of every input, once, in byte order. Each input then names its long names by their keys
// in the merged table and keeps its own strings under those keys, so that its names are still looked up
// in a table of its own size. One sort of all occurrences gives both the layout and every input's new
// keys.
void Linker::mergeStringTbls() {
    // The first 16 bytes ride along as numbers that compare in byte order, so that most comparisons of
    // the sort never touch the strings.
    struct Occurrence {
        uint64_t high, low;
        const std::string* text;
        uint32_t input;
        uint32_t key;
    };
    auto prefix = [](const std::string& text, size_t from) {
        uint64_t value = 0;
        for (size_t k = 0; k < 8; ++k)
            value = value << 8 | (from + k < text.size() ? static_cast<uint8_t>(text[from + k]) : 0u);
        return value;
    };
    std::vector<Occurrence> all;
    for (size_t input = 0; input < cCoff.size(); ++input)
        for (const auto& [key, text] : cCoff[input]->cStrTbl)
            all.push_back({prefix(text, 0), prefix(text, 8), &text, static_cast<uint32_t>(input),
                           static_cast<uint32_t>(key)});
    std::sort(all.begin(), all.end(), [](const Occurrence& a, const Occurrence& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return a.text->size() > 16 && b.text->size() > 16
                   ? a.text->compare(16, std::string::npos, *b.text, 16) < 0
                   : a.text->size() < b.text->size();
    });
    std::vector<KeyMap> keys(cCoff.size());
    uint32_t offset = 4;
    const std::string* previous = nullptr;
    uint32_t current = 0;
    for (const Occurrence& occurrence : all) {
        if (!previous || *previous != *occurrence.text) {
            current = offset;
            cOutput.cStrTbl.emplace_hint(cOutput.cStrTbl.end(), static_cast<int>(offset), *occurrence.text);
            if (!occurrence.text->empty() && (*occurrence.text)[0] == '.')
                cDotNames.insert(offset);
            offset += static_cast<uint32_t>(occurrence.text->size()) + 1;
            previous = occurrence.text;
        }
        keys[occurrence.input].emplace_back(occurrence.key, current);
    }
    for (size_t input = 0; input < cCoff.size(); ++input) {
        std::sort(keys[input].begin(), keys[input].end());
        replaceStringTbl(*cCoff[input], keys[input]);
    }
    cStringsMerged = true;
    // Section names that the output's headers will name by key.
    for (const auto& coff : cCoff)
        for (const auto& [name, h] : coff->cScnHdr)
            if (Coff::needsString(h))
                cOutputStringKey.try_emplace(name, h._s_offset);
}

void Linker::replaceStringTbl(Coff& coff, const KeyMap& keys) {
    // A key that the input's table lacks gets the reader's fatal report for that name. The records are
    // packed: their fields are read and written by value.
    uint32_t key = 0;
    for (auto& [name, h] : coff.cScnHdr) {
        if (!Coff::needsString(h))
            continue;
        if (!newKeyOf(keys, h._s_offset, key))
            Coff::getName(h, coff.cStrTbl);
        h._s_offset = key;
    }
    std::vector<syment>& symbols = coff.cSymTbl;
    for (size_t i = 0; i < symbols.size(); i = nextSymbol(symbols, i)) {
        syment& s = symbols[i];
        if (isInline(s, ".file")) {
            // A .file entry whose auxiliary entry is missing names no source file.
            if (syment* slot = auxEntry(symbols, i, 1)) {
                aux_file file = auxOf<aux_file>(*slot);
                if (!newKeyOf(keys, file.x_offset, key))
                    Coff::getName(file, coff.cStrTbl);
                file.x_offset = key;
                *slot = slotOf(file);
            }
        } else if (Coff::needsString(s)) {
            if (!newKeyOf(keys, s._n_offset, key))
                Coff::getName(s, coff.cStrTbl);
            s._n_offset = key;
        }
    }
    // The strings move to their new keys; a text that the input holds twice stays once.
    Coff::StringTable table;
    for (auto it = coff.cStrTbl.begin(); it != coff.cStrTbl.end();) {
        auto node = coff.cStrTbl.extract(it++);
        uint32_t key = 0;
        newKeyOf(keys, static_cast<uint32_t>(node.key()), key);
        node.key() = static_cast<int>(key);
        table.insert(std::move(node));
    }
    coff.cStrTbl = std::move(table);
}

// A name added after the merge goes behind the table's last string; equal texts are not looked for.
uint32_t Linker::appendString(const std::string& text) {
    uint32_t key = 4;
    if (!cOutput.cStrTbl.empty()) {
        const auto& last = *cOutput.cStrTbl.rbegin();
        key = static_cast<uint32_t>(last.first) + static_cast<uint32_t>(last.second.size()) + 1;
    }
    cOutput.cStrTbl.emplace_hint(cOutput.cStrTbl.end(), static_cast<int>(key), text);
    cOutputStringKey.try_emplace(text, key);
    return key;
}

void Linker::nameHeader(scnhdr& h, const std::string& name) {
    if (name.size() <= 8) {
        Coff::setName(h, cOutput.cStrTbl, name);
        return;
    }
    auto key = cOutputStringKey.find(name);
    if (key == cOutputStringKey.end())
        Error::report(Error::error, "Coff::setName()",
                      "Could not find section name '" + name + "' in string table.", true);
    h._s_zeroes = 0;
    h._s_offset = key->second;
}

bool Linker::isSectionReference(const Coff& coff, const syment& s) const {
    if (!Coff::needsString(s))
        return s._n_name[0] == '.';
    if (cStringsMerged)
        return cDotNames.count(s._n_offset) != 0;
    auto text = coff.cStrTbl.find(static_cast<int>(s._n_offset));
    return text != coff.cStrTbl.end() && !text->second.empty() && text->second[0] == '.';
}

const syment* Linker::definitionOf(const syment& reference) const {
    return cExtSymDef.find(nameKey(reference));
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
    size_t symbols = 0;
    for (const auto& coff : cCoff)
        symbols += coff->cSymTbl.size();
    cExtSymDef.reserve(symbols / 2);
    for (const auto& coff : cCoff) {
        const std::vector<syment>& table = coff->cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (Coff::isExtDefinition(table[i]) && !cExtSymDef.insert(nameKey(table[i]), &table[i])) {
                err = "symbol '" + nameOf(*coff, table[i]) + "' has multiple definitions.";
                return false;
            }
        }
    }
    return true;
}

bool Linker::buildExtRefDef(std::string& err) {
    for (const auto& coff : cCoff) {
        const std::vector<syment>& table = coff->cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::isExtReference(table[i]) || isSectionReference(*coff, table[i]))
                continue;
            if (!definitionOf(table[i])) {
                err = "could not find definition of symbol '" + nameOf(*coff, table[i]) + "' in file '" +
                      coff->cFileName + "'.";
                return false;
            }
        }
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
    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        for (const Part& part : cParts[input]) {
            if (!part.name || part.kind != Coff::code)
                continue;
            auto lines = coff.cLineNum.find(*part.name);
            if (lines == coff.cLineNum.end())
                continue;
            for (coff_lineno& line : lines->second)
                line.l_paddr += part.loadStart - part.base;
        }
    }
    return true;
}

bool Linker::resolveExternals(std::string& err) {
    for (const auto& coff : cCoff) {
        std::vector<syment>& table = coff->cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            syment& s = table[i];
            if (!Coff::isExtReference(s))
                continue;
            if (!isSectionReference(*coff, s)) {
                const syment* definition = definitionOf(s);
                if (!definition) {
                    err = "could not resolve symbol '" + nameOf(*coff, s) + "' in file '" + coff->cFileName +
                          "'.";
                    return false;
                }
                s.n_value = definition->n_value;
                continue;
            }
            // Only sections of the inputs count: the linker's own sections cannot be referred to.
            std::string section = nameOf(*coff, s).substr(1);
            if (!isInputSection(section)) {
                err = "could not resolve section reference '" + section + "' in file '" + coff->cFileName +
                      "'.";
                return false;
            }
            s.n_value = regionOf(section).getAllocatedStart(section);
        }
    }
    return true;
}
