// The traffic record every player, server, connection and raw socket keeps, and the library's
// own record: 22 signed 32-bit fields of packet and byte counts, packet sizes and throughput
// readings taken about once a second. A packet is one successful send or receive call.
#pragma once
#include <cstdint>

namespace kestrel::net {

// The millisecond clock the records and time-outs use (monotonic, wraps after 49 days).
uint32_t NowMs();

enum TrafficField : int {
    kCreated = 0, kLastReading, kReadings, kInSinceReading, kOutSinceReading, kLastInSize, kLastOutSize,
    kInReading, kOutReading, kInPackets, kOutPackets, kLastDirection, kInBytes, kOutBytes, kBiggestIn,
    kSmallestIn, kBiggestOut, kSmallestOut, kHighestInReading, kLowestInReading, kHighestOutReading,
    kLowestOutReading, kTrafficFieldCount
};

struct TrafficRecord {
    int32_t f[kTrafficFieldCount];

    explicit TrafficRecord(uint32_t now = NowMs()) { Reset(now); }
    void Reset(uint32_t now);
    void CountIn(int32_t n);
    void CountOut(int32_t n);
    // Takes a throughput reading once the record's age passes its reading count in seconds.
    void TakeReading(uint32_t now);
};

// The readings of the statistics class, by member number 1 to 34 (0 for any other number).
int32_t StatsReading(const TrafficRecord& r, int member, uint32_t now);

}  // namespace kestrel::net
