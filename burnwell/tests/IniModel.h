#pragma once
// A model of the programmer's ini files as their users read them, for the model tests: sections in
// square brackets, key=value lines, names without regard to letter case, blanks around names and values
// not counted, the first of two equal keys the one that counts, lines ending in CR LF, LF or CR; what is
// no key of its own (comments, repeated keys, lines without a key) is written back where it stood.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inimodel {

inline std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::string stripped(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

// Decimal with a sign, or hexadecimal after "$" or "0x" of up to 32 bits; nothing else.
inline std::optional<int32_t> integerOf(const std::string& raw) {
    std::string text = stripped(raw);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.erase(0, 1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.erase(0, 2);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        const char* digits = "0123456789abcdef";
        const char* at = std::find(digits, digits + base, lowered(std::string(1, c))[0]);
        if (at == digits + base)
            return std::nullopt;
        value = value * base + (at - digits);
        if (value > 0xFFFFFFFFll)
            return std::nullopt;
    }
    if (base == 16) {
        value = static_cast<int32_t>(static_cast<uint32_t>(value));
    } else if (value > (negative ? 2147483648ll : 2147483647ll)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// One line of a section as it is written back: a key with its value, or a line kept as it stood.
struct ModelLine {
    std::string key; // empty for a kept line
    std::string text;
};

struct ModelSection {
    std::string name;
    std::vector<ModelLine> lines;
    const ModelLine* find(const std::string& key) const {
        for (const ModelLine& l : lines)
            if (!l.key.empty() && lowered(l.key) == lowered(key))
                return &l;
        return nullptr;
    }
};

struct ModelFile {
    std::vector<std::string> leading;
    std::vector<ModelSection> sections;

    ModelSection* find(const std::string& name) {
        for (ModelSection& s : sections)
            if (lowered(s.name) == lowered(name))
                return &s;
        return nullptr;
    }
    const ModelSection* find(const std::string& name) const {
        return const_cast<ModelFile*>(this)->find(name);
    }
    std::optional<std::string> value(const std::string& section, const std::string& key) const {
        const ModelSection* s = find(section);
        const ModelLine* l = s ? s->find(key) : nullptr;
        return l ? std::optional<std::string>(l->text) : std::nullopt;
    }
    std::string bytes() const {
        std::string out;
        for (const std::string& l : leading)
            out += l + "\r\n";
        for (size_t i = 0; i < sections.size(); ++i) {
            if (i > 0)
                out += "\r\n";
            out += "[" + sections[i].name + "]\r\n";
            for (const ModelLine& l : sections[i].lines)
                out += (l.key.empty() ? l.text : l.key + "=" + l.text) + "\r\n";
        }
        return out;
    }
};

// Lines end in CR LF, LF or CR; blank lines are dropped; a section named twice is one section.
inline ModelFile modelOfText(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    ModelFile file;
    ModelSection* current = nullptr;
    for (const std::string& raw : lines) {
        const std::string line = stripped(raw);
        if (line.empty())
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name =
                stripped(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = file.find(name);
            if (!current) {
                file.sections.push_back({name, {}});
                current = &file.sections.back();
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (!current) {
            file.leading.push_back(line);
            continue;
        }
        const std::string key = equals == std::string::npos ? "" : stripped(line.substr(0, equals));
        if (line[0] == ';' || key.empty() || current->find(key))
            current->lines.push_back({"", line});
        else
            current->lines.push_back({key, stripped(line.substr(equals + 1))});
    }
    return file;
}

} // namespace inimodel
