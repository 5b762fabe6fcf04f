#pragma once
// The programming port of the program: port numbers COM1 to COM8 stand for the device paths of the
// settings; a path "sim:FILE" is the simulated programmer box with a simulated device whose memories are
// kept in FILE (relative to the program's folder), any other path a serial device of the system.
#include "Port.h"
#include "SerialPort.h"
#include "SimulatedBox.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class Clock;

class RoutedPort : public QObject, public Port {
    Q_OBJECT
public:
    static constexpr const char* SimulatedPrefix = "sim:";
    // The simulated device: 2048 program words, 128 data bytes, ID word 0x0562.
    static SimDeviceSpec simulatedDevice();

    RoutedPort(std::function<std::string(int)> pathOf, std::string folder, Clock& clock,
               QObject* parent = nullptr);
    ~RoutedPort() override;

    // The simulated box behind a "sim:" path, made on first use; nullptr for other paths.
    SimulatedBox* simulatedBox(const std::string& path);
    // The switch of every simulated box: run position or program position.
    void setSimulatedSwitch(bool runPosition);
    // Why the last open failed.
    const std::string& lastError() const { return cLastError; }

    bool open(int number) override;
    // What the History says when the system's port closed itself because its device went away.
    std::string wentAwayText() const;
    void close() override;
    bool isOpen() const override;
    std::string name(int number) const override;
    std::string openFailure(int number) const override;
    std::string closeFailure(int number) const override;
    void setFormat(const PortFormat& format) override;
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool on) override;
    unsigned lineStatus() override { return cActive->lineStatus(); }
    void setDTR(bool level) override { cActive->setDTR(level); }
    void setRTS(bool level) override { cActive->setRTS(level); }
    void purge() override { cActive->purge(); }
    bool send(const uint8_t* bytes, size_t count) override { return cActive->send(bytes, count); }
    size_t outputFree() override { return cActive->outputFree(); }
    size_t outputBufferSize() const override { return cActive->outputBufferSize(); }
    void pausePolling() override;
    void resumePolling() override;
    bool isPolling() const override { return cActive->isPolling(); }
    void setReceiveHandler(ReceiveHandler handler) override;

signals:
    // The system's port that is open closed itself: its device went away.
    void wentAway();

private:
    void each(const std::function<void(Port&)>& action);

    std::function<std::string(int)> cPathOf;
    std::string cFolder;
    Clock& cClock;
    SerialPort cSerial;
    std::map<std::string, std::unique_ptr<SimulatedBox>> cBoxes; // by memory file
    Port* cActive;
    SimulatedBox* cActiveBox = nullptr;
    QTimer cBoxPolling;
    PortFormat cFormat;
    bool cDtrOnOpen = false;
    int cPauseCount = 0;
    ReceiveHandler cHandler;
    std::string cLastError;
    std::string cOpened; // the number last opened and its path, as messages name them
};
