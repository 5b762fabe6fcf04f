#pragma once
// The key store: a registry of our own in one text file under the user's configuration folder, holding
// what registration writes (the class, its program ids, the module-information entry) and what the host
// sets up for the builder (the help path). Keys are paths of names separated by "\" beginning with their
// root ("HKEY_LOCAL_MACHINE\SOFTWARE\..."); each key holds named string or binary values. Key paths and
// value names compare without regard to letter case, as in the registry they stand in for.
//
// The file, line by line:
//   ; a comment (also "#")
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvel\Kestrine IDE\Help\Debuggers]
//   "Kestrine SIM"="/opt/kestrine/help/sim.htm"
//   @="the key's default value"
//   "Signature"=hex:0a,1b,2c
// A key line opens a key (its parents exist with it); value lines below it give its values. Strings are
// double-quoted with the escapes \\, \", \n, \r and \t.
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

    // $XDG_CONFIG_HOME/stimforge/keystore, or $HOME/.config/stimforge/keystore; empty when neither is set.
    static std::string defaultPath();

    explicit KeyStore(std::string path) : cPath(std::move(path)) {}
    const std::string& path() const { return cPath; }

    // Reads the file; a file that does not exist is an empty store. False, with the reason, when the file
    // cannot be read or is not a key store (the store is then empty and must not be saved over it).
    bool load(std::string* error = nullptr);
    // Writes the file atomically, making its folder when needed; false when that fails.
    bool save() const;
    bool parse(const std::string& text, std::string* error = nullptr);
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
    // The key when it has no subkeys; false when it is missing or has some.
    bool deleteKey(const std::string& key);
    // The key with all its subkeys; false when it is missing.
    bool deleteTree(const std::string& key);
    // Every key path, parents before their subkeys.
    std::vector<std::string> keys() const;

private:
    struct NamedValue {
        std::string name;
        Value value;
    };
    struct Key {
        std::string path;
        std::map<std::string, NamedValue> values; // by folded name
    };

    static std::string fold(const std::string& text);
    static bool isKeyPath(const std::string& key);
    Key* findKey(const std::string& key);
    const Key* findKey(const std::string& key) const;
    bool hasSubkeys(const std::string& foldedKey) const;
    bool parseValueLine(Key& key, const std::string& line);

    std::string cPath;
    std::map<std::string, Key> cKeys; // by folded path
};

} // namespace stimforge
