/*
 * Passes port calls on to the serial port or to a simulated box; open() chooses by whether the
 * number's path starts with SimulatedPrefix. A box is made when its path is first asked for and
 * then kept, so reopening finds the same one. Format, DTR setting, handler and pause count go to
 * all ports and are also remembered here, so that a box made later starts in the same state.
 */
#include "RoutedPort.h"

#include <filesystem>

SimDeviceSpec RoutedPort::simulatedDevice() {
    SimDeviceSpec spec;
    spec.programWords = 2048;
    spec.dataBytes = 128;
    spec.idWord = 0x0562;
    return spec;
}

// cActive starts at the serial port, so close() and isOpen() work before the first open().
RoutedPort::RoutedPort(std::function<std::string(int)> pathOf, std::string folder, Clock& clock,
                       QObject* parent)
    : QObject(parent), cPathOf(std::move(pathOf)), cFolder(std::move(folder)), cClock(clock),
      cSerial([this](int number) { return cPathOf ? cPathOf(number) : std::string(); }, clock),
      cActive(&cSerial) {
    connect(&cSerial, &SerialPort::wentAway, this, &RoutedPort::wentAway);
    cBoxPolling.setInterval(SerialPort::PollingMs);
    connect(&cBoxPolling, &QTimer::timeout, this, [this] {
        if (cActiveBox)
            cActiveBox->poll();
    });
}

RoutedPort::~RoutedPort() {
    close();
}

// Returns null for a path without the prefix, which open() takes as the sign for the serial port.
SimulatedBox* RoutedPort::simulatedBox(const std::string& path) {
    if (path.rfind(SimulatedPrefix, 0) != 0)
        return nullptr;
    std::filesystem::path file(path.substr(std::string(SimulatedPrefix).size()));
    if (file.is_relative())
        file = std::filesystem::path(cFolder) / file;
    // One file gets one box however its path is written: "sim:device.hex" and "sim:./device.hex"
    // give the same key.
    const std::string key = file.lexically_normal().string();
    auto it = cBoxes.find(key);
    if (it != cBoxes.end())
        return it->second.get();
    SimBoxOptions options;
    options.keepsRecords = false;
    auto box = std::make_unique<SimulatedBox>(cClock, simulatedDevice(), options);
    std::string error;
    // A failure here is only noted; the box is still made and kept.
    if (!box->keepMemoriesIn(key, error))
        cLastError = error;
    box->setFormat(cFormat);
    box->setDtrOnOpen(cDtrOnOpen);
    box->setReceiveHandler(cHandler);
    // Brings the new box to the current count: 2 gives two pauses, -1 gives one resume.
    for (int i = 0; i < cPauseCount; ++i)
        box->pausePolling();
    for (int i = 0; i > cPauseCount; --i)
        box->resumePolling();
    return cBoxes.emplace(key, std::move(box)).first->second.get();
}

void RoutedPort::setSimulatedSwitch(bool runPosition) {
    for (auto& [file, box] : cBoxes)
        box->options().runPosition = runPosition;
}

bool RoutedPort::open(int number) {
    // Must come before cActive changes, as it closes the port that was active until now.
    close();
    cLastError.clear();
    const std::string path = cPathOf ? cPathOf(number) : std::string();
    // Kept as text, so that wentAwayText() names the path used at opening even if the setting has
    // changed since.
    cOpened = name(number) + " = " + path;
    SimulatedBox* box = simulatedBox(path);
    cActive = box ? static_cast<Port*>(box) : static_cast<Port*>(&cSerial);
    cActiveBox = box;
    if (!cActive->open(number)) {
        if (box)
            cLastError = box->fileError();
        else if (!path.empty())
            cLastError = cSerial.lastError().toStdString();
        return false;
    }
    if (box)
        cBoxPolling.start();
    return true;
}

void RoutedPort::close() {
    cBoxPolling.stop();
    cActive->close();
}

bool RoutedPort::isOpen() const {
    return cActive->isOpen();
}

std::string RoutedPort::name(int number) const {
    return "COM" + std::to_string(number);
}

std::string RoutedPort::openFailure(int number) const {
    const std::string path = cPathOf ? cPathOf(number) : std::string();
    if (path.empty())
        return name(number) + " stands for no device: choose one in Tools/Settings/Commport";
    return name(number) + " = " + path + (cLastError.empty() ? "" : ": " + cLastError);
}

std::string RoutedPort::wentAwayText() const {
    return cOpened + ": the device went away, the port is closed";
}

// An empty result means no failure, which is also the answer while the serial port is active.
// cActiveBox outlives close(), so the box can be asked afterwards.
std::string RoutedPort::closeFailure(int number) const {
    const std::string why = cActiveBox ? cActiveBox->closeFailure(number) : std::string();
    if (why.empty())
        return why;
    return name(number) + " = " + (cPathOf ? cPathOf(number) : std::string()) + ": " + why;
}

void RoutedPort::each(const std::function<void(Port&)>& action) {
    action(cSerial);
    for (auto& [file, box] : cBoxes)
        action(*box);
}

void RoutedPort::setFormat(const PortFormat& format) {
    cFormat = format;
    each([&](Port& p) { p.setFormat(format); });
}

void RoutedPort::setDtrOnOpen(bool on) {
    cDtrOnOpen = on;
    each([&](Port& p) { p.setDtrOnOpen(on); });
}

void RoutedPort::pausePolling() {
    ++cPauseCount;
    each([](Port& p) { p.pausePolling(); });
}

// The count may fall below zero; simulatedBox() repeats that for a new box too.
void RoutedPort::resumePolling() {
    --cPauseCount;
    each([](Port& p) { p.resumePolling(); });
}

void RoutedPort::setReceiveHandler(ReceiveHandler handler) {
    cHandler = handler;
    each([&](Port& p) { p.setReceiveHandler(cHandler); });
}
