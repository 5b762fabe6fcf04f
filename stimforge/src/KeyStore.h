#pragma once
// The key store: a registry of our own in one text file under the user's configuration folder, holding
// what registration writes (the class, its program ids, the module-information entry) and what the host
// sets up for the builder (the help path). Keys are paths of names separated by "\" beginning with their
// root ("HKEY_LOCAL_MACHINE\SOFTWARE\..."); each key holds named string or binary values. Key paths and
// value names compare without regard to letter case: what was written in one case is found, and
// replaced, in any other.
//
// The file, line by line:
//   ; a comment (also "#")
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvel\Kestrine IDE\Help\Debuggers]
//   "Kestrine SIM"="/opt/kestrine/help/sim.htm"
//   @="the key's default value"
//   "Signature"=hex:0a,1b,2c
// A key line opens a key (its parents exist with it); value lines below it give its values. Strings are
// double-quoted with the escapes \\, \", \n, \r and \t.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stimforge {

class KeyStore {
public:
    struct Value {
        enum class Type { String, Binary };
        Type type = Type::String;
        std::string data;
        bool operator==(const Value&) const = default;
    };

    // The largest store read: far beyond what registration and a help entry write.
    static constexpr uint64_t kMostBytes = 1 << 20;

    // $XDG_CONFIG_HOME/stimforge/keystore, or $HOME/.config/stimforge/keystore; empty when neither is set.
    static std::string defaultPath();

    explicit KeyStore(std::string path) : cPath(std::move(path)) {}
    const std::string& path() const { return cPath; }

    // Reads the file; a file that does not exist is an empty store. False, with the reason, when the file
    // cannot be read or is not a key store: the store is then as it was before, and must not be saved over
    // the file.
    bool load(std::string* error = nullptr);
    // Writes the file in one step (a replaced file keeps its mode, a link is followed, a file its user may
    // not write is refused), making its folder when needed; false when that fails. A store whose text is
    // larger than load() reads is not written: the file stays as it was.
    bool save() const;
    // Reads a store's text; false, with the number of the first line it cannot take, leaves the store as
    // it was. Reading and writing are linear in the text's size, however deep its keys.
    bool parse(const std::string& text, std::string* error = nullptr);
    // The file's text: a key line for each key with values or without subkeys (a key line implies its
    // parents), parents before their subkeys.
    std::string text() const;

    bool hasKey(const std::string& key) const;
    // Creates the key and its parents; false for a path that cannot be a key (empty names, line breaks).
    bool createKey(const std::string& key);
    // Sets a value, creating the key; the name "" is the key's default value.
    bool setValue(const std::string& key, const std::string& name, const Value& value);
    bool setString(const std::string& key, const std::string& name, const std::string& text);
    std::optional<Value> value(const std::string& key, const std::string& name) const;
    // The value when it is a string.
    std::optional<std::string> stringValue(const std::string& key, const std::string& name) const;
    // Removes a value; false when the key or the value is missing.
    bool deleteValue(const std::string& key, const std::string& name);
    // The key when it has no subkeys; false when it is missing or has some.
    bool deleteKey(const std::string& key);
    // The key with all its subkeys; false when it is missing.
    bool deleteTree(const std::string& key);
    // Every key path, parents before their subkeys.
    std::vector<std::string> keys() const;
    size_t keyCount() const;

private:
    struct NamedValue {
        std::string name;
        Value value;
    };
    // A key holds its own name only: a path is the names on the way down, so that a deep key costs
    // its depth and not the square of it.
    struct Key {
        std::string name;
        std::map<std::string, size_t> subkeys;    // by folded name, the index in cKeys
        std::map<std::string, NamedValue> values; // by folded name
    };
    static constexpr size_t kTop = 0; // the parent of the roots
    static constexpr size_t kNone = static_cast<size_t>(-1);

    static std::string fold(const std::string& text);
    static bool isKeyPath(const std::string& key);
    // The key of a path, or kNone.
    size_t findKey(const std::string& key) const;
    // The parent of a path's key and the key's folded name; kNone when the parent is missing.
    size_t findParent(const std::string& key, std::string& foldedName) const;
    // The key of a key path, made with its parents where missing.
    size_t makeKey(const std::string& key);
    bool parseValueLine(Key& key, const std::string& line);
    // Calls visit(key, path) for every key, parents before their subkeys.
    template <class Visit> void walk(Visit visit) const;

    std::string cPath;
    // Keys live here and are never moved out; a deleted key is only cut off from its parent.
    std::vector<Key> cKeys = std::vector<Key>(1);
};

// Held from a store's load to its save: two processes changing one store at once (two registrations)
// would each write back the store they read, and the one written last would drop the other's keys. It
// locks the store's folder (made when missing) against other holders, and waits for them; where the
// folder cannot be made or locked, the store is changed without the lock, as before.
class KeyStoreLock {
public:
    explicit KeyStoreLock(const std::string& storePath);
    ~KeyStoreLock();
    KeyStoreLock(const KeyStoreLock&) = delete;
    KeyStoreLock& operator=(const KeyStoreLock&) = delete;

private:
    int cFolder = -1;
};

} // namespace stimforge
