// Object files and libraries found along the search path, read and checked, and library members
// imported until no reference that a library can satisfy is left undefined.
#include "Linker.h"

#include "DirectoryListings.h"
#include "FileInfo.h"
#include "SymbolWalk.h"
#include "UtDebug.h"

#include <cstring>
#include <iostream>
#include <string_view>

namespace {

std::string candidateIn(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

} // namespace

// Every name is located before any file is read, so that a missing file is reported before any other
// problem of the inputs. A name with a path is taken as written.
bool Linker::locateFiles(std::vector<std::string>& names, bool searchCurrentDir, std::string& err) const {
    DirectoryListings directories;
    if (searchCurrentDir)
        directories.add(".");
    for (const std::string& directory : cLibPath)
        directories.add(directory);
    for (std::string& name : names) {
        bool found = false;
        if (FileInfo(name).hasPath()) {
            found = FileInfo(name).fileExists();
        } else {
            for (size_t place : directories.mayHold(name)) {
                std::string candidate = candidateIn(directories.directory(place), name);
                if (FileInfo(candidate).fileExists()) {
                    name = candidate;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            err = "could not find file '" + name + "'.";
            return false;
        }
    }
    return true;
}

void Linker::appendInput(std::unique_ptr<Coff> coff) {
    std::string key = coff->cFileName;
    for (int n = 2; cLoadKeys.count(key); ++n)
        key = coff->cFileName + "#" + std::to_string(n);
    cLoadKeys.insert(key);
    cLoadKey.push_back(key);
    cCoff.push_back(std::move(coff));
}

bool Linker::buildCoffs(std::string& err) {
    if (cObjectFile.empty()) {
        err = "no input object files specified.";
        return false;
    }
    if (!locateFiles(cObjectFile, true, err))
        return false;
    // Reading and checking report their own errors.
    for (const std::string& name : cObjectFile) {
        std::unique_ptr<Coff> coff(Coff::make(name));
        if (!coff || !coff->verify())
            return false;
        if (!cZeroFill.take(*coff) || !verifySymbolWalk(*coff))
            return false;
        appendInput(std::move(coff));
    }
    return true;
}

bool Linker::buildLibs(std::string& err) {
    if (!locateFiles(cLibraryFile, false, err))
        return false;
    for (const std::string& name : cLibraryFile) {
        std::unique_ptr<Archive> library(Archive::make(name));
        if (!library)
            return false;
        if (!cZeroFill.take(*library))
            return false;
        cArchives.push_back(std::move(library));
    }
    return true;
}

namespace {

// A symbol's name as a view into the model that holds it: the inline field or the string-table entry.
std::string_view nameView(const Coff& coff, const syment& s) {
    if (!Coff::needsString(s))
        return std::string_view(s._n_name, strnlen(s._n_name, 8));
    auto text = coff.cStrTbl.find(static_cast<int>(s._n_offset));
    if (text == coff.cStrTbl.end())
        Coff::getName(s, coff.cStrTbl); // the reader's fatal report
    return text->second;
}

// The import's view of the inputs: the names defined so far, and the undefined referenced names that
// some library defines, in byte order. Each import adds one member's names; nothing is rebuilt. The
// names are views into the inputs, which live as long as the link.
class ImportState {
public:
    ImportState(const std::vector<std::unique_ptr<Archive>>& libraries, size_t symbols)
        : cLibraries(libraries) {
        cDefined.reserve(symbols);
    }

    void add(const Coff& coff) {
        const std::vector<syment>& table = coff.cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::isExtDefinition(table[i]))
                continue;
            std::string_view name = nameView(coff, table[i]);
            if (cDefined.insert(name).second && !cWanted.empty())
                cWanted.erase(name);
        }
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::isExtReference(table[i]))
                continue;
            std::string_view name = nameView(coff, table[i]);
            if (!cDefined.count(name) && !cWanted.count(name) && libraryDefining(std::string(name)))
                cWanted.insert(name);
        }
    }

    bool empty() const { return cWanted.empty(); }
    std::string first() const { return std::string(*cWanted.begin()); }
    // The member imported for `name` defines it; the name is never asked for again.
    void served(const std::string& name) { cWanted.erase(name); }

    // The library listed first among those that define `name`.
    Archive* libraryDefining(const std::string& name) const {
        for (const auto& library : cLibraries)
            if (library->hasExtDefinition(name))
                return library.get();
        return nullptr;
    }

private:
    const std::vector<std::unique_ptr<Archive>>& cLibraries;
    std::unordered_set<std::string_view> cDefined;
    std::set<std::string_view> cWanted;
};

} // namespace

// One member per pass, for the missing name first in byte order that any library defines: the members
// then come in the same order whatever the order of the libraries' indexes, and a member imported for
// one name may define the next.
bool Linker::importLibraryMembers(std::string& /*err*/) {
    if (cArchives.empty())
        return true;
    Debug trace("Linker::importLibraryMembers");
    size_t symbols = 0;
    for (const auto& coff : cCoff)
        symbols += coff->cSymTbl.size();
    ImportState state(cArchives, symbols);
    for (const auto& coff : cCoff)
        state.add(*coff);
    // A member defines every name its library's index gives it, so it is never wanted again; one whose
    // definitions the linker's walk does not see as the index does would be, for ever. It is taken once,
    // and the names it was to define stay undefined.
    std::unordered_set<const Coff*> imported;
    while (!state.empty()) {
        const std::string name = state.first();
        const Archive& library = *state.libraryDefining(name);
        if (!imported.insert(library.cSymbols.at(name)).second) {
            state.served(name);
            continue;
        }
        std::unique_ptr<Coff> member(library.getCoff(name));
        // A member is read but never checked by its library; its indexes are trusted from here on.
        if (!member->verify() || !verifySymbolWalk(*member))
            return false;
        if (trace)
            std::cout << "Linker::importLibraryMembers() - '" << name << "' from member '"
                      << member->cFileName << "'" << std::endl;
        state.add(*member);
        state.served(name);
        appendInput(std::move(member));
    }
    return true;
}
