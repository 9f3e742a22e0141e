/*
 * Reads the monotonic clock as whole milliseconds cut to 32 bits, so values wrap after about 49.7
 * days and only differences are meaningful. Sleeping restarts nanosleep with the time still left
 * after each interruption.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

namespace kestrel {

uint32_t PosixClock::NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t PosixClock::CoarseNowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void PosixClock::SleepMs(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace kestrel
