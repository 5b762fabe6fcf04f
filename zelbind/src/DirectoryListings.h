#pragma once
// The entries of the directories that the linker searches for files, each directory listed once: looking
// for many names in many directories then costs one listing per directory instead of a file-system query
// per name and directory.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The listings of a list of directories that only grows, by their places in it.
class DirectoryListings {
public:
    // False when the directory at `place` of the list, named `directory`, holds no entry `name` (nothing at
    // all when it is no directory); true when it holds one, or when it could not be listed. A name that
    // the answer lets through is still looked up.
    bool mayHold(size_t place, const std::string& directory, const std::string& name);

private:
    using Names = std::unordered_set<std::string>;
    // The entries of one directory, or nothing when it cannot be listed.
    static std::optional<Names> list(const std::string& directory);

    std::vector<bool> cListed;
    std::vector<std::optional<Names>> cListings;
};
