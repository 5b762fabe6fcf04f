/*
 * Plays the device's side of a serial programming protocol. clockEdge() passes the bit at each
 * falling edge to latch(), which builds a command and, for loads and reads, the data frame after
 * it; commandComplete() and executeLoad() then act on the result. Programming and erasing only
 * start a cycle with an end time, and the memory changes later in finishCycle(). The owner must
 * ask nextEvent() and call advanceTo() in order of time before it reports a new edge, or a
 * finished cycle would look interrupted.
 */
#include "SimulatedDevice.h"

#include "TextTools.h"

#include <algorithm>

namespace {

// These commands are complete after their command bits; the other known codes are followed by a
// data frame.
bool isSixBitCommand(uint8_t code) {
    return code == 1 || code == 6 || code == 7 || code == 8;
}

} // namespace

SimulatedDevice::SimulatedDevice(SimDeviceSpec spec) : cSpec(spec) {
    blank();
    // blank() marks the memories as changed, but a new device has nothing worth saving yet.
    cChanged = false;
}

void SimulatedDevice::setCycleTimes(uint32_t writeMicros, uint32_t eraseMicros) {
    cSpec.writeCycleMicros = writeMicros;
    cSpec.eraseCycleMicros = eraseMicros;
}

void SimulatedDevice::blank() {
    cProgram.assign(cSpec.programWords, 0x3FFF);
    cData.assign(cSpec.dataBytes, 0xFF);
    cConfig.fill(0x3FFF);
    cConfig[6] = cSpec.idWord;
    cChanged = true;
}

void SimulatedDevice::noteError(int& counter, const std::string& note) {
    // The counter goes on after the notes stop at 20, so it remains the true total.
    ++counter;
    if (cErrors.notes.size() < 20)
        cErrors.notes.push_back(note);
}

void SimulatedDevice::resetProtocol() {
    cBit = 0;
    cShift = 0;
    cCode = 0;
    cFrame = Frame::Command;
    cDriving = false;
    cDriveAt.reset();
}

void SimulatedDevice::powerUp(uint64_t) {
    if (cCycle != Cycle::None)
        finishCycle();
    cPowered = true;
    resetProtocol();
    cCounter = 0;
    cLatch = 0x3FFF;
    cLastLoad = LastLoad::None;
    // No six-bit code equals 0xFF, so an erase sequence cannot be completed with commands from
    // before power-up.
    cPrevious[0] = cPrevious[1] = 0xFF;
    cEraseClosing = 0;
    // Protection is taken from configuration word 7 here, so programming that word takes effect at
    // the next power-up. One cleared protect bit is enough to protect.
    cProtected = (cConfig[7] & CodeProtectBits) != CodeProtectBits;
}

void SimulatedDevice::powerDown(uint64_t) {
    if (!cPowered)
        return;
    if (cCycle != Cycle::None) {
        // The voltage went before the cell was done: what it holds now is anybody's guess.
        cCycleCorrupted = true;
        ++cInterruptedCycles;
        finishCycle();
    }
    cPowered = false;
    resetProtocol();
}

void SimulatedDevice::dataChanged(uint64_t micros) {
    if (cPowered && cClockHigh)
        noteError(cErrors.dataChangedWhileClockHigh,
                  "data changed while the clock was high at " + std::to_string(micros) + " us");
}

void SimulatedDevice::clockEdge(bool rising, bool data, uint64_t micros) {
    // Followed even without voltage, so that dataChanged() knows the true clock level once power
    // comes.
    cClockHigh = rising;
    if (!cPowered) {
        if (rising)
            noteError(cErrors.clockWithoutVoltage, "clock pulse without programming voltage");
        return;
    }
    if (rising) {
        // Testing the corrupted flag reports a disturbed cycle once, however many pulses follow.
        // The cycle still runs to its end and then leaves garbage.
        if (cCycle != Cycle::None && !cCycleCorrupted) {
            noteError(cErrors.commandsDuringWriteCycle,
                      "clock pulse during the write cycle at address " + hexText(cCounter, 4));
            cCycleCorrupted = true;
            ++cInterruptedCycles;
        }
        // Position 6 is the start bit and 7 to 20 carry the word, lowest bit first: a value of 5
        // gives 1, 0, 1 at positions 7, 8 and 9. The level appears after the drive delay, and a
        // falling edge that comes sooner cancels it.
        if (cFrame == Frame::Read && cBit >= 7 && cBit <= 20) {
            cDriveAt = micros + cSpec.driveDelayMicros;
            cPendingLevel = ((cReadValue >> (cBit - 7)) & 1) != 0;
        }
        return;
    }
    cDriving = false;
    cDriveAt.reset();
    latch(data, micros);
}

void SimulatedDevice::latch(bool bit, uint64_t micros) {
    if (cBit < CommandBits) {
        cCode = static_cast<uint8_t>(cCode | (bit ? 1u << cBit : 0u));
        if (++cBit == CommandBits)
            commandComplete(micros);
        return;
    }
    // Bits keep their frame position in cShift, so the start bit lands in bit 6, the word in bits
    // 7 to 20 and the stop bit in bit 21. A read frame is merely counted through.
    if (cFrame == Frame::Load && bit)
        cShift |= 1u << cBit;
    if (++cBit == FrameBits) {
        if (cFrame == Frame::Load)
            executeLoad(micros);
        resetProtocol();
    }
}

void SimulatedDevice::commandComplete(uint64_t micros) {
    // Copied because resetProtocol() clears cCode before the history at the end takes the code.
    const uint8_t code = cCode;
    if (cObserver)
        cObserver(code);
    // After a bulk erase the next two commands must be 1 and then 7. Another code is noted once
    // and ends the check, but is still carried out.
    if (cEraseClosing > 0) {
        const uint8_t expected = cEraseClosing == 2 ? 1 : 7;
        if (code != expected) {
            noteError(cErrors.eraseSequence, "bulk erase not closed by EraseStep1, EraseStep2");
            cEraseClosing = 0;
        } else {
            --cEraseClosing;
        }
    }
    if (isSixBitCommand(code)) {
        executeCommand(code, micros);
        resetProtocol();
    } else if (code == 0 || code == 2 || code == 3) {
        cFrame = Frame::Load;
    } else if (code == 4 || code == 5) {
        cFrame = Frame::Read;
        cReadValue = readCell(code);
        record(code, cReadValue, micros);
    } else {
        noteError(cErrors.unknownCommands, "unknown command code " + std::to_string(code));
        resetProtocol();
    }
    // Updated after execution, so beginProgramming() finds the two commands that came before it.
    cPrevious[0] = cPrevious[1];
    cPrevious[1] = code;
}

void SimulatedDevice::executeLoad(uint64_t micros) {
    if ((cShift >> 6) & 1 || (cShift >> 21) & 1)
        noteError(cErrors.badStartOrStopBits,
                  "start or stop bit set in a load of command " + std::to_string(cCode));
    const uint16_t word = static_cast<uint16_t>((cShift >> 7) & 0x3FFF);
    switch (cCode) {
    case 0:
        // A configuration load also moves the address; in this code only power-up or wrapping past
        // 0x3FFF leads back to program memory.
        cCounter = ConfigAddress;
        cLatch = word;
        cLastLoad = LastLoad::Configuration;
        break;
    case 2:
        cLatch = word;
        cLastLoad = LastLoad::Program;
        break;
    default:
        cLatch = word & 0xFF;
        cLastLoad = LastLoad::Data;
        break;
    }
    record(cCode, word, micros);
}

void SimulatedDevice::executeCommand(uint8_t code, uint64_t micros) {
    // Logged before the increment, so the record shows the address at which the command was given.
    record(code, 0, micros);
    if (code == static_cast<uint8_t>(DeviceCommand::IncrementAddress))
        cCounter = (cCounter + 1) & 0x3FFF;
    else if (code == static_cast<uint8_t>(DeviceCommand::BeginProgramming))
        beginProgramming(micros);
}

void SimulatedDevice::beginProgramming(uint64_t micros) {
    // A cycle still running when the next one begins was cut short: its cell keeps what it has come to.
    if (cCycle != Cycle::None)
        finishCycle();
    cCycleCorrupted = false;
    // Codes 1 and 7 directly before this command turn it into a bulk erase. The last load chooses
    // what is erased: data memory, or the whole chip if the address has also been stepped to
    // configuration word 7.
    if (cPrevious[0] == 1 && cPrevious[1] == 7) {
        if (cLastLoad == LastLoad::Data) {
            cCycle = Cycle::DataErase;
        } else if (cLastLoad == LastLoad::Configuration && cCounter == ConfigAddress + 7) {
            cCycle = Cycle::ChipErase;
        } else {
            noteError(cErrors.eraseSequence,
                      "bulk erase at address " + hexText(cCounter, 4) + " without its load");
            return;
        }
        cCycleEnd = micros + cSpec.eraseCycleMicros;
        cEraseClosing = 2;
        return;
    }
    if (cLastLoad == LastLoad::Data) {
        cCycle = Cycle::Data;
        // Data addresses wrap at the memory's size: with 64 bytes, address 65 means cell 1.
        // Without data memory the index is 0, and finishCycle() discards the write.
        cCycleCell = {SimMemory::Data, cSpec.dataBytes ? cCounter % cSpec.dataBytes : 0};
    } else if (cCounter >= ConfigAddress) {
        cCycle = Cycle::Config;
        cCycleCell = {SimMemory::Config, cCounter - ConfigAddress};
    } else {
        cCycle = Cycle::Program;
        cCycleCell = {SimMemory::Program, cCounter};
    }
    // The latch outlives the cycle, so stepping the address and programming again without a load
    // writes the same value.
    cCycleValue = cLatch;
    cCycleEnd = micros + cSpec.writeCycleMicros;
}

bool SimulatedDevice::takesProgramming(const SimCell& cell) {
    if (cFaults.stuck.count(cell))
        return false;
    auto it = cFaults.attemptsNeeded.find(cell);
    // A cell needing 3 attempts refuses two cycles, its count going from 3 to 1, and takes the
    // third and later ones. A stuck cell refuses them all.
    if (it != cFaults.attemptsNeeded.end() && it->second > 1) {
        --it->second;
        return false;
    }
    return true;
}

void SimulatedDevice::finishCycle() {
    const Cycle cycle = cCycle;
    cCycle = Cycle::None;
    cChanged = true;
    const uint32_t index = cCycleCell.second;
    // A cycle cut short leaves garbage, never the loaded value.
    const uint16_t word = cCycleCorrupted ? static_cast<uint16_t>((cCycleValue ^ 0x2AAA) & 0x3FFF)
                                          : static_cast<uint16_t>(cCycleValue & 0x3FFF);
    switch (cycle) {
    case Cycle::None:
        break;
    case Cycle::Program:
        ++cProgramCycles;
        // The test for corruption comes first, so garbage reaches even a stuck cell and uses up no
        // attempt. Under protection nothing is written.
        if (index < cProgram.size() && !cProtected && (cCycleCorrupted || takesProgramming(cCycleCell)))
            cProgram[index] = word;
        break;
    case Cycle::Data:
        ++cDataCycles;
        if (index < cData.size() && !cProtected && (cCycleCorrupted || takesProgramming(cCycleCell)))
            cData[index] = static_cast<uint8_t>(cCycleCorrupted ? (cCycleValue ^ 0xAA) : cCycleValue);
        break;
    case Cycle::Config:
        ++cConfigCycles;
        // Words 0 to 3 and 7 can be programmed, even under protection; the ID in word 6 cannot.
        if ((index <= 3 || index == 7) && (cCycleCorrupted || takesProgramming(cCycleCell)))
            cConfig[index] = word;
        break;
    case Cycle::ChipErase:
        ++cEraseCycles;
        // A disturbed chip erase changes nothing. A complete one spares the ID word and the data
        // memory, and lifts protection at once, so programming can follow without a new power-up.
        if (!cCycleCorrupted) {
            std::fill(cProgram.begin(), cProgram.end(), 0x3FFF);
            for (size_t k = 0; k < cConfig.size(); ++k)
                if (k != 6)
                    cConfig[k] = 0x3FFF;
            cProtected = false;
        }
        break;
    case Cycle::DataErase:
        ++cEraseCycles;
        if (!cCycleCorrupted)
            std::fill(cData.begin(), cData.end(), 0xFF);
        break;
    }
}

// Protected program and data cells read as 0, while configuration words stay readable. Program
// addresses beyond the memory and configuration words that do not exist read as 0x3FFF.
uint16_t SimulatedDevice::readCell(uint8_t code) const {
    if (code == static_cast<uint8_t>(DeviceCommand::ReadDataByte)) {
        if (cData.empty())
            return 0xFF;
        return cProtected ? 0 : cData[cCounter % cData.size()];
    }
    if (cCounter < ConfigAddress)
        return cCounter < cProgram.size() ? (cProtected ? 0 : cProgram[cCounter]) : 0x3FFF;
    const uint32_t k = cCounter - ConfigAddress;
    if (k >= cConfig.size() || k == 4 || k == 5)
        return 0x3FFF;
    return cConfig[k];
}

void SimulatedDevice::record(uint8_t code, uint16_t data, uint64_t micros) {
    if (cLogging)
        cLog.push_back(SimCommandRecord{code, data, cCounter, micros});
}

// The earlier of the pending read bit and the end of the running cycle, or none when the device is
// idle.
std::optional<uint64_t> SimulatedDevice::nextEvent() const {
    std::optional<uint64_t> next = cDriveAt;
    if (cCycle != Cycle::None && (!next || cCycleEnd < *next))
        next = cCycleEnd;
    return next;
}

// Both branches clear the event they handle, so nextEvent() moves on; a caller looping over events
// would otherwise not end.
void SimulatedDevice::advanceTo(uint64_t micros) {
    if (cDriveAt && *cDriveAt <= micros) {
        cDriving = true;
        cDriveLevel = cPendingLevel;
        cDriveAt.reset();
    }
    if (cCycle != Cycle::None && cCycleEnd <= micros)
        finishCycle();
}
