// The host's monotonic clock in milliseconds.
#pragma once
#include "platform/clock.h"

namespace kestrel {

class PosixClock final : public IClock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    uint32_t CoarseNowMs() override;
};

}  // namespace kestrel
