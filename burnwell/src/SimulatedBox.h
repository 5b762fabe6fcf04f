#pragma once
// A simulated programmer box with a simulated Core14 device behind it, seen by the programmer as a Port.
// The box returns the PC's two modem outputs on its two inputs as its wiring says (all four line-role
// settings can be wired; a box can also be unplugged or inverting), shows the data line as the wired AND
// of the PC's level and the device's, and makes the programming voltage only from 100 bytes of 0xFF
// really sent at 1200 baud 8N2. Time is the given clock's; every Port call first catches up with it, so
// the box runs on a virtual clock in tests and on the real one in the program. The device's memories can
// be kept in a HEX file of their own from one run to the next.
#include "Port.h"
#include "SimulatedDevice.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Clock;

// The memory file named by a port path "sim:FILE", which selects the simulated box; none for any other
// path.
std::optional<std::string> simulatedBoxFile(std::string_view portPath);

struct SimBoxOptions {
    // Which PC output carries the data, and which input returns DTR's line.
    bool dtrIsData = true;
    bool dtrOnCts = true;
    bool plugged = true;          // false: the port works, but nothing answers
    bool inverting = false;       // the box inverts every level, both ways
    bool portOpens = true;        // false: the port cannot be opened at all
    bool runPosition = false;     // the box's switch: the device runs and talks over TxD/RxD
    uint32_t echoDelayMicros = 0; // how late the inputs show the lines (a slow USB adapter)
    size_t outputBufferSize = 2048;
    // Received bytes held while nobody polls; more are lost, as on a port whose input queue is full.
    size_t inputBufferSize = 2048;
    // Keeps every byte sent and every entry to and exit from programming mode, for tests to read; a box
    // in the program keeps none, or they grow with every operation for as long as it runs.
    bool keepsRecords = true;
};

class SimulatedBox : public Port {
public:
    explicit SimulatedBox(Clock& clock, SimDeviceSpec spec = {}, SimBoxOptions options = {});
    ~SimulatedBox() override;

    SimulatedDevice& device() { return cDevice; }
    const SimulatedDevice& device() const { return cDevice; }
    SimBoxOptions& options() { return cOptions; }

    // Keeps the device's memories in `path`: reads them now when the file exists, and writes them back
    // whenever the port closes after they changed. False, with a reason, for a file that is not a sound
    // memory file; the box then refuses to open its port rather than overwrite it.
    bool keepMemoriesIn(const std::string& path, std::string& error);
    // The last failure to read or write the memory file, or an empty string.
    const std::string& fileError() const { return cFileError; }

    // Calls `action` once the clock has reached `micros`, or once `nth` command `code` has been shifted
    // in: a user who closes the progress window at that moment.
    void cancelAt(uint64_t micros, std::function<void()> action);
    void cancelAtCommand(DeviceCommand code, int nth, std::function<void()> action);

    // When the programming voltage came up, and when the port closed after it (kept only with keepsRecords).
    const std::vector<uint64_t>& modeEntries() const { return cModeEntries; }
    const std::vector<uint64_t>& modeExits() const { return cModeExits; }
    // Every byte that went out on the data output (kept only with keepsRecords).
    const std::vector<uint8_t>& sentBytes() const { return cSent; }
    // Bytes for the receive handler, as if the running device had sent them.
    void injectReceived(const std::vector<uint8_t>& bytes);
    // One poll of the receive polling: hands what has arrived to the handler while polling runs. The
    // virtual clock or the program's timer calls it every 100 ms.
    void poll();

    // Port
    bool open(int number) override;
    void close() override;
    bool isOpen() const override { return cOpen; }
    std::string name(int number) const override;
    std::string closeFailure(int number) const override;
    void setFormat(const PortFormat& format) override { cFormat = format; }
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool on) override { cDtrOnOpen = on; }
    unsigned lineStatus() override;
    void setDTR(bool level) override;
    void setRTS(bool level) override;
    void purge() override;
    bool send(const uint8_t* bytes, size_t count) override;
    size_t outputFree() override;
    size_t outputBufferSize() const override { return cOptions.outputBufferSize; }
    void pausePolling() override { ++cPauseCount; }
    void resumePolling() override { --cPauseCount; }
    bool isPolling() const override { return cOpen && cPauseCount <= 0; }
    void setReceiveHandler(ReceiveHandler handler) override { cReceive = std::move(handler); }

private:
    struct QueuedByte {
        uint8_t value;
        PortFormat format;
        uint64_t finish;
    };
    // The level of one line at the box over the last moments, for inputs that show it late.
    class Timeline {
    public:
        void set(uint64_t micros, bool level);
        bool at(uint64_t micros) const;
        void forgetBefore(uint64_t micros);
        bool now() const { return cChanges.back().second; }

    private:
        std::deque<std::pair<uint64_t, bool>> cChanges{{0, false}};
    };

    void sync();
    void byteSent(const QueuedByte& byte);
    void receive(uint8_t byte);
    void outputsChanged(uint64_t micros);
    bool deviceData() const;
    bool deviceClock() const;
    void updateDataLine(uint64_t micros);
    void saveMemories();

    Clock& cClock;
    SimulatedDevice cDevice;
    SimBoxOptions cOptions;
    PortFormat cFormat;
    bool cOpen = false;
    bool cDtrOnOpen = false;
    bool cDtr = false;
    bool cRts = false;
    bool cLastDeviceData = false;
    bool cLastDeviceClock = false;
    int cPauseCount = 0;
    ReceiveHandler cReceive;

    Timeline cDataLine;
    Timeline cClockLine;

    std::deque<QueuedByte> cQueue;
    uint64_t cLastFinish = 0;
    int cBurstCount = 0;
    std::vector<uint8_t> cSent;
    std::vector<uint8_t> cReceived;

    std::vector<uint64_t> cModeEntries;
    std::vector<uint64_t> cModeExits;

    std::string cMemoryFile;
    std::string cFileError;
    bool cFileRefused = false;

    std::optional<uint64_t> cCancelTime;
    std::function<void()> cCancelAction;
    uint8_t cCancelCode = 0;
    int cCancelCountdown = 0;
    std::function<void()> cCancelCommandAction;
};
