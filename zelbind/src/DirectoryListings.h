#pragma once
// The entries of the directories that the linker searches for files, each directory listed once: looking
// for many names in many directories then costs one listing per directory and a look-up per name, instead
// of a file-system query per name and directory.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// A list of search directories that only grows, each listed when a search first needs it.
class DirectoryListings {
public:
    void add(const std::string& directory);
    const std::string& directory(size_t place) const { return cDirectories[place]; }

    // In list order, the places of the directories that hold an entry `name`, and of those that could
    // not be listed; what is no directory holds nothing. A name found here is still to be looked up.
    std::vector<size_t> mayHold(const std::string& name);

private:
    void listPending();

    std::vector<std::string> cDirectories;
    size_t cListed = 0;
    // Entry name to the places of the directories that hold it, ascending.
    std::unordered_map<std::string, std::vector<size_t>> cHolders;
    std::vector<size_t> cUnlistable;
};
