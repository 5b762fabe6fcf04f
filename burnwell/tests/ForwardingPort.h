/*
 * Hands each call it overrides straight to the port given at construction and returns that port's
 * answer unchanged. The only state here is the reference, so the open state, format, buffers and
 * polling are the inner port's own, the same through either object. An override in a derived class
 * acts on calls made through the wrapper only; a call the inner port makes on itself does not come
 * back here.
 */
#pragma once
// A port laid over another that passes every call on: a test's port overrides only the calls it changes
// or watches.
#include "Port.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class ForwardingPort : public Port {
public:
    explicit ForwardingPort(Port& inner) : cInner(inner) {}

    bool open(int number) override { return cInner.open(number); }
    void close() override { cInner.close(); }
    bool isOpen() const override { return cInner.isOpen(); }
    std::string name(int number) const override { return cInner.name(number); }
    std::string openFailure(int number) const override { return cInner.openFailure(number); }
    std::string closeFailure(int number) const override { return cInner.closeFailure(number); }
    void setFormat(const PortFormat& format) override { cInner.setFormat(format); }
    PortFormat format() const override { return cInner.format(); }
    void setDtrOnOpen(bool on) override { cInner.setDtrOnOpen(on); }
    unsigned lineStatus() override { return cInner.lineStatus(); }
    void setDTR(bool level) override { cInner.setDTR(level); }
    void setRTS(bool level) override { cInner.setRTS(level); }
    void purge() override { cInner.purge(); }
    bool send(const uint8_t* bytes, size_t count) override { return cInner.send(bytes, count); }
    size_t outputFree() override { return cInner.outputFree(); }
    size_t outputBufferSize() const override { return cInner.outputBufferSize(); }
    void pausePolling() override { cInner.pausePolling(); }
    void resumePolling() override { cInner.resumePolling(); }
    bool isPolling() const override { return cInner.isPolling(); }
    void setReceiveHandler(ReceiveHandler handler) override { cInner.setReceiveHandler(std::move(handler)); }

private:
    // Not owned: the inner port must outlive this object.
    Port& cInner;
};
