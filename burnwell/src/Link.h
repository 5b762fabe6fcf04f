#pragma once
// The bit-level link to the device through the programmer box: driving and awaiting the data and clock
// lines, shifting commands and data frames (TransferBits), entering and leaving programming mode, the
// calibrated short delay, and the cancel state of the running command.
#include "DeviceCommand.h"

#include <cstdint>
#include <optional>
#include <string>

class Clock;
class Port;
class UserSink;

class Link {
public:
    // How long an echo of a line may take (USB adapters are slow).
    static constexpr uint32_t EchoTimeoutMs = 1000;
    // Added to the wire time of the voltage burst when waiting for the output queue.
    static constexpr uint32_t OutputSlackMs = 2000;
    // Programming mode is entered only this long after it was last left.
    static constexpr uint32_t ModeGuardMs = 2000;
    static constexpr size_t BurstBytes = 100;
    static constexpr int32_t InitialDelayCount = 100;
    static constexpr int32_t MinimumDelayCount = 10;

    Link(Port& port, Clock& clock, UserSink& sink);

    // Line roles from the settings dtr_data (DTR is the data output) and dtr_cts (DTR returns on CTS);
    // derives DataInLine and ClockInLine.
    void setLineRoles(bool dtrData, bool dtrCts);
    bool dtrData() const { return cDtrData; }
    unsigned dataInLine() const { return cDataInLine; }   // a LineStatusBit
    unsigned clockInLine() const { return cClockInLine; } // a LineStatusBit

    // The programming port's number (1 to 8 for COM1 to COM8) and the name messages use for it.
    void setPortNumber(int number) { cPortNumber = number; }
    int portNumber() const { return cPortNumber; }
    std::string portName() const;
    Port& port() { return cPort; }
    Clock& clock() { return cClock; }

    // InvertLines: once set (by the line test), every level written, awaited and sampled is inverted for
    // the rest of the run, and leaving programming mode keeps the port open.
    void setInvertLines() { cInvertLines = true; }
    bool invertLines() const { return cInvertLines; }

    // The cancel state of one command. beginCommand starts a command with it clear; after that only a
    // cancel (the progress or main window closed, a word that cannot be programmed) or a time-out sets
    // it, and nothing clears it until the next command. While it is set no clock cycle is sent and every
    // wait for a line or for programming mode ends at once.
    void beginCommand();
    void cancel() { cCancelled = true; }
    bool isCancelled() const { return cCancelled; }
    bool timedOut() const { return cTimedOut; }

    void SetDataLine(bool level);
    void SetClockLine(bool level);
    // Wait until the input reads `level`; false after a cancel or a time-out (which cancels).
    bool WaitDataIn(bool level);
    bool WaitClockIn(bool level);
    void ShortDelay();
    // Keeps the events turning for at least `ms` milliseconds (measured in microseconds), also after a
    // cancel: it waits out a write cycle.
    void WaitMs(uint32_t ms);
    // Measures the pump and sets DelayCount so that one ShortDelay lasts about 0.1 ms; adds the two
    // calibration lines to the program-memory box.
    void CalibrateDelay();
    int32_t delayCount() const { return cDelayCount; }
    void setDelayCount(int32_t count) { cDelayCount = count; }

    // Shifts the low `count` bits of `value` out LSB first; returns the 14 bits sampled in cycles 7 to 20.
    uint32_t TransferBits(uint32_t value, uint16_t count);
    void send(DeviceCommand command) { TransferBits(static_cast<uint32_t>(command), CommandBits); }
    void load(DeviceCommand command, uint32_t word) { TransferBits(loadFrame(command, word), FrameBits); }
    uint32_t read(DeviceCommand command) { return TransferBits(readFrame(command), FrameBits); }

    // Opens the programming port if it is closed; reports a port that cannot be opened in the History and
    // an error box.
    bool openPort();
    // True when the port is open, the voltage burst has gone out and the box answers; false, with the
    // programming mode left again, after a cancel, a time-out or a port that cannot be opened.
    bool EnterProgramMode();
    void LeaveProgramMode();
    // False when the port, as it closed on the command's last leaving of programming mode, said that it
    // could not keep what the device was given (a simulated device whose memory file cannot be written).
    bool lastCloseKept() const { return cLastCloseKept; }

private:
    // DTR (`onDtr`) or RTS set to `level`, inverted during the line test; nothing while the port is closed.
    void driveLine(bool onDtr, bool level);
    bool waitInput(unsigned line, bool level);
    bool waitOutputDrained();
    void timeout(const std::string& what);
    bool inputBit(unsigned line);

    Port& cPort;
    Clock& cClock;
    UserSink& cSink;
    bool cDtrData = true;
    unsigned cDataInLine;
    unsigned cClockInLine;
    int cPortNumber = 2;
    bool cInvertLines = false;
    bool cCancelled = false;
    bool cTimedOut = false;
    bool cLastCloseKept = true;
    int32_t cDelayCount = InitialDelayCount;
    std::optional<uint32_t> cLastProgramExit; // none before the first exit: no guard to wait out
};
