#pragma once
// The simulated box seen through a cable that fails once, at a chosen rising edge of the clock line: an
// echo that never comes or comes too late, a data bit that reads wrong, a glitch on an input, the box
// restarting, the port closing under the operation.
#include "Clock.h"
#include "ForwardingPort.h"
#include "SimulatedBox.h"

#include <cstdint>
#include <string>

enum class Fault { None, LostEcho, LateEcho, SlowEcho, FlippedData, Glitch, Restart, PortGone };

// The simulated box seen through a cable that fails at the `edge`-th rising edge of the clock line (the
// default line roles: RTS is the clock, CTS returns the data, DSR the clock).
class FaultyPort : public ForwardingPort {
public:
    FaultyPort(SimulatedBox& box, Clock& clock) : ForwardingPort(box), cBox(box), cClock(clock) {}

    void arm(Fault fault, uint64_t edge) {
        cFault = fault;
        cEdge = edge;
    }
    bool struck() const { return cStruck; }
    // Rising clock edges so far: a run without a fault tells how many an operation makes.
    uint64_t edges() const { return cEdges; }

    unsigned lineStatus() override {
        unsigned status = cBox.lineStatus();
        if (!cActive)
            return status;
        const uint64_t since = cClock.micros() - cStruckAt;
        switch (cFault) {
        case Fault::LostEcho:
            return status & ~LineDSR;
        case Fault::LateEcho:
        case Fault::SlowEcho:
            if (since < (cFault == Fault::LateEcho ? 1'200'000u : 600'000u))
                return status & ~LineDSR;
            cActive = false;
            return status;
        case Fault::FlippedData:
            return status ^ LineCTS;
        case Fault::Glitch:
            // One wrong reading of the clock input, as from noise on the cable.
            cActive = false;
            return status & ~LineDSR;
        default:
            return status;
        }
    }
    void setDTR(bool level) override {
        cDtr = level;
        cBox.setDTR(level);
    }
    void setRTS(bool level) override {
        if (level && ++cEdges == cEdge && cFault != Fault::None) {
            cStruck = true;
            cStruckAt = cClock.micros();
            if (cFault == Fault::PortGone) {
                // The adapter is pulled out: the port closes under the operation.
                cBox.close();
                return;
            }
            if (cFault == Fault::Restart) {
                // The box loses its supply for a moment: the device's voltage goes and does not come back
                // without a new burst.
                cBox.close();
                cBox.open(2);
                cBox.setDTR(cDtr);
            } else {
                cActive = true;
            }
        }
        if (!level && cFault == Fault::FlippedData)
            cActive = false;
        cBox.setRTS(level);
    }

private:
    SimulatedBox& cBox;
    Clock& cClock;
    Fault cFault = Fault::None;
    uint64_t cEdge = 0;
    uint64_t cEdges = 0;
    bool cActive = false;
    bool cDtr = false;
    bool cStruck = false;
    uint64_t cStruckAt = 0;
};
