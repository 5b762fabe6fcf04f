// Drives Burnwell's RunMode with arbitrary bytes: the first byte chooses the settings, then each byte is
// a step (bytes arriving from the running device, a typed line in either format, the buttons, the test
// sender's timer, time passing), with the bytes a step needs after it. What arrives is shown as one
// hexadecimal line of its first 300 bytes; a text line goes out as its bytes, a line of hexadecimal tokens
// as their low bytes.
#include "AllocationScope.h"
#include "CommandGate.h"
#include "Link.h"
#include "RecordingSink.h"
#include "RunMode.h"
#include "Settings.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_run_mode: %s\n", what);
    std::abort();
}

struct View : RunModeView {
    std::vector<std::string> debugLines;
    size_t historyLines = 0;
    bool timer = false;
    SimulatedBox* box = nullptr;
    void showMessage(const std::string&) override {}
    void history(const std::string&) override { ++historyLines; }
    void showDebugWindow() override {}
    void addDebugLine(const std::string& line) override { debugLines.push_back(line); }
    void setSenderTimer(bool on) override { timer = on; }
    void showModeButton(ModeButton) override {}
    void setProgrammerSwitch(bool runPosition) override { box->options().runPosition = runPosition; }
};

std::string hexLine(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 300); ++i) {
        line += ' ';
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 15];
    }
    return line;
}

std::string trim(const std::string& text) {
    size_t first = 0, end = text.size();
    while (first < end && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (end > first && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(first, end - first);
}

// The byte of one token: its hexadecimal value's low 8 bits, 0 when it is not hexadecimal; nothing for a
// value past 32 bits, which the reading may take either way.
std::optional<uint8_t> tokenByte(const std::string& token) {
    const std::string digits = token[0] == '$' ? token.substr(1) : token;
    uint64_t value = 0;
    if (digits.empty())
        return 0;
    for (char c : digits) {
        const char* where = std::strchr("0123456789abcdef", std::tolower(static_cast<unsigned char>(c)));
        if (c == 0 || !where)
            return 0;
        value = value * 16 + static_cast<uint64_t>(where - "0123456789abcdef");
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

// The bytes a line in the "Hex" format sends: every token of the line, each up to a blank.
std::optional<std::vector<uint8_t>> hexBytes(const std::string& line) {
    std::vector<uint8_t> bytes;
    std::string rest = trim(line);
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string token = trim(rest.substr(0, blank));
        rest = blank == std::string::npos ? std::string() : trim(rest.substr(blank + 1));
        if (token.empty())
            return std::nullopt;
        const std::optional<uint8_t> byte = tokenByte(token);
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

class Steps {
public:
    Steps(const uint8_t* data, size_t size) : cData(data), cSize(size) {}
    bool done() const { return cSize == 0; }
    uint8_t next() {
        if (cSize == 0)
            return 0;
        --cSize;
        return *cData++;
    }
    std::vector<uint8_t> block() {
        const size_t count = std::min<size_t>(next() * 3u, cSize);
        std::vector<uint8_t> bytes(cData, cData + count);
        cData += count;
        cSize -= count;
        return bytes;
    }

private:
    const uint8_t* cData;
    size_t cSize;
};

struct Terminal {
    VirtualClock clock{3'600'000'000ull, 1000};
    SimulatedBox box{clock};
    RecordingSink sink;
    Link link{box, clock, sink};
    CommandGate gate;
    Settings settings;
    View view;
    bool halted = false;
    RunMode runMode{link, gate, settings, view};

    explicit Terminal(uint8_t choice) {
        settings.cb_fast_start_stop = choice & 1;
        settings.cb_debug_window = choice & 2;
        settings.cb_fast_RS232_debug = choice & 4;
        box.options().outputBufferSize = choice & 8 ? 16 : 2048;
        view.box = &box;
        link.setPortNumber(2);
        box.setReceiveHandler([this](const uint8_t* bytes, size_t count) { show(bytes, count); });
        clock.every(100'000, [this] { box.poll(); });
    }

    // Every block the port hands over is one line, unless the window is halted.
    void show(const uint8_t* bytes, size_t count) {
        const size_t before = view.debugLines.size();
        runMode.CommPortReceiveData(bytes, count);
        if (halted)
            return;
        if (view.debugLines.size() != before + 1 ||
            view.debugLines.back() != hexLine(std::vector<uint8_t>(bytes, bytes + count)))
            fail("received bytes shown as another line");
    }

    void receive(const std::vector<uint8_t>& bytes) {
        box.injectReceived(bytes);
        box.poll();
    }

    // The box keeps a byte once it has gone out on the wire.
    void drain() {
        for (int ms = 0; ms < 60'000 && box.isOpen() && box.outputFree() != box.outputBufferSize(); ++ms)
            clock.pump();
    }

    void type(const std::string& line, int32_t format, const std::vector<uint8_t>& bytes) {
        drain();
        const size_t sent = box.sentBytes().size();
        const size_t failures = view.historyLines;
        const bool open = box.isOpen();
        runMode.Memo_sendKeyPress(line, format);
        if (!open || view.historyLines != failures)
            return;
        drain();
        const std::vector<uint8_t>& now = box.sentBytes();
        if (now.size() != sent + bytes.size() || !std::equal(bytes.begin(), bytes.end(), now.begin() + sent))
            fail("a typed line went out as other bytes");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    AllocationScope allocations;
    {
        Terminal t(data[0]);
        Steps steps(data + 1, size - 1);
        while (!steps.done()) {
            switch (steps.next() & 7) {
            case 0:
                t.receive(steps.block());
                break;
            case 1: {
                const std::vector<uint8_t> typed = steps.block();
                const std::string line(typed.begin(), typed.end());
                if (const std::optional<std::vector<uint8_t>> bytes = hexBytes(line))
                    t.type(line, SendHex, *bytes);
                else
                    t.runMode.Memo_sendKeyPress(line, SendHex);
                break;
            }
            case 2: {
                const std::vector<uint8_t> typed = steps.block();
                t.type(std::string(typed.begin(), typed.end()), SendString, typed);
                break;
            }
            case 3:
                t.halted = !t.halted;
                t.runMode.setHaltDebug(t.halted);
                break;
            case 4:
                t.runMode.SpeedButton1Click();
                break;
            case 5:
                t.runMode.sb_stopClick();
                break;
            case 6:
                t.runMode.BitBtn1Click();
                break;
            default:
                for (int i = steps.next(); i >= 0; --i) {
                    t.clock.pump();
                    t.runMode.Timer1Timer();
                }
            }
        }
    }
    if (allocations.peak() > 64 * size + (1u << 20)) {
        std::fprintf(stderr, "fuzz_run_mode: %zu bytes of input made a peak of %zu allocated bytes\n", size,
                     allocations.peak());
        std::abort();
    }
    return 0;
}
