#include "KeyStore.h"

#include "AtomicWrite.h"
#include "TextRules.h"

#include <cstdlib>
#include <filesystem>

namespace stimforge {

namespace {

const char* const kStoreHeader = "; Stimforge key store\n";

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
            return false;
        }
    }
    return false;
}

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
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string KeyStore::defaultPath() {
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = environment("HOME");
        if (home.empty())
            return std::string();
        base = home + "/.config";
    }
    return base + "/stimforge/keystore";
}

std::string KeyStore::fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool KeyStore::isKeyPath(const std::string& key) {
    if (key.empty() || hasLineBreak(key) || key.front() == '\\' || key.back() == '\\')
        return false;
    return key.find("\\\\") == std::string::npos && key.find(']') == std::string::npos;
}

KeyStore::Key* KeyStore::findKey(const std::string& key) {
    auto it = cKeys.find(fold(key));
    return it == cKeys.end() ? nullptr : &it->second;
}

const KeyStore::Key* KeyStore::findKey(const std::string& key) const {
    auto it = cKeys.find(fold(key));
    return it == cKeys.end() ? nullptr : &it->second;
}

bool KeyStore::hasSubkeys(const std::string& foldedKey) const {
    auto it = cKeys.lower_bound(foldedKey + "\\");
    return it != cKeys.end() && it->first.compare(0, foldedKey.size() + 1, foldedKey + "\\") == 0;
}

bool KeyStore::hasKey(const std::string& key) const {
    return findKey(key) != nullptr;
}

bool KeyStore::createKey(const std::string& key) {
    if (!isKeyPath(key))
        return false;
    for (size_t end = key.find('\\');; end = key.find('\\', end + 1)) {
        std::string part = key.substr(0, end);
        std::string folded = fold(part);
        if (!cKeys.count(folded))
            cKeys[folded].path = part;
        if (end == std::string::npos)
            return true;
    }
}

bool KeyStore::setValue(const std::string& key, const std::string& name, const Value& value) {
    if (hasLineBreak(name) || !createKey(key))
        return false;
    Key& entry = *findKey(key);
    entry.values[fold(name)] = {name, value};
    return true;
}

bool KeyStore::setString(const std::string& key, const std::string& name, const std::string& text) {
    return setValue(key, name, {Value::Type::String, text});
}

std::optional<KeyStore::Value> KeyStore::value(const std::string& key, const std::string& name) const {
    const Key* entry = findKey(key);
    if (!entry)
        return std::nullopt;
    auto it = entry->values.find(fold(name));
    if (it == entry->values.end())
        return std::nullopt;
    return it->second.value;
}

std::optional<std::string> KeyStore::stringValue(const std::string& key, const std::string& name) const {
    std::optional<Value> found = value(key, name);
    if (!found || found->type != Value::Type::String)
        return std::nullopt;
    return found->data;
}

bool KeyStore::deleteKey(const std::string& key) {
    std::string folded = fold(key);
    if (!cKeys.count(folded) || hasSubkeys(folded))
        return false;
    cKeys.erase(folded);
    return true;
}

bool KeyStore::deleteTree(const std::string& key) {
    std::string folded = fold(key);
    if (!cKeys.count(folded))
        return false;
    cKeys.erase(folded);
    auto it = cKeys.lower_bound(folded + "\\");
    while (it != cKeys.end() && it->first.compare(0, folded.size() + 1, folded + "\\") == 0)
        it = cKeys.erase(it);
    return true;
}

std::vector<std::string> KeyStore::keys() const {
    std::vector<std::string> out;
    for (const auto& [folded, key] : cKeys)
        out.push_back(key.path);
    return out;
}

std::string KeyStore::text() const {
    std::string out = kStoreHeader;
    for (const auto& [folded, key] : cKeys) {
        out += "[" + key.path + "]\n";
        for (const auto& [foldedName, named] : key.values) {
            out += named.name.empty() ? std::string("@") : quoted(named.name);
            out += '=';
            if (named.value.type == Value::Type::String)
                out += quoted(named.value.data);
            else
                out += "hex:" + hexBytes(named.value.data);
            out += '\n';
        }
    }
    return out;
}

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
        if (!unquote(line, pos, value.data) || pos != line.size())
            return false;
    }
    key.values[fold(name)] = {name, std::move(value)};
    return true;
}

bool KeyStore::parse(const std::string& text, std::string* error) {
    cKeys.clear();
    std::string current; // folded path of the key being read
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        bool ok = false;
        if (line[0] == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            ok = createKey(path);
            current = fold(path);
        } else if (!current.empty()) {
            ok = parseValueLine(cKeys[current], line);
        }
        if (!ok) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + " is not a key or a value: " + line;
            cKeys.clear();
            return false;
        }
    }
    return true;
}

bool KeyStore::load(std::string* error) {
    cKeys.clear();
    if (!fileExists(cPath))
        return true;
    std::string text;
    if (!readWholeFile(cPath, text)) {
        if (error)
            *error = "cannot be read";
        return false;
    }
    return parse(text, error);
}

bool KeyStore::save() const {
    if (cPath.empty())
        return false;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(cPath).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return writeFileAtomically(cPath, text());
}

} // namespace stimforge
