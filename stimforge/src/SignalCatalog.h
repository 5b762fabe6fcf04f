#pragma once
// The builder's knowledge of the current device and program: the simulator's name lists, the program's
// symbols, the type and width of any signal, and the value, address and label rules every page uses.
// One catalog belongs to one builder; each refresh replaces what it held.
#include "HostInterfaces.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace stimforge {

class BuilderCore;

// What the control keeps of the device (properties of the host's device information).
struct DeviceProperties {
    std::string name;
    int64_t dataWidthClass = 0;  // property 93
    int64_t property6 = 0;       // kept, not used
    uint64_t lowestAddress = 0;  // property 4
    uint64_t highestAddress = 0; // property 5
    // Hexadecimal digits of the highest address (0 for an address of 0).
    int addressDigits() const { return countHexDigits(highestAddress); }
    static int countHexDigits(uint64_t value);
};

// Kinds of signal in the picker.
enum SignalKind : int { kRegisterSignal = 0, kBitFieldSignal = 1, kPinSignal = 2 };
// "Integer", "Bit Field", "Pin".
std::string SignalKindName(int kind);

// Field types from GetFieldType.
inline bool isOneBitType(int type) {
    return type == 6 || type == 100;
}
inline bool isMultiBitType(int type) {
    return type == 101;
}

class SignalCatalog {
public:
    static constexpr int kListCount = 9;
    // The idType of list k.
    static constexpr std::array<int, kListCount> kListIdTypes{0, 2, 4, 1, 3, 5, 16, 12, 8};
    // Other kinds the pages ask for directly.
    static constexpr int kSingleBitIdType = 6;
    static constexpr int kPinIdType = 7;
    static constexpr int kBitFieldIdType = 10;
    static constexpr int kRegisterIdType = 14;

    explicit SignalCatalog(BuilderCore& core);

    // Rebuilds the nine lists from the builder's stimulus controller; false without one.
    bool RefreshStimNames();
    // Rebuilds the program symbols from the host; the count of symbols whose kind is not 2 (0 and no change
    // without a host). Names holding "|" or a line break are left out: they could not be told apart in
    // the "|"-joined list nor written to a workbook line.
    int RefreshProgramSymbols();

    // List k's names joined by "|", and its first name (both empty when the call failed or found none).
    const std::string& StimNameList(int k) const;
    const std::string& StimFirstName(int k) const;
    // "|" followed by every program symbol and a "|" after each.
    const std::string& ProgramSymbolList() const { return cSymbolList; }
    const std::vector<std::string>& programSymbols() const { return cSymbols; }

    // The names of one kind straight from the stimulus controller (empty when it fails).
    std::vector<StimSignal> fetchNames(int idType) const;

    // Type and width of a signal: a name without "." among the single-bit names is type 6 of width 1;
    // otherwise the stimulus controller decides. Empty when the name is not known.
    std::optional<SfrFieldType> GetFieldType(const std::string& name) const;
    bool IsProgramSymbol(const std::string& name) const;
    // True when a program-counter value is written as a label: a program symbol, or a name that no
    // address reads as (a letter first, only letters, digits and "_", not all hexadecimal digits) and
    // that is no TSL reserved word, as a workbook keeps one of a symbol the program no longer has.
    bool IsProgramLabel(const std::string& value) const;
    // The name equals one of list k's names.
    bool IsInStimList(const std::string& name, int k) const;

    // Cuts the label at its first character that is not a letter, digit or "_" (warning when that is the
    // first) and accepts it unless it is reserved, does not start with a letter, ends with "_" or holds
    // "__" (each refused after an error message). True: the cut label replaces the input.
    bool ValidateLabel(std::string& label) const;
    // True when ValidateLabel would take the label as it stands: a label read from a workbook was never
    // checked, and the simulator reads only such a label as one name.
    bool IsAcceptedLabel(const std::string& label) const;
    // The labels of the processes the testbench of one TSL file holds: a workbook may give two rows one
    // label (typing refuses a label in use), and a second process of a label is no TSL. While a
    // testbench is written, ClaimProcessLabel is true for a label not yet written in it and counts it
    // written; outside one (a page writing its processes alone) it is always true.
    void StartProcessLabels() const;
    void EndProcessLabels() const;
    bool ClaimProcessLabel(const std::string& label) const;
    // True when the simulator reads a literal the pages formed for a value: '0' or '1', B"..." of binary
    // digits, 16#...# of hexadecimal digits, or a program symbol. A value read from a workbook was never
    // fitted to its signal and may form none of these.
    bool IsReadableLiteral(const std::string& literal) const;
    // True when a page other than the asking kind has a row with this label. Every page with labels
    // answers, the Advanced page with its condition names, so that no two processes share a label.
    bool IsLabelUsedElsewhere(const std::string& label, int askingPageKind) const;
    // The labels the other pages' processes may take (CollectLabels), gathered once: asking for each of
    // many names would go over every row of the other pages each time.
    std::unordered_set<std::string> LabelsUsedElsewhere(int askingPageKind) const;

    // Trims the value and fits it to the signal: one bit "0"/"1", a field of w bits w binary digits, a
    // register of w bits ceil(w / 4) hexadecimal digits (at least one); "X" stays. True when the value
    // already fitted exactly; an unknown signal keeps its (trimmed) value.
    bool NormalizeSignalValue(const std::string& signal, std::string& value) const;
    // A whole-port name becomes its bit-group name and the value 16 binary digits (PORTx -> PORTx.Rx,
    // TRISx -> TRISx.TRISx, LATx -> LATx.LATx, GPIO -> GPIO.GP, TRIS -> TRIS.TRISIO, TRISIO ->
    // TRISIO.TRISIO); true when the name was changed. An empty value changes nothing.
    static bool ExpandPortRegister(std::string& name, std::string& value);
    // ExpandPortRegister where the device knows the bit-group name; otherwise name and value stay, so
    // that a port of a device without that bit group is written as the register it is.
    bool ExpandKnownPortRegister(std::string& name, std::string& value) const;
    // A program symbol stays; anything else is read as hexadecimal, held inside the device's program
    // addresses and written with the highest address's digit count.
    void NormalizeAddressText(std::string& text) const;

private:
    // The first rule a label cut to its word characters breaks, as its message; null when it keeps them all.
    const char* labelRefusal(const std::string& cut) const;
    void loadSingleBitNames() const;

    BuilderCore& cCore;
    std::array<std::string, kListCount> cLists;
    std::array<std::string, kListCount> cFirstNames;
    std::array<std::unordered_set<std::string>, kListCount> cListSets;
    std::string cSymbolList = "|";
    std::vector<std::string> cSymbols;
    std::unordered_set<std::string> cSymbolSet;
    // The single-bit names, read once per RefreshStimNames when first needed.
    mutable bool cSingleBitsLoaded = false;
    mutable std::unordered_set<std::string> cSingleBits;
    mutable bool cClaimingLabels = false;
    mutable std::unordered_set<std::string> cProcessLabels;
};

} // namespace stimforge
