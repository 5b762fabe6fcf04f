#include "DirectoryListings.h"

#include "FileInfo.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

void DirectoryListings::add(const std::string& directory) {
    cDirectories.push_back(directory);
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

void DirectoryListings::listPending() {
    namespace fs = std::filesystem;
    for (; cListed < cDirectories.size(); ++cListed) {
        std::error_code ec;
        const fs::path path(FileInfo::nativeName(cDirectories[cListed]));
        if (!fs::is_directory(path, ec)) {
            // Nothing can be found below what is no directory.
            if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
                cUnlistable.push_back(cListed);
            continue;
        }
        std::vector<std::string> names;
        fs::directory_iterator it(path, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            cUnlistable.push_back(cListed);
            continue;
        }
        for (const std::string& entry : names)
            cHolders[entry].push_back(cListed);
    }
}
