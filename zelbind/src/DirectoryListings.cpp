#include "DirectoryListings.h"

#include "FileInfo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <iterator>

bool DirectoryListings::add(const std::string& directory) {
    if (!cNamed.insert(directory).second)
        return false;
    cDirectories.push_back(directory);
    return true;
}

std::vector<size_t> DirectoryListings::mayHold(const std::string& name) {
    listPending();
    auto holders = cHolders.find(name);
    if (holders == cHolders.end())
        return cUnlistable;
    std::vector<size_t> places;
    std::merge(holders->second.begin(), holders->second.end(), cUnlistable.begin(), cUnlistable.end(),
               std::back_inserter(places));
    return places;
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

void DirectoryListings::listPending() {
    for (; cPending < cDirectories.size(); ++cPending) {
        const std::string path = FileInfo::nativeName(cDirectories[cPending]);
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            // Nothing can be found below what does not exist or is no directory.
            if (errno != ENOENT && errno != ENOTDIR)
                cUnlistable.push_back(cPending);
            continue;
        }
        if (!S_ISDIR(status.st_mode) || !isNewDirectory(status))
            continue;
        ++cListings;
        std::vector<std::string> names;
        if (!readEntries(path, names)) {
            cUnlistable.push_back(cPending);
            continue;
        }
        for (std::string& entry : names)
            cHolders[std::move(entry)].push_back(cPending);
    }
}
