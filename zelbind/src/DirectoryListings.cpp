#include "DirectoryListings.h"

#include "FileInfo.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <system_error>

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
bool DirectoryListings::isNewDirectory(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;
    return cListed.emplace(static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)).second;
}

void DirectoryListings::listPending() {
    namespace fs = std::filesystem;
    for (; cPending < cDirectories.size(); ++cPending) {
        std::error_code ec;
        const std::string native = FileInfo::nativeName(cDirectories[cPending]);
        const fs::path path(native);
        if (!fs::is_directory(path, ec)) {
            // Nothing can be found below what is no directory.
            if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
                cUnlistable.push_back(cPending);
            continue;
        }
        if (!isNewDirectory(native))
            continue;
        ++cListings;
        std::vector<std::string> names;
        fs::directory_iterator it(path, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            cUnlistable.push_back(cPending);
            continue;
        }
        for (const std::string& entry : names)
            cHolders[entry].push_back(cPending);
    }
}
