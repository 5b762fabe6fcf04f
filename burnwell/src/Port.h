#pragma once
// The serial port as the programmer uses it: the two modem outputs (DTR, RTS) that carry the device's data
// and clock through the programmer box, the two modem inputs (CTS, DSR) that bring them back, and the data
// output, used only for the burst of bytes from which the box makes the programming voltage (and by RunMode
// as a plain byte terminal). The Qt program implements it on a serial port; the simulated programmer box
// implements it in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The modem inputs, by their bit in the line status.
enum LineStatusBit : unsigned {
    LineCTS = 1u,
    LineDSR = 2u,
    LineRing = 4u,    // not used by the programmer
    LineCarrier = 8u, // not used by the programmer
};

enum class Parity { None, Odd, Even };

// The character format on the data output. The programming port runs 1200 baud, 8 data bits, no parity,
// 2 stop bits; RunMode may raise the rate to 115200.
struct PortFormat {
    uint32_t baudRate = 1200;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 2;

    bool operator==(const PortFormat&) const = default;
};

class Port {
public:
    using ReceiveHandler = std::function<void(const uint8_t* bytes, size_t count)>;

    // How long `send` may wait for room in the output queue.
    static constexpr uint32_t OutputTimeoutMs = 2000;

    virtual ~Port() = default;

    // Opens port `number`: 1 to 8 stand for COM1 to COM8; any other number names a port that the
    // implementation may or may not know. False when it cannot be opened. Opening an open port first
    // closes it.
    virtual bool open(int number) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // How messages name port `number`, for example "COM2".
    virtual std::string name(int number) const = 0;
    // After open(number) failed: what the number stands for and why it did not open, for the History (for
    // example "COM1 = /dev/ttyUSB0: Permission denied"); empty when the port has nothing to add.
    virtual std::string openFailure(int /*number*/) const { return std::string(); }
    // After close(): why what the port keeps for the next run could not be kept (the simulated device's
    // memory file not written), for the History; empty when nothing failed.
    virtual std::string closeFailure(int /*number*/) const { return std::string(); }

    // The character format; the rate may change while the port is open, the rest applies from the next
    // open.
    virtual void setFormat(const PortFormat& format) = 0;
    virtual PortFormat format() const = 0;
    // Whether DTR rises as the port opens (a USB module takes its power from it).
    virtual void setDtrOnOpen(bool on) = 0;

    // The modem inputs as LineStatusBit bits; 0 while the port is closed.
    virtual unsigned lineStatus() = 0;
    // Drive a modem output; true is asserted. No effect while the port is closed.
    virtual void setDTR(bool level) = 0;
    virtual void setRTS(bool level) = 0;

    // Drops what waits in the input and the output buffer.
    virtual void purge() = 0;
    // Queues `count` bytes for the data output, waiting at most OutputTimeoutMs for room. False when not
    // all of them could be queued (or the port is closed). Sending never depends on the modem lines.
    virtual bool send(const uint8_t* bytes, size_t count) = 0;
    // Free room in the output queue; equals outputBufferSize() once everything has gone out.
    virtual size_t outputFree() = 0;
    virtual size_t outputBufferSize() const = 0;

    // Received bytes reach the handler from timed polling (every 100 ms) while polling is not paused.
    // Pauses are counted: polling runs while the count is 0 or less. Closing the port stops the polling;
    // the count is kept.
    virtual void pausePolling() = 0;
    virtual void resumePolling() = 0;
    virtual bool isPolling() const = 0;
    virtual void setReceiveHandler(ReceiveHandler handler) = 0;
};
