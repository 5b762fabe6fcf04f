#pragma once
// A port for the application's tests: which numbers open, the modem inputs as the test sets them, the
// outputs and sent bytes as recorded, and an output queue that drains at the wire rate of a clock.
#include "Clock.h"
#include "Port.h"

#include <set>
#include <string>
#include <vector>

class RecordingPort : public Port {
public:
    explicit RecordingPort(Clock* clock = nullptr) : cClock(clock) {}

    std::set<int> openable{1, 2, 3, 4, 5, 6, 7, 8};
    unsigned inputs = 0; // the line status while open
    // With `echo`, CTS follows DTR and DSR follows RTS, like a box wired for the default roles.
    bool echo = false;
    bool dtr = false;
    bool rts = false;
    int openedNumber = 0;
    int opens = 0;
    int purges = 0;
    int pauseCount = 0;
    std::vector<uint8_t> sent;
    std::vector<std::string> events; // "open 2", "close", "dtr 1", "rts 0", "purge", "send 3", "rate 1200"
    ReceiveHandler handler;

    bool open(int number) override {
        if (cOpen)
            close();
        if (!openable.count(number))
            return false;
        cOpen = true;
        openedNumber = number;
        ++opens;
        dtr = cDtrOnOpen;
        rts = false;
        events.push_back("open " + std::to_string(number));
        return true;
    }
    void close() override {
        if (!cOpen)
            return;
        cOpen = false;
        events.push_back("close");
    }
    bool isOpen() const override { return cOpen; }
    std::string name(int number) const override { return "COM" + std::to_string(number); }
    void setFormat(const PortFormat& format) override {
        if (format.baudRate != cFormat.baudRate)
            events.push_back("rate " + std::to_string(format.baudRate));
        cFormat = format;
    }
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool on) override { cDtrOnOpen = on; }
    unsigned lineStatus() override {
        if (!cOpen)
            return 0;
        if (echo)
            return (dtr ? LineCTS : 0u) | (rts ? LineDSR : 0u);
        return inputs;
    }
    void setDTR(bool level) override {
        if (!cOpen)
            return;
        dtr = level;
        events.push_back(std::string("dtr ") + (level ? "1" : "0"));
    }
    void setRTS(bool level) override {
        if (!cOpen)
            return;
        rts = level;
        events.push_back(std::string("rts ") + (level ? "1" : "0"));
    }
    void purge() override {
        ++purges;
        events.push_back("purge");
    }
    bool send(const uint8_t* bytes, size_t count) override {
        if (!cOpen)
            return false;
        sent.insert(sent.end(), bytes, bytes + count);
        events.push_back("send " + std::to_string(count));
        if (cClock) {
            uint64_t bitsPerByte = 1u + 8u + static_cast<uint64_t>(cFormat.stopBits);
            cDrainedAt = cClock->micros() + count * bitsPerByte * 1000000u / cFormat.baudRate;
        }
        return true;
    }
    size_t outputFree() override {
        if (drainsNever || (cClock && cClock->micros() < cDrainedAt))
            return 0;
        return outputBufferSize();
    }
    size_t outputBufferSize() const override { return 2048; }
    void pausePolling() override { ++pauseCount; }
    void resumePolling() override { --pauseCount; }
    bool isPolling() const override { return cOpen && pauseCount <= 0; }
    void setReceiveHandler(ReceiveHandler h) override { handler = std::move(h); }

    bool drainsNever = false;

private:
    Clock* cClock;
    bool cOpen = false;
    bool cDtrOnOpen = false;
    PortFormat cFormat;
    uint64_t cDrainedAt = 0;
};
