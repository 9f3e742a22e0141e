// The host's message queue as the run loop drives it: drain what is waiting without blocking,
// and wait idle until input arrives.
#pragma once
#include <cstdint>

namespace kestrel {

class IEventPump {
public:
    virtual ~IEventPump() = default;
    // Whether a message is waiting.
    virtual bool HasPending() = 0;
    // Handles one waiting message (the host's callbacks post script events from here). Returns
    // false when the message was a request to quit the application.
    virtual bool DispatchOne() = 0;
    // Sleeps until input arrives or ms milliseconds pass.
    virtual void WaitForInput(uint32_t ms) = 0;
};

}  // namespace kestrel
