#pragma once
// The core's port on a serial device of the system (QSerialPort): the modem lines, the character format,
// an output queue whose free room counts the bytes still on the wire, and received bytes polled by a
// 100 ms timer that a pause count holds.
#include "Port.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <functional>

class Clock;

class SerialPort : public QObject, public Port {
    Q_OBJECT
public:
    static constexpr int PollingMs = 100;
    static constexpr size_t BufferBytes = 2048;

    // `pathOf` gives the device path of a port number ("" for none); `clock` times the wire.
    SerialPort(std::function<std::string(int)> pathOf, Clock& clock, QObject* parent = nullptr);
    ~SerialPort() override;

    bool open(int number) override;
    void close() override;
    bool isOpen() const override;
    std::string name(int number) const override;
    void setFormat(const PortFormat& format) override;
    PortFormat format() const override { return cFormat; }
    void setDtrOnOpen(bool on) override { cDtrOnOpen = on; }
    unsigned lineStatus() override;
    void setDTR(bool level) override;
    void setRTS(bool level) override;
    void purge() override;
    bool send(const uint8_t* bytes, size_t count) override;
    size_t outputFree() override;
    size_t outputBufferSize() const override { return BufferBytes; }
    void pausePolling() override { ++cPauseCount; }
    void resumePolling() override { --cPauseCount; }
    bool isPolling() const override;
    void setReceiveHandler(ReceiveHandler handler) override { cHandler = std::move(handler); }

    // Why the last open failed.
    QString lastError() const { return cLastError; }

signals:
    // The port closed itself: its device went away.
    void wentAway();

private:
    void poll();
    void applyFormat();
    uint64_t microsOnWire(size_t bytes) const;
    size_t bytesOnWire();

    std::function<std::string(int)> cPathOf;
    Clock& cClock;
    QSerialPort cSerial;
    QTimer cPollTimer;
    PortFormat cFormat;
    bool cDtrOnOpen = false;
    int cPauseCount = 0; // polling runs while it is 0 or less
    ReceiveHandler cHandler;
    uint64_t cWireEnd = 0; // when the last byte handed to the system will have left
    QString cLastError;
};
