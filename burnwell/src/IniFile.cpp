#include "IniFile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return trim(out);
}

} // namespace

std::optional<int32_t> parseIniInteger(std::string_view text) {
    std::string t = trim(text);
    std::string_view s(t);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : s) {
        int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (hex) {
        uint32_t bits = static_cast<uint32_t>(magnitude);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude));
}

bool IniFile::load(const std::string& path, std::string& error) {
    cSections.clear();
    cIndex.clear();
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() != std::filesystem::file_type::regular) {
        error = "'" + path + "' is no readable file";
        return false;
    }
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > SizeLimit) {
        error = "'" + path + "' is too large for an ini file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) {
        error = "'" + path + "' could not be read";
        return false;
    }
    parse(content.str());
    return true;
}

void IniFile::parse(std::string_view text) {
    cSections.clear();
    cIndex.clear();
    Section* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &findOrAdd(trim(std::string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        if (current == nullptr || line.empty() || line[0] == ';' || eq == std::string::npos || eq == 0)
            continue;
        std::string key = trim(std::string_view(line).substr(0, eq));
        if (current->index.count(lowered(key)))
            continue;
        current->index.emplace(lowered(key), current->entries.size());
        current->entries.push_back(Entry{key, trim(std::string_view(line).substr(eq + 1))});
    }
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : cSections)
        names.push_back(s.name);
    return names;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    auto it = cIndex.find(lowered(trim(section)));
    return it == cIndex.end() ? nullptr : &cSections[it->second];
}

IniFile::Section& IniFile::findOrAdd(std::string_view section) {
    std::string name = trim(section);
    auto it = cIndex.find(lowered(name));
    if (it != cIndex.end())
        return cSections[it->second];
    cIndex.emplace(lowered(name), cSections.size());
    cSections.push_back(Section{name, {}, {}});
    return cSections.back();
}

bool IniFile::hasSection(std::string_view section) const {
    return find(section) != nullptr;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            out.push_back(e.key);
    return out;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (s == nullptr)
        return std::nullopt;
    auto it = s->index.find(lowered(trim(key)));
    if (it == s->index.end())
        return std::nullopt;
    return s->entries[it->second].value;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& fallback) const {
    return value(section, key).value_or(fallback);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    std::optional<std::string> text = value(section, key);
    return text ? parseIniInteger(*text).value_or(fallback) : fallback;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = findOrAdd(oneLine(section));
    std::string k = oneLine(key);
    auto it = s.index.find(lowered(k));
    if (it != s.index.end()) {
        s.entries[it->second].value = oneLine(value);
        return;
    }
    s.index.emplace(lowered(k), s.entries.size());
    s.entries.push_back(Entry{k, oneLine(value)});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    auto it = cIndex.find(lowered(trim(section)));
    if (it == cIndex.end())
        return;
    cSections.erase(cSections.begin() + static_cast<std::ptrdiff_t>(it->second));
    cIndex.clear();
    for (size_t i = 0; i < cSections.size(); ++i)
        cIndex.emplace(lowered(cSections[i].name), i);
}

std::string IniFile::text() const {
    std::string out;
    for (size_t i = 0; i < cSections.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += "[" + cSections[i].name + "]\r\n";
        for (const Entry& e : cSections[i].entries)
            out += e.key + "=" + e.value + "\r\n";
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string& error) const {
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::string content = text();
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            error = "'" + path + "' could not be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        error = "'" + path + "' could not be written: " + ec.message();
        return false;
    }
    return true;
}
