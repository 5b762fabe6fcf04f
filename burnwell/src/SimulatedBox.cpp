/*
 * Advances simulated time event by event. Bytes given to send() wait in cQueue with the moment
 * each leaves the wire, and sync() plays them, the device's own events and a planned cancellation
 * up to the clock's present before a port call acts. Changes of DTR and RTS pass through
 * outputsChanged() to the device's data and clock, and the resulting levels go into two timelines
 * that lineStatus() reads with the echo delay. A full burst counted in byteSent() powers the
 * device; close() takes the power away and then saves the memories.
 */
#include "SimulatedBox.h"

#include "Clock.h"
#include "SimDeviceFile.h"
#include "TextFile.h"

#include <algorithm>
#include <filesystem>

namespace {

// Time of one character on the wire, start bit included, rounded up so that a byte is not finished
// early. 1200 baud with 8 data bits, no parity and 2 stop bits is 11 bits: 11,000,000 / 1200 gives
// 9167 us. A baud rate of 0 counts as 1, which keeps the division defined.
uint64_t characterMicros(const PortFormat& format) {
    const uint64_t bits = 1u + static_cast<uint64_t>(format.dataBits) +
                          (format.parity == Parity::None ? 0u : 1u) + static_cast<uint64_t>(format.stopBits);
    const uint64_t baud = std::max<uint32_t>(1, format.baudRate);
    return (bits * 1'000'000u + baud - 1) / baud;
}

// The format from which the box makes the programming voltage.
const PortFormat BurstFormat{1200, 8, Parity::None, 2};

} // namespace

std::optional<std::string> simulatedBoxFile(std::string_view portPath) {
    constexpr std::string_view prefix = "sim:";
    if (portPath.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(portPath.substr(prefix.size()));
}

// Keeps the moments in ascending order, which at() and forgetBefore() rely on: a change dated
// before the last one is moved up to it. Repeating the present level adds no entry.
void SimulatedBox::Timeline::set(uint64_t micros, bool level) {
    if (cChanges.back().second != level)
        cChanges.emplace_back(std::max(micros, cChanges.back().first), level);
}

bool SimulatedBox::Timeline::at(uint64_t micros) const {
    // Searching from the newest entry lets the later of two changes at the same moment win.
    for (auto it = cChanges.rbegin(); it != cChanges.rend(); ++it)
        if (it->first <= micros)
            return it->second;
    return cChanges.front().second;
}

// An entry goes once its successor is also due, so the level in force at `micros` survives. With
// changes at 0, 50 and 90, forgetting before 60 drops 0 and keeps 50. One entry remains in any
// case, as back() and front() need.
void SimulatedBox::Timeline::forgetBefore(uint64_t micros) {
    while (cChanges.size() > 1 && cChanges[1].first <= micros)
        cChanges.pop_front();
}

SimulatedBox::SimulatedBox(Clock& clock, SimDeviceSpec spec, SimBoxOptions options)
    : cClock(clock), cDevice(spec), cOptions(options) {}

SimulatedBox::~SimulatedBox() {
    close();
    // close() returns before saving when the port is already closed, so changes made since then,
    // or a write that failed, get their chance here.
    saveMemories();
}

bool SimulatedBox::keepMemoriesIn(const std::string& path, std::string& error) {
    cMemoryFile = path;
    cFileRefused = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    std::string text;
    if (!readTextFile(path, text, error, SimDeviceFileSizeLimit) ||
        !readSimDeviceText(text, cDevice, error)) {
        error = "simulated device file '" + path + "': " + error;
        cFileError = error;
        cFileRefused = true;
        return false;
    }
    // What was just read equals the file, so it must not count as a change to write back.
    cDevice.markSaved();
    return true;
}

void SimulatedBox::saveMemories() {
    if (cMemoryFile.empty() || cFileRefused || !cDevice.changedSinceMark())
        return;
    std::string error;
    // After a failed write the device stays marked as changed, and the next close or the
    // destructor tries again.
    if (writeTextFileAtomically(cMemoryFile, simDeviceText(cDevice), error)) {
        cDevice.markSaved();
        cFileError.clear();
    } else {
        cFileError = "simulated device file '" + cMemoryFile + "': " + error;
    }
}

void SimulatedBox::cancelAt(uint64_t micros, std::function<void()> action) {
    cCancelTime = micros;
    cCancelAction = std::move(action);
}

// The countdown falls only on a matching code and the action runs when it reaches 0, so an `nth`
// of 0 or less never fires. The device calls the observer before it carries the command out.
void SimulatedBox::cancelAtCommand(DeviceCommand code, int nth, std::function<void()> action) {
    cCancelCode = static_cast<uint8_t>(code);
    cCancelCountdown = nth;
    cCancelCommandAction = std::move(action);
    cDevice.setCommandObserver([this](uint8_t shifted) {
        if (cCancelCountdown > 0 && shifted == cCancelCode && --cCancelCountdown == 0 && cCancelCommandAction)
            cCancelCommandAction();
    });
}

void SimulatedBox::injectReceived(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes)
        receive(byte);
}

void SimulatedBox::receive(uint8_t byte) {
    if (cReceived.size() < cOptions.inputBufferSize)
        cReceived.push_back(byte);
}

void SimulatedBox::poll() {
    sync();
    if (!isPolling() || cReceived.empty() || !cReceive)
        return;
    std::vector<uint8_t> bytes;
    // Swapping first leaves cReceived free for bytes or a purge() that the handler itself may
    // cause, without touching the ones it is reading.
    bytes.swap(cReceived);
    cReceive(bytes.data(), bytes.size());
}

// Catches up with the clock: bytes finish on the wire, the device drives its bits and ends its cycles, in
// the order of their moments.
void SimulatedBox::sync() {
    const uint64_t now = cClock.micros();
    for (;;) {
        enum { None, Cancel, Device, Byte } kind = None;
        uint64_t next = UINT64_MAX;
        // The strict comparisons settle ties: at the same moment a cancellation goes before a
        // device event, and that before a finished byte. The choice is made anew each round
        // because one event can add or remove others.
        if (cCancelTime && *cCancelTime < next) {
            next = *cCancelTime;
            kind = Cancel;
        }
        if (std::optional<uint64_t> device = cDevice.nextEvent(); device && *device < next) {
            next = *device;
            kind = Device;
        }
        if (!cQueue.empty() && cQueue.front().finish < next) {
            next = cQueue.front().finish;
            kind = Byte;
        }
        if (kind == None || next > now)
            break;
        if (kind == Cancel) {
            // Cleared before the call, since the action may use the port, whose nested sync()
            // would otherwise run it again.
            cCancelTime.reset();
            if (cCancelAction)
                cCancelAction();
        } else if (kind == Device) {
            cDevice.advanceTo(next);
            updateDataLine(next);
        } else {
            QueuedByte byte = cQueue.front();
            cQueue.pop_front();
            byteSent(byte);
        }
    }
    // lineStatus() looks no further back than this moment, so older history can go; the test keeps
    // the unsigned subtraction from wrapping.
    const uint64_t shown = now > cOptions.echoDelayMicros ? now - cOptions.echoDelayMicros : 0;
    cDataLine.forgetBefore(shown);
    cClockLine.forgetBefore(shown);
}

void SimulatedBox::byteSent(const QueuedByte& byte) {
    if (cOptions.keepsRecords)
        cSent.push_back(byte.value);
    if (cOptions.runPosition) {
        // The running device answers every byte with the same byte.
        receive(byte.value);
        return;
    }
    if (!cOptions.plugged)
        return;
    // The burst must be unbroken: one other byte, or 0xFF in another format, starts the count
    // again. At 9167 us a byte, the hundredth finishes about 0.92 s after the first began.
    if (byte.value != 0xFF || !(byte.format == BurstFormat)) {
        cBurstCount = 0;
        return;
    }
    if (++cBurstCount == 100) {
        cBurstCount = 0;
        cDevice.powerUp(byte.finish);
        if (cOptions.keepsRecords)
            cModeEntries.push_back(byte.finish);
        updateDataLine(byte.finish);
    }
}

// Comparing with `inverting` flips the level when it is set; a closed port gives low either way.
bool SimulatedBox::deviceData() const {
    return cOpen && ((cOptions.dtrIsData ? cDtr : cRts) != cOptions.inverting);
}

bool SimulatedBox::deviceClock() const {
    return cOpen && ((cOptions.dtrIsData ? cRts : cDtr) != cOptions.inverting);
}

void SimulatedBox::updateDataLine(uint64_t micros) {
    cDataLine.set(micros, deviceData() && cDevice.releasesData());
}

void SimulatedBox::outputsChanged(uint64_t micros) {
    if (!cOptions.plugged)
        return;
    const bool data = deviceData();
    const bool clock = deviceClock();
    // Data is reported ahead of the clock, so an edge finds the new data level. Setting an output
    // to the level it already has produces no edge.
    if (data != cLastDeviceData) {
        cLastDeviceData = data;
        cDevice.dataChanged(micros);
    }
    if (clock != cLastDeviceClock) {
        cLastDeviceClock = clock;
        cDevice.clockEdge(clock, data, micros);
    }
    updateDataLine(micros);
    cClockLine.set(micros, clock);
}

bool SimulatedBox::open(int) {
    sync();
    if (cOpen)
        close();
    if (!cOptions.portOpens || cFileRefused)
        return false;
    const uint64_t now = cClock.micros();
    cOpen = true;
    cDtr = cDtrOnOpen;
    cRts = false;
    cQueue.clear();
    cLastFinish = now;
    cBurstCount = 0;
    cReceived.clear();
    // Opening powers the box's line drivers; the device, without voltage, takes no notice of the levels.
    cLastDeviceData = deviceData();
    cLastDeviceClock = deviceClock();
    updateDataLine(now);
    cClockLine.set(now, cLastDeviceClock);
    return true;
}

void SimulatedBox::close() {
    sync();
    if (!cOpen)
        return;
    const uint64_t now = cClock.micros();
    // Power goes before the levels drop, so the device sees no stray edge. A cycle cut short here
    // still alters its cell, which is why saving comes last.
    if (cDevice.powered()) {
        cDevice.powerDown(now);
        if (cOptions.keepsRecords)
            cModeExits.push_back(now);
    }
    cOpen = false;
    cDtr = cRts = false;
    cQueue.clear();
    cLastDeviceData = false;
    cLastDeviceClock = false;
    updateDataLine(now);
    cClockLine.set(now, false);
    saveMemories();
}

std::string SimulatedBox::name(int number) const {
    return "COM" + std::to_string(number);
}

std::string SimulatedBox::closeFailure(int) const {
    // A refused file never lets the port open; the error left is that of the last write.
    return cFileRefused ? std::string() : cFileError;
}

unsigned SimulatedBox::lineStatus() {
    sync();
    if (!cOpen || !cOptions.plugged)
        return 0;
    const uint64_t now = cClock.micros();
    const uint64_t shown = now > cOptions.echoDelayMicros ? now - cOptions.echoDelayMicros : 0;
    const bool data = cDataLine.at(shown);
    const bool clock = cClockLine.at(shown);
    const bool dtrLine = cOptions.dtrIsData ? data : clock;
    const bool rtsLine = cOptions.dtrIsData ? clock : data;
    // Undoes the inversion applied on the way out, so an inverting box still echoes the PC's own
    // levels when the device does not pull the data low.
    const bool cts = (cOptions.dtrOnCts ? dtrLine : rtsLine) != cOptions.inverting;
    const bool dsr = (cOptions.dtrOnCts ? rtsLine : dtrLine) != cOptions.inverting;
    return (cts ? LineCTS : 0u) | (dsr ? LineDSR : 0u);
}

void SimulatedBox::setDTR(bool level) {
    sync();
    if (!cOpen)
        return;
    cDtr = level;
    outputsChanged(cClock.micros());
}

void SimulatedBox::setRTS(bool level) {
    sync();
    if (!cOpen)
        return;
    cRts = level;
    outputsChanged(cClock.micros());
}

void SimulatedBox::purge() {
    sync();
    cQueue.clear();
    // With the queue gone, the next byte starts at once instead of waiting behind discarded ones.
    cLastFinish = cClock.micros();
    cReceived.clear();
}

bool SimulatedBox::send(const uint8_t* bytes, size_t count) {
    sync();
    if (!cOpen)
        return false;
    const uint64_t start = cClock.micros();
    for (size_t i = 0; i < count; ++i) {
        while (cQueue.size() >= cOptions.outputBufferSize) {
            // The limit covers the whole call, not each byte, and bytes queued before a failure
            // stay queued.
            if (cClock.micros() - start >= uint64_t{OutputTimeoutMs} * 1000)
                return false;
            cClock.pump();
            sync();
            // Closed while it waited (RunMode stopped meanwhile): the rest goes nowhere.
            if (!cOpen)
                return false;
        }
        const uint64_t now = cClock.micros();
        // A byte starts when the one before it ends, or now on an idle line: two sent at 0 at 1200
        // 8N2 finish at 9167 and 18334 us. Its format is stored too, so a later setFormat() does
        // not alter it.
        const uint64_t finish = std::max(cLastFinish, now) + characterMicros(cFormat);
        cQueue.push_back(QueuedByte{bytes[i], cFormat, finish});
        cLastFinish = finish;
    }
    return true;
}

size_t SimulatedBox::outputFree() {
    sync();
    // options() lets the buffer size shrink below what is queued; the minimum then gives 0 rather
    // than wrapping.
    return cOptions.outputBufferSize - std::min(cQueue.size(), cOptions.outputBufferSize);
}
