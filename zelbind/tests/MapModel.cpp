/*
 * Builds the expected text of a linker map from a parsed executable, and masks the date in a map
 * as written so that the two can be compared. Sections and symbols are first copied into flat
 * rows, then grouped with program rows ahead of data rows, and last formatted through one
 * printf-style helper. The section rows must be in address order before the usage table is made,
 * because it merges a section only with the run just before it. Line ends are turned into CRLF
 * once, over the finished text.
 */
#include "MapModel.h"

#include "dvproc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct ModelSection {
    std::string name;
    uint32_t address;
    uint32_t size;
    bool data;
    std::string type;
};

struct ModelSymbol {
    std::string name;
    uint32_t address;
    bool data;
    bool external;
    std::string file;
};

// Keeps the low 24 bits, so 0x1000012 prints as 0x000012. The result takes nine characters with
// its terminator, well within the buffer.
std::string hex3(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06x", value & 0xFFFFFFu);
    return text;
}

// One line of the map in the C formats the map's tables are made with.
std::string formatted(const char* format, const std::string& a, const std::string& b = "",
                      const std::string& c = "", const std::string& d = "", const std::string& e = "") {
    // The first call only measures. A row with fewer columns than five leaves the remaining
    // arguments unused, which printf allows.
    int length = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
    // The extra character is room for the terminator snprintf writes; the resize below drops it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
    text.resize(static_cast<size_t>(length));
    return text;
}

// The first matching flag wins, so a section flagged both STYP_TEXT and STYP_DATA counts as code.
std::string kindText(uint32_t flags) {
    if (flags & STYP_TEXT)
        return "code";
    if (flags & STYP_DATA)
        return "idata";
    if (flags & STYP_BSS)
        return "udata";
    if (flags & STYP_ROMDATA)
        return "romdata";
    if (flags & STYP_ACTREC)
        return "actrec";
    return "unknown";
}

// Everything else, "romdata" and "unknown" included, is listed on the program side.
bool isDataKind(const std::string& kind) {
    return kind == "idata" || kind == "udata" || kind == "actrec";
}

std::vector<ModelSection> modelSections(const Coff& exe) {
    std::vector<ModelSection> sections;
    for (const auto& [number, name] : exe.cScnNum) {
        // A section name without a header keeps the zeroed one: address 0, size 0 and, with no
        // flag set, kind "unknown".
        auto found = exe.cScnHdr.find(name);
        scnhdr h{};
        if (found != exe.cScnHdr.end())
            h = found->second;
        std::string kind = kindText(h.s_flags);
        sections.push_back({name, h.s_paddr, h.s_size, isDataKind(kind), kind});
    }
    return sections;
}

std::vector<ModelSymbol> modelSymbols(const Coff& exe) {
    std::vector<ModelSymbol> symbols;
    std::vector<std::string> files;
    // Auxiliary entries follow their symbol in the same table; stepping over n_numaux of them
    // keeps them from being read as symbols.
    for (size_t k = 0; k < exe.cSymTbl.size(); k += 1 + exe.cSymTbl[k].n_numaux) {
        const syment& s = exe.cSymTbl[k];
        std::string name = Coff::getName(s, exe.cStrTbl);
        // Open files form a stack: .file pushes the name held in its auxiliary entry and .eof pops
        // it, so a symbol is credited to the innermost file still open.
        if (name == ".file" && s.n_numaux > 0 && k + 1 < exe.cSymTbl.size())
            files.push_back(Coff::getName(auxOf<aux_file>(exe.cSymTbl[k + 1]), exe.cStrTbl));
        else if (name == ".eof" && !files.empty())
            files.pop_back();
        // This test comes after the file tracking because a .file or .eof entry must move the
        // stack even when it yields no row itself.
        if (s.n_scnum <= 0 || (s.n_sclass != C_EXT && s.n_sclass != C_STAT && s.n_sclass != C_LABEL))
            continue;
        std::string kind = "unknown";
        auto number = exe.cScnNum.find(s.n_scnum);
        if (number != exe.cScnNum.end()) {
            auto header = exe.cScnHdr.find(number->second);
            if (header != exe.cScnHdr.end())
                kind = kindText(header->second.s_flags);
        }
        symbols.push_back(
            {name, s.n_value, isDataKind(kind), s.n_sclass == C_EXT, files.empty() ? "" : files.back()});
    }
    return symbols;
}

// Program rows first, then data rows, each group stably ordered by `less`.
template <class Row, class Less> std::vector<Row> grouped(std::vector<Row> rows, Less less) {
    // The sort is stable, so rows that tie under `less` keep the order they came in with.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return a.data != b.data ? !a.data : less(a, b); });
    return rows;
}

std::string shortName(const ModelSection& s) {
    if (!s.data || s.type != "actrec")
        return s.name;
    // An activation record named by a path shows its last part alone: "src\main.o" becomes
    // "main.o". A slash is tried only when there is no backslash.
    size_t cut = s.name.rfind('\\');
    if (cut == std::string::npos)
        cut = s.name.rfind('/');
    return cut == std::string::npos ? s.name : s.name.substr(cut + 1);
}

std::string usageText(const std::vector<ModelSection>& sections, uint32_t perLocation, uint32_t progMemSize) {
    const char* row = "                          %10s  %10s      \n";
    std::string text = "\n                              Program Memory Usage \n";
    text += formatted(row, "Start", "End") + formatted(row, "---------", "---------");
    uint64_t used = 0;
    bool open = false;
    uint64_t first = 0, last = 0;
    for (const ModelSection& s : sections) {
        if (s.data)
            continue;
        // Bytes round up to whole locations: 5 bytes at 2 per location use 3. The sum is made in
        // 64 bits so that a size near the 32-bit limit does not wrap.
        uint64_t n = (uint64_t{s.size} + perLocation - 1) / perLocation;
        used += n;
        if (n == 0)
            continue;
        // A run at 0x000..0x002 grows when the next section starts at 0x003; any other start
        // closes it and opens a new row. Empty sections were skipped above, so they cannot split a
        // run.
        if (open && last + 1 == s.address) {
            last += n;
        } else {
            if (open)
                text += formatted(row, hex3(static_cast<uint32_t>(first)), hex3(static_cast<uint32_t>(last)));
            open = true;
            first = s.address;
            last = s.address + n - 1;
        }
    }
    // The loop writes a run when the next one opens, which leaves the last run to be written here.
    if (open)
        text += formatted(row, hex3(static_cast<uint32_t>(first)), hex3(static_cast<uint32_t>(last)));
    // The division truncates, so 2 of 3 locations give 66. A full, overfull or zero-sized memory
    // shows 100, which also avoids dividing by zero.
    uint64_t percent = progMemSize != 0 && used < progMemSize ? used * 100 / progMemSize : 100;
    char line[200];
    std::snprintf(line, sizeof line,
                  "            %llu out of %u program addresses used, program memory utilization is %llu%%\n",
                  static_cast<unsigned long long>(used), progMemSize,
                  static_cast<unsigned long long>(percent));
    return text + line + "\n\n";
}

std::string symbolTable(const char* title, const std::vector<ModelSymbol>& rows) {
    const char* format = "%25s %10s %10s %10s %-25s\n";
    std::string text = std::string("\n                              ") + title + "\n";
    text += formatted(format, "Name", "Address", "Location", "Storage", "File");
    text += formatted(format, "---------", "---------", "---------", "---------", "---------");
    for (const ModelSymbol& s : rows)
        text += formatted(format, s.name, hex3(s.address), s.data ? "data" : "program",
                          s.external ? "extern" : "static", s.file);
    return text + "\n\n";
}

} // namespace

std::string modelMap(const Coff& exe, uint32_t progMemSize) {
    // Bits round up to bytes: a 14-bit ROM word gives (14 + 7) / 8 = 2 bytes per location.
    uint32_t perLocation =
        (getRomWidth(convertDvsProcType(static_cast<unsigned short>(exe.cOptHdr.proc_type))) + 7) / 8;
    std::string text = "ZELBIND 3.93, Linker\nLinker Map File - Created <date>\n";

    std::vector<ModelSection> sections =
        grouped(modelSections(exe), [](const auto& a, const auto& b) { return a.address < b.address; });
    const char* format = "%25s %10s %10s %10s %10s\n";
    text += "\n                                 Section Info\n";
    text += formatted(format, "Section", "Type", "Address", "Location", "Size(Bytes)");
    text += formatted(format, "---------", "---------", "---------", "---------", "---------");
    for (const ModelSection& s : sections)
        text += formatted(format, shortName(s), s.type, hex3(s.address), s.data ? "data" : "program",
                          hex3(s.size));
    text += "\n\n" + usageText(sections, perLocation, progMemSize);

    std::vector<ModelSymbol> byName =
        grouped(modelSymbols(exe), [](const auto& a, const auto& b) { return a.name < b.name; });
    text += symbolTable("Symbols - Sorted by Name", byName);
    // Sorting the rows already in name order makes symbols at one address appear by name.
    std::vector<ModelSymbol> byAddress =
        grouped(byName, [](const auto& a, const auto& b) { return a.address < b.address; });
    text += symbolTable("Symbols - Sorted by Address", byAddress);

    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

std::string maskedMap(std::string map) {
    const std::string prefix = "\r\nLinker Map File - Created ";
    size_t at = map.find(prefix);
    // A map without the prefix, or with fewer than 24 characters after it, comes back unchanged.
    // The prefix starts with CRLF, so a map with bare newlines is not masked either.
    if (at != std::string::npos && map.size() >= at + prefix.size() + 24)
        map.replace(at + prefix.size(), 24, "<date>");
    return map;
}
