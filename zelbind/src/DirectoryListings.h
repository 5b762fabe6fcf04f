#pragma once
// The entries of the directories that the linker searches for files, each directory listed once: looking
// for many names in many directories then costs one listing per directory and a look-up per name, instead
// of a file-system query per name and directory.
#include "TextInterner.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// What the directories of one run hold, each read once: searches that list the same directory (the
// objects' and the libraries' of a link) share its entries. A directory is known by its device and file
// number; its entries stay where they are while the reader lives.
class DirectoryEntries {
public:
    struct Listing {
        std::vector<std::string> names;
        bool complete = false; // false: the directory could not be read to its end
    };
    // The entries of the directory at `path`, whose identity that is; read at the first call.
    const Listing& of(const std::pair<uint64_t, uint64_t>& identity, const std::string& path);

private:
    struct IdentityHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>{}(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::unordered_map<std::pair<uint64_t, uint64_t>, Listing, IdentityHash> cListings;
};

// A list of search directories that only grows, each listed when a search first needs it: a search
// lists the directories in order only up to the first that holds the name. A directory named again,
// under the same text or another path to it, adds nothing: what it holds was found first where it was
// named first.
class DirectoryListings {
public:
    // The directories' entries are read into `shared` when given, else into the listings' own.
    explicit DirectoryListings(DirectoryEntries* shared = nullptr) : cShared(shared) {}
    // The listings refer to the entries they read.
    DirectoryListings(const DirectoryListings&) = delete;
    DirectoryListings& operator=(const DirectoryListings&) = delete;

    // False when the text was named before.
    bool add(const std::string& directory);
    const std::string& directory(size_t place) const { return cDirectories[place]; }
    size_t size() const { return cDirectories.size(); }

    // The first place at or after `from` of a directory that holds an entry `name`, or that could not be
    // listed; none when there is no such place. What is no directory holds nothing. A name found here is
    // still to be looked up.
    std::optional<size_t> nextPlace(const std::string& name, size_t from);
    // How many directories have been listed.
    size_t listings() const { return cListings; }

private:
    struct IdentityHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>{}(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };

    DirectoryEntries& entries() { return cShared ? *cShared : cOwnEntries; }
    // Lists the first directory not yet listed; false when it added nothing to search.
    bool listNext();
    // False when the directory is one listed before.
    bool isNewDirectory(const struct stat& status);

    DirectoryEntries* cShared;
    DirectoryEntries cOwnEntries;
    std::vector<std::string> cDirectories;
    std::unordered_set<std::string> cNamed;
    // Device and file number of every directory listed.
    std::unordered_set<std::pair<uint64_t, uint64_t>, IdentityHash> cListed;
    size_t cPending = 0;
    size_t cListings = 0;
    // The entry names met, each once, numbered by cNames (which refers to the texts of the entries read);
    // per name the places of the directories that hold it, ascending, as a chain through cHolders: a
    // directory of thousands of files costs no allocation per file.
    struct Holder {
        size_t place;
        uint32_t next; // the next holder of the same name, or NO_HOLDER
    };
    static constexpr uint32_t NO_HOLDER = UINT32_MAX;
    TextInterner cNames;
    std::vector<uint32_t> cFirstHolder; // per name
    std::vector<uint32_t> cLastHolder;  // per name
    std::vector<Holder> cHolders;
    std::vector<size_t> cUnlistable;
};
