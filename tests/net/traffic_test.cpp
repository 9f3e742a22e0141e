#include <gtest/gtest.h>

#include "net/traffic.h"

namespace kestrel::net {
namespace {

TEST(Traffic, FreshRecordReadsNoValueYet) {
    TrafficRecord r(1000);
    EXPECT_EQ(StatsReading(r, 11, 1000), -1);  // biggest outgoing
    EXPECT_EQ(StatsReading(r, 15, 1000), -1);  // smallest of both
    EXPECT_EQ(StatsReading(r, 33, 1000), 0);   // average outgoing
    EXPECT_EQ(StatsReading(r, 9, 1000), 0);    // last packet, no direction yet
    EXPECT_EQ(StatsReading(r, 31, 1999), 0);   // runtime during the first second
    for (int member : {16, 17, 18, 28, 29, 30}) EXPECT_EQ(StatsReading(r, member, 1999), 0) << member;
}

TEST(Traffic, PacketsAndReadings) {
    TrafficRecord r(0);
    r.CountIn(100);
    r.CountIn(50);
    r.CountOut(10);
    EXPECT_EQ(StatsReading(r, 1, 0), 2);
    EXPECT_EQ(StatsReading(r, 3, 0), 3);
    EXPECT_EQ(StatsReading(r, 6, 0), 160);
    EXPECT_EQ(StatsReading(r, 9, 0), 10);  // last was outgoing
    EXPECT_EQ(StatsReading(r, 10, 0), 100);
    EXPECT_EQ(StatsReading(r, 12, 0), 100);
    EXPECT_EQ(StatsReading(r, 13, 0), 50);
    EXPECT_EQ(StatsReading(r, 15, 0), 10);
    EXPECT_EQ(StatsReading(r, 32, 0), 75);
    EXPECT_EQ(StatsReading(r, 34, 0), 53);
    r.TakeReading(1000);  // not yet: readings come once the age passes readings × 1000
    EXPECT_EQ(r.f[kReadings], 1);
    r.TakeReading(2500);
    EXPECT_EQ(r.f[kReadings], 2);
    EXPECT_EQ(StatsReading(r, 25, 2500), 75);  // 150 bytes over 2 whole seconds
    EXPECT_EQ(StatsReading(r, 26, 2500), 5);
    EXPECT_EQ(StatsReading(r, 19, 2500), 75);
    EXPECT_EQ(StatsReading(r, 22, 2500), 75);
    EXPECT_EQ(StatsReading(r, 21, 2500), 75);  // the higher of both directions
    EXPECT_EQ(StatsReading(r, 24, 2500), 5);   // the lower of both directions
    EXPECT_EQ(StatsReading(r, 4, 2500), 150);  // totals stay
    EXPECT_EQ(r.f[kInSinceReading], 0);
    EXPECT_EQ(StatsReading(r, 16, 3000), 50);  // 150 bytes over 3 seconds of life
    EXPECT_EQ(StatsReading(r, 31, 3000), 3);
}

}  // namespace
}  // namespace kestrel::net
