#pragma once
// A simulated Core14 device behind the programmer box, seen through its two programming pins. It follows
// the serial protocol bit by bit: bits latched LSB first on the falling clock edge, a 6-bit command code,
// for commands with data a start bit, 14 data bits and a stop bit; read bits driven a short time after the
// rising edge of cycles 7 to 20 and released on the falling edge. One address counter serves all memories;
// programming takes a write cycle; the bulk erase has its exact sequences. It records the mistakes of the
// programmer on the other end (ProtocolErrors) and can be given faults.
#include "DeviceCommand.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct SimDeviceSpec {
    uint32_t programWords = 1024;
    uint32_t dataBytes = 64;
    // Word 6: the device code in bits 5 to 13 and the revision in bits 0 to 4.
    uint16_t idWord = 0x0562;
    // Faster than the write-cycle times device table entries give, so that a write that waits as its entry
    // says finds each cycle done; an entry of 0 or 1 ms cuts the cycles short, as it would on a real
    // device this fast. A memory file may give other times.
    uint32_t writeCycleMicros = 2000;
    uint32_t eraseCycleMicros = 2000;
    // How long after the rising clock edge a read bit appears on the data line.
    uint32_t driveDelayMicros = 5;
};

enum class SimMemory { Program, Data, Config };
using SimCell = std::pair<SimMemory, uint32_t>; // memory and index (configuration words 0 to 7)

struct SimFaults {
    // A cell that takes its value only at the n-th programming cycle; the earlier ones leave it as it was.
    std::map<SimCell, int> attemptsNeeded;
    // A cell that no programming cycle changes.
    std::set<SimCell> stuck;
};

// Mistakes of the programmer, counted; `notes` describes the first few.
struct ProtocolErrors {
    int dataChangedWhileClockHigh = 0;
    int unknownCommands = 0;
    int commandsDuringWriteCycle = 0;
    int clockWithoutVoltage = 0;
    int badStartOrStopBits = 0;
    int eraseSequence = 0;
    std::vector<std::string> notes;

    int total() const {
        return dataChangedWhileClockHigh + unknownCommands + commandsDuringWriteCycle + clockWithoutVoltage +
               badStartOrStopBits + eraseSequence;
    }
};

struct SimCommandRecord {
    uint8_t code;
    uint16_t data;    // the loaded word, or the word driven by a read; 0 for commands without data
    uint32_t address; // the address counter when the command took effect
    uint64_t micros;
    bool operator==(const SimCommandRecord&) const = default;
};

class SimulatedDevice {
public:
    // Code protection is on while any of these bits of configuration word 7 is clear.
    static constexpr uint16_t CodeProtectBits = 0x3FF0;
    static constexpr uint32_t ConfigAddress = 0x2000;

    explicit SimulatedDevice(SimDeviceSpec spec = {});

    const SimDeviceSpec& spec() const { return cSpec; }
    // How long a programming cycle and a bulk erase take from the next BeginProgramming on.
    void setCycleTimes(uint32_t writeMicros, uint32_t eraseMicros);
    SimFaults& faults() { return cFaults; }
    const ProtocolErrors& errors() const { return cErrors; }

    // The memories; 14-bit program and configuration words, 8-bit data bytes. Word 6 is read-only, words
    // 4 and 5 are not implemented (read 0x3FFF).
    std::vector<uint16_t>& program() { return cProgram; }
    std::vector<uint8_t>& data() { return cData; }
    std::array<uint16_t, 8>& config() { return cConfig; }
    const std::vector<uint16_t>& program() const { return cProgram; }
    const std::vector<uint8_t>& data() const { return cData; }
    const std::array<uint16_t, 8>& config() const { return cConfig; }
    // Erases everything but the ID word; a fresh device.
    void blank();
    bool changedSinceMark() const { return cChanged; }
    void markSaved() { cChanged = false; }

    // Protection as it was found at the last power-up (a bulk erase lifts it at once).
    bool isProtected() const { return cProtected; }
    bool powered() const { return cPowered; }
    uint32_t addressCounter() const { return cCounter; }

    // Programming cycles by kind, and write cycles cut short (by a command or by the voltage going).
    int programCycles() const { return cProgramCycles; }
    int dataCycles() const { return cDataCycles; }
    int configCycles() const { return cConfigCycles; }
    int eraseCycles() const { return cEraseCycles; }
    int interruptedCycles() const { return cInterruptedCycles; }

    // Every command that took effect, while logging is on.
    void setLogging(bool on) { cLogging = on; }
    const std::vector<SimCommandRecord>& commandLog() const { return cLog; }
    void clearCommandLog() { cLog.clear(); }
    // Called with each command code as soon as it has been shifted in.
    void setCommandObserver(std::function<void(uint8_t code)> observer) { cObserver = std::move(observer); }

    // The programming voltage, from the box.
    void powerUp(uint64_t micros);
    void powerDown(uint64_t micros);
    // The pins, from the box: the clock going high or low with the data level at that moment, and a change
    // of the programmer's data level.
    void clockEdge(bool rising, bool data, uint64_t micros);
    void dataChanged(uint64_t micros);
    // True while the device leaves the data line to the programmer, false while it pulls it low.
    bool releasesData() const { return !cDriving || cDriveLevel; }

    // The next moment at which the device changes by itself (a read bit appearing, a write cycle ending).
    std::optional<uint64_t> nextEvent() const;
    // Carries out the changes due at or before `micros`.
    void advanceTo(uint64_t micros);

private:
    enum class Frame { Command, Load, Read };
    enum class Cycle { None, Program, Data, Config, ChipErase, DataErase };
    enum class LastLoad { None, Configuration, Program, Data };

    void noteError(int& counter, const std::string& note);
    void resetProtocol();
    void latch(bool bit, uint64_t micros);
    void commandComplete(uint64_t micros);
    void executeLoad(uint64_t micros);
    void executeCommand(uint8_t code, uint64_t micros);
    void beginProgramming(uint64_t micros);
    void finishCycle();
    uint16_t readCell(uint8_t code) const;
    void record(uint8_t code, uint16_t data, uint64_t micros);
    bool takesProgramming(const SimCell& cell);

    SimDeviceSpec cSpec;
    SimFaults cFaults;
    ProtocolErrors cErrors;
    std::vector<uint16_t> cProgram;
    std::vector<uint8_t> cData;
    std::array<uint16_t, 8> cConfig{};
    bool cChanged = false;

    bool cPowered = false;
    bool cProtected = false;
    bool cClockHigh = false;
    uint32_t cCounter = 0;
    uint16_t cLatch = 0x3FFF;
    LastLoad cLastLoad = LastLoad::None;

    // The frame being shifted in.
    uint32_t cBit = 0;
    uint32_t cShift = 0;
    uint8_t cCode = 0;
    Frame cFrame = Frame::Command;
    uint16_t cReadValue = 0;

    // The data pin.
    bool cDriving = false;
    bool cDriveLevel = true;
    std::optional<uint64_t> cDriveAt;
    bool cPendingLevel = true;

    // The write cycle.
    Cycle cCycle = Cycle::None;
    uint64_t cCycleEnd = 0;
    SimCell cCycleCell{SimMemory::Program, 0};
    uint16_t cCycleValue = 0;
    bool cCycleCorrupted = false;

    // The bulk erase: the two commands before BeginProgramming, and the closing pair still expected.
    uint8_t cPrevious[2] = {0xFF, 0xFF};
    int cEraseClosing = 0;

    int cProgramCycles = 0;
    int cDataCycles = 0;
    int cConfigCycles = 0;
    int cEraseCycles = 0;
    int cInterruptedCycles = 0;

    bool cLogging = false;
    std::vector<SimCommandRecord> cLog;
    std::function<void(uint8_t)> cObserver;
};
