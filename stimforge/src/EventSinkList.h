#pragma once
// The event sinks subscribed at a notification source, each once, in the order they came: what the
// in-memory source and the host application's both keep.
#include "HostInterfaces.h"

#include <algorithm>
#include <vector>

namespace stimforge {

class EventSinkList {
public:
    HResult subscribe(EventSink& sink) {
        if (std::find(cSinks.begin(), cSinks.end(), &sink) == cSinks.end())
            cSinks.push_back(&sink);
        return hresult::ok;
    }
    // invalidArgument for a sink that is not subscribed.
    HResult unsubscribe(EventSink& sink) {
        auto it = std::find(cSinks.begin(), cSinks.end(), &sink);
        if (it == cSinks.end())
            return hresult::invalidArgument;
        cSinks.erase(it);
        return hresult::ok;
    }
    // Calls the sinks subscribed when it starts that are still subscribed when their turn comes: a sink's
    // call may unsubscribe others, whose owner may destroy them at once. One subscribed meanwhile is
    // called from the next raise on.
    void raise(int code) {
        std::vector<EventSink*> sinks = cSinks;
        for (EventSink* sink : sinks)
            if (subscribed(*sink))
                sink->onHostEvent(code);
    }
    size_t size() const { return cSinks.size(); }
    bool subscribed(const EventSink& sink) const {
        return std::find(cSinks.begin(), cSinks.end(), &sink) != cSinks.end();
    }

private:
    std::vector<EventSink*> cSinks;
};

} // namespace stimforge
