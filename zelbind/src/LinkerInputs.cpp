// Object files and libraries found along the search path, read and checked, and library members
// imported until no reference that a library can satisfy is left undefined.
#include "Linker.h"

#include "DirectoryListings.h"
#include "FileInfo.h"
#include "ReadBudget.h"
#include "SymbolWalk.h"
#include "UtDebug.h"
#include "UtError.h"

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

namespace {

// The reader takes an aux entry of no known kind for a symbol, and checks it as one; the linker steps over
// every symbol's n_numaux entries. Where the two disagree, the linker would take an entry for a symbol
// that nothing checked: it gets the checks of a symbol here, with the checker's messages.
bool verifySymbolWalk(const Coff& coff) {
    const std::vector<syment>& table = coff.cSymTbl;
    bool sound = true;
    auto fail = [&](size_t i, const char* what) {
        Error::report(Error::error, "Coff::verify()",
                      "Coff file '" + coff.cFileName + "' symbol[" + std::to_string(i) + "] has an invalid " +
                          what + ".");
        sound = false;
    };
    for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
        if (i >= coff.cAuxType.size() || coff.cAuxType[i] == AUX_NONE)
            continue;
        const syment& s = table[i];
        const int scnum = s.n_scnum;
        if (scnum != 0 && scnum != -1 && scnum != -2 && !coff.cScnNum.count(scnum))
            fail(i, "n_scnum");
        if (Coff::needsString(s) && !coff.cStrTbl.count(static_cast<int>(s._n_offset)))
            fail(i, "n_offset");
    }
    return sound;
}

// The contents that reading gave a section without bytes in the file: zeros, as many as its size.
uint64_t zeroFilledBytes(const Coff& coff) {
    uint64_t bytes = 0;
    for (const auto& [name, h] : coff.cScnHdr)
        if (h.s_scnptr == 0)
            bytes += h.s_size;
    return bytes;
}

// Each file's reader holds its zero-filled contents to a cap, but a link reads any number of files:
// together they are held to the cap of one library.
class ZeroFillBudget {
public:
    // False, after the reader's report for that file, when `coff` takes more than is left.
    bool take(const Coff& coff, const std::string& library = "") {
        uint64_t bytes = zeroFilledBytes(coff);
        if (bytes <= cLeft) {
            cLeft -= bytes;
            return true;
        }
        Error::report(Error::error, "Coff::make()",
                      "Coff file '" + coff.cFileName + "' could not read raw data.");
        if (!library.empty())
            Error::report(Error::error, "Archive::make()",
                          "Could not build member '" + coff.cFileName + "' in library file '" + library +
                              "'. ");
        cLeft = 0;
        return false;
    }

private:
    uint64_t cLeft = ReadBudget::LIBRARY_ZERO_FILL;
};

// An object read for the link: within the budget and sound. The checks report their own errors.
bool acceptObject(const Coff& coff, ZeroFillBudget& zeroFill) {
    return zeroFill.take(coff) && coff.verify() && verifySymbolWalk(coff);
}

bool acceptLibrary(const Archive& library, ZeroFillBudget& zeroFill) {
    for (const auto& member : library.cObjects)
        if (!zeroFill.take(*member, library.cFileName))
            return false;
    return true;
}

} // namespace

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
    ZeroFillBudget zeroFill;
    for (const std::string& name : cObjectFile) {
        std::unique_ptr<Coff> coff(Coff::make(name));
        if (!coff || !acceptObject(*coff, zeroFill))
            return false;
        appendInput(std::move(coff));
    }
    return true;
}

bool Linker::buildLibs(std::string& err) {
    if (!locateFiles(cLibraryFile, false, err))
        return false;
    ZeroFillBudget zeroFill;
    for (const auto& coff : cCoff)
        (void)zeroFill.take(*coff);
    for (const std::string& name : cLibraryFile) {
        std::unique_ptr<Archive> library(Archive::make(name));
        if (!library || !acceptLibrary(*library, zeroFill))
            return false;
        cArchives.push_back(std::move(library));
    }
    return true;
}

bool Linker::linkInMemory(std::vector<std::unique_ptr<Coff>> objects,
                          std::vector<std::unique_ptr<Archive>> libraries, std::string& err) {
    if (cOutputFile.empty())
        cOutputFile = "a.out";
    if (objects.empty()) {
        err = "no input object files specified.";
        return false;
    }
    ZeroFillBudget zeroFill;
    for (auto& coff : objects) {
        if (!acceptObject(*coff, zeroFill))
            return false;
        appendInput(std::move(coff));
    }
    for (auto& library : libraries) {
        if (!acceptLibrary(*library, zeroFill))
            return false;
        cArchives.push_back(std::move(library));
    }
    return linkInputs(err) && buildExecutable(err);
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
