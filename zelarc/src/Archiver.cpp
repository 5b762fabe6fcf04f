#include "Archiver.h"

#include "ArFile.h"
#include "Coff.h"
#include "FileInfo.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using MemberList = Archive::MemberList;

// The members of a library by name, each name's members in library order, so that every name on the
// command line is found with one hashed lookup instead of a walk over the library.
class MemberIndex {
public:
    explicit MemberIndex(MemberList& members) {
        cByName.reserve(members.size());
        for (auto it = members.begin(); it != members.end(); ++it)
            add(it);
    }

    void add(MemberList::iterator member) { cByName[(*member)->cFileName].push_back(member); }

    // The first member of that name, or null.
    const MemberList::iterator* first(const std::string& name) const {
        auto found = cByName.find(name);
        return found == cByName.end() || found->second.empty() ? nullptr : &found->second.front();
    }

    // A name is almost always held by one member, so its list is short and removal from its front cheap.
    void removeFirst(const std::string& name) {
        std::vector<MemberList::iterator>& sameName = cByName.at(name);
        sameName.erase(sameName.begin());
    }

private:
    std::unordered_map<std::string, std::vector<MemberList::iterator>> cByName;
};

void reportNotMember(const char* where, const std::string& name, const std::string& library) {
    Error::report(Error::error, where,
                  "'" + printableText(name) + "' is not a member of library '" + printableText(library) +
                      "'.");
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

bool isDriveName(const std::string& name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The first folder on the way to `path` that is a symbolic link, or empty.
std::string linkedFolderOf(const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::error_code ignored;
        if (slash > 0 && std::filesystem::is_symlink(path.substr(0, slash), ignored))
            return path.substr(0, slash);
    }
    return std::string();
}

bool hasParentPart(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

const char* commandName(ArParserClient::Command cmd) {
    switch (cmd) {
    case ArParserClient::Create:
        return "cmdCreate";
    case ArParserClient::List:
        return "cmdList";
    case ArParserClient::Delete:
        return "cmdDelete";
    case ArParserClient::Replace:
        return "cmdReplace";
    case ArParserClient::Extract:
        return "cmdExtract";
    }
    return "undefined";
}

} // namespace

bool Archiver::AddCommand(Command cmd, std::string library, std::list<std::string> members,
                          std::string& /*err*/) {
    if (cHasCmd)
        return false;
    cCmd = cmd;
    cArchive = std::move(library);
    cMembers = std::move(members);
    cHasCmd = true;
    return true;
}

bool Archiver::run() {
    if (!cHasCmd)
        return false;
    switch (cCmd) {
    case Create:
        return cmdCreate();
    case List:
        return cmdList();
    case Delete:
        return cmdDelete();
    case Replace:
        return cmdReplace();
    case Extract:
        return cmdExtract();
    }
    return false;
}

void Archiver::print(std::ostream& out) const {
    out << "Archiver:" << std::endl;
    out << "  cCmd=" << commandName(cCmd) << std::endl;
    out << "  cArchive=" << printableText(cArchive) << std::endl;
    out << "  cMembers=";
    for (const std::string& member : cMembers)
        out << " '" << printableText(member) << "'";
    out << std::endl;
    out << "  cHasCmd=" << cHasCmd << std::endl;
}

std::string Archiver::storedName(const std::string& given) {
    std::string name = given;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string Archiver::extractedName(const std::string& stored) {
    return FileInfo::nativeName(stored);
}

bool Archiver::isSafeToExtract(const std::string& stored) {
    bool absolute = !stored.empty() && FileInfo::isSeparator(stored[0]);
    return !absolute && !isDriveName(stored) && !hasParentPart(stored);
}

std::string Archiver::listingLine(const std::string& name, uint32_t size, int64_t timeStamp) {
    std::string date;
    if (!ctimeText(timeStamp, date))
        date = "<invalid date>";
    return "Member: " + padded("'" + printableText(name) + "'", 25) +
           "  Size: " + padded(std::to_string(size), 6) + " Date: " + date + " \n";
}

std::unique_ptr<Archive> Archiver::readLibrary() const {
    return Archive::make(cArchive);
}

bool Archiver::cmdCreate() {
    if (!allNamesPrintable() || !noObjectIsTheLibrary())
        return false;
    Archive library;
    library.cFileName = cArchive;
    for (const std::string& name : cMembers) {
        std::unique_ptr<Coff> member = Coff::make(name);
        if (!member)
            return false;
        member->cFileName = storedName(name);
        library.cObjects.push_back(std::move(member));
    }
    if (Debug("Archiver::cmdCreate"))
        library.print(std::cout);
    return allNamesKept(library) && library.makeSymbols() && library.write();
}

bool Archiver::cmdList() {
    std::unique_ptr<Archive> library = readLibrary();
    if (!library)
        return false;
    if (Error::isQuiet())
        return true;
    for (const auto& member : library->cObjects)
        std::fputs(listingLine(member->cFileName, member->size(), member->cFileHdr.f_timdat).c_str(), stdout);
    return true;
}

bool Archiver::cmdDelete() {
    std::unique_ptr<Archive> library = readLibrary();
    if (!library)
        return false;
    MemberIndex index(library->cObjects);
    bool allFound = true;
    for (const std::string& name : cMembers) {
        std::string stored = storedName(name);
        const MemberList::iterator* member = index.first(stored);
        if (!member) {
            reportNotMember("Archiver::cmdDelete", name, cArchive);
            allFound = false;
            continue;
        }
        MemberList::iterator doomed = *member;
        index.removeFirst(stored);
        library->cObjects.erase(doomed);
    }
    // A partly applied deletion is never written: the library stays as it was.
    if (!allFound)
        return false;
    return allNamesKept(*library) && library->makeSymbols() && library->write();
}

bool Archiver::cmdReplace() {
    if (!allNamesPrintable() || !noObjectIsTheLibrary())
        return false;
    std::unique_ptr<Archive> library = readLibrary();
    if (!library)
        return false;
    MemberIndex index(library->cObjects);
    for (const std::string& name : cMembers) {
        std::unique_ptr<Coff> replacement = Coff::make(name);
        if (!replacement)
            return false;
        replacement->cFileName = storedName(name);
        if (const MemberList::iterator* member = index.first(replacement->cFileName))
            **member = std::move(replacement);
        else
            index.add(library->cObjects.insert(library->cObjects.end(), std::move(replacement)));
    }
    return allNamesKept(*library) && library->makeSymbols() && library->write();
}

bool Archiver::cmdExtract() {
    std::unique_ptr<Archive> library = readLibrary();
    if (!library)
        return false;
    std::vector<Coff*> chosen;
    if (!membersToExtract(*library, chosen) || !allSafeToExtract(chosen))
        return false;
    for (Coff* member : chosen)
        if (!extract(*member))
            return false;
    return true;
}

// Every member without names; else the first member of each name, and only when every name is found.
bool Archiver::membersToExtract(Archive& library, std::vector<Coff*>& chosen) const {
    if (cMembers.empty()) {
        for (const auto& member : library.cObjects)
            chosen.push_back(member.get());
        return true;
    }
    MemberIndex index(library.cObjects);
    bool allFound = true;
    for (const std::string& name : cMembers) {
        if (const MemberList::iterator* member = index.first(storedName(name))) {
            chosen.push_back((*member)->get());
            continue;
        }
        reportNotMember("Archiver::cmdExtract", name, cArchive);
        allFound = false;
    }
    return allFound;
}

// A library from elsewhere must not write outside the current directory tree, nor through a folder that
// is a symbolic link to somewhere else, nor under a name that a terminal would take for commands, nor a
// member that cannot be written whole; one such member stops the whole extraction before anything is
// written.
bool Archiver::allSafeToExtract(const std::vector<Coff*>& chosen) const {
    bool allSafe = true;
    auto refuse = [&](const Coff& member, const std::string& reason) {
        Error::report(Error::error, "Archiver::cmdExtract",
                      "Member '" + printableText(member.cFileName) + "' of library '" +
                          printableText(cArchive) + "' " + reason + "; nothing was extracted.");
        allSafe = false;
    };
    for (const Coff* member : chosen) {
        std::string link;
        if (hasControlCharacter(member->cFileName))
            refuse(*member, "has a name with control characters");
        else if (!isSafeToExtract(member->cFileName))
            refuse(*member, "would be written outside the current directory");
        else if (!(link = linkedFolderOf(extractedName(member->cFileName))).empty())
            refuse(*member, "would be written through the symbolic link '" + printableText(link) + "'");
        else if (isSameFile(extractedName(member->cFileName), cArchive))
            refuse(*member, "would replace the library itself");
        else if (!member->checkSectionCounts("Archiver::cmdExtract"))
            allSafe = false;
    }
    return allSafe;
}

// Object files are refused by name before any is read when the name holds a control character.
bool Archiver::allNamesPrintable() const {
    bool printable = true;
    for (const std::string& name : cMembers) {
        if (!hasControlCharacter(name))
            continue;
        Error::report(Error::error, "Archiver::AddCommand",
                      "Object file name '" + printableText(name) + "' holds control characters.");
        printable = false;
    }
    return printable;
}

// A library name that reaches one of the object files (a link to it) would put the library in the
// object's place: the object would be lost to the library made of it.
bool Archiver::noObjectIsTheLibrary() const {
    const OutputPlace library(cArchive);
    for (const std::string& name : cMembers) {
        if (!library.replaces(name))
            continue;
        Error::report(Error::error, "Archiver::AddCommand",
                      "Library file '" + printableText(cArchive) + "' would replace the object file '" +
                          printableText(name) + "'; the library was not written.");
        return false;
    }
    return true;
}

// A name longer than a member header keeps would be written cut: no command would find the member under
// its own name again, a replace would add it a second time and an extract would write another file.
bool Archiver::allNamesKept(const Archive& library) const {
    bool kept = true;
    for (const auto& member : library.cObjects) {
        if (member->cFileName.size() <= Archive::MAX_NAME_LENGTH)
            continue;
        Error::report(Error::error, "Archiver::run",
                      "Member name '" + printableText(member->cFileName) + "' is longer than the " +
                          std::to_string(Archive::MAX_NAME_LENGTH) +
                          " characters that a library keeps of it; library '" + printableText(cArchive) +
                          "' was not written.");
        kept = false;
    }
    return kept;
}

bool Archiver::extract(Coff& member) const {
    if (!Error::isQuiet())
        std::printf("Extracting member '%s'.\n", printableText(member.cFileName).c_str());
    std::string stored = member.cFileName;
    member.cFileName = extractedName(stored);
    // A member whose areas lie in another order than the writer's would otherwise be written with
    // headers that point at the wrong bytes.
    bool written = member.layOutAgain() && member.write();
    member.cFileName = stored;
    return written;
}
