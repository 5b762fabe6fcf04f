#pragma once
// The ini files of the programmer: sections in square brackets, key=value lines, section and key names
// compared without regard to letter case, lines ending in CR LF when written. The device table file and
// the settings file are both of this kind. Comments and other lines that are no key of their own are
// written back where they stood in their section; blank lines are not kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reads an integer as the ini files store it: decimal with an optional sign, or hexadecimal after "$" (or
// "0x"), blanks around it ignored. Hexadecimal takes up to 32 bits, so "$FFFFFFFF" is -1. Nothing else is
// an integer.
std::optional<int32_t> parseIniInteger(std::string_view text);

class IniFile {
public:
    // Larger files are refused: an ini file of the programmer holds a few kilobytes.
    static constexpr size_t SizeLimit = 4u << 20;

    // Reads the file; a missing file reads as an empty one. False, with an empty content and `error`
    // saying why, for a file that is there but cannot be read whole (larger than SizeLimit, no regular
    // file, unreadable, more than memory holds): what the program would write in its place is not all
    // it holds, so such a file must not be replaced.
    bool load(const std::string& path, std::string& error);
    void parse(std::string_view text);

    // Section names in the order of the file, each once, as first written.
    std::vector<std::string> sections() const;
    bool hasSection(std::string_view section) const;
    // The keys of a section in the order of the file.
    std::vector<std::string> keys(std::string_view section) const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, const std::string& fallback) const;
    // The fallback when the key is missing or its value is not an integer.
    int32_t readInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    // True when the value is an integer other than 0.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void eraseSection(std::string_view section);
    // The section as `from` holds it, in the keys' order there, followed by the keys of this file's
    // section that `from` does not name: what a program writes afresh replaces its own keys and keeps
    // those it does not know. A section this file lacks is added at the end.
    void takeSection(const IniFile& from, std::string_view section);

    // The whole file as it is written.
    std::string text() const;
    // Writes text() through a temporary file; false with a reason when it could not be written, or when
    // it is larger than SizeLimit (a file that would not be read back is not written).
    bool save(const std::string& path, std::string& error) const;

private:
    // A key and its value, or a line kept as it stood (a comment, a line without "=", a repeated key):
    // the user may have written them into a file the program rewrites.
    struct Entry {
        std::string key;
        std::string value;
        bool keptLine = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index; // lower-case key -> entry
    };

    // No section, key or kept line.
    void clear();
    const Section* find(std::string_view section) const;
    Section& findOrAdd(std::string_view section);

    std::vector<Section> cSections;
    std::unordered_map<std::string, size_t> cIndex; // lower-case name -> section
    // The comments before the first section.
    std::vector<std::string> cLeadingLines;
};
