/*
 * Holds a tree of named keys in memory and turns it into the lines of a text file and back. Keys
 * sit in one vector, cKeys, and refer to their subkeys by index, with the nameless parent of the
 * roots at index 0. Look-ups go down from there by folded names, while keys(), keyCount() and
 * text() go through walk(), so a key cut off from its parent disappears from them all at once.
 * Changes stay in memory until save(), so a caller takes a KeyStoreLock, calls load(), makes its
 * changes and calls save() before releasing the lock.
 */
#include "KeyStore.h"

#include "FileAccess.h"
#include "TextRules.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace stimforge {

namespace {

const char* const kStoreHeader = "; Stimforge key store\n";

// Line feeds and carriage returns are escaped because parse() works line by line and a raw line
// feed would split the value. Bytes without an escape pass unchanged, so UTF-8 text stays as it
// is. unquote() has to know each escape written here.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + '"';
}

// Reads a quoted string starting at `pos` (its opening quote); `pos` ends after the closing quote.
bool unquote(const std::string& line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            // An unknown escape such as \x is refused, not kept, which makes parse() reject the
            // whole text.
            return false;
        }
    }
    return false;
}

// Reads pairs of hex digits, with commas or spaces allowed between pairs: "0a,1b" and "0a1b" both
// give the bytes 10 and 27, while "a,1b" fails on its split pair. Empty text succeeds with no
// bytes, so an empty binary value, written as "hex:", can be read back.
bool parseHexBytes(const std::string& text, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',' || text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        // Where char is signed, a byte from 0x80 up would give a negative index without this cast.
        // 0xF3 gives the indexes 15 and 3, hence "f3".
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// A line quoted in a message: a store's line may be of any length.
std::string shortened(const std::string& line) {
    constexpr size_t kQuoted = 80;
    return line.size() <= kQuoted ? line : line.substr(0, kQuoted) + "...";
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string KeyStore::defaultPath() {
    std::string base = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset: with "conf" there and HOME=/home/u the result is
    // /home/u/.config/stimforge/keystore.
    if (base.empty() || base[0] != '/') {
        std::string home = environment("HOME");
        if (home.empty())
            return std::string();
        base = home + "/.config";
    }
    return base + "/stimforge/keystore";
}

// Folds the ASCII letters only, independent of the locale. The bytes of other UTF-8 letters stay
// as they are, so names that differ in the case of an accented letter are different names.
std::string KeyStore::fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Each name between backslashes must be non-empty, so "A\\B", "\A" and "A\" are refused here. A
// "]" is refused because it closes a key line in the file.
bool KeyStore::isKeyPath(const std::string& key) {
    if (key.empty() || hasLineBreak(key) || key.front() == '\\' || key.back() == '\\')
        return false;
    return key.find("\\\\") == std::string::npos && key.find(']') == std::string::npos;
}

// Goes down through all names but the last, which need not exist. For "A\B\C" the loop follows "a"
// and "b", returns the index of B and leaves "c" in foldedName; for a root such as "A" the loop
// does not run and the result is kTop.
size_t KeyStore::findParent(const std::string& key, std::string& foldedName) const {
    if (!isKeyPath(key))
        return kNone;
    size_t at = kTop;
    size_t start = 0;
    for (size_t end = key.find('\\'); end != std::string::npos; end = key.find('\\', start)) {
        auto next = cKeys[at].subkeys.find(fold(key.substr(start, end - start)));
        if (next == cKeys[at].subkeys.end())
            return kNone;
        at = next->second;
        start = end + 1;
    }
    foldedName = fold(key.substr(start));
    return at;
}

size_t KeyStore::findKey(const std::string& key) const {
    std::string name;
    const size_t parent = findParent(key, name);
    if (parent == kNone)
        return kNone;
    auto found = cKeys[parent].subkeys.find(name);
    return found == cKeys[parent].subkeys.end() ? kNone : found->second;
}

// The path must have passed isKeyPath() already, since nothing is checked here and an empty name
// would become a key. May grow cKeys, so references to keys taken before the call can dangle;
// indexes stay valid.
size_t KeyStore::makeKey(const std::string& key) {
    size_t at = kTop;
    size_t start = 0;
    for (;;) {
        const size_t end = key.find('\\', start);
        std::string name = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The index offered is the one push_back() will fill next. If the name exists, emplace()
        // changes nothing and slot leads to the existing key.
        auto [slot, added] = cKeys[at].subkeys.emplace(fold(name), cKeys.size());
        const size_t next = slot->second;
        // A key keeps the letter case it was first written with.
        if (added)
            cKeys.push_back(Key{std::move(name), {}, {}});
        at = next;
        if (end == std::string::npos)
            return at;
        start = end + 1;
    }
}

// Goes depth first, siblings in the order of their folded names, which makes the written file
// independent of the order of creation. The visitor must not add or remove keys, because the
// frames hold iterators into the subkey maps.
template <class Visit> void KeyStore::walk(Visit visit) const {
    using Position = std::map<std::string, size_t>::const_iterator;
    struct Frame {
        Position next;
        Position end;
        size_t pathLength; // of the parent's path
    };
    // A stack of our own: a key may be deeper than the call stack could follow.
    std::vector<Frame> stack{{cKeys[kTop].subkeys.begin(), cKeys[kTop].subkeys.end(), 0}};
    std::string path;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.end) {
            stack.pop_back();
            continue;
        }
        // The frame moves on to its next sibling before the subkeys are pushed, so the walk
        // resumes there once they are done.
        const Key& key = cKeys[(frame.next++)->second];
        // Cuts the shared path back to the parent's before adding the name: after "A\B" the frame
        // below A still holds length 1, so its next subkey C gives "A\C".
        path.resize(frame.pathLength);
        if (!path.empty())
            path += '\\';
        path += key.name;
        visit(key, path);
        // This may reallocate the stack and leave frame dangling, so it has to be the last use in
        // the round.
        stack.push_back({key.subkeys.begin(), key.subkeys.end(), path.size()});
    }
}

bool KeyStore::hasKey(const std::string& key) const {
    return findKey(key) != kNone;
}

bool KeyStore::createKey(const std::string& key) {
    if (!isKeyPath(key))
        return false;
    makeKey(key);
    return true;
}

bool KeyStore::setValue(const std::string& key, const std::string& name, const Value& value) {
    // Both checks come before makeKey(), so a refused call leaves no new key behind.
    if (hasLineBreak(name) || !isKeyPath(key))
        return false;
    // A value takes the spelling of its latest write, unlike a key, which keeps its first.
    cKeys[makeKey(key)].values[fold(name)] = {name, value};
    return true;
}

bool KeyStore::setString(const std::string& key, const std::string& name, const std::string& text) {
    return setValue(key, name, {Value::Type::String, text});
}

std::optional<KeyStore::Value> KeyStore::value(const std::string& key, const std::string& name) const {
    const size_t found = findKey(key);
    if (found == kNone)
        return std::nullopt;
    auto it = cKeys[found].values.find(fold(name));
    if (it == cKeys[found].values.end())
        return std::nullopt;
    return it->second.value;
}

std::optional<std::string> KeyStore::stringValue(const std::string& key, const std::string& name) const {
    std::optional<Value> found = value(key, name);
    if (!found || found->type != Value::Type::String)
        return std::nullopt;
    return found->data;
}

bool KeyStore::deleteValue(const std::string& key, const std::string& name) {
    const size_t found = findKey(key);
    return found != kNone && cKeys[found].values.erase(fold(name)) != 0;
}

bool KeyStore::deleteKey(const std::string& key) {
    std::string name;
    const size_t parent = findParent(key, name);
    if (parent == kNone)
        return false;
    auto found = cKeys[parent].subkeys.find(name);
    if (found == cKeys[parent].subkeys.end() || !cKeys[found->second].subkeys.empty())
        return false;
    // Only the link goes. Erasing the Key from cKeys would shift the indexes that other keys hold;
    // the unused entry is dropped when a later load() or parse() replaces the vector.
    cKeys[parent].subkeys.erase(found);
    return true;
}

bool KeyStore::deleteTree(const std::string& key) {
    std::string name;
    const size_t parent = findParent(key, name);
    // One erase is enough at any depth, because the subkeys can be reached only through this link.
    return parent != kNone && cKeys[parent].subkeys.erase(name) != 0;
}

std::vector<std::string> KeyStore::keys() const {
    std::vector<std::string> out;
    walk([&](const Key&, const std::string& path) { out.push_back(path); });
    return out;
}

size_t KeyStore::keyCount() const {
    size_t count = 0;
    walk([&](const Key&, const std::string&) { ++count; });
    return count;
}

std::string KeyStore::text() const {
    std::string out = kStoreHeader;
    walk([&](const Key& key, const std::string& path) {
        // A parent without values is implied by its subkeys' lines.
        if (key.values.empty() && !key.subkeys.empty())
            return;
        out += "[" + path + "]\n";
        for (const auto& [foldedName, named] : key.values) {
            // The default value is written as a bare @, so a value really named "@" stays
            // distinct: it is written in quotes.
            out += named.name.empty() ? std::string("@") : quoted(named.name);
            out += '=';
            if (named.value.type == Value::Type::String)
                out += quoted(named.value.data);
            else
                out += "hex:" + hexBytes(named.value.data);
            out += '\n';
        }
    });
    return out;
}

// The line must not be empty, which parse() ensures. A repeated name replaces the earlier value,
// also when it differs only in letter case.
bool KeyStore::parseValueLine(Key& key, const std::string& line) {
    size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
        pos = 1;
    } else if (!unquote(line, pos, name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    Value value;
    if (line.compare(pos, 4, "hex:") == 0) {
        value.type = Value::Type::Binary;
        if (!parseHexBytes(line.substr(pos + 4), value.data))
            return false;
    } else {
        // The closing quote must end the line, so even a trailing space after the string is
        // refused.
        if (!unquote(line, pos, value.data) || pos != line.size())
            return false;
    }
    key.values[fold(name)] = {name, std::move(value)};
    return true;
}

bool KeyStore::parse(const std::string& text, std::string* error) {
    // Read into a store of its own, so that a line it cannot take leaves this one as it was.
    KeyStore read(cPath);
    size_t current = kNone; // the key being read
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accepts files with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        bool ok = false;
        // A "[" line without its closing "]" falls through to the value branch, where it fails for
        // want of an opening quote.
        if (line[0] == '[' && line.back() == ']') {
            const std::string path = line.substr(1, line.size() - 2);
            ok = isKeyPath(path);
            if (ok)
                current = read.makeKey(path);
        } else if (current != kNone) {
            // A value line before the first key line has no key to belong to and is an error. The
            // reference stays valid during the call because parseValueLine() adds no keys.
            ok = read.parseValueLine(read.cKeys[current], line);
        }
        if (!ok) {
            if (error)
                *error =
                    "line " + std::to_string(lineNumber) + " is not a key or a value: " + shortened(line);
            return false;
        }
    }
    cKeys = std::move(read.cKeys);
    return true;
}

bool KeyStore::load(std::string* error) {
    std::string text;
    const FileRead read = readFile(cPath, text, kMostBytes);
    if (read.outcome == FileRead::Missing) {
        // One Key, not none: the entry at kTop must exist for look-ups and walk() to start from.
        cKeys = std::vector<Key>(1);
        return true;
    }
    if (!read) {
        if (error)
            *error = read.reason();
        return false;
    }
    return parse(text, error);
}

bool KeyStore::save() const {
    if (cPath.empty())
        return false;
    // Written, such a store would refuse every later registration, unregistration and help look-up.
    const std::string written = text();
    if (written.size() > kMostBytes)
        return false;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(cPath).parent_path();
    // The error is not looked at here: if the folder is still missing, putFile() fails and its
    // result is returned.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return static_cast<bool>(putFile(cPath, std::string_view(written)));
}

// Locks the folder because it can exist before the store's first save. A process must not take a
// second lock on the same folder while it holds one: flock() treats the two opens as separate
// holders, and the second would wait for ever.
KeyStoreLock::KeyStoreLock(const std::string& storePath) {
    std::filesystem::path folder = std::filesystem::path(storePath).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise hold
    // the lock on after this object is gone.
    cFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cFolder < 0)
        return;
    int locked;
    // A signal can interrupt the wait, which then starts again; other errors end the loop without
    // a lock.
    do
        locked = ::flock(cFolder, LOCK_EX);
    while (locked != 0 && errno == EINTR);
}

KeyStoreLock::~KeyStoreLock() {
    // Closing the folder lets the lock go.
    if (cFolder >= 0)
        ::close(cFolder);
}

} // namespace stimforge
