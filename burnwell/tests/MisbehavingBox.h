#pragma once
// A programmer box and device written from what the link relies on alone, not from the simulated box of
// the program: the box returns the two modem outputs on the two inputs, the data input is the wired AND of
// the PC's data level and the device's, and the device takes power only from 100 bytes of 0xFF sent at
// 1200 baud 8N2. It shifts commands in on the falling clock edge and drives the bits of a read on the
// rising edge of cycles 7 to 20. It can misbehave once, at a chosen change of an output or read of the
// inputs: an echo that is late or never comes, a wrong data sample, a clock edge the device takes twice,
// the burst one byte short, the port closed or gone under the link, bytes left in the output queue.
#include "Clock.h"
#include "DeviceCommand.h"
#include "Port.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

enum class BoxFault {
    None,
    Silent,      // from the chosen change on, the inputs no longer follow anything
    LateEcho,    // the chosen change shows on its input `lateMicros` late
    WrongSample, // the chosen read of the inputs has the data input inverted
    DoubleEdge,  // the device takes the chosen clock change twice (a bouncing contact)
    ShortBurst,  // one byte of the voltage burst gets lost: the device stays without voltage
    PortClosed,  // the port closes under the link at the chosen change
    PortGone,    // the adapter vanishes: the port still says open, but nothing goes out or comes in
    Leftover,    // the port is open with bytes of an earlier use still waiting in the output queue
};

class MisbehavingBox : public Port {
public:
    static constexpr size_t BufferSize = 2048;

    MisbehavingBox(Clock& clock, uint32_t programWords, uint32_t dataBytes, uint16_t idWord,
                   uint32_t writeCycleMicros)
        : program(programWords, 0x3FFF), data(dataBytes, 0xFF), cClock(clock), cCycle(writeCycleMicros) {
        config.fill(0x3FFF);
        config[6] = idWord;
    }

    // How the box is wired: DTR carries the data (else RTS), DTR's line returns on CTS (else on DSR).
    void wire(bool dtrData, bool dtrCts) {
        cDtrData = dtrData;
        cDtrCts = dtrCts;
    }
    // The fault strikes at output change `at` (counted from 1 over the box's life), or at that read of
    // the inputs for WrongSample.
    void arm(BoxFault fault, uint64_t at, uint64_t lateMicros = 0) {
        cFault = fault;
        cAt = at;
        cLate = lateMicros;
        cStruck = false;
        if (fault == BoxFault::Leftover) {
            openPort();
            // 300 bytes at 1200 baud 8N2: longer on the wire than the burst's time-out allows.
            for (uint64_t i = 1; i <= 300; ++i)
                cQueue.push_back(Byte{0x00, cClock.micros() + i * 9167});
            cStruck = true;
        }
    }
    // The cable mended and the adapter plugged in again.
    void disarm() {
        cFault = BoxFault::None;
        cSilent = false;
        cGone = false;
    }
    bool struck() const { return cStruck; }
    uint64_t changes() const { return cChanges; }
    uint64_t reads() const { return cReads; }
    bool powered() const { return cPowered; }
    // Commands that came while a write cycle ran, or data that changed while the clock was high.
    int violations() const { return cViolations; }

    std::vector<uint16_t> program;
    std::vector<uint8_t> data;
    std::array<uint16_t, 8> config{};

    // Port
    bool open(int) override {
        if (cOpen)
            close();
        openPort();
        return true;
    }
    void close() override {
        if (!cOpen)
            return;
        cOpen = false;
        cGone = false;
        cQueue.clear();
        cDtr = cRts = false;
        powerDown();
    }
    bool isOpen() const override { return cOpen; }
    std::string name(int number) const override { return "COM" + std::to_string(number); }
    void setFormat(const PortFormat& format) override { cFormat = format; }
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool) override {}
    unsigned lineStatus() override {
        sync();
        ++cReads;
        if (!cOpen || cGone)
            return 0;
        if (cSilent)
            return cFrozen;
        unsigned status = statusAt(cClock.micros());
        if (cFault == BoxFault::WrongSample && cReads == cAt) {
            cStruck = true;
            status ^= dataInput();
        }
        return status;
    }
    void setDTR(bool level) override { drive(true, level); }
    void setRTS(bool level) override { drive(false, level); }
    void purge() override { cQueue.clear(); }
    bool send(const uint8_t* bytes, size_t count) override {
        sync();
        if (!cOpen || cGone)
            return false;
        const uint64_t bitsPerByte = 1u + static_cast<uint64_t>(cFormat.dataBits) +
                                     (cFormat.parity == Parity::None ? 0u : 1u) +
                                     static_cast<uint64_t>(cFormat.stopBits);
        uint64_t finish = cQueue.empty() ? cClock.micros() : cQueue.back().finish;
        const bool burstFormat = cFormat == PortFormat{1200, 8, Parity::None, 2};
        for (size_t i = 0; i < count; ++i) {
            finish += (bitsPerByte * 1'000'000 + cFormat.baudRate - 1) / cFormat.baudRate;
            if (cFault == BoxFault::ShortBurst && i == 0) {
                cStruck = true;
                continue;
            }
            cQueue.push_back(Byte{burstFormat ? bytes[i] : uint8_t{0}, finish});
        }
        return true;
    }
    size_t outputFree() override {
        sync();
        return BufferSize - std::min(cQueue.size(), BufferSize);
    }
    size_t outputBufferSize() const override { return BufferSize; }
    void pausePolling() override { ++cPauses; }
    void resumePolling() override { --cPauses; }
    bool isPolling() const override { return cOpen && cPauses <= 0; }
    void setReceiveHandler(ReceiveHandler) override {}

private:
    struct Byte {
        uint8_t value;
        uint64_t finish;
    };
    // A level at the box and when the input shows it.
    struct Shown {
        uint64_t from;
        bool level;
    };

    void openPort() {
        cOpen = true;
        cDtr = cRts = false;
        cQueue.clear();
        cRunOfFF = 0;
        const uint64_t now = cClock.micros();
        cDataShown = {{now, false}};
        cClockShown = {{now, false}};
    }

    bool dataOut() const { return cDtrData ? cDtr : cRts; }
    bool clockOut() const { return cDtrData ? cRts : cDtr; }
    unsigned dataInput() const { return cDtrData == cDtrCts ? LineCTS : LineDSR; }
    unsigned clockInput() const { return cDtrData == cDtrCts ? LineDSR : LineCTS; }
    bool dataLine() const { return dataOut() && !cPullsLow; }

    static bool levelAt(const std::deque<Shown>& shown, uint64_t micros) {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->from <= micros)
                return it->level;
        return shown.front().level;
    }
    unsigned statusAt(uint64_t micros) const {
        return (levelAt(cDataShown, micros) ? dataInput() : 0u) |
               (levelAt(cClockShown, micros) ? clockInput() : 0u);
    }
    // Keeps of what went before `now` only the level shown at it.
    static void show(std::deque<Shown>& shown, uint64_t now, uint64_t from, bool level) {
        from = std::max(from, shown.back().from);
        shown.push_back(Shown{from, level});
        while (shown.size() > 1 && shown[1].from <= now)
            shown.pop_front();
    }

    // Bytes finish on the wire; 100 of 0xFF in a row bring the voltage up.
    void sync() {
        const uint64_t now = cClock.micros();
        while (!cQueue.empty() && cQueue.front().finish <= now) {
            const Byte byte = cQueue.front();
            cQueue.pop_front();
            cRunOfFF = byte.value == 0xFF ? cRunOfFF + 1 : 0;
            if (cRunOfFF == 100 && cOpen && !cGone)
                powerUp();
        }
    }

    void powerUp() {
        cPowered = true;
        cBits = 0;
        cShift = 0;
        cAddress = 0;
        cPullsLow = false;
        cBusyUntil = 0;
        cLastCommands.clear();
    }
    void powerDown() {
        cPowered = false;
        cPullsLow = false;
    }

    void drive(bool dtr, bool level) {
        sync();
        if (!cOpen || cGone)
            return;
        bool& line = dtr ? cDtr : cRts;
        if (line == level)
            return;
        ++cChanges;
        const bool strikes = cChanges == cAt && !cStruck;
        if (strikes && (cFault == BoxFault::PortClosed || cFault == BoxFault::PortGone)) {
            cStruck = true;
            if (cFault == BoxFault::PortClosed)
                close();
            else {
                cGone = true;
                powerDown();
            }
            return;
        }
        if (strikes && cFault == BoxFault::Silent) {
            cStruck = true;
            cFrozen = statusAt(cClock.micros());
            cSilent = true;
        }
        const bool wasData = dataOut();
        const bool wasClock = clockOut();
        line = level;
        const uint64_t now = cClock.micros();
        if (dataOut() != wasData && cPowered && clockOut())
            ++cViolations;
        if (clockOut() != wasClock && cPowered) {
            deviceClock(clockOut());
            if (cFault == BoxFault::DoubleEdge && cChanges >= cAt && !cStruck) {
                cStruck = true;
                deviceClock(!clockOut());
                deviceClock(clockOut());
            }
        }
        uint64_t late = 0;
        // Only an echo that the link awaits can be late without changing what it samples: a clock edge,
        // or the data line going low. A one sent is sampled after a short delay, as the device's bit.
        const bool awaited = clockOut() != wasClock || !dataOut();
        if (cFault == BoxFault::LateEcho && cChanges >= cAt && !cStruck && awaited) {
            cStruck = true;
            late = cLate;
        }
        if (dataOut() != wasData || cPowered)
            show(cDataShown, now, now + (dataOut() != wasData ? late : 0), dataLine());
        if (clockOut() != wasClock)
            show(cClockShown, now, now + late, clockOut());
    }

    // The device behind the box.
    void deviceClock(bool rising) {
        const uint64_t now = cClock.micros();
        if (rising) {
            if (now < cBusyUntil)
                ++cViolations;
            cPullsLow = cReading && cBits >= 7 && cBits <= 20 && ((cOutWord >> (cBits - 7)) & 1u) == 0;
            return;
        }
        cPullsLow = false;
        if (dataOut())
            cShift |= 1u << cBits;
        ++cBits;
        if (cBits == 6) {
            const uint32_t code = cShift & 0x3F;
            if (carriesData(static_cast<uint8_t>(code))) {
                cReading = code == 4 || code == 5;
                cOutWord = code == 4 ? readWord() : (readByte() | 0x3F00u);
                return;
            }
            command(code, 0);
        } else if (cBits == 22) {
            command(cShift & 0x3F, (cShift >> 7) & 0x3FFF);
        }
    }

    uint16_t readWord() const {
        if (cAddress < program.size())
            return program[cAddress];
        if (cAddress >= 0x2000 && cAddress < 0x2008)
            return config[cAddress - 0x2000];
        return 0x3FFF;
    }
    uint8_t readByte() const {
        const uint32_t j = cAddress - static_cast<uint32_t>(program.size());
        return cAddress >= program.size() && j < data.size() ? data[j] : 0xFF;
    }

    void command(uint32_t code, uint32_t word) {
        cBits = 0;
        cShift = 0;
        cReading = false;
        switch (code) {
        case 0:
            cAddress = 0x2000;
            cLoadedData = false;
            break;
        case 2:
            cLatch = static_cast<uint16_t>(word);
            cLoadedData = false;
            break;
        case 3:
            cLatch = static_cast<uint16_t>(word & 0xFF);
            cLoadedData = true;
            break;
        case 6:
            ++cAddress;
            break;
        case 8:
            program_();
            cBusyUntil = cClock.micros() + cCycle;
            break;
        default:
            break;
        }
        cLastCommands.push_back(code);
        if (cLastCommands.size() > 3)
            cLastCommands.pop_front();
    }

    void program_() {
        const bool erase = cLastCommands.size() >= 2 && cLastCommands[cLastCommands.size() - 2] == 1 &&
                           cLastCommands.back() == 7;
        if (erase && cLoadedData) {
            data.assign(data.size(), 0xFF);
            return;
        }
        if (erase) {
            program.assign(program.size(), 0x3FFF);
            for (size_t k : {0u, 1u, 2u, 3u, 7u})
                config[k] = 0x3FFF;
            return;
        }
        if (cAddress < program.size() && !cLoadedData)
            program[cAddress] = cLatch;
        else if (cAddress >= program.size() && cAddress - program.size() < data.size() && cLoadedData)
            data[cAddress - program.size()] = static_cast<uint8_t>(cLatch);
        else if (cAddress >= 0x2000 && cAddress < 0x2008 && cAddress != 0x2004 && cAddress != 0x2005 &&
                 cAddress != 0x2006 && !cLoadedData)
            config[cAddress - 0x2000] = cLatch;
    }

    Clock& cClock;
    uint32_t cCycle;
    bool cDtrData = true;
    bool cDtrCts = true;
    PortFormat cFormat;
    bool cOpen = false;
    bool cGone = false;
    bool cDtr = false;
    bool cRts = false;
    int cPauses = 0;
    std::deque<Byte> cQueue;
    int cRunOfFF = 0;
    std::deque<Shown> cDataShown{{0, false}};
    std::deque<Shown> cClockShown{{0, false}};

    BoxFault cFault = BoxFault::None;
    uint64_t cAt = 0;
    uint64_t cLate = 0;
    bool cStruck = false;
    bool cSilent = false;
    unsigned cFrozen = 0;
    uint64_t cChanges = 0;
    uint64_t cReads = 0;
    int cViolations = 0;

    bool cPowered = false;
    uint32_t cBits = 0;
    uint32_t cShift = 0;
    uint32_t cAddress = 0;
    bool cReading = false;
    uint16_t cOutWord = 0;
    bool cPullsLow = false;
    uint16_t cLatch = 0x3FFF;
    bool cLoadedData = false;
    uint64_t cBusyUntil = 0;
    std::deque<uint32_t> cLastCommands;
};
