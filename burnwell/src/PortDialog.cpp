/*
 * Tries out serial ports and modem line roles on a test port and keeps the resulting control
 * states in cState. Creation probes the port numbers and takes over the saved choice; clicks then
 * change cState and drive the port, and timer ticks turn its inputs into coloured indicators.
 * Connecting and disconnecting both go through setConnected, which keeps the port and the controls
 * in step. Sending a burst keeps events turning while it waits, so the dialog can be closed in the
 * middle of it. The user's result is read back through choice().
 */
#include "PortDialog.h"

#include <vector>

namespace {

// Guards the arrays indexed by number - 1; saved settings may hold a number outside the range.
bool isPortNumber(int number) {
    return number >= 1 && number <= Settings::PortCount;
}

// Time on the wire of `bytes` characters of `format`: start bit, data bits, parity and stop bits.
uint32_t wireMs(size_t bytes, const PortFormat& format) {
    uint64_t bits = 1u + static_cast<uint64_t>(format.dataBits) + (format.parity == Parity::None ? 0u : 1u) +
                    static_cast<uint64_t>(format.stopBits);
    // A rate of 0 counts as 1 so that the division below is defined.
    uint64_t baud = format.baudRate == 0 ? 1 : format.baudRate;
    // Rounds up, so a wait is not cut short: one byte at 1200 baud with 10 bits takes 8.33 ms and
    // gives 11199 / 1200 = 9.
    return static_cast<uint32_t>((bytes * bits * 1000 + baud - 1) / baud);
}

} // namespace

PortDialog::PortDialog(Port& testPort, Clock& clock, const Settings& settings)
    : cTestPort(testPort), cClock(clock), cSettings(settings) {
    // The test port runs 1200 baud, 8 data bits, no parity and one stop bit.
    cTestPort.setFormat(PortFormat{1200, 8, Parity::None, 1});
    cTestPort.setDtrOnOpen(settings.USB_module);
}

PortDialog::~PortDialog() {
    close();
}

// Returns a reference, so the empty result for a bad number has to be a static that outlives the
// call.
const std::string& PortDialog::portPath(int number) const {
    static const std::string none;
    if (!isPortNumber(number))
        return none;
    return cSettings.portPaths[static_cast<size_t>(number - 1)];
}

void PortDialog::create() {
    setConnected(false);
    for (int n = 1; n <= Settings::PortCount; ++n)
        probe(n);
    int number = cSettings.commport;
    cPortNumber = isPortNumber(number) ? number : Settings::NoPort;
    cState.chosenPort = 0;
    if (isPortNumber(number))
        choosePort(number);
    cState.dtrData = cSettings.dtr_data;
    cState.dtrCts = cSettings.dtr_cts;
    cState.usbModule = cSettings.USB_module;
    showRoles();
    // Takes back the connect button that choosePort enabled: with saved port 6 it stays disabled
    // until the user picks a port, with port 2 it is enabled. It also redraws the indicators in
    // yellow with the roles just loaded.
    setConnected(false);
}

// An open connection is given up first, because the same test port object does the probing. The
// caller must pass a valid number, as it is used as an index unchecked.
void PortDialog::probe(int number) {
    if (cTestPort.isOpen())
        setConnected(false);
    bool opens = cTestPort.open(number);
    if (opens)
        cTestPort.close();
    cState.portEnabled[static_cast<size_t>(number - 1)] = opens;
}

void PortDialog::choosePort(int number) {
    if (!isPortNumber(number))
        return;
    cState.chosenPort = number;
    setConnected(false);
    cPortNumber = number;
    // Must follow setConnected(false), which disables the button for numbers above 4.
    cState.connectEnabled = true;
}

// The chosen port, or else the first number that did not open; 0 when nothing is chosen and all of
// them open.
int PortDialog::pathPort() const {
    if (cState.chosenPort != 0)
        return cState.chosenPort;
    for (int n = 1; n <= Settings::PortCount; ++n)
        if (!cState.portEnabled[static_cast<size_t>(n - 1)])
            return n;
    return 0;
}

void PortDialog::setPortPath(int number, const std::string& path) {
    if (!isPortNumber(number))
        return;
    cSettings.portPaths[static_cast<size_t>(number - 1)] = path;
    probe(number);
    // The probe may have dropped a connection and disabled the button with it.
    if (number == cPortNumber)
        cState.connectEnabled = true;
    // Without a chosen port the buttons of the numbers that do not open are all that is left; the device
    // given here is the user's choice once it opens.
    if (cState.chosenPort == 0 && cState.portEnabled[static_cast<size_t>(number - 1)])
        choosePort(number);
}

// Only recorded for choice(); the test port keeps the DTR setting given at construction.
void PortDialog::setUsbModule(bool on) {
    cState.usbModule = on;
}

void PortDialog::chooseRoles(bool dtrData, bool dtrCts) {
    cState.dtrData = dtrData;
    cState.dtrCts = dtrCts;
    showRoles();
}

void PortDialog::showRoles() {
    if (cState.dtrData) {
        cState.dtrCaption = "DTR (data)";
        cState.rtsCaption = "RTS (clock)";
        cState.dtrRtsLabel = "RTS = clock";
    } else {
        cState.dtrCaption = "DTR (clock)";
        cState.rtsCaption = "RTS (data)";
        cState.dtrRtsLabel = "RTS = data";
    }
    cState.panelCTS.caption = cState.dtrCts ? "CTS" : "DSR";
    cState.panelDSR.caption = cState.dtrCts ? "DSR" : "CTS";
    cState.rtsDsrLabel = cState.dtrCts ? "RTS = DSR" : "RTS = CTS";
}

void PortDialog::yellowIndicators() {
    cState.panelCTS = {cState.dtrCts ? "CTS" : "DSR", IndicatorColour::Yellow};
    cState.panelDSR = {cState.dtrCts ? "DSR" : "CTS", IndicatorColour::Yellow};
}

void PortDialog::setConnected(bool on) {
    if (on) {
        if (!cTestPort.isOpen() && cTestPort.open(cPortNumber)) {
            // DTR may have risen with the opening; both lines go low to match the unticked boxes
            // below.
            cTestPort.setDTR(false);
            cTestPort.setRTS(false);
        }
        cState.dtrChecked = false;
        cState.rtsChecked = false;
        cState.timerRunning = true;
        cState.connectChecked = true;
        cState.sendFFDown = false;
        cState.dtrEnabled = true;
        cState.rtsEnabled = true;
        cState.sendFFEnabled = true;
        return;
    }
    // The timer is left running here; its next tick finds the port closed and stops it.
    if (cTestPort.isOpen()) {
        cTestPort.setDTR(false);
        cTestPort.setRTS(false);
        cTestPort.close();
    }
    cState.connectChecked = false;
    // The board's own ports can be connected again at once; a USB adapter only after its button.
    cState.connectEnabled = cPortNumber >= 1 && cPortNumber <= 4;
    cState.dtrChecked = false;
    cState.rtsChecked = false;
    cState.sendFFDown = false;
    cState.dtrEnabled = false;
    cState.rtsEnabled = false;
    cState.sendFFEnabled = false;
    yellowIndicators();
}

void PortDialog::connectClicked(bool ticked) {
    setConnected(ticked);
}

void PortDialog::dtrClicked(bool ticked) {
    cState.dtrChecked = ticked;
    cTestPort.setDTR(ticked);
}

void PortDialog::rtsClicked(bool ticked) {
    cState.rtsChecked = ticked;
    cTestPort.setRTS(ticked);
}

void PortDialog::timerTick() {
    if (!cState.timerRunning)
        return;
    if (!cTestPort.isOpen()) {
        cState.timerRunning = false;
        return;
    }
    unsigned status = cTestPort.lineStatus();
    LineIndicator cts = (status & LineCTS) ? LineIndicator{"CTS +", IndicatorColour::Red}
                                           : LineIndicator{"CTS -", IndicatorColour::Lime};
    LineIndicator dsr = (status & LineDSR) ? LineIndicator{"DSR +", IndicatorColour::Red}
                                           : LineIndicator{"DSR -", IndicatorColour::Lime};
    // panelCTS shows the input paired with DTR and panelDSR the one paired with RTS, so with
    // dtrCts off the two readings swap places.
    cState.panelCTS = cState.dtrCts ? cts : dsr;
    cState.panelDSR = cState.dtrCts ? dsr : cts;
}

void PortDialog::sendFFClicked() {
    if (!cState.sendFFEnabled || cState.sendFFDown)
        return;
    // The wait below lets other handlers run, so the controls are locked first and a second click
    // returns at the guard above.
    cState.sendFFDown = true;
    cState.okEnabled = cState.cancelEnabled = cState.portGroupEnabled = false;
    cState.connectEnabled = cState.dtrEnabled = cState.rtsEnabled = cState.sendFFEnabled = false;
    bool resume = cTestPort.isPolling();
    if (resume)
        cTestPort.pausePolling();

    // At most one output stays high during the burst: the line paired with CTS is dropped, the one
    // paired with DSR keeps its level.
    if (cState.dtrChecked && cState.rtsChecked) {
        if (cState.dtrCts) {
            cState.dtrChecked = false;
            cTestPort.setDTR(false);
        } else {
            cState.rtsChecked = false;
            cTestPort.setRTS(false);
        }
    }
    cTestPort.purge();
    std::vector<uint8_t> burst(SendFFBytes, 0xFF);
    if (cTestPort.send(burst.data(), burst.size()))
        waitForOutput(burst.size());

    // Pauses are counted and the count outlasts closing the port, so this one is undone even when
    // the dialog was closed during the wait.
    if (resume)
        cTestPort.resumePolling();
    // close() has already set the final states; enabling the controls again would undo them.
    if (cClosed)
        return;
    cState.sendFFDown = false;
    cState.okEnabled = cState.cancelEnabled = cState.portGroupEnabled = true;
    cState.connectEnabled = cState.dtrEnabled = cState.rtsEnabled = cState.sendFFEnabled = true;
}

void PortDialog::waitForOutput(size_t bytes) {
    // The queue must empty within the wire time of the burst; two seconds more for slow adapters.
    uint32_t limit = wireMs(bytes, cTestPort.format()) + Port::OutputTimeoutMs;
    uint32_t start = cClock.ticks();
    while (!cClosed && cTestPort.isOpen() && cTestPort.outputFree() < cTestPort.outputBufferSize()) {
        if (cClock.ticks() - start > limit)
            break;
        cClock.pump();
    }
}

PortChoice PortDialog::choice() const {
    PortChoice c;
    // -1 fails isPortNumber, so a later create() with it starts with no port chosen.
    c.commport = cState.chosenPort == 0 ? -1 : cState.chosenPort;
    c.dtr_data = cState.dtrData;
    c.dtr_cts = cState.dtrCts;
    c.USB_module = cState.usbModule;
    c.portPaths = cSettings.portPaths;
    return c;
}

void PortDialog::close() {
    if (cClosed)
        return;
    // Set before disconnecting, so that a repeated call, such as the destructor's, returns at once
    // and a running waitForOutput ends its loop.
    cClosed = true;
    setConnected(false);
    cState.timerRunning = false;
}
