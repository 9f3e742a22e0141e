// The millisecond clock the run loop, timers and animations read.
#pragma once
#include <cstdint>

namespace kestrel {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t NowMs() = 0;
    // Gives the processor away for about ms milliseconds.
    virtual void SleepMs(uint32_t ms) = 0;
    // The same clock read cheaply, to a few milliseconds: the run loop asks it very often. Every
    // time compared with another comes from the same one of the two readings.
    virtual uint32_t CoarseNowMs() { return NowMs(); }
};

}  // namespace kestrel
