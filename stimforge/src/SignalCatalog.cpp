/*
 * Keeps the signal names and program symbols that cells are checked against, and applies the rules
 * for values, addresses and labels. The two refresh calls copy names from the stimulus controller
 * and the host into "|"-joined strings for lists and into sets for lookups; symbol answers are
 * therefore only as recent as the last refresh. GetFieldType asks the controller anew, except for
 * single-bit names, which are cached until RefreshStimNames drops them. Value fitting builds on
 * that type, while the address and label rules look at the symbol set first. Repeated process
 * labels are refused only between StartProcessLabels and EndProcessLabels.
 */
#include "SignalCatalog.h"

#include "AsciiText.h"
#include "BuilderCore.h"
#include "StimulusPage.h"
#include "TextRules.h"
#include "UiServices.h"

#include <cstdio>

namespace stimforge {

// Shifts four bits out per digit until nothing is left, so 0x1FFF gives 4 and 0 gives 0. A caller
// that needs at least one digit must raise the result itself, as NormalizeAddressText does.
int DeviceProperties::countHexDigits(uint64_t value) {
    int digits = 0;
    for (; value != 0; value >>= 4)
        ++digits;
    return digits;
}

std::string SignalKindName(int kind) {
    switch (kind) {
    case kRegisterSignal:
        return "Integer";
    case kBitFieldSignal:
        return "Bit Field";
    // Any number that is not one of the two kinds above also reads as a pin.
    default:
        return "Pin";
    }
}

SignalCatalog::SignalCatalog(BuilderCore& core) : cCore(core) {}

std::vector<StimSignal> SignalCatalog::fetchNames(int idType) const {
    std::vector<StimSignal> signals;
    StimCtrl* ctrl = cCore.stimCtrl();
    if (!ctrl)
        return signals;
    std::unique_ptr<StimSignalEnum> names = ctrl->GetStimNames(idType);
    if (!names)
        return signals;
    names->reset();
    StimSignal signal;
    while (names->next(signal))
        signals.push_back(signal);
    return signals;
}

bool SignalCatalog::RefreshStimNames() {
    // Leaves before anything is cleared, so without a controller the previous lists stay in use.
    if (!cCore.stimCtrl())
        return false;
    for (int k = 0; k < kListCount; ++k) {
        cLists[k].clear();
        cFirstNames[k].clear();
        cListSets[k].clear();
        bool first = true;
        for (const StimSignal& signal : fetchNames(kListIdTypes[k])) {
            // The flag, not an empty string, decides about the separator: a first name that is
            // empty still gets its "|" before the second.
            if (first)
                cFirstNames[k] = signal.name;
            else
                cLists[k] += '|';
            first = false;
            cLists[k] += signal.name;
            cListSets[k].insert(signal.name);
        }
    }
    // The single-bit names belong to the same device as the lists. They are only dropped here; the
    // next GetFieldType of a name without "." fetches them again.
    cSingleBitsLoaded = false;
    cSingleBits.clear();
    return true;
}

int SignalCatalog::RefreshProgramSymbols() {
    HostServices* host = cCore.host();
    if (!host)
        return 0;
    // The leading "|" puts every name between two bars: symbols main and loop give "|main|loop|",
    // and no symbols give "|".
    cSymbolList = "|";
    cSymbols.clear();
    cSymbolSet.clear();
    int counted = 0;
    std::unique_ptr<ProgramSymbolEnum> symbols = host->programSymbols();
    ProgramSymbol symbol;
    while (symbols && symbols->next(symbol)) {
        // Counted before the filters below, so the result includes names that are left out or
        // repeated and can exceed the size of cSymbols.
        if (symbol.kind != 2)
            ++counted;
        if (symbol.name.empty() || symbol.name.find('|') != std::string::npos || hasLineBreak(symbol.name))
            continue;
        // The set refuses a repeated name, which keeps the list and the vector free of duplicates
        // and in the order of first appearance.
        if (!cSymbolSet.insert(symbol.name).second)
            continue;
        cSymbols.push_back(symbol.name);
        cSymbolList += symbol.name;
        cSymbolList += '|';
    }
    return counted;
}

const std::string& SignalCatalog::StimNameList(int k) const {
    // The result is a reference, so an index out of range needs an empty string that outlives the
    // call.
    static const std::string none;
    return k >= 0 && k < kListCount ? cLists[k] : none;
}

const std::string& SignalCatalog::StimFirstName(int k) const {
    static const std::string none;
    return k >= 0 && k < kListCount ? cFirstNames[k] : none;
}

void SignalCatalog::loadSingleBitNames() const {
    if (cSingleBitsLoaded)
        return;
    cSingleBits.clear();
    for (const StimSignal& signal : fetchNames(kSingleBitIdType))
        cSingleBits.insert(signal.name);
    // Without a controller the names count as not loaded and the next call tries again. With one,
    // even an empty answer is kept until the next RefreshStimNames.
    cSingleBitsLoaded = cCore.stimCtrl() != nullptr;
}

std::optional<SfrFieldType> SignalCatalog::GetFieldType(const std::string& name) const {
    if (name.find('.') == std::string::npos) {
        loadSingleBitNames();
        if (cSingleBits.count(name))
            return SfrFieldType{6, 1};
    }
    StimCtrl* ctrl = cCore.stimCtrl();
    if (!ctrl)
        return std::nullopt;
    return ctrl->GetSFRFieldType(name);
}

bool SignalCatalog::IsProgramSymbol(const std::string& name) const {
    return cSymbolSet.count(name) != 0;
}

// Symbols are accepted before the spelling is looked at, so a symbol named FACE is a label, while
// the same text without such a symbol reads as a hexadecimal address. A name such as main_1 passes
// by its spelling alone.
bool SignalCatalog::IsProgramLabel(const std::string& value) const {
    if (IsProgramSymbol(value))
        return true;
    if (value.empty() || !isAsciiLetter(value[0]))
        return false;
    bool allHex = true;
    for (char c : value) {
        if (!isAsciiWordCharacter(c))
            return false;
        allHex = allHex && hexDigitValue(c) >= 0;
    }
    // A reserved word is declared as no label ("shared label begin;").
    StimCtrl* ctrl = cCore.stimCtrl();
    return !allHex && !(ctrl && ctrl->IsTSLReservedWord(value));
}

bool SignalCatalog::IsInStimList(const std::string& name, int k) const {
    return k >= 0 && k < kListCount && cListSets[k].count(name) != 0;
}

// Only a wrong first character brings the warning; a later one cuts silently, so "ab-c" becomes
// "ab". After the warning the cut is empty and labelRefusal refuses it too, which shows a second
// message. On refusal the caller's text stays as typed.
bool SignalCatalog::ValidateLabel(std::string& label) const {
    MessageBox& box = cCore.messages();
    if (!label.empty() && !isAsciiWordCharacter(label[0]))
        showMessage(box, "A label can use only letters, digits, and underline characters.",
                    MessageIcon::Warning);
    size_t end = 0;
    while (end < label.size() && isAsciiWordCharacter(label[end]))
        ++end;
    const std::string cut = label.substr(0, end);
    if (const char* refusal = labelRefusal(cut)) {
        showMessage(box, refusal, MessageIcon::Error);
        return false;
    }
    label = cut;
    return true;
}

const char* SignalCatalog::labelRefusal(const std::string& cut) const {
    StimCtrl* ctrl = cCore.stimCtrl();
    if (ctrl && ctrl->IsTSLReservedWord(cut))
        return "A label may not be a TSL reserved word.";
    // The test for an empty label must come before cut[0] here and before cut.back() in the next
    // rule.
    if (cut.empty() || !isAsciiLetter(cut[0]))
        return "A label must start with an alphabetic character.";
    if (cut.back() == '_')
        return "A label may not end with an underline character.";
    if (cut.find("__") != std::string::npos)
        return "A label may not include two successive underline characters.";
    return nullptr;
}

bool SignalCatalog::IsAcceptedLabel(const std::string& label) const {
    // labelRefusal expects a label already cut to word characters, so a character that
    // ValidateLabel would cut at has to be refused here.
    for (char c : label)
        if (!isAsciiWordCharacter(c))
            return false;
    return labelRefusal(label) == nullptr;
}

namespace {

bool isBinaryDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("01") == std::string_view::npos;
}

} // namespace

bool SignalCatalog::IsReadableLiteral(const std::string& literal) const {
    if (literal == "'0'" || literal == "'1'")
        return true;
    // The size test demands at least one digit, since B"" alone has three characters. For B"01"
    // the five characters less three leave the two digits from position 2.
    if (literal.starts_with("B\"") && literal.size() > 3 && literal.back() == '"')
        return isBinaryDigits(std::string_view(literal).substr(2, literal.size() - 3));
    // As above with four characters of frame: 16#1F# leaves 1F from position 3, and 16## is no
    // literal.
    if (literal.starts_with("16#") && literal.size() > 4 && literal.back() == '#')
        return isHexDigits(std::string_view(literal).substr(3, literal.size() - 4));
    return IsProgramSymbol(literal);
}

void SignalCatalog::StartProcessLabels() const {
    cProcessLabels.clear();
    cClaimingLabels = true;
}

void SignalCatalog::EndProcessLabels() const {
    cProcessLabels.clear();
    cClaimingLabels = false;
}

bool SignalCatalog::ClaimProcessLabel(const std::string& label) const {
    // Outside a testbench the test ends at the flag and the label is not recorded; inside one, the
    // insertion both checks and claims it.
    return !cClaimingLabels || cProcessLabels.insert(label).second;
}

bool SignalCatalog::IsLabelUsedElsewhere(const std::string& label, int askingPageKind) const {
    if (label.empty())
        return false;
    for (size_t tab = 0; tab < cCore.pageCount(); ++tab) {
        const StimulusPage& page = cCore.page(tab);
        if (page.pageKind() != askingPageKind && page.IsLabelInOtherRow(label, -1))
            return true;
    }
    return false;
}

std::unordered_set<std::string> SignalCatalog::LabelsUsedElsewhere(int askingPageKind) const {
    std::unordered_set<std::string> labels;
    for (size_t tab = 0; tab < cCore.pageCount(); ++tab) {
        const StimulusPage& page = cCore.page(tab);
        if (page.pageKind() != askingPageKind)
            page.CollectLabels(labels);
    }
    return labels;
}

// The result compares with the text as typed, blanks included: " X " and "x" both become "X" and
// return false, telling the caller that the text changed.
bool SignalCatalog::NormalizeSignalValue(const std::string& signal, std::string& value) const {
    const std::string typed = value;
    value = trimBlanks(value);
    if (value.empty())
        return value == typed;
    if (value == "x" || value == "X") {
        value = "X";
        return value == typed;
    }
    std::optional<SfrFieldType> field = GetFieldType(signal);
    if (!field)
        return value == typed;
    const std::string trimmed = value;
    // The last character decides: "01" becomes "1", and "7" becomes "0".
    if (isOneBitType(field->type)) {
        char last = trimmed.back();
        value = last == '0' || last == '1' ? std::string(1, last) : "0";
    } else if (isMultiBitType(field->type)) {
        const size_t width = field->width > 0 ? static_cast<size_t>(field->width) : 0;
        bool binary = trimmed.size() == width && trimmed.find_first_not_of("01") == std::string::npos;
        // Anything but exactly `width` binary digits is aligned to the right, cut or filled with
        // zeros on the left, and characters other than '1' count as 0. With width 4, "1" becomes
        // "0001", "110101" becomes "0101" and "1x1" becomes "0101". A width of 0 leaves an empty
        // value.
        if (!binary) {
            std::string bits(width, '0');
            for (size_t i = 0; i < width && i < trimmed.size(); ++i)
                if (trimmed[trimmed.size() - 1 - i] == '1')
                    bits[width - 1 - i] = '1';
            value = bits;
        }
    } else {
        // One hexadecimal digit per four bits, rounded up.
        int digits = field->width > 0 ? (field->width + 3) / 4 : 1;
        NormalizeHexText(value, digits);
    }
    return value == typed;
}

bool SignalCatalog::ExpandPortRegister(std::string& name, std::string& value) {
    if (value.empty())
        return false;
    const std::string original = name;
    if (name.size() == 5 && name.compare(0, 4, "PORT") == 0)
        name = name + ".R" + name[4];
    else if (name.size() == 5 && name.compare(0, 4, "TRIS") == 0)
        name = name + ".TRIS" + name[4];
    else if (name.size() == 4 && name.compare(0, 3, "LAT") == 0)
        name = name + ".LAT" + name[3];
    else if (name == "GPIO")
        name = "GPIO.GP";
    else if (name == "TRIS")
        name = "TRIS.TRISIO";
    else if (name == "TRISIO")
        name = "TRISIO.TRISIO";
    // Every branch above lengthens or replaces the name, so an equal name means that none matched,
    // and the value is still untouched.
    if (name == original)
        return false;
    // Only the low 16 bits are kept, written with bit 15 first: "A5" becomes "0000000010100101".
    uint64_t bits = parseHex(value) & 0xFFFF;
    std::string binary(16, '0');
    for (int i = 0; i < 16; ++i)
        if (bits & (uint64_t{1} << (15 - i)))
            binary[i] = '1';
    value = binary;
    return true;
}

bool SignalCatalog::ExpandKnownPortRegister(std::string& name, std::string& value) const {
    // Works on copies, because the group name can be looked up only after the expansion and a
    // failed lookup must leave both arguments alone.
    std::string group = name;
    std::string bits = value;
    if (!ExpandPortRegister(group, bits) || !GetFieldType(group))
        return false;
    name = group;
    value = bits;
    return true;
}

void SignalCatalog::NormalizeAddressText(std::string& text) const {
    // Must come before the parsing, since a symbol made of hexadecimal digits would otherwise turn
    // into a number.
    if (IsProgramSymbol(text))
        return;
    const DeviceProperties& device = cCore.device();
    uint64_t address = parseHex(trimBlanks(text));
    // With addresses 0 to 1FFF, "20000" is held at 1FFF and "5" is written as 0005.
    if (address < device.lowestAddress)
        address = device.lowestAddress;
    if (address > device.highestAddress)
        address = device.highestAddress;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(address));
    text = buffer;
    int digits = device.addressDigits();
    // A highest address of 0 has a digit count of 0, yet the text needs one digit.
    NormalizeHexText(text, digits > 0 ? digits : 1);
}

} // namespace stimforge
