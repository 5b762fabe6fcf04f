// Names and values of symbols: one string table for all inputs and the executable, the external
// definitions and references, and the relocation of symbol values and line numbers to where placement
// put each file's part of each section.
#include "Linker.h"

#include "SymbolWalk.h"
#include "UtAssert.h"
#include "UtError.h"

#include <algorithm>
#include <functional>

namespace {

const scnhdr& headerOf(const Coff& coff, const std::string& name) {
    static const scnhdr none{};
    auto it = coff.cScnHdr.find(name);
    return it == coff.cScnHdr.end() ? none : it->second;
}

} // namespace

const Coff::StringTable& Linker::stringsOf(const Coff& coff) const {
    return cStringsMerged ? cOutput.cStrTbl : coff.cStrTbl;
}

std::string Linker::nameOf(const Coff& coff, const syment& symbol) const {
    return Coff::getName(symbol, stringsOf(coff));
}

// Every string of every input, once, in byte order; the inputs' long names then name the merged table,
// which serves every input from here on (it is not copied into each of them).
void Linker::mergeStringTbls() {
    std::vector<const std::string*> all;
    for (const auto& coff : cCoff)
        for (const auto& entry : coff->cStrTbl)
            all.push_back(&entry.second);
    std::sort(all.begin(), all.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const std::string* a, const std::string* b) { return *a == *b; }),
              all.end());
    uint32_t offset = 4;
    for (const std::string* text : all) {
        cOutput.cStrTbl.emplace(static_cast<int>(offset), *text);
        cOutputStringKey.emplace(*text, offset);
        offset += static_cast<uint32_t>(text->size()) + 1;
    }
    for (const auto& coff : cCoff)
        replaceStringTbl(*coff, cOutputStringKey);
    cStringsMerged = true;
}

void Linker::replaceStringTbl(Coff& coff, const std::unordered_map<std::string, uint32_t>& offsets) {
    for (auto& [name, h] : coff.cScnHdr)
        if (Coff::needsString(h))
            h._s_offset = offsets.at(Coff::getName(h, coff.cStrTbl));
    std::vector<syment>& table = coff.cSymTbl;
    for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
        syment& s = table[i];
        std::string name = Coff::getName(s, coff.cStrTbl);
        if (name == ".file") {
            // A .file entry whose auxiliary entry is missing names no source file.
            if (syment* slot = auxEntry(table, i, 1)) {
                aux_file file = auxOf<aux_file>(*slot);
                file.x_offset = offsets.at(Coff::getName(file, coff.cStrTbl));
                *slot = slotOf(file);
            }
        } else if (Coff::needsString(s)) {
            s._n_offset = offsets.at(name);
        }
    }
    coff.cStrTbl.clear();
}

// A name added after the merge goes behind the table's last string; equal texts are not looked for.
uint32_t Linker::appendString(const std::string& text) {
    uint32_t key = 4;
    if (!cOutput.cStrTbl.empty()) {
        const auto& last = *cOutput.cStrTbl.rbegin();
        key = static_cast<uint32_t>(last.first) + static_cast<uint32_t>(last.second.size()) + 1;
    }
    cOutput.cStrTbl.emplace(static_cast<int>(key), text);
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

bool Linker::buildExtSymDef(std::string& err) {
    auto makeSymbol = [&](syment& s, const std::string& name) {
        s = syment{};
        Coff::setName(s, cOutput.cStrTbl, name);
        s.n_sclass = C_EXT;
        cExtSymDef.emplace(name, &s);
    };
    makeSymbol(cCinitSym, "_cinit");
    if (cStackSet) {
        makeSymbol(cStackSym, "_stack");
        makeSymbol(cStksizeSym, "_stksize");
    }
    for (const auto& coff : cCoff) {
        const std::vector<syment>& table = coff->cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::isExtDefinition(table[i]))
                continue;
            std::string name = nameOf(*coff, table[i]);
            if (!cExtSymDef.emplace(name, &table[i]).second) {
                err = "symbol '" + name + "' has multiple definitions.";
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
            if (!Coff::isExtReference(table[i]))
                continue;
            std::string name = nameOf(*coff, table[i]);
            if (!name.empty() && name[0] == '.')
                continue;
            auto definition = cExtSymDef.find(name);
            if (definition == cExtSymDef.end()) {
                err = "could not find definition of symbol '" + name + "' in file '" + coff->cFileName + "'.";
                return false;
            }
            cExtRefDef.emplace(&table[i], definition->second);
        }
    }
    return true;
}

Memory& Linker::regionOf(const std::string& section) const {
    auto mem = cScnMem.find(section);
    ZEL_ASSERT("Linker", mem != cScnMem.end());
    return *mem->second;
}

namespace {

// Per section number of one input: how far its part of the section moved, in locations.
std::vector<std::pair<bool, uint32_t>>
sectionMoves(const Coff& coff, const std::string& key,
             const std::function<Memory&(const std::string&)>& regionOf) {
    int highest = coff.cScnNum.empty() ? 0 : coff.cScnNum.rbegin()->first;
    std::vector<std::pair<bool, uint32_t>> moves(static_cast<size_t>(std::max(highest, 0)) + 1, {false, 0});
    for (const auto& [number, name] : coff.cScnNum) {
        if (number < 0)
            continue;
        uint32_t base = headerOf(coff, name).s_paddr;
        uint32_t load = regionOf(name).getLoadedStart(key, name);
        moves[number] = {true, load - base};
    }
    return moves;
}

} // namespace

bool Linker::relocateSymbols(std::string& /*err*/) {
    if (cStackSet) {
        const Memory& stack = regionOf(cStackScnName);
        cStackSym.n_value = stack.getAllocatedStart(cStackScnName);
        cStksizeSym.n_value = stack.getAllocatedSize(cStackScnName);
    }
    auto region = [this](const std::string& name) -> Memory& { return regionOf(name); };
    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        auto moves = sectionMoves(coff, cLoadKey[input], region);
        std::vector<syment>& table = coff.cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            syment& s = table[i];
            if (!isRelocatable(s) || static_cast<size_t>(s.n_scnum) >= moves.size() ||
                !moves[s.n_scnum].first)
                continue;
            s.n_value += moves[s.n_scnum].second;
        }
    }
    return true;
}

bool Linker::relocateLineInfo(std::string& /*err*/) {
    auto region = [this](const std::string& name) -> Memory& { return regionOf(name); };
    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        auto moves = sectionMoves(coff, cLoadKey[input], region);
        for (const auto& [number, name] : coff.cScnNum) {
            if (number < 0 || cScnType[name] != Coff::code)
                continue;
            auto lines = coff.cLineNum.find(name);
            if (lines == coff.cLineNum.end())
                continue;
            for (coff_lineno& line : lines->second)
                line.l_paddr += moves[number].second;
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
            std::string name = nameOf(*coff, s);
            if (name.empty() || name[0] != '.') {
                auto definition = cExtSymDef.find(name);
                if (definition == cExtSymDef.end()) {
                    err = "could not resolve symbol '" + name + "' in file '" + coff->cFileName + "'.";
                    return false;
                }
                s.n_value = definition->second->n_value;
                continue;
            }
            // Only sections of the inputs count: the linker's own sections cannot be referred to.
            std::string section = name.substr(1);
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
