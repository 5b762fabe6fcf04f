/*
 * Parses ini text into sections held in file order, answers lookups and edits on them, and renders
 * them back to text. Each section has a list of entries, and hash maps from lower-case names to
 * positions in those lists make lookups independent of letter case. Kept lines share the entry
 * list with the keys but never enter a map, so they hold their place without being found as
 * values. Code that adds, removes or merges must keep positions and maps in step. Loading goes
 * through parse(), saving through text(), and typed reads and writes go through value() and
 * writeString().
 */
#include "IniFile.h"

#include "FileAccess.h"
#include "TextFile.h"
#include "TextTools.h"

#include <new>

// Strips the blanks, then a sign, then a hexadecimal prefix, in that order: "-$10" gives -16,
// while "$-10" is refused because "-" is no digit.
std::optional<int32_t> parseIniInteger(std::string_view text) {
    text = trimmedView(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    if (!text.empty() && text[0] == '$') {
        hex = true;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    // Catches empty text as well as a bare "-", "$" or "0x", which would otherwise read as 0.
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit = hex ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after every digit: the value before a step fits in 32 bits, so the
        // multiplication cannot overflow 64 bits however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    int64_t signedValue;
    if (hex) {
        // Going through 32 bits makes the top bit the sign: "$FFFFFFFE" becomes -2. A minus in
        // front then negates that, giving 2.
        signedValue = static_cast<int32_t>(static_cast<uint32_t>(value));
    } else {
        signedValue = static_cast<int64_t>(value);
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        if (signedValue > (negative ? 2147483648LL : 2147483647LL))
            return std::nullopt;
    }
    if (negative)
        signedValue = -signedValue;
    return static_cast<int32_t>(signedValue);
}

void IniFile::clear() {
    // The index holds positions in cSections, so the two are emptied together.
    cSections.clear();
    cIndex.clear();
    cLeadingLines.clear();
}

bool IniFile::load(const std::string& path, std::string& error) {
    clear();
    std::string text;
    FileRead read = readFile(path, text, SizeLimit);
    if (read.outcome == FileRead::Missing)
        return true;
    if (!read) {
        error = read.reason();
        return false;
    }
    try {
        // Memory can run out halfway through; the sections parsed until then are dropped, so a
        // partial content cannot pass for the whole file.
        parse(text);
    } catch (const std::bad_alloc&) {
        clear();
        error = FileRead{FileRead::NoMemory}.reason();
        return false;
    }
    return true;
}

void IniFile::parse(std::string_view text) {
    clear();
    Section* current = nullptr;
    forEachLine(withoutByteOrderMark(text), [&](std::string_view raw) {
        std::string_view line = trimmedView(raw);
        if (line.empty())
            return true;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name: "[abc" opens "abc". Text
            // after the bracket is dropped.
            std::string_view name =
                trimmedView(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            // A section name met again continues the earlier section, so its lines join those
            // already there. The pointer is renewed at each header because adding a section can
            // move the others in memory.
            current = &findOrAdd(name);
            return true;
        }
        auto keep = [&] {
            if (current)
                current->entries.push_back({std::string(), std::string(line), true});
            else
                cLeadingLines.emplace_back(line);
            return true;
        };
        size_t equals = line.find('=');
        // Only ";" marks a comment, even with "=" in the line; "#a=1" is an ordinary key "#a".
        // Before the first section even a key=value line is just kept.
        if (!current || line[0] == ';' || equals == std::string_view::npos)
            return keep();
        std::string_view key = trimmedView(line.substr(0, equals));
        // The first of two equal keys is the one read and written: a copy of it below stays as it was.
        std::string lowerKey = lowerCase(key);
        if (key.empty() || current->index.count(lowerKey))
            return keep();
        // The position is taken before the entry is added and counts kept lines too: after one
        // comment, the first key gets 1.
        current->index.emplace(lowerKey, current->entries.size());
        // The first "=" divides the line, so "a=b=c" has the value "b=c".
        current->entries.push_back({std::string(key), trimmed(line.substr(equals + 1))});
        return true;
    });
}

// The pointer leads into cSections and holds only until a section is added or erased.
const IniFile::Section* IniFile::find(std::string_view section) const {
    auto it = cIndex.find(lowerCase(trimmedView(section)));
    return it == cIndex.end() ? nullptr : &cSections[it->second];
}

IniFile::Section& IniFile::findOrAdd(std::string_view section) {
    section = trimmedView(section);
    std::string key = lowerCase(section);
    auto it = cIndex.find(key);
    if (it != cIndex.end())
        return cSections[it->second];
    // The size before the push is the position the new section will get. The name keeps its
    // spelling; only the map key is lower case.
    cIndex.emplace(key, cSections.size());
    cSections.push_back(Section{std::string(section), {}, {}});
    return cSections.back();
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : cSections)
        names.push_back(s.name);
    return names;
}

bool IniFile::hasSection(std::string_view section) const {
    return find(section) != nullptr;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.keptLine)
                names.push_back(e.key);
    return names;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    auto it = s->index.find(lowerCase(trimmedView(key)));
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
    if (!text)
        return fallback;
    // Text that is no integer, such as "yes", falls back just as a missing key does; readBool()
    // inherits this.
    return parseIniInteger(*text).value_or(fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

namespace {

// A line break inside a name or value would split its line when the file is written.
std::string oneLine(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = ' ';
    return result;
}

} // namespace

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // The section is created here even when it was missing, so a write cannot fail for lack of
    // one.
    Section& s = findOrAdd(oneLine(section));
    std::string name = oneLine(trimmedView(key));
    std::string lowerKey = lowerCase(name);
    auto it = s.index.find(lowerKey);
    if (it != s.index.end()) {
        // An existing key keeps its place and its spelling in the file; only the value changes.
        s.entries[it->second].value = oneLine(value);
        return;
    }
    s.index.emplace(lowerKey, s.entries.size());
    s.entries.push_back({name, oneLine(value)});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    auto it = cIndex.find(lowerCase(trimmedView(section)));
    if (it == cIndex.end())
        return;
    size_t erased = it->second;
    cSections.erase(cSections.begin() + static_cast<std::ptrdiff_t>(erased));
    cIndex.erase(it);
    // Sections behind the erased one moved up by one: with section 1 gone, index 3 becomes 2.
    // Without this, lookups would land on the wrong section.
    for (auto& [name, index] : cIndex)
        if (index > erased)
            --index;
}

void IniFile::takeSection(const IniFile& from, std::string_view section) {
    const Section* source = from.find(section);
    if (!source)
        return;
    Section& target = findOrAdd(source->name);
    // Built aside because the old entries of the target are still being read. The source entries
    // come first, so the copied index stays right for them.
    Section merged{target.name, source->entries, source->index};
    for (const Entry& e : target.entries) {
        if (e.keptLine)
            merged.entries.push_back(e);
        else if (merged.index.emplace(lowerCase(e.key), merged.entries.size()).second)
            merged.entries.push_back(e);
    }
    target = std::move(merged);
}

std::string IniFile::text() const {
    std::string out;
    for (const std::string& line : cLeadingLines)
        out += line + "\r\n";
    bool first = true;
    for (const Section& s : cSections) {
        // The blank line goes between sections only. parse() skips blank lines, so repeated
        // loading and saving does not pile them up.
        if (!first)
            out += "\r\n";
        first = false;
        out += "[" + s.name + "]\r\n";
        for (const Entry& e : s.entries)
            out += e.keptLine ? e.value + "\r\n" : e.key + "=" + e.value + "\r\n";
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string& error) const {
    const std::string whole = text();
    // A file that load() refuses would be an empty table or empty settings at the next start: the file
    // of before is kept instead.
    if (whole.size() > SizeLimit) {
        error = "it would be larger than the " + std::to_string(SizeLimit) + " bytes that are read back";
        return false;
    }
    return writeTextFileAtomically(path, whole, error);
}
