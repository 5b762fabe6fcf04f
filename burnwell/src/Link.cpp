#include "Link.h"

#include "Clock.h"
#include "Port.h"
#include "UserSink.h"

#include <algorithm>
#include <vector>

Link::Link(Port& port, Clock& clock, UserSink& sink) : cPort(port), cClock(clock), cSink(sink) {
    setLineRoles(true, true);
}

void Link::setLineRoles(bool dtrData, bool dtrCts) {
    cDtrData = dtrData;
    // DataInLine is the input paired with the data output.
    const bool dataReturnsOnCts = dtrData == dtrCts;
    cDataInLine = dataReturnsOnCts ? LineCTS : LineDSR;
    cClockInLine = dataReturnsOnCts ? LineDSR : LineCTS;
}

std::string Link::portName() const {
    return cPort.name(cPortNumber);
}

void Link::beginCommand() {
    cCancelled = false;
    cTimedOut = false;
    cLastCloseKept = true;
}

void Link::SetDataLine(bool level) {
    driveLine(cDtrData, level);
}

void Link::SetClockLine(bool level) {
    driveLine(!cDtrData, level);
}

void Link::driveLine(bool onDtr, bool level) {
    if (!cPort.isOpen())
        return;
    if (onDtr)
        cPort.setDTR(level != cInvertLines);
    else
        cPort.setRTS(level != cInvertLines);
}

bool Link::inputBit(unsigned line) {
    return (cPort.lineStatus() & line) != 0;
}

void Link::timeout(const std::string& what) {
    if (cCancelled)
        return;
    cTimedOut = true;
    cCancelled = true;
    cSink.history("... time-out, " + what);
}

bool Link::waitInput(unsigned line, bool level) {
    // Measured in microseconds: counted in milliseconds, a tick about to turn as the wait starts would
    // cut it short by up to a millisecond and refuse an echo that came within the time-out.
    const uint64_t start = cClock.micros();
    while (!cCancelled) {
        cClock.pump();
        if (inputBit(line) == (level != cInvertLines))
            return true;
        if (cClock.micros() - start >= uint64_t{EchoTimeoutMs} * 1000) {
            timeout("no answer from the programmer box on " + portName());
            break;
        }
    }
    return false;
}

bool Link::WaitDataIn(bool level) {
    return waitInput(cDataInLine, level);
}

bool Link::WaitClockIn(bool level) {
    return waitInput(cClockInLine, level);
}

void Link::ShortDelay() {
    for (int32_t i = 0; i < cDelayCount; ++i)
        cClock.pump();
}

void Link::WaitMs(uint32_t ms) {
    // Measured in microseconds: a millisecond tick that is about to turn would cut the wait short. Not
    // ended by a cancel either: a write cycle cut short by leaving programming mode spoils the word.
    const uint64_t start = cClock.micros();
    while (cClock.micros() - start < uint64_t{ms} * 1000)
        cClock.pump();
}

void Link::CalibrateDelay() {
    cDelayCount = InitialDelayCount;
    const uint64_t start = cClock.micros();
    for (int i = 0; i < 1000; ++i)
        ShortDelay();
    // Microseconds, at least one: a fast event loop must not make the division below one by zero.
    const uint64_t elapsed = std::max<uint64_t>(1, cClock.micros() - start);
    cSink.addProgramBoxLine("delay of 1000*delay(100) = " + std::to_string(elapsed / 1000));
    // 10000 / t with t in milliseconds, rounded: one ShortDelay then lasts about 0.1 ms.
    const uint64_t count = (10'000'000ull + elapsed / 2) / elapsed;
    cDelayCount = static_cast<int32_t>(std::clamp<uint64_t>(count, MinimumDelayCount, INT32_MAX));
    cSink.addProgramBoxLine("delay preset = " + std::to_string(cDelayCount));
}

uint32_t Link::TransferBits(uint32_t value, uint16_t count) {
    uint32_t result = 0;
    SetDataLine(false);
    WaitDataIn(false);
    for (uint16_t cycle = 0; cycle < count; ++cycle) {
        if (cCancelled)
            continue;
        if (value & 1) {
            SetDataLine(true);
            SetClockLine(true);
            WaitClockIn(true);
            // The data line stays high for the device to drive; its echo cannot be awaited.
            ShortDelay();
        } else {
            SetDataLine(false);
            SetClockLine(true);
            WaitClockIn(true);
            WaitDataIn(false);
        }
        value >>= 1;
        result >>= 1;
        if (inputBit(cDataInLine) != cInvertLines)
            result |= 1u << 21;
        SetClockLine(false);
        WaitClockIn(false);
        SetDataLine(true);
    }
    SetDataLine(true);
    WaitDataIn(true);
    return (result >> 7) & 0x3FFF;
}

bool Link::openPort() {
    if (!cPort.isOpen())
        cPort.open(cPortNumber);
    if (cPort.isOpen())
        return true;
    const std::string name = portName();
    cSink.history("ERROR, couldn't find commport " + name);
    // The message names only the number; the user needs the device behind it to mend the settings.
    if (const std::string why = cPort.openFailure(cPortNumber); !why.empty())
        cSink.history("... " + why);
    cSink.showError("Couldn't find commport, " + name + "\rcheck: Tools/Settings/Commport");
    return false;
}

bool Link::waitOutputDrained() {
    const PortFormat format = cPort.format();
    const uint64_t bitsPerByte = 1u + static_cast<uint64_t>(format.dataBits) +
                                 (format.parity == Parity::None ? 0u : 1u) +
                                 static_cast<uint64_t>(format.stopBits);
    const uint64_t wireMs = BurstBytes * bitsPerByte * 1000u / std::max<uint32_t>(1, format.baudRate) + 1;
    const uint64_t limit = (wireMs + OutputSlackMs) * 1000;
    const uint64_t start = cClock.micros(); // as for the echoes
    while (!cCancelled) {
        if (cPort.outputFree() >= cPort.outputBufferSize())
            return true;
        if (cClock.micros() - start >= limit) {
            timeout("the voltage burst to the programmer box on " + portName() + " was not sent");
            break;
        }
        cClock.pump();
    }
    return false;
}

bool Link::EnterProgramMode() {
    cSink.progressText("Generating Program Voltage ...");
    while (cLastProgramExit && static_cast<uint32_t>(cClock.ticks() - *cLastProgramExit) <= ModeGuardMs) {
        if (cCancelled)
            return false;
        cClock.pump();
    }
    if (cCancelled || !openPort())
        return false;
    if (cPort.isPolling())
        cPort.pausePolling();
    SetClockLine(false);
    SetDataLine(false);
    WaitClockIn(false);
    WaitDataIn(false);
    cPort.purge();
    const std::vector<uint8_t> burst(BurstBytes, 0xFF);
    if (!cCancelled && !cPort.send(burst.data(), burst.size()))
        timeout("the voltage burst to the programmer box on " + portName() + " was not sent");
    waitOutputDrained();
    SetDataLine(true);
    WaitDataIn(true);
    if (cCancelled) {
        LeaveProgramMode();
        return false;
    }
    return true;
}

void Link::LeaveProgramMode() {
    SetDataLine(false);
    SetClockLine(false);
    if (!cInvertLines) {
        cPort.close();
        // What the device was given would be gone at the next start.
        const std::string why = cPort.closeFailure(cPortNumber);
        cLastCloseKept = why.empty();
        if (!cLastCloseKept)
            cSink.history("... " + why);
    }
    cLastProgramExit = cClock.ticks();
}
