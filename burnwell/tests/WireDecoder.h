#pragma once
// A reading of the port that owes nothing to the link or to the simulated device: the calls the programmer
// makes on the port (WireEvent), turned back into the clock cycles, commands, data words and stays in
// programming mode that a device on the far side of the box would see (WireDecoder), and a device of its
// own (WireDevice) that answers reads and keeps what is written. When the link and the simulator read the
// protocol alike but wrongly, the tests built on these still see it.
#include "Clock.h"
#include "ForwardingPort.h"
#include "Port.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Which output carries the data and which input returns DTR's line.
struct WireRoles {
    bool dtrIsData = true;
    bool dtrOnCts = true;

    // The input that returns the data output's line.
    unsigned dataInput() const { return dtrIsData == dtrOnCts ? LineCTS : LineDSR; }
    unsigned clockInput() const { return dataInput() == LineCTS ? LineDSR : LineCTS; }
};

// One call of the programmer on the port, with the moment it was made.
struct WireEvent {
    enum class Kind { Open, Close, Dtr, Rts, Status, Send };
    Kind kind;
    uint64_t micros = 0;
    bool level = false;  // Dtr, Rts; Open: DTR as the port opened
    unsigned status = 0; // Status: the line status the programmer read
    std::vector<uint8_t> bytes;
    PortFormat format;
};

// A command as the device latches it: bits taken on the falling clock edge, least significant first.
struct WireCommand {
    uint8_t code = 0;
    int bits = 0;
    // A load: the 14 data bits sent; a read: the 14 bits the programmer found on its data input.
    uint16_t word = 0;
    bool startBit = false; // bit 6 as sent
    bool stopBit = false;  // bit 21 as sent
    // A read: bits 6 to 21 were all sent as ones, leaving the data line to the device.
    bool leftToDevice = false;
    uint64_t firstRise = 0;
    uint64_t lastFall = 0;
};

// One stay in programming mode: from the voltage burst to the port's closing.
struct WireSession {
    uint64_t burstAt = 0;
    uint64_t voltageAt = 0; // the burst's last stop bit on the wire
    uint64_t exitAt = 0;
    bool portClosed = false; // left by closing the port, not by the next burst on a port kept open
    std::vector<WireCommand> commands;
};

inline bool wireCarriesData(uint8_t code) {
    return code == 0 || code == 2 || code == 3 || code == 4 || code == 5;
}

class WireDecoder {
public:
    static constexpr size_t BurstBytes = 100;

    explicit WireDecoder(WireRoles roles) : cRoles(roles) {}

    // Called once the six command bits are in.
    std::function<void(uint8_t code)> onCode;
    // Called with each complete command.
    std::function<void(const WireCommand&)> onCommand;

    void feed(const WireEvent& e) {
        switch (e.kind) {
        case WireEvent::Kind::Open:
            cOpen = true;
            cDtr = e.level;
            cRts = false;
            break;
        case WireEvent::Kind::Close:
            closed(e.micros);
            break;
        case WireEvent::Kind::Dtr:
        case WireEvent::Kind::Rts:
            if (cOpen)
                outputChanged(e.kind == WireEvent::Kind::Dtr, e.level, e.micros);
            break;
        case WireEvent::Kind::Status:
            sampled(e.status);
            break;
        case WireEvent::Kind::Send:
            sent(e);
            break;
        }
    }

    bool dataOut() const { return cRoles.dtrIsData ? cDtr : cRts; }
    bool clockOut() const { return cRoles.dtrIsData ? cRts : cDtr; }
    bool inSession() const { return cInSession; }
    // The cycle of the frame being shifted: the bits latched so far.
    int cycle() const { return cBits; }
    // The command of the frame being shifted, once its six bits are in.
    int frameCode() const { return cBits >= 6 ? static_cast<int>(cShift & 0x3F) : -1; }

    const std::vector<WireSession>& sessions() const { return cSessions; }
    const std::vector<std::string>& faults() const { return cFaults; }
    void fault(const std::string& what) { cFaults.push_back(what); }

private:
    std::string where() const {
        return "command " + std::to_string(cSessions.empty() ? 0 : cSessions.back().commands.size()) +
               " cycle " + std::to_string(cBits);
    }

    void closed(uint64_t micros) {
        if (cInSession) {
            if (dataOut() || clockOut())
                fault("the port closed with the data or the clock line high");
            if (cBits != 0)
                fault("the port closed inside a frame at " + where());
            cSessions.back().exitAt = micros;
            cSessions.back().portClosed = true;
            cInSession = false;
        }
        cOpen = false;
        cBits = 0;
        cShift = 0;
    }

    void sent(const WireEvent& e) {
        bool burst = e.bytes.size() == BurstBytes &&
                     std::all_of(e.bytes.begin(), e.bytes.end(), [](uint8_t b) { return b == 0xFF; });
        if (!burst)
            return; // the terminal's bytes
        if (!cOpen)
            fault("the voltage burst went to a closed port");
        if (e.format.baudRate != 1200 || e.format.dataBits != 8 || e.format.parity != Parity::None ||
            e.format.stopBits != 2)
            fault("the voltage burst was not sent at 1200 baud 8N2");
        if (dataOut() || clockOut())
            fault("the voltage burst began with the data or the clock line high");
        // A port kept open after leaving programming mode (the line test) ends a stay with the next burst.
        if (cInSession)
            cSessions.back().exitAt = e.micros;
        WireSession s;
        s.burstAt = e.micros;
        // A start bit, eight data bits and two stop bits for each byte.
        s.voltageAt = e.micros + BurstBytes * 11u * 1000000u / 1200u;
        cSessions.push_back(s);
        cInSession = true;
        cBits = 0;
        cShift = 0;
    }

    void outputChanged(bool onDtr, bool level, uint64_t micros) {
        bool isData = onDtr == cRoles.dtrIsData;
        bool before = isData ? dataOut() : clockOut();
        (onDtr ? cDtr : cRts) = level;
        if (before == level)
            return;
        if (isData) {
            if (clockOut() && cInSession)
                fault("the data line changed while the clock was high at " + where());
            if (level && cInSession && micros < cSessions.back().voltageAt)
                fault("the data line rose before the voltage burst had gone out");
            return;
        }
        if (level)
            clockRose(micros);
        else
            clockFell(micros);
    }

    void clockRose(uint64_t micros) {
        if (!cInSession) {
            fault("a clock cycle outside programming mode");
            return;
        }
        if (micros < cSessions.back().voltageAt)
            fault("a clock cycle before the voltage burst had gone out");
        if (cBits == 0)
            cCurrent = WireCommand{};
        if (cBits == 0)
            cCurrent.firstRise = micros;
    }

    void clockFell(uint64_t micros) {
        if (!cInSession)
            return;
        if (dataOut())
            cShift |= 1u << cBits;
        ++cBits;
        cCurrent.lastFall = micros;
        if (cBits == 6) {
            uint8_t code = static_cast<uint8_t>(cShift & 0x3F);
            if (code > 8)
                fault("unknown command " + std::to_string(code) + " at " + where());
            if (onCode)
                onCode(code);
            if (!wireCarriesData(code))
                frameDone();
        } else if (cBits == 22) {
            frameDone();
        }
    }

    void sampled(unsigned status) {
        if (!cInSession || !clockOut() || cBits < 7 || cBits > 20)
            return;
        int code = frameCode();
        if (code != 4 && code != 5)
            return;
        uint32_t bit = 1u << (cBits - 7);
        if (status & cRoles.dataInput())
            cAnswer |= bit;
        else
            cAnswer &= ~bit;
    }

    void frameDone() {
        cCurrent.code = static_cast<uint8_t>(cShift & 0x3F);
        cCurrent.bits = cBits;
        if (cBits == 22) {
            cCurrent.startBit = (cShift >> 6) & 1u;
            cCurrent.stopBit = (cShift >> 21) & 1u;
            bool read = cCurrent.code == 4 || cCurrent.code == 5;
            cCurrent.leftToDevice = ((cShift >> 6) & 0xFFFFu) == 0xFFFFu;
            cCurrent.word = static_cast<uint16_t>(read ? cAnswer : (cShift >> 7) & 0x3FFFu);
            if (read && !cCurrent.leftToDevice)
                fault("a read that did not leave the data line to the device at " + where());
            if (!read && (cCurrent.startBit || cCurrent.stopBit))
                fault("a load whose start or stop bit is not 0 at " + where());
        }
        cSessions.back().commands.push_back(cCurrent);
        cBits = 0;
        cShift = 0;
        cAnswer = 0;
        if (onCommand)
            onCommand(cCurrent);
    }

    WireRoles cRoles;
    bool cOpen = false;
    bool cDtr = false;
    bool cRts = false;
    bool cInSession = false;
    int cBits = 0;
    uint32_t cShift = 0;
    uint32_t cAnswer = 0;
    WireCommand cCurrent;
    std::vector<WireSession> cSessions;
    std::vector<std::string> cFaults;
};

// A Core14 device as the commands describe it: one address counter for program memory (0 to prog - 1),
// data memory (the positions after program memory) and the configuration words (0x2000 to 0x2007); loads
// fill a latch that BeginProgramming writes, the two erase steps before it make it a bulk erase of
// program memory and configuration, or of data memory after a data load; word 6 is the ID and cannot be
// written. Every programming cycle must be waited out, `writeCycleMs`, before the next command.
class WireDevice {
public:
    WireDevice(uint32_t programWords, uint32_t dataBytes, uint16_t idWord, uint32_t writeCycleMs)
        : program(programWords, 0x3FFF), data(dataBytes, 0xFF), cWriteCycleMicros(writeCycleMs * 1000u) {
        config.fill(0x3FFF);
        config[6] = idWord;
    }

    std::vector<uint16_t> program;
    std::vector<uint8_t> data;
    std::array<uint16_t, 8> config{};
    // Cells that take a word only at their n-th programming cycle, as a tired cell does; the key is the
    // address counter (program words, prog + j for data byte j, 0x2000 + k for configuration word k).
    std::map<uint32_t, int> cyclesNeeded;
    int programmingCycles = 0;
    int erases = 0;

    void powerUp() {
        cCounter = 0;
        cLatch = Latch::None;
        cBusyUntil = 0;
        cRecent.clear();
        cEraseClosing = 0;
    }
    void powerDown(uint64_t micros) {
        if (micros < cBusyUntil)
            fault("programming mode left inside a write cycle");
        if (cEraseClosing)
            fault("programming mode left before the erase was closed");
    }

    // The word a read command finds at the address counter.
    uint16_t answer(uint8_t code) const {
        if (code == 5)
            return dataIndex() < data.size() ? data[dataIndex()] : 0x3FFF;
        if (cCounter < program.size())
            return program[cCounter];
        if (cCounter >= 0x2000 && cCounter < 0x2008)
            return config[cCounter - 0x2000];
        return 0x3FFF;
    }

    void execute(const WireCommand& c) {
        if (c.firstRise < cBusyUntil)
            fault("command " + std::to_string(c.code) + " during the write cycle (" +
                  std::to_string(cBusyUntil - c.firstRise) + " us early)");
        if (cEraseClosing && !closesErase(c.code))
            fault("erase not closed by steps 1 and 2");
        switch (c.code) {
        case 0:
            cCounter = 0x2000;
            cLatch = Latch::Word;
            cLatchValue = c.word;
            break;
        case 2:
            cLatch = Latch::Word;
            cLatchValue = c.word;
            break;
        case 3:
            cLatch = Latch::Byte;
            cLatchValue = c.word & 0xFFu;
            if (c.word > 0xFF && c.word != 0x3FFF)
                fault("a data byte loaded with bits above bit 7");
            break;
        case 4:
            if (cCounter >= program.size() && (cCounter < 0x2000 || cCounter > 0x2007))
                fault("program read at " + hex(cCounter) + ", outside the memories");
            break;
        case 5:
            if (dataIndex() >= data.size())
                fault("data read at " + hex(cCounter) + ", outside data memory");
            break;
        case 6:
            ++cCounter;
            break;
        case 8:
            beginProgramming(c.lastFall);
            break;
        default:
            break;
        }
        cRecent.push_back(c.code);
    }

    uint32_t counter() const { return cCounter; }
    const std::vector<std::string>& faults() const { return cFaults; }

private:
    enum class Latch { None, Word, Byte };

    static std::string hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", v);
        return text;
    }
    void fault(const std::string& what) { cFaults.push_back(what); }
    size_t dataIndex() const { return cCounter - program.size(); }

    bool closesErase(uint8_t code) {
        uint8_t expected = cEraseClosing == 2 ? 1 : 7;
        --cEraseClosing;
        return code == expected;
    }

    void beginProgramming(uint64_t micros) {
        cBusyUntil = micros + cWriteCycleMicros;
        ++programmingCycles;
        size_t n = cRecent.size();
        if (n >= 2 && cRecent[n - 2] == 1 && cRecent[n - 1] == 7) {
            bulkErase();
            return;
        }
        if (cLatch == Latch::None) {
            fault("BeginProgramming without a load");
            return;
        }
        if (auto tired = cyclesNeeded.find(cCounter); tired != cyclesNeeded.end() && tired->second-- > 1) {
            cLatch = Latch::None;
            return;
        }
        if (cLatch == Latch::Byte) {
            if (dataIndex() < data.size())
                data[dataIndex()] = static_cast<uint8_t>(cLatchValue);
            else
                fault("data byte programmed at " + hex(cCounter) + ", outside data memory");
        } else if (cCounter < program.size()) {
            program[cCounter] = cLatchValue & 0x3FFF;
        } else if (cCounter >= 0x2000 && cCounter < 0x2008) {
            if (cCounter != 0x2006)
                config[cCounter - 0x2000] = cLatchValue & 0x3FFF;
        } else {
            fault("word programmed at " + hex(cCounter) + ", outside the memories");
        }
        cLatch = Latch::None;
    }

    void bulkErase() {
        ++erases;
        cEraseClosing = 2;
        if (cLatch == Latch::Byte) {
            std::fill(data.begin(), data.end(), 0xFF);
        } else {
            std::fill(program.begin(), program.end(), 0x3FFF);
            for (size_t k = 0; k < config.size(); ++k)
                if (k != 6)
                    config[k] = 0x3FFF;
        }
        cLatch = Latch::None;
    }

    uint32_t cWriteCycleMicros;
    uint32_t cCounter = 0;
    Latch cLatch = Latch::None;
    uint32_t cLatchValue = 0;
    uint64_t cBusyUntil = 0;
    std::vector<uint8_t> cRecent;
    int cEraseClosing = 0;
    std::vector<std::string> cFaults;
};

// Records every call the programmer makes on the port.
struct WireCapture {
    std::vector<WireEvent> events;

    void add(WireEvent::Kind kind, uint64_t micros, bool level = false, unsigned status = 0) {
        WireEvent e;
        e.kind = kind;
        e.micros = micros;
        e.level = level;
        e.status = status;
        events.push_back(std::move(e));
    }
};

// The box and the device as a port: the outputs come back on the inputs as `roles` wire them, the data
// input is low while the PC's data output is low or the device pulls it low, and the device is our own.
// Every call is captured and decoded as it comes, so that reads can be answered.
class WireDevicePort : public Port {
public:
    // `inverting`: a box that inverts every level both ways; the capture holds the levels the device sees.
    WireDevicePort(Clock& clock, WireRoles roles, WireDevice& device, bool inverting = false)
        : decoder(roles), cClock(clock), cRoles(roles), cDevice(device), cInverting(inverting) {
        decoder.onCode = [this](uint8_t code) {
            if (code == 4 || code == 5)
                cAnswer = cDevice.answer(code);
        };
        decoder.onCommand = [this](const WireCommand& c) {
            cDevice.execute(c);
            if (afterCommand)
                afterCommand(c);
        };
    }

    // Called after the device took each command: a user who closes the progress window then.
    std::function<void(const WireCommand&)> afterCommand;

    WireCapture capture;
    WireDecoder decoder;

    bool open(int) override {
        if (cOpen)
            close();
        cOpen = true;
        cDtr = cDtrOnOpen;
        cRts = false;
        record(WireEvent::Kind::Open, cDtr != cInverting);
        return true;
    }
    void close() override {
        if (!cOpen)
            return;
        if (decoder.inSession())
            cDevice.powerDown(cClock.micros());
        cOpen = false;
        record(WireEvent::Kind::Close);
    }
    bool isOpen() const override { return cOpen; }
    std::string name(int number) const override { return "COM" + std::to_string(number); }
    void setFormat(const PortFormat& format) override { cFormat = format; }
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool on) override { cDtrOnOpen = on; }
    unsigned lineStatus() override {
        if (!cOpen)
            return 0;
        bool data = decoder.dataOut() && !devicePullsLow();
        unsigned status = (data ? cRoles.dataInput() : 0u) | (decoder.clockOut() ? cRoles.clockInput() : 0u);
        record(WireEvent::Kind::Status, false, status);
        return cInverting ? status ^ (LineCTS | LineDSR) : status;
    }
    void setDTR(bool level) override {
        if (!cOpen)
            return;
        cDtr = level;
        record(WireEvent::Kind::Dtr, level != cInverting);
    }
    void setRTS(bool level) override {
        if (!cOpen)
            return;
        cRts = level;
        record(WireEvent::Kind::Rts, level != cInverting);
    }
    void purge() override {}
    bool send(const uint8_t* bytes, size_t count) override {
        if (!cOpen)
            return false;
        WireEvent e;
        e.kind = WireEvent::Kind::Send;
        e.micros = cClock.micros();
        e.bytes.assign(bytes, bytes + count);
        e.format = cFormat;
        uint64_t bitsPerByte =
            1u + static_cast<uint64_t>(cFormat.dataBits) + static_cast<uint64_t>(cFormat.stopBits);
        cDrainedAt = e.micros + count * bitsPerByte * 1000000u / cFormat.baudRate;
        size_t stays = decoder.sessions().size();
        capture.events.push_back(e);
        decoder.feed(e);
        if (decoder.sessions().size() != stays)
            cDevice.powerUp();
        return true;
    }
    size_t outputFree() override { return cClock.micros() >= cDrainedAt ? outputBufferSize() : 0; }
    size_t outputBufferSize() const override { return 2048; }
    void pausePolling() override { ++cPauses; }
    void resumePolling() override { --cPauses; }
    bool isPolling() const override { return cOpen && cPauses <= 0; }
    void setReceiveHandler(ReceiveHandler) override {}

private:
    // The device drives the data word of a read in cycles 7 to 20 while the clock is high.
    bool devicePullsLow() const {
        int code = decoder.frameCode();
        int cycle = decoder.cycle();
        if ((code != 4 && code != 5) || cycle < 7 || cycle > 20 || !decoder.clockOut())
            return false;
        return ((cAnswer >> (cycle - 7)) & 1u) == 0;
    }
    void record(WireEvent::Kind kind, bool level = false, unsigned status = 0) {
        capture.add(kind, cClock.micros(), level, status);
        decoder.feed(capture.events.back());
    }

    Clock& cClock;
    WireRoles cRoles;
    WireDevice& cDevice;
    bool cOpen = false;
    bool cDtrOnOpen = false;
    bool cDtr = false;
    bool cRts = false;
    PortFormat cFormat;
    uint64_t cDrainedAt = 0;
    int cPauses = 0;
    uint16_t cAnswer = 0x3FFF;
    bool cInverting = false;
};

// A port laid over another that captures every call the programmer makes on it.
class WireTapPort : public ForwardingPort {
public:
    WireTapPort(Port& inner, Clock& clock) : ForwardingPort(inner), cInner(inner), cClock(clock) {}

    WireCapture capture;

    bool open(int number) override {
        bool opened = cInner.open(number);
        if (opened)
            capture.add(WireEvent::Kind::Open, cClock.micros(), cDtrOnOpen);
        return opened;
    }
    void close() override {
        if (cInner.isOpen())
            capture.add(WireEvent::Kind::Close, cClock.micros());
        cInner.close();
    }
    void setDtrOnOpen(bool on) override {
        cDtrOnOpen = on;
        cInner.setDtrOnOpen(on);
    }
    unsigned lineStatus() override {
        unsigned status = cInner.lineStatus();
        if (cInner.isOpen())
            capture.add(WireEvent::Kind::Status, cClock.micros(), false, status);
        return status;
    }
    void setDTR(bool level) override {
        if (cInner.isOpen())
            capture.add(WireEvent::Kind::Dtr, cClock.micros(), level);
        cInner.setDTR(level);
    }
    void setRTS(bool level) override {
        if (cInner.isOpen())
            capture.add(WireEvent::Kind::Rts, cClock.micros(), level);
        cInner.setRTS(level);
    }
    bool send(const uint8_t* bytes, size_t count) override {
        WireEvent e;
        e.kind = WireEvent::Kind::Send;
        e.micros = cClock.micros();
        e.bytes.assign(bytes, bytes + count);
        e.format = cInner.format();
        capture.events.push_back(std::move(e));
        return cInner.send(bytes, count);
    }

private:
    Port& cInner;
    Clock& cClock;
    bool cDtrOnOpen = false;
};

// Decodes a whole capture after the fact.
inline WireDecoder decodeCapture(const WireCapture& capture, WireRoles roles) {
    WireDecoder decoder(roles);
    for (const WireEvent& e : capture.events)
        decoder.feed(e);
    return decoder;
}
