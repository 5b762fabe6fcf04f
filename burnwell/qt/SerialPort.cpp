#include "SerialPort.h"

#include "Clock.h"

#include <algorithm>

SerialPort::SerialPort(std::function<std::string(int)> pathOf, Clock& clock, QObject* parent)
    : QObject(parent), cPathOf(std::move(pathOf)), cClock(clock) {
    cPollTimer.setInterval(PollingMs);
    connect(&cPollTimer, &QTimer::timeout, this, &SerialPort::poll);
    // A device that goes away (an adapter pulled out, the other end of a pseudo terminal closed) closes
    // the port; the waits then read no echo. Its hung-up line reads as ready with nothing to read, which
    // the system port reports as a read error or a resource error by what errno last held: left open, it
    // would be read again at once, for ever, at full processor load.
    connect(&cSerial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                          error == QSerialPort::WriteError;
        if (gone && cSerial.isOpen()) {
            close();
            emit wentAway();
        }
    });
}

SerialPort::~SerialPort() {
    close();
}

std::string SerialPort::name(int number) const {
    return "COM" + std::to_string(number);
}

bool SerialPort::open(int number) {
    close();
    std::string path = cPathOf ? cPathOf(number) : std::string();
    if (path.empty()) {
        cLastError = "no device path";
        return false;
    }
    cSerial.setPortName(QString::fromStdString(path));
    applyFormat();
    cSerial.setFlowControl(QSerialPort::NoFlowControl);
    cSerial.setReadBufferSize(static_cast<qint64>(BufferBytes));
    if (!cSerial.open(QIODevice::ReadWrite)) {
        cLastError = cSerial.errorString();
        return false;
    }
    // The system raises both outputs as it opens a terminal; the programmer starts from low lines, a USB
    // module takes its power from DTR.
    cSerial.setDataTerminalReady(cDtrOnOpen);
    cSerial.setRequestToSend(false);
    cWireEnd = 0;
    cPollTimer.start();
    return true;
}

void SerialPort::close() {
    cPollTimer.stop();
    if (cSerial.isOpen())
        cSerial.close();
}

bool SerialPort::isOpen() const {
    return cSerial.isOpen();
}

void SerialPort::applyFormat() {
    cSerial.setBaudRate(static_cast<qint32>(cFormat.baudRate));
    cSerial.setDataBits(cFormat.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    cSerial.setParity(cFormat.parity == Parity::Odd    ? QSerialPort::OddParity
                      : cFormat.parity == Parity::Even ? QSerialPort::EvenParity
                                                       : QSerialPort::NoParity);
    cSerial.setStopBits(cFormat.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

void SerialPort::setFormat(const PortFormat& format) {
    bool rateOnly = cSerial.isOpen();
    cFormat = format;
    if (rateOnly)
        cSerial.setBaudRate(static_cast<qint32>(format.baudRate));
}

unsigned SerialPort::lineStatus() {
    if (!cSerial.isOpen())
        return 0;
    QSerialPort::PinoutSignals pins = cSerial.pinoutSignals();
    unsigned status = 0;
    if (pins & QSerialPort::ClearToSendSignal)
        status |= LineCTS;
    if (pins & QSerialPort::DataSetReadySignal)
        status |= LineDSR;
    if (pins & QSerialPort::RingIndicatorSignal)
        status |= LineRing;
    if (pins & QSerialPort::DataCarrierDetectSignal)
        status |= LineCarrier;
    return status;
}

void SerialPort::setDTR(bool level) {
    if (cSerial.isOpen())
        cSerial.setDataTerminalReady(level);
}

void SerialPort::setRTS(bool level) {
    if (cSerial.isOpen())
        cSerial.setRequestToSend(level);
}

void SerialPort::purge() {
    if (cSerial.isOpen())
        cSerial.clear(QSerialPort::AllDirections);
    cWireEnd = 0;
}

uint64_t SerialPort::microsOnWire(size_t bytes) const {
    uint64_t bits = 1u + static_cast<uint64_t>(cFormat.dataBits) +
                    (cFormat.parity == Parity::None ? 0u : 1u) + static_cast<uint64_t>(cFormat.stopBits);
    uint64_t baud = std::max<uint64_t>(cFormat.baudRate, 1);
    return (bytes * bits * 1'000'000u + baud - 1) / baud;
}

size_t SerialPort::bytesOnWire() {
    uint64_t now = cClock.micros();
    if (now >= cWireEnd)
        return 0;
    uint64_t perByte = std::max<uint64_t>(microsOnWire(1), 1);
    return static_cast<size_t>((cWireEnd - now + perByte - 1) / perByte);
}

size_t SerialPort::outputFree() {
    if (!cSerial.isOpen())
        return BufferBytes;
    size_t queued = static_cast<size_t>(std::max<qint64>(cSerial.bytesToWrite(), 0)) + bytesOnWire();
    return queued >= BufferBytes ? 0 : BufferBytes - queued;
}

bool SerialPort::send(const uint8_t* bytes, size_t count) {
    if (!cSerial.isOpen())
        return false;
    // Room is made by the system taking bytes off the queue; wait for it as long as the time-out allows.
    uint32_t start = cClock.ticks();
    while (outputFree() < std::min(count, BufferBytes)) {
        if (!cSerial.isOpen() || cClock.ticks() - start > OutputTimeoutMs)
            return false;
        cClock.pump();
    }
    qint64 written = cSerial.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count));
    if (written != static_cast<qint64>(count))
        return false;
    cWireEnd = std::max(cWireEnd, cClock.micros()) + microsOnWire(count);
    return true;
}

bool SerialPort::isPolling() const {
    return cPollTimer.isActive() && cPauseCount <= 0;
}

void SerialPort::poll() {
    if (cPauseCount > 0 || !cSerial.isOpen() || !cHandler)
        return;
    QByteArray bytes = cSerial.readAll();
    if (!bytes.isEmpty())
        cHandler(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}
