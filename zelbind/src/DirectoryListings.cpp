/*
 * Finds which search directory holds a name by listing directories one at a time, in the order
 * they were added, and keeping for each name a chain of the places that have it. nextPlace()
 * answers from what is listed so far and has listNext() take in one more directory when that gives
 * nothing. listNext() gets the names from DirectoryEntries, which reads a directory once per
 * device and file number.
 */
#include "DirectoryListings.h"

#include "FileAccess.h"
#include "FileInfo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>

bool DirectoryListings::add(const std::string& directory) {
    // Compares the text alone; another spelling of the same directory gets a place of its own,
    // which listNext() later passes over by its identity.
    if (!cNamed.insert(directory).second)
        return false;
    cDirectories.push_back(directory);
    return true;
}

namespace {

std::optional<size_t> firstAtOrAfter(const std::vector<size_t>& places, size_t from) {
    auto at = std::lower_bound(places.begin(), places.end(), from);
    if (at == places.end())
        return std::nullopt;
    return *at;
}

std::optional<size_t> earlier(std::optional<size_t> a, std::optional<size_t> b) {
    if (!a || !b)
        return a ? a : b;
    return std::min(*a, *b);
}

} // namespace

// Listed places come before all pending ones, so a hit needs no further listing. If just the
// second of three unlisted directories holds the name, a search from 0 lists two, returns 1 and
// leaves the third unread.
std::optional<size_t> DirectoryListings::nextPlace(const std::string& name, size_t from) {
    for (bool changed = true;; changed = listNext()) {
        if (changed) {
            // A directory that could not be listed might hold any name, so it is a candidate in
            // every search.
            std::optional<size_t> place = firstAtOrAfter(cUnlistable, from);
            if (const int64_t number = cNames.find(name); number >= 0) {
                uint32_t holder = cFirstHolder[static_cast<size_t>(number)];
                while (holder != NO_HOLDER && cHolders[holder].place < from)
                    holder = cHolders[holder].next;
                if (holder != NO_HOLDER)
                    place = earlier(place, cHolders[holder].place);
            }
            if (place)
                return place;
        }
        if (cPending == cDirectories.size())
            return std::nullopt;
    }
}

// Two texts may name one directory ("lib", "./lib", "lib/"); the file system tells them apart by device
// and file number.
bool DirectoryListings::isNewDirectory(const struct stat& status) {
    return cListed.emplace(static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)).second;
}

namespace {

// The entries' names, or false when the directory cannot be read to its end.
bool readEntries(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    // readdir returns null both at the end and on an error; errno tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            names.emplace_back(name);
    }
    // Taken before closedir, which may set errno itself.
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

} // namespace

const DirectoryEntries::Listing& DirectoryEntries::of(const std::pair<uint64_t, uint64_t>& identity,
                                                      const std::string& path) {
    auto [entry, added] = cListings.try_emplace(identity);
    if (added) {
        // A failed read is kept too, without names, so a later call for this directory gets the
        // same answer and does not read again.
        entry->second.complete = readEntries(path, entry->second.names);
        if (!entry->second.complete)
            entry->second.names.clear();
    }
    return entry->second;
}

bool DirectoryListings::listNext() {
    // Moved on before the checks, so a directory passed over by an early return is not tried
    // again.
    const size_t place = cPending++;
    const std::string path = FileInfo::nativeName(cDirectories[place]);
    // A name the system would cut short would list another directory.
    if (!isWholeSystemName(path))
        return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Nothing can be found below what does not exist or is no directory.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        cUnlistable.push_back(place);
        return true;
    }
    if (!S_ISDIR(status.st_mode) || !isNewDirectory(status))
        return false;
    ++cListings;
    const DirectoryEntries::Listing& listing =
        entries().of({static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)}, path);
    if (!listing.complete) {
        cUnlistable.push_back(place);
        return true;
    }
    const std::vector<std::string>& names = listing.names;
    cNames.reserve(cNames.size() + names.size());
    for (const std::string& entry : names) {
        const int64_t known = cNames.find(entry);
        uint32_t number = static_cast<uint32_t>(known);
        if (known < 0) {
            number = cNames.intern(entry);
            cFirstHolder.push_back(NO_HOLDER);
            cLastHolder.push_back(NO_HOLDER);
        }
        // Places are listed in ascending order, so each chain stays ascending.
        const uint32_t holder = static_cast<uint32_t>(cHolders.size());
        // A name held by places 0 and 2 gets two holders, the first leading to the second;
        // cLastHolder lets the next one be linked without walking the chain.
        cHolders.push_back({place, NO_HOLDER});
        if (cLastHolder[number] == NO_HOLDER)
            cFirstHolder[number] = holder;
        else
            cHolders[cLastHolder[number]].next = holder;
        cLastHolder[number] = holder;
    }
    return !names.empty();
}
