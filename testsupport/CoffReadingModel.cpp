/*
 * Decodes an object image into plain containers and then checks the indices and keys among them.
 * run() points cOut at the caller's reading, read() fills it, and verify() adds reports from what
 * was filled without going back to the image. Strings are read before symbols and sections,
 * because file names of the older layout take keys behind the last string and long section names
 * are looked up by key. A step that fails leaves one message through fail() and ends the reading,
 * with what was stored before it still in place.
 */
#include "CoffReadingModel.h"

#include "CoffFile.h"
#include "ObjectModel.h"

#include <array>
#include <cstring>

namespace {

uint32_t u16of(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | r[at + 1] << 8;
}

uint32_t u32of(const std::vector<uint8_t>& r, size_t at) {
    return u16of(r, at) | u16of(r, at + 2) << 16;
}

std::string inlineName(const std::vector<uint8_t>& r) {
    std::string name;
    // A name of eight characters fills the field and has no NUL, so the count must end the loop
    // too.
    for (size_t k = 0; k < 8 && r[k] != 0; ++k)
        name += static_cast<char>(r[k]);
    return name;
}

bool zeroFirst4(const std::vector<uint8_t>& r) {
    return u32of(r, 0) == 0;
}

int auxKind(const std::vector<uint8_t>& e) {
    std::array<uint8_t, 18> symbol{};
    std::memcpy(symbol.data(), e.data(), symbol.size());
    return modelAuxKind(symbol);
}

bool take(uint64_t& left, uint64_t bytes) {
    // Compared before subtracting, so the unsigned rest cannot wrap. A refused request takes
    // nothing: with 10 left, asking for 12 fails and 10 remain.
    if (bytes > left)
        return false;
    left -= bytes;
    return true;
}

} // namespace

std::string shownName(const std::string& name) {
    std::string text;
    for (unsigned char c : name) {
        // The unsigned type lets bytes from 0x80 up pass unchanged, where a signed char would be
        // negative and count as a control character. A line feed becomes \x0a.
        if (c >= 0x20 && c != 0x7F) {
            text += static_cast<char>(c);
            continue;
        }
        const char* digits = "0123456789abcdef";
        text += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    }
    return text;
}

CoffReadingModel::CoffReadingModel(const std::vector<uint8_t>& image, std::string name, ReadingBudget& budget)
    : cImage(image), cName(std::move(name)), cBudget(budget) {}

// A file read on its own may copy as many bytes as it has and zero-fill 16 MiB. cBudget refers to
// the member cOwnBudget, which is declared before it and so is set first. The image is only
// referenced and must outlive the model.
CoffReadingModel::CoffReadingModel(const std::vector<uint8_t>& image, std::string name)
    : cImage(image), cName(std::move(name)), cOwnBudget{image.size(), 16u << 20}, cBudget(cOwnBudget) {}

bool CoffReadingModel::run(CoffReading& out, bool verifying) {
    cOut = &out;
    // A failed reading still returns true, with `taken` false and the reason in the messages;
    // false is kept for the stripped case. Results are appended to `out`, so it should come in
    // empty.
    if (!read())
        return !cStripped;
    out.taken = true;
    if (verifying)
        verify();
    return true;
}

bool CoffReadingModel::copy(uint64_t bytes) {
    return take(cBudget.copyLeft, bytes);
}

bool CoffReadingModel::zeroFill(uint64_t bytes) {
    return take(cBudget.zeroLeft, bytes);
}

// The range is not tested here; the caller must know that it lies inside the image.
std::vector<uint8_t> CoffReadingModel::bytes(uint64_t at, uint64_t length) const {
    return std::vector<uint8_t>(cImage.begin() + static_cast<std::ptrdiff_t>(at),
                                cImage.begin() + static_cast<std::ptrdiff_t>(at + length));
}

bool CoffReadingModel::fail(const std::string& ending, bool fatal) {
    // A fatal text stands alone, while others get the file's name in front and so begin with the
    // closing quote. Returning false lets callers fail in one statement.
    cOut->messages.push_back(fatal ? ending : "Coff file '" + shownName(cName) + ending);
    cOut->fatal = fatal;
    return false;
}

bool CoffReadingModel::read() {
    if (!has(0, 20))
        return fail("' could not read file header.");
    if (u16(0) != 0x1234)
        return fail("' does not appear to be a valid COFF file.");
    const uint32_t nscns = u16(2), symptr = u32(8), nsyms = u32(12), opthdr = u16(16);
    // Any size other than 16 counts as the older layout, which is reported but does not stop the
    // reading. The section headers are still sought behind as many bytes as this field gives.
    cOld = opthdr != 16;
    if (!cOld && !has(20, 16))
        return fail("' could not read optional file header.");
    if (cOld)
        cOut->messages.push_back("Coff file '" + shownName(cName) + "' missing optional file header.");
    if (symptr == 0 && nsyms == 0) {
        cStripped = true;
        return false;
    }
    // The string table, behind the symbol table, is read first.
    const uint64_t table = uint64_t{symptr} + 18 * uint64_t{nsyms};
    if (!has(table, 4))
        return fail("' could not read string table length.");
    const uint32_t length = u32(table);
    // The stored length includes its own 4 bytes: 20 means 16 bytes of strings, and 4 or less
    // means none. The range is tested before the budget is charged, so a block outside the image
    // costs nothing.
    const uint64_t block = length > 4 ? length - 4 : 0;
    if (!has(table + 4, block) || !copy(block))
        return fail("' could not read string table.");
    if (!copy(18 * uint64_t{nsyms}))
        return fail("' could not read symbol table.");
    readStrings(table, block);
    readSymbols(symptr, nsyms, table);
    for (uint32_t k = 0; k < nscns; ++k)
        if (!readSection(opthdr, k))
            return false;
    return true;
}

// Strings one after another up to the first empty one or one without its NUL.
void CoffReadingModel::readStrings(uint64_t table, uint64_t block) {
    for (uint64_t at = 0; at < block;) {
        uint64_t end = at;
        while (end < block && cImage[table + 4 + end] != 0)
            ++end;
        if (end == at || end == block)
            break;
        // The key is the offset from the table's start, length field included. "abc" and "de",
        // each with its NUL, get keys 4 and 8, and cNextKey ends at 11, the first free key.
        cOut->strings[static_cast<uint32_t>(4 + at)] =
            std::string(cImage.begin() + static_cast<std::ptrdiff_t>(table + 4 + at),
                        cImage.begin() + static_cast<std::ptrdiff_t>(table + 4 + end));
        at = end + 1;
        cNextKey = static_cast<uint32_t>(4 + at);
    }
}

// Each symbol with its aux entries; in the older layout a file name stands as text in its aux entry and
// moves into the string table.
void CoffReadingModel::readSymbols(uint32_t symptr, uint32_t nsyms, uint64_t table) {
    for (uint32_t i = 0; i < nsyms; ++i) {
        std::vector<uint8_t> e = bytes(symptr + 18 * uint64_t{i}, 18);
        cOut->entries.push_back(e);
        cOut->kinds.push_back(AUX_NONE);
        const int k = auxKind(e);
        const uint32_t n = e[17];
        std::vector<uint8_t> first;
        if (cOld && k == AUX_FILE && i + 1 < nsyms) {
            const uint64_t from = symptr + 18 * uint64_t{i + 1};
            uint64_t end = from;
            // The text may run on through several entries, but stops at the symbol table's end if
            // no NUL comes before.
            while (end < table && cImage[end] != 0)
                ++end;
            const std::string text(cImage.begin() + static_cast<std::ptrdiff_t>(from),
                                   cImage.begin() + static_cast<std::ptrdiff_t>(end));
            first = bytes(from, 18);
            uint32_t key = 0;
            // An empty name is not kept: an empty string would end the table when it is read again.
            if (!text.empty()) {
                key = cNextKey;
                cOut->strings[key] = text;
                cNextKey += static_cast<uint32_t>(text.size() + 1);
            }
            // The key goes into bytes 0 to 3 and zero into 4 to 7, over the start of the text; the
            // other ten bytes stay as read. Key 0 stands for an empty name.
            for (int b = 0; b < 4; ++b) {
                first[b] = static_cast<uint8_t>(key >> 8 * b);
                first[4 + b] = 0;
            }
        }
        // Without a known kind the count in byte 17 is not followed, and the next entry is read as
        // a symbol.
        if (k == AUX_NONE)
            continue;
        // Auxiliary entries that would pass the table's end stop the reading of symbols without a
        // failure: with 10 entries, symbol 8 claiming 2 ends it. The symbol itself is kept, with
        // no entries behind it.
        if (uint64_t{i} + n >= nsyms)
            break;
        cOut->entries.push_back(first.empty() ? bytes(symptr + 18 * uint64_t{i + 1}, 18) : first);
        cOut->kinds.push_back(k);
        for (uint32_t a = 2; a <= n; ++a) {
            cOut->entries.push_back(bytes(symptr + 18 * uint64_t{i + a}, 18));
            cOut->kinds.push_back(AUX_FCN_CALLS);
        }
        i += n;
    }
}

// Section k's header, its contents, its line entries and its relocations; the older layout's entries are
// kept as the current layout gives them.
bool CoffReadingModel::readSection(uint32_t opthdr, uint32_t k) {
    const uint64_t at = 20 + uint64_t{opthdr} + 40 * uint64_t{k};
    if (!has(at, 40))
        return fail("' could not read section header.");
    std::vector<uint8_t> h = bytes(at, 40);
    std::string name = inlineName(h);
    if (zeroFirst4(h)) {
        auto found = cOut->strings.find(u32of(h, 4));
        if (found == cOut->strings.end())
            return fail("Unable to find section name in string table.", true);
        name = found->second;
    }
    // Headers are keyed by name and numbers by position, so a second section of the same name
    // replaces the header but adds a number. verify() reports the difference in size.
    cOut->headers[name] = h;
    cOut->numbers[static_cast<int>(k + 1)] = name;
    const uint32_t size = u32of(h, 16), scnptr = u32of(h, 20), relptr = u32of(h, 24), lnnoptr = u32of(h, 28),
                   nreloc = u16of(h, 32), nlnno = u16of(h, 34);
    // An empty section ends here, so its line and relocation counts are not looked at.
    if (size == 0)
        return true;
    // A STYP_BSS section is charged as zero-filled even when it has a file pointer, and then for
    // the copy below as well.
    if ((scnptr == 0 || (u32of(h, 36) & STYP_BSS)) && !zeroFill(size))
        return fail("' could not read raw data.");
    if (scnptr == 0) {
        cOut->raw[name] = std::vector<uint8_t>(size, 0);
    } else {
        if (!has(scnptr, size) || !copy(size))
            return fail("' could not read raw data.");
        cOut->raw[name] = bytes(scnptr, size);
    }
    const uint32_t lineSize = cOld ? 6 : 16, relocSize = cOld ? 10 : 12;
    // The whole list is charged before its first entry is read, so a large count is refused at
    // once: 100 entries of the older layout need 600 bytes.
    if (!copy(uint64_t{nlnno} * lineSize))
        return fail("' could not read line numbers.");
    uint32_t function = 0;
    for (uint32_t m = 0; m < nlnno; ++m) {
        const uint64_t line = lnnoptr + uint64_t{lineSize} * m;
        if (!has(line, lineSize))
            return fail("' could not read line numbers.");
        if (!cOld) {
            cOut->lines[name].push_back(bytes(line, 16));
            continue;
        }
        // In the older layout line number 0 opens a function: its first field is the function's
        // symbol index, held for the lines that follow and not stored as an entry.
        if (u16(line + 4) == 0) {
            function = u32(line);
            continue;
        }
        // The line number keeps its place at 4, the address moves from 0 to 6, and the function's
        // index goes to 12. The source index at 0 stays 0, as the older entry has none.
        std::vector<uint8_t> entry(16, 0);
        std::memcpy(&entry[4], &cImage[line + 4], 2);
        std::memcpy(&entry[6], &cImage[line], 4);
        entry[10] = 1;
        for (int b = 0; b < 4; ++b)
            entry[12 + b] = static_cast<uint8_t>(function >> 8 * b);
        cOut->lines[name].push_back(entry);
    }
    if (!copy(uint64_t{nreloc} * relocSize))
        return fail("' could not read relocation info.");
    for (uint32_t j = 0; j < nreloc; ++j) {
        const uint64_t r = relptr + uint64_t{relocSize} * j;
        if (!has(r, relocSize))
            return fail("' could not read relocation info.");
        std::vector<uint8_t> entry = bytes(r, 12);
        if (cOld) {
            entry[8] = entry[9] = entry[11] = 0;
            entry[10] = 4;
        }
        cOut->relocs[name].push_back(entry);
    }
    return true;
}

void CoffReadingModel::check(const std::string& text) {
    cOut->checks.push_back("Coff file '" + shownName(cName) + text);
}

void CoffReadingModel::verify() {
    const CoffReading& m = *cOut;
    const uint32_t n = static_cast<uint32_t>(m.entries.size());
    auto valid = [n](uint32_t index) { return index < n; };
    for (uint32_t i = 0; i < n; ++i) {
        if (m.kinds[i] != AUX_NONE)
            continue;
        // Read as signed, so that 0xFFFE is -2. The values 0, -1 and -2 are COFF's undefined,
        // absolute and debugging symbols and need no section.
        const int scnum = static_cast<int16_t>(u16of(m.entries[i], 12));
        if (scnum != 0 && scnum != -1 && scnum != -2 && !m.numbers.count(scnum))
            check("' symbol[" + std::to_string(i) + "] has an invalid n_scnum.");
    }
    for (uint32_t i = 0; i < n; ++i)
        if (m.kinds[i] == AUX_NONE && zeroFirst4(m.entries[i]) && !m.strings.count(u32of(m.entries[i], 4)))
            check("' symbol[" + std::to_string(i) + "] has an invalid n_offset.");
    // The position counts headers in the map's order, by name, and can differ from the section's
    // number less one.
    size_t position = 0;
    for (const auto& [name, h] : m.headers) {
        if (zeroFirst4(h) && !m.strings.count(u32of(h, 4)))
            check("' section[" + std::to_string(position) + "] has an invalid s_offset.");
        ++position;
    }
    for (const auto& [section, list] : m.relocs) {
        // Without symbols no index could be valid, so one report per section replaces one per
        // entry.
        if (n == 0) {
            if (!list.empty())
                check("' has relocation entries but an empty symbol table.");
            continue;
        }
        for (size_t j = 0; j < list.size(); ++j)
            if (!valid(u32of(list[j], 4)))
                check("', section '" + shownName(section) + "' reloc[" + std::to_string(j) +
                      "] has an invalid r_symndx.");
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Which of these two fields hold symbol indices depends on the entry's kind; kinds not
        // listed pass. A call entry may also hold 0xFFFFFFFF, which names no symbol.
        const uint32_t at0 = u32of(m.entries[i], 0), at12 = u32of(m.entries[i], 12);
        bool ok = true;
        switch (m.kinds[i]) {
        case AUX_TAG:
        case AUX_BOBF:
            ok = valid(at12);
            break;
        case AUX_EOS:
        case AUX_ARR:
        case AUX_VAR:
            ok = valid(at0);
            break;
        case AUX_FCN:
            ok = valid(at0) && valid(at12);
            break;
        case AUX_FCN_CALLS:
            ok = at0 == 0xFFFFFFFFu || valid(at0);
            break;
        default:
            break;
        }
        if (!ok)
            check("' symbol[" + std::to_string(i) + "] has an invalid index.");
    }
    for (const auto& [section, list] : m.lines)
        for (size_t j = 0; j < list.size(); ++j) {
            const std::string where =
                "', section '" + shownName(section) + "' line[" + std::to_string(j) + "]";
            // The two indices are tested apart, so one line entry can give two reports, the
            // source's first.
            if (!valid(u32of(list[j], 0)))
                check(where + " has an invalid l_srcndx.");
            if (!valid(u32of(list[j], 12)))
                check(where + " has an invalid l_fcnndx.");
        }
    if (m.headers.size() != m.numbers.size())
        check("', cScnHdr.size() != cScnNum.size() . ");
}
