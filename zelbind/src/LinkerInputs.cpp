// Object files and libraries found along the search path, read and checked, and library members
// imported until no reference that a library can satisfy is left undefined.
#include "Linker.h"

#include "DirectoryListings.h"
#include "FileInfo.h"
#include "FileIo.h"
#include "SymbolWalk.h"
#include "TextInterner.h"
#include "UtDebug.h"
#include "UtMisc.h"

#include <cstring>
#include <iostream>
#include <string_view>

namespace {

// What locating the inputs reads ahead in all: beyond it, files are only looked up, and read one at a
// time when they are parsed.
constexpr uint64_t READ_AHEAD_BYTES = uint64_t{64} << 20;

std::string candidateIn(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

} // namespace

// Every name is located before any file is parsed, so that a missing file is reported before any other
// problem of the inputs. A name with a path is taken as written. A file is read whole where it is found,
// up to READ_AHEAD_BYTES in all: the bytes are kept in `contents` (when given), so that no file is looked
// up twice; a file that is found but cannot be read keeps no bytes, and reading it again reports why.
bool Linker::locateFiles(std::vector<std::string>& names, bool searchCurrentDir, std::string& err,
                         std::vector<FileBytes>* contents) {
    if (contents) {
        contents->clear();
        contents->resize(names.size());
    }
    uint64_t readAhead = 0;
    auto found = [&](size_t k, const std::string& candidate) {
        if (contents && readAhead < READ_AHEAD_BYTES && readWholeFile(candidate, (*contents)[k])) {
            readAhead += (*contents)[k].size();
            return true;
        }
        return FileInfo(candidate).fileExists();
    };
    DirectoryListings directories(&cDirectoryEntries);
    if (searchCurrentDir)
        directories.add(".");
    for (const std::string& directory : cLibPath)
        directories.add(directory);
    // Each name's first place is looked up before any file is read: the look-ups then follow each other
    // while the listings' index is at hand, instead of each coming after a file's reading.
    std::vector<std::optional<size_t>> firstPlaces(names.size());
    for (size_t k = 0; k < names.size(); ++k)
        if (!FileInfo::hasPath(names[k]))
            firstPlaces[k] = directories.nextPlace(names[k], 0);
    for (size_t k = 0; k < names.size(); ++k) {
        std::string& name = names[k];
        bool located = false;
        if (FileInfo::hasPath(name)) {
            located = found(k, name);
        } else {
            for (std::optional<size_t> place = firstPlaces[k]; place;
                 place = directories.nextPlace(name, *place + 1)) {
                std::string candidate = candidateIn(directories.directory(*place), name);
                if (found(k, candidate)) {
                    name = candidate;
                    located = true;
                    break;
                }
            }
        }
        if (!located) {
            err = "could not find file '" + printableText(name) + "'.";
            return false;
        }
    }
    return true;
}

void Linker::appendInput(std::unique_ptr<Coff> coff) {
    std::string key = coff->cFileName;
    for (int n = 2; cLoadKeys.find(key) >= 0; ++n)
        key = coff->cFileName + "#" + std::to_string(n);
    // The keys stay where they are as keys are added, so that the index may refer to them.
    cLoadKey.push_back(std::move(key));
    cLoadKeys.intern(cLoadKey.back());
    cActRecFunctionMet = cActRecFunctionMet || definesActRecFunction(*coff);
    cCoff.push_back(std::move(coff));
}

bool Linker::buildCoffs(std::string& err) {
    if (cObjectFile.empty()) {
        err = "no input object files specified.";
        return false;
    }
    std::vector<FileBytes> contents;
    if (!locateFiles(cObjectFile, true, err, &contents))
        return false;
    cCoff.reserve(cObjectFile.size());
    // Reading and checking report their own errors.
    for (size_t k = 0; k < cObjectFile.size(); ++k) {
        const std::string& name = cObjectFile[k];
        const FileBytes bytes = std::move(contents[k]);
        cObjectRead.push_back(bytes.identity());
        std::unique_ptr<Coff> coff(bytes.empty() ? Coff::make(name)
                                                 : Coff::make(ByteView(bytes.data(), bytes.size()), 0, name));
        if (!coff || !coff->verify())
            return false;
        if (!cZeroFill.take(*coff) || !verifySymbolWalk(*coff))
            return false;
        appendInput(std::move(coff));
    }
    return true;
}

bool Linker::buildLibs(std::string& err) {
    std::vector<FileBytes> contents;
    if (!locateFiles(cLibraryFile, false, err, &contents))
        return false;
    for (size_t k = 0; k < cLibraryFile.size(); ++k) {
        const std::string& name = cLibraryFile[k];
        const FileBytes bytes = std::move(contents[k]);
        cLibraryRead.push_back(bytes.identity());
        std::unique_ptr<Archive> library(
            bytes.empty() ? Archive::make(name) : Archive::make(ByteView(bytes.data(), bytes.size()), name));
        if (!library)
            return false;
        if (!cZeroFill.take(*library))
            return false;
        cArchives.push_back(std::move(library));
    }
    return true;
}

namespace {

// Every external name that a library defines, with the member of the library listed first among those
// that define it, by the name's number in the link.
class LibraryIndex {
public:
    LibraryIndex(const std::vector<std::unique_ptr<Archive>>& libraries, TextPool& names) {
        for (const auto& library : libraries) {
            for (const auto& [name, member] : library->cSymbols) {
                const uint32_t number = names.internLasting(name);
                if (number >= cMembers.size())
                    cMembers.resize(names.size(), nullptr);
                if (!cMembers[number])
                    cMembers[number] = member;
            }
        }
    }

    // The member that defines the name, or null.
    Coff* memberDefining(uint32_t name) const { return name < cMembers.size() ? cMembers[name] : nullptr; }

private:
    std::vector<Coff*> cMembers;
};

// The import's view of the inputs: the names defined so far, and the undefined referenced names that
// some library defines, in byte order. Each import adds one member's names; nothing is rebuilt. Names
// are the numbers the inputs' names got when the inputs were taken in.
class ImportState {
public:
    ImportState(const LibraryIndex& libraries, LinkNames& names)
        : cLibraries(libraries), cNames(names), cWanted(ByText{names}) {}

    // The inputs' definitions first, then their references: a name that one input refers to and a later
    // one defines is not missing. One walk over the tables takes both; the referenced names wait in a
    // list until every definition is in.
    void addAll(size_t inputs) {
        cReferenced.clear();
        for (size_t input = 0; input < inputs; ++input)
            addSymbols(input);
        addReferenced();
    }
    void add(size_t input) {
        cReferenced.clear();
        addSymbols(input);
        addReferenced();
    }

    bool empty() const { return cWanted.empty(); }
    uint32_t first() const { return *cWanted.begin(); }
    // The member imported for the name defines it; the name is never asked for again.
    void served(uint32_t name) { unwant(name); }
    Coff* memberDefining(uint32_t name) const { return cLibraries.memberDefining(name); }
    // How many distinct external names the inputs define.
    size_t definedCount() const { return cDefinedCount; }
    // How many external references the inputs hold.
    size_t referenceCount() const { return cReferenceCount; }

private:
    struct ByText {
        const LinkNames& names;
        bool operator()(uint32_t a, uint32_t b) const { return names.text(a) < names.text(b); }
    };

    bool isDefined(uint32_t name) const { return name < cDefined.size() && cDefined[name]; }
    // The input's definitions are taken; the names it refers to wait in cReferenced, in the table's
    // order.
    void addSymbols(size_t input) {
        const std::vector<syment>& table = cNames.input(input).cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (Coff::isExtReference(table[i]))
                cReferenced.push_back(cNames.numberOf(input, table[i]));
            else if (Coff::isExtDefinition(table[i]))
                addDefinition(cNames.numberOf(input, table[i]));
        }
    }
    void addReferenced() {
        cReferenceCount += cReferenced.size();
        for (uint32_t name : cReferenced)
            if (!isDefined(name) && !isWanted(name) && memberDefining(name))
                want(name);
    }
    void addDefinition(uint32_t name) {
        if (isDefined(name))
            return;
        if (name >= cDefined.size())
            cDefined.resize(std::max<size_t>(name + 1, cNames.size()), false);
        cDefined[name] = true;
        ++cDefinedCount;
        unwant(name);
    }
    // Whether a name is wanted is told by a flag per name, so that the ordered set of wanted names is
    // searched, by text, only for the names it holds.
    bool isWanted(uint32_t name) const { return name < cIsWanted.size() && cIsWanted[name]; }
    void want(uint32_t name) {
        if (name >= cIsWanted.size())
            cIsWanted.resize(std::max<size_t>(name + 1, cNames.size()), false);
        cIsWanted[name] = true;
        cWanted.insert(name);
    }
    void unwant(uint32_t name) {
        if (!isWanted(name))
            return;
        cIsWanted[name] = false;
        cWanted.erase(name);
    }

    const LibraryIndex& cLibraries;
    LinkNames& cNames;
    std::vector<bool> cDefined;
    size_t cDefinedCount = 0;
    size_t cReferenceCount = 0;
    std::vector<bool> cIsWanted;
    std::set<uint32_t, ByText> cWanted;
    std::vector<uint32_t> cReferenced;
};

} // namespace

// One member per pass, for the missing name first in byte order that any library defines: the members
// then come in the same order whatever the order of the libraries' indexes, and a member imported for
// one name may define the next. A member is taken once, so it is moved out of its library rather than
// copied.
bool Linker::importLibraryMembers(std::string& /*err*/) {
    if (cArchives.empty())
        return true;
    const bool trace = static_cast<bool>(Debug("Linker::importLibraryMembers"));
    cNames.numberNewInputs();
    const LibraryIndex libraries(cArchives, cNames.pool());
    ImportState state(libraries, cNames);
    state.addAll(cCoff.size());
    // A member defines every name its library's index gives it, so it is never wanted again; one whose
    // definitions the linker's walk does not see as the index does would be, for ever. It is taken once,
    // and the names it was to define stay undefined.
    std::unordered_set<const Coff*> imported;
    while (!state.empty()) {
        const uint32_t name = state.first();
        Coff* source = state.memberDefining(name);
        if (!imported.insert(source).second) {
            state.served(name);
            continue;
        }
        std::unique_ptr<Coff> member = std::make_unique<Coff>(std::move(*source));
        // A member is read but never checked by its library; its indexes are trusted from here on.
        if (!member->verify() || !verifySymbolWalk(*member))
            return false;
        if (trace)
            std::cout << "Linker::importLibraryMembers() - '" << printableText(cNames.text(name))
                      << "' from member '" << printableText(member->cFileName) << "'" << std::endl;
        appendInput(std::move(member));
        cNames.numberNewInputs();
        state.add(cCoff.size() - 1);
        state.served(name);
    }
    cDefinedNames = state.definedCount();
    cReferenceCount = state.referenceCount();
    return true;
}
