#pragma once
// The simulator's stimulus controller as the host application plays it: one device's pins, registers and
// bit fields, the registers that can be injected and traced, and the TSL reserved words, read from a
// plain text file (the README gives its format; examples/stimforge/ has one).
#include "HostInterfaces.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace stimforge {

class SimulatorSignals : public StimCtrl {
public:
    // The name lists by the idType the builder asks for them with.
    static constexpr int kSingleBits = 6, kPins = 7, kAdvancedPins = 8, kBitFields = 10, kAdvancedFields = 12,
                         kRegisters = 14, kAdvancedRegisters = 16;
    static constexpr int kInjectDemand = 0, kInjectPc = 2, kInjected = 4;
    static constexpr int kTraceDemand = 1, kTracePc = 3, kTraced = 5;
    // Field types: a register, a one-bit field, a multi-bit field.
    static constexpr int kRegisterType = 0, kBitType = 100, kFieldType = 101;

    // A signal file names one device's signals: a larger one is no signal file.
    static constexpr uint64_t kLargestFile = 4u << 20;

    // The signals of a file; the reason (with its line) when it cannot be read or is not a signal file.
    static std::optional<SimulatorSignals> read(const std::string& path, std::string& error);
    bool parse(const std::string& text, std::string& error);

    // The device the file names ("device" line); empty when it names none.
    const std::string& device() const { return cDevice; }

    std::unique_ptr<StimSignalEnum> GetStimNames(int idType) override;
    bool IsTSLReservedWord(const std::string& token) override;
    std::optional<SfrFieldType> GetSFRFieldType(const std::string& name) override;

private:
    bool addLine(const std::string& keyword, const std::vector<std::string>& words, std::string& error);
    bool addSignal(int width, int type, const std::string& name, std::initializer_list<int> lists,
                   std::string& error);
    bool addMember(const std::string& name, std::initializer_list<int> lists, std::string& error);

    std::string cDevice;
    std::map<int, std::vector<StimSignal>> cLists;
    std::map<std::string, SfrFieldType> cFields; // registers and bit fields
    std::map<std::string, int> cWidths;          // every name, pins included
    std::unordered_set<std::string> cReserved;   // lower case
};

} // namespace stimforge
