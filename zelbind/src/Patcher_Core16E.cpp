// Core16E: byte-addressed program memory with two-byte instruction words at even addresses, two-word
// instructions, relative branches, an access bit, and references to a section's size and end. No
// instruction is built: every type writes bit fields into the words the object file holds.
#include "PatchPlan.h"
#include "Patcher.h"
#include "UtMisc.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Where a field row takes its value from.
enum class Source : uint8_t {
    value,       // v, the symbol's value plus the addend
    sectionSize, // the referenced section's size plus the addend
    sectionEnd,  // the address of the referenced section's last byte plus the addend
};

struct Core16ERow {
    FieldRow field;
    Source source;
};

constexpr Core16ERow kFieldRows[] = {
    {{RELOCT_HIGH, 8, 0, 8}, Source::value},
    {{RELOCT_LOW, 0, 0, 8}, Source::value},
    {{RELOCT_BANKSEL, 8, 0, 8}, Source::value},
    {{RELOCT_ALL, 0, 0, 16}, Source::value},
    {{RELOCT_IBANKSEL, 8, 0, 8}, Source::value},
    {{RELOCT_F, 0, 0, 8}, Source::value},
    {{RELOCT_MOVLB, 8, 0, 8}, Source::value},
    {{RELOCT_CALL2, 9, 0, 12}, Source::value},
    {{RELOCT_FF1, 0, 0, 12}, Source::value},
    {{RELOCT_LFSR1, 8, 0, 4}, Source::value},
    {{RELOCT_LFSR2, 0, 0, 8}, Source::value},
    {{RELOCT_UPPER, 16, 0, 8}, Source::value},
    {{RELOCT_SCNSZ_LOW, 0, 0, 8}, Source::sectionSize},
    {{RELOCT_SCNSZ_HIGH, 8, 0, 8}, Source::sectionSize},
    {{RELOCT_SCNSZ_UPPER, 16, 0, 8}, Source::sectionSize},
    {{RELOCT_SCNEND_LOW, 0, 0, 8}, Source::sectionEnd},
    {{RELOCT_SCNEND_HIGH, 8, 0, 8}, Source::sectionEnd},
    {{RELOCT_SCNEND_UPPER, 16, 0, 8}, Source::sectionEnd},
    {{RELOCT_SCNEND_LFSR1, 8, 0, 4}, Source::sectionEnd},
    {{RELOCT_SCNEND_LFSR2, 0, 0, 8}, Source::sectionEnd},
};

// Per relocation type, the place of its row plus one (0: none), so that the patcher of tens of thousands
// of entries finds a row by its type at once.
constexpr size_t ROW_TYPES = 64;
constexpr std::array<uint8_t, ROW_TYPES> kRowOfType = [] {
    std::array<uint8_t, ROW_TYPES> rowOf{};
    for (size_t k = 0; k < std::size(kFieldRows); ++k)
        if (rowOf.at(kFieldRows[k].field.type) == 0) // at(): a type beyond the list fails to compile
            rowOf.at(kFieldRows[k].field.type) = static_cast<uint8_t>(k + 1);
    return rowOf;
}();

const Core16ERow* findRow(uint16_t type) {
    return type < ROW_TYPES && kRowOfType[type] != 0 ? &kFieldRows[kRowOfType[type] - 1] : nullptr;
}

// A relative branch: the distances it reaches, from -bias to limit - bias bytes, and the bits of its field.
struct BranchForm {
    uint32_t bias; // distance + bias, taken unsigned, is at most limit
    uint32_t limit;
    int32_t wrap;   // added to a field value that is not positive
    unsigned width; // bits 1 .. width of the field value fill bits 0 .. width - 1
};
constexpr BranchForm kBra{0x7FE, 0xFFE, 4096, 11};
constexpr BranchForm kCondBra{0xFE, 0x1FE, 512, 8};

std::string notWordAligned(std::string_view name) {
    return "Symbol '" + printableText(std::string(name)) + "' is not word-aligned.\n";
}

// The special function registers that MOVFF and MOVSF can not write.
const char* forbiddenDestination(uint32_t v) {
    switch (v) {
    case 0xFFF:
        return "TOSU";
    case 0xFFE:
        return "TOSH";
    case 0xFFD:
        return "TOSL";
    case 0xFF9:
        return "PCL";
    }
    return nullptr;
}

// The symbol's name as Coff::getName gives it, as a view into the symbol or the string table, or false
// when its string-table key is missing. Only messages and section references make a copy of it.
bool symbolName(const syment& symbol, const Coff::StringTable& strings, std::string_view& name) {
    if (!Coff::needsString(symbol)) {
        name = std::string_view(symbol._n_name, strnlen(symbol._n_name, 8));
        return true;
    }
    auto it = strings.find(static_cast<int>(symbol._n_offset));
    if (symbol._n_offset > 0x7FFFFFFFu || it == strings.end())
        return false;
    name = it->second;
    return true;
}

// The value of a section size or section end entry: s + r_offset, or n_value + s - 1 + r_offset, where
// n_value of a section reference is the section's start.
bool sectionValue(const PatchContext& context, Source source, const reloc& entry, const syment& symbol,
                  const std::string& name, bool isScn, uint32_t& value, std::string& err) {
    if (!isScn) {
        err = "Symbol '" + printableText(name) +
              "' is not a section, so it can not be used for a section size or end.";
        return false;
    }
    const std::optional<int32_t> found = context.sectionSize ? context.sectionSize(name) : std::nullopt;
    if (!found) {
        err = "Section '" + printableText(name) +
              "' is not a section of the link, so its size or end is unknown.";
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(*found);
    const uint32_t addend = static_cast<uint32_t>(static_cast<int32_t>(entry.r_offset));
    value = source == Source::sectionSize ? size + addend : symbol.n_value + size - 1 + addend;
    return true;
}

} // namespace

bool Patcher::doPatchCore16E(uint32_t loadStart, Data& d, const reloc& entry,
                             const std::vector<syment>& symbols, const Coff::StringTable& strings,
                             std::string& err) const {
    const syment* symbol = findSymbol(entry, symbols, err);
    if (!symbol)
        return false;
    std::string_view name;
    if (!symbolName(*symbol, strings, name)) {
        err = "Unable to find symbol name in string table.";
        return false;
    }
    PatchPlan plan(entry.r_vaddr);
    return planCore16E(loadStart, entry, *symbol, name, plan, err) && plan.apply(d, err);
}

bool Patcher::planCore16E(uint32_t loadStart, const reloc& entry, const syment& symbol, std::string_view name,
                          PatchPlan& plan, std::string& err) const {
    // A section reference is named "." and the section's name; messages name the section.
    const bool isScn = !name.empty() && name[0] == '.';
    const std::string_view n = isScn ? name.substr(1) : name;
    const uint32_t v = relocationValue(symbol, entry);

    if (const Core16ERow* row = findRow(entry.r_type)) {
        uint32_t value = v;
        if (row->source != Source::value &&
            !sectionValue(cContext, row->source, entry, symbol, std::string(n), isScn, value, err))
            return false;
        plan.field(row->field, value);
        return true;
    }
    switch (entry.r_type) {
    case RELOCT_CALL:
    case RELOCT_GOTO:
        if (v & 1u) {
            err = notWordAligned(n) + "It can not be used as the target of a call or goto instruction.";
            return false;
        }
        plan.field(v, 1, 0, 8);
        return true;
    case RELOCT_BRA:
    case RELOCT_CONDBRA: {
        const BranchForm& form = entry.r_type == RELOCT_BRA ? kBra : kCondBra;
        const int32_t distance = static_cast<int32_t>(v - (loadStart + entry.r_vaddr));
        if (static_cast<uint32_t>(distance) + form.bias > form.limit) {
            err =
                "Symbol '" + printableText(std::string(n)) + "' out of range of relative branch instruction.";
            return false;
        }
        // The field counts words from the instruction after the branch, in two's complement.
        int32_t offset = distance - 2;
        if (offset <= 0)
            offset += form.wrap;
        if (offset & 1) {
            err = notWordAligned(n) + "It cannot be used as the target of a call or goto instruction.";
            return false;
        }
        plan.field(static_cast<uint32_t>(offset), 1, 0, form.width);
        return true;
    }
    case RELOCT_FF2:
        if (const char* reg = forbiddenDestination(v)) {
            err = std::string(reg) + " cannot be used as the destination of a MOVFF or MOVSF instruction.";
            return false;
        }
        plan.field(v, 0, 0, 12);
        return true;
    case RELOCT_ACCESS:
        plan.field(isInAccessBank(v) ? 0u : 1u, 0, 8, 1);
        return true;
    }
    err = "unsupported relocation type.";
    return false;
}

bool Patcher::isInAccessBank(uint32_t address) const {
    for (const auto& [start, end] : cContext.accessBanks)
        if (start <= address && address <= end)
            return true;
    return false;
}
