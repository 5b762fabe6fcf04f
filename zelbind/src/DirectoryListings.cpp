#include "DirectoryListings.h"

#include "FileInfo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>

bool DirectoryListings::add(const std::string& directory) {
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

std::optional<size_t> DirectoryListings::nextPlace(const std::string& name, size_t from) {
    for (bool changed = true;; changed = listNext()) {
        if (changed) {
            std::optional<size_t> place = firstAtOrAfter(cUnlistable, from);
            auto holders = cHolders.find(name);
            if (holders != cHolders.end())
                place = earlier(place, firstAtOrAfter(holders->second, from));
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

// The entries' names, or false when the directory cannot be read to its end.
bool DirectoryListings::readEntries(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            names.emplace_back(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

bool DirectoryListings::listNext() {
    const size_t place = cPending++;
    const std::string path = FileInfo::nativeName(cDirectories[place]);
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
    std::vector<std::string> names;
    if (!readEntries(path, names)) {
        cUnlistable.push_back(place);
        return true;
    }
    for (std::string& entry : names)
        cHolders[std::move(entry)].push_back(place);
    return !names.empty();
}
