#include "DirectoryListings.h"

#include "FileInfo.h"

#include <filesystem>
#include <system_error>

bool DirectoryListings::mayHold(size_t place, const std::string& directory, const std::string& name) {
    if (place >= cListed.size()) {
        cListed.resize(place + 1, false);
        cListings.resize(place + 1);
    }
    if (!cListed[place]) {
        cListings[place] = list(directory);
        cListed[place] = true;
    }
    return !cListings[place] || cListings[place]->count(name) != 0;
}

std::optional<DirectoryListings::Names> DirectoryListings::list(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(FileInfo::nativeName(directory));
    if (!fs::is_directory(path, ec)) {
        // Nothing can be found below what is no directory.
        bool none = !ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
        return none ? std::optional<Names>(Names{}) : std::nullopt;
    }
    Names names;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.insert(it->path().filename().string());
    if (ec)
        return std::nullopt;
    return names;
}
