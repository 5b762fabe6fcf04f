#include "RunMode.h"

#include "IniFile.h"
#include "Link.h"
#include "Port.h"
#include "TextTools.h"

std::string receivedLine(const uint8_t* bytes, size_t count) {
    if (count > RunMode::ShownBytes)
        count = RunMode::ShownBytes;
    std::string line;
    line.reserve(3 * count);
    for (size_t i = 0; i < count; ++i) {
        line += ' ';
        appendHexByte(line, bytes[i]);
    }
    return line;
}

std::vector<uint8_t> bytesOfLine(std::string_view line, int32_t format) {
    std::vector<uint8_t> bytes;
    if (format == SendString) {
        bytes.assign(line.begin(), line.end());
        return bytes;
    }
    // The whole rest of the line, not a fixed length of it: a long line lost its last tokens and sent the
    // one cut in two as a wrong byte. Views, so that a pasted line is read once however long it is.
    std::string_view rest = trimmedView(line);
    while (!rest.empty()) {
        std::string_view token = rest;
        const size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            rest = {};
        } else {
            token = trimmedView(rest.substr(0, blank));
            rest = trimmedView(rest.substr(blank + 1));
        }
        const std::string value = token.starts_with('$') ? std::string(token) : "$" + std::string(token);
        bytes.push_back(static_cast<uint8_t>(parseIniInteger(value).value_or(0) & 0xFF));
    }
    return bytes;
}

RunMode::RunMode(Link& link, CommandGate& gate, const Settings& settings, RunModeView& view)
    : cLink(link), cGate(gate), cSettings(settings), cView(view) {}

void RunMode::SpeedButton1Click() {
    if (cActive)
        stop(true);
    else
        start();
}

void RunMode::sb_stopClick() {
    stop(!cSettings.cb_fast_start_stop);
}

void RunMode::start() {
    if (!cSettings.cb_fast_start_stop)
        cView.showMessage("Set Programmer in RUN mode");
    cView.setProgrammerSwitch(true);
    cLink.beginCommand();
    Port& port = cLink.port();
    if (cSettings.cb_fast_RS232_debug) {
        PortFormat format = port.format();
        format.baudRate = FastBaud;
        port.setFormat(format);
    }
    if (!cLink.openPort()) {
        // The voltage burst of the next programming needs the programming rate again.
        PortFormat format = port.format();
        format.baudRate = ProgrammingBaud;
        port.setFormat(format);
        cView.setProgrammerSwitch(false);
        cView.showModeButton(ModeButton::None);
        return;
    }
    if (cSettings.cb_debug_window) {
        cView.showDebugWindow();
        port.purge();
        if (!port.isPolling())
            port.resumePolling();
    } else if (port.isPolling()) {
        port.pausePolling();
    }
    cActive = true;
    cGate.setRunMode(true);
    cView.showModeButton(ModeButton::Run);
    // The clock line is left low and the data line high.
    cLink.SetClockLine(false);
    cLink.SetDataLine(false);
    cLink.WaitDataIn(false);
    cLink.WaitClockIn(false);
    cLink.SetDataLine(true);
    cLink.WaitDataIn(true);
}

void RunMode::stop(bool ask) {
    cLink.SetDataLine(false);
    cLink.WaitDataIn(false);
    Port& port = cLink.port();
    port.close();
    PortFormat format = port.format();
    format.baudRate = ProgrammingBaud;
    port.setFormat(format);
    if (ask)
        cView.showMessage("Set Programmer in Program mode");
    cView.setProgrammerSwitch(false);
    if (cActive) {
        cActive = false;
        cGate.setRunMode(false);
    }
    cView.showModeButton(ModeButton::Stop);
}

void RunMode::CommPortReceiveData(const uint8_t* bytes, size_t count) {
    if (cReceiveBusy || cHaltDebug)
        return;
    cReceiveBusy = true;
    cView.addDebugLine(receivedLine(bytes, count));
    cReceiveBusy = false;
}

void RunMode::Memo_sendKeyPress(const std::string& lastLine, int32_t format) {
    if (!cLink.port().isOpen())
        return;
    std::vector<uint8_t> bytes = bytesOfLine(lastLine, format);
    if (bytes.empty())
        return;
    cTypedLines.push_back(std::move(bytes));
    // A line typed while an earlier one waits for room would otherwise overtake it, or go out inside it.
    if (!cSendingTypedLines)
        sendTypedLines();
}

void RunMode::sendTypedLines() {
    cSendingTypedLines = true;
    Port& port = cLink.port();
    while (!cTypedLines.empty()) {
        const std::vector<uint8_t> bytes = std::move(cTypedLines.front());
        cTypedLines.pop_front();
        if (port.isOpen() && port.send(bytes.data(), bytes.size()))
            continue;
        // The port closes under a wait when RunMode stops or the device goes away.
        const std::string why =
            port.isOpen() ? "took no more output for " + std::to_string(Port::OutputTimeoutMs / 1000) + " s"
                          : "is closed";
        cView.history("... line not sent whole, " + cLink.portName() + " " + why);
    }
    cSendingTypedLines = false;
}

void RunMode::BitBtn1Click() {
    cSenderOn = !cSenderOn;
    cView.setSenderTimer(cSenderOn);
}

void RunMode::Timer1Timer() {
    // A device operation owns the port while it runs; the sender waits for it. A tick that comes while
    // the port's error box is up is no second attempt.
    if (!cSenderOn || cInSenderTick || cGate.operationRunning())
        return;
    cInSenderTick = true;
    Port& port = cLink.port();
    if (!port.isOpen() && !cLink.openPort()) {
        cSenderOn = false;
        cView.setSenderTimer(false);
        cInSenderTick = false;
        return;
    }
    uint8_t byte = cSendCounter;
    port.send(&byte, 1);
    cSendCounter = static_cast<uint8_t>(cSendCounter + 1);
    cInSenderTick = false;
}
