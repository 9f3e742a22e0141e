/*
 * Keeps the traffic record's counters. CountIn and CountOut add one packet of n bytes to the
 * totals, to the tallies since the last reading and to the size extremes. TakeReading turns those
 * tallies into a per-second rate about once a second. StatsReading derives the numbered statistics
 * from the fields when asked. Times are NowMs readings kept in signed fields and compared only by
 * unsigned difference, so a difference stays right when the clock wraps. Extreme fields hold -1
 * until something is seen.
 */
#include "net/traffic.h"

#include <time.h>

#include <algorithm>

namespace kestrel::net {

uint32_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The 64-bit millisecond count is cut to 32 bits here, which is why the clock wraps and every
    // user subtracts readings instead of comparing them.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void TrafficRecord::Reset(uint32_t now) {
    std::fill(f, f + kTrafficFieldCount, 0);
    f[kCreated] = static_cast<int32_t>(now);
    f[kLastReading] = static_cast<int32_t>(now);
    // Starting the count at 1 makes the first reading due once the record is more than one second
    // old.
    f[kReadings] = 1;
    f[kLastDirection] = 0;
    // Relies on the enum order: kBiggestIn through kLowestOutReading are the eight size and
    // reading extremes, all set to the -1 "none yet" sentinel.
    for (int i = kBiggestIn; i <= kLowestOutReading; ++i) f[i] = -1;
}

namespace {

// Direction 1 means in and 2 means out; StatsReading member 9 reads it back. The -1 test lets the
// first packet set both extremes: packets of 50 then 20 bytes leave biggest 50 and smallest 20.
void Count(int32_t* f, int32_t n, int since, int lastSize, int packets, int32_t direction, int bytes, int biggest,
           int smallest) {
    f[since] += n;
    f[bytes] += n;
    f[lastSize] = n;
    f[packets] += 1;
    f[kLastDirection] = direction;
    if (n > f[biggest] || f[biggest] == -1) f[biggest] = n;
    if (n < f[smallest] || f[smallest] == -1) f[smallest] = n;
}

// Elapsed whole seconds between two clock readings kept in signed fields.
int32_t SecondsSince(int32_t then, uint32_t now) {
    // Works across the wrap: a `then` stored as -5 (0xFFFFFFFB) and a `now` of 995 give 1000 ms,
    // so 1 second.
    return static_cast<int32_t>((now - static_cast<uint32_t>(then)) / 1000u);
}

// Zero elapsed seconds yields a rate of 0 instead of a division by zero.
int32_t Rate(int64_t bytes, int32_t seconds) { return seconds == 0 ? 0 : static_cast<int32_t>(bytes / seconds); }

void Extremes(int32_t* f, int32_t reading, int highest, int lowest) {
    if (reading > f[highest] || f[highest] == -1) f[highest] = reading;
    if (reading < f[lowest] || f[lowest] == -1) f[lowest] = reading;
}

}  // namespace

void TrafficRecord::CountIn(int32_t n) {
    Count(f, n, kInSinceReading, kLastInSize, kInPackets, 1, kInBytes, kBiggestIn, kSmallestIn);
}

void TrafficRecord::CountOut(int32_t n) {
    Count(f, n, kOutSinceReading, kLastOutSize, kOutPackets, 2, kOutBytes, kBiggestOut, kSmallestOut);
}

void TrafficRecord::TakeReading(uint32_t now) {
    const uint32_t age = now - static_cast<uint32_t>(f[kCreated]);
    // Readings are due by age from creation, not from the last reading. Created at 0, a call at
    // 1000 does nothing, a call at 1001 takes reading 1 and the next is due after 2000, so a late
    // call does not shift later ones.
    if (static_cast<int64_t>(age) <= static_cast<int64_t>(f[kReadings]) * 1000) return;
    // With the last reading at 1999 and now at 2001, seconds is 0, so both rates come out 0.
    const int32_t seconds = SecondsSince(f[kLastReading], now);
    f[kInReading] = Rate(f[kInSinceReading], seconds);
    f[kOutReading] = Rate(f[kOutSinceReading], seconds);
    f[kInSinceReading] = 0;
    f[kOutSinceReading] = 0;
    Extremes(f, f[kInReading], kHighestInReading, kLowestInReading);
    Extremes(f, f[kOutReading], kHighestOutReading, kLowestOutReading);
    f[kReadings] += 1;
    f[kLastReading] = static_cast<int32_t>(now);
}

int32_t StatsReading(const TrafficRecord& r, int member, uint32_t now) {
    const int32_t* f = r.f;
    const int32_t runtime = SecondsSince(f[kCreated], now);
    const int32_t sinceReading = SecondsSince(f[kLastReading], now);
    const int64_t inBytes = f[kInBytes], outBytes = f[kOutBytes];
    switch (member) {
        case 1: return f[kInPackets];
        case 2: return f[kOutPackets];
        case 3: return f[kInPackets] + f[kOutPackets];
        case 4: return f[kInBytes];
        case 5: return f[kOutBytes];
        // Summed in 64 bits, then cut back to the 32-bit result.
        case 6: return static_cast<int32_t>(inBytes + outBytes);
        case 7: return f[kLastInSize];
        case 8: return f[kLastOutSize];
        case 9: return f[kLastDirection] == 1 ? f[kLastInSize] : f[kLastDirection] == 2 ? f[kLastOutSize] : 0;
        case 10: return f[kBiggestIn];
        case 11: return f[kBiggestOut];
        case 12: return std::max(f[kBiggestIn], f[kBiggestOut]);
        case 13: return f[kSmallestIn];
        case 14: return f[kSmallestOut];
        // -1 when either direction has no packet yet, because min picks up the sentinel. Member
        // 12's max is -1 only when neither direction has one.
        case 15: return std::min(f[kSmallestIn], f[kSmallestOut]);
        // Averaged over the whole runtime; 0 during the first second.
        case 16: return Rate(inBytes, runtime);
        case 17: return Rate(outBytes, runtime);
        case 18: return Rate(inBytes + outBytes, runtime);
        case 19: return f[kHighestInReading];
        case 20: return f[kHighestOutReading];
        // The combined highest and lowest readings: the larger (smaller) of the two directions,
        // as the other combined members combine both directions; -1 until a reading was taken.
        case 21: return std::max(f[kHighestInReading], f[kHighestOutReading]);
        case 22: return f[kLowestInReading];
        case 23: return f[kLowestOutReading];
        case 24: return std::min(f[kLowestInReading], f[kLowestOutReading]);
        case 25: return f[kInReading];
        case 26: return f[kOutReading];
        case 27: return f[kInReading] + f[kOutReading];
        // The rate of the reading period still open; 0 until a second has passed since the last
        // reading.
        case 28: return Rate(f[kInSinceReading], sinceReading);
        case 29: return Rate(f[kOutSinceReading], sinceReading);
        case 30: return Rate(static_cast<int64_t>(f[kInSinceReading]) + f[kOutSinceReading], sinceReading);
        case 31: return runtime;
        // Mean packet size; 0 when no packet was counted.
        case 32: return f[kInPackets] == 0 ? 0 : f[kInBytes] / f[kInPackets];
        case 33: return f[kOutPackets] == 0 ? 0 : f[kOutBytes] / f[kOutPackets];
        case 34: {
            const int64_t packets = static_cast<int64_t>(f[kInPackets]) + f[kOutPackets];
            return packets == 0 ? 0 : static_cast<int32_t>((inBytes + outBytes) / packets);
        }
        default: return 0;
    }
}

}  // namespace kestrel::net
