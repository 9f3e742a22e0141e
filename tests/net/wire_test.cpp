/*
 * Checks the net wire codec against a table of byte-exact encodings for each direction. Every row
 * must encode to exactly its bytes and decode back to an equal Message while consuming all of
 * them. For the two stream directions, every shorter prefix must report kNeedMore, and two copies
 * placed back to back must decode only the first. A second test feeds malformed inputs under low
 * NetLimits and expects kBad for each one, including short datagrams, which are refused rather
 * than waited on.
 */
#include <gtest/gtest.h>

#include "net/wire.h"

namespace kestrel::net {
namespace {

// One row of the round-trip table. The direction selects which layout Decode applies, so one type
// number can differ by direction: client-to-server type 1 carries kind, channel and text, while
// server-to-client type 1 also carries user.
struct WireCase {
    Direction direction;
    Message message;
    std::vector<uint8_t> bytes;  // the exact encoding
};

// Converts each int to a byte, so the tables can mix character literals and small numbers; an int
// outside 0..255 would be reduced modulo 256 by the uint8_t conversion.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// Sets every field explicitly. Fields a type does not put on the wire must still be zero or empty
// here, because the round trip compares the decoded Message with this whole value.
Message M(uint8_t type, uint16_t kind, uint32_t channel, uint32_t user, uint32_t extra, std::string text = "",
          std::string address = "", std::string session = "") {
    Message m;
    m.type = type;
    m.kind = kind;
    m.channel = channel;
    m.user = user;
    m.extra = extra;
    m.text = std::move(text);
    m.address = std::move(address);
    m.sessionName = std::move(session);
    return m;
}

// Short aliases keep each table row on one line.
const Direction C2S = Direction::kClientToServer, S2C = Direction::kServerToClient, DG = Direction::kDatagram;

// Every message type with its byte-exact form: little-endian fields, texts counted by a u32.
const WireCase kCases[] = {
    {C2S, M(1, 0x0102, 0x11223344, 0, 0, "hi"), Bytes({1, 2, 1, 0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 'h', 'i'})},
    {C2S, M(2, 7, 0, 0, 0, "x"), Bytes({2, 7, 0, 1, 0, 0, 0, 'x'})},
    {C2S, M(3, 1, 5, 9, 0, "yo"), Bytes({3, 1, 0, 5, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 'y', 'o'})},
    {C2S, M(4, 0, 0, 0, 0, "lobby"), Bytes({4, 5, 0, 0, 0, 'l', 'o', 'b', 'b', 'y'})},
    {C2S, M(5, 0, 258, 0, 0), Bytes({5, 2, 1, 0, 0})},
    {C2S, M(11, 0, 0, 0, 0, "Ann"), Bytes({11, 3, 0, 0, 0, 'A', 'n', 'n'})},
    {C2S, M(12, 3, 0, 0, 0, "Bo"), Bytes({12, 3, 0, 2, 0, 0, 0, 'B', 'o'})},
    {C2S, M(12, 3, 0, 0, 0, ""), Bytes({12, 3, 0, 0, 0, 0, 0})},
    {S2C, M(1, 2, 3, 4, 0, "t"), Bytes({1, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 't'})},
    {S2C, M(5, 0, 2, 1, 3), Bytes({5, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})},
    {S2C, M(6, 0, 2, 1, 3, "A", "1.2"),
     Bytes({6, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 'A', 3, 0, 0, 0, '1', '.', '2'})},
    {S2C, M(7, 0, 2, 1, 3, "B", ""), Bytes({7, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 'B', 0, 0, 0, 0})},
    {S2C, M(8, 0, 2, 1, 1, "C", "a", "s"),
     Bytes({8, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'C', 1, 0, 0, 0, 'a', 1, 0, 0, 0, 's'})},
    {S2C, M(10, 0, 0, 0, 0, "motd"), Bytes({10, 4, 0, 0, 0, 'm', 'o', 't', 'd'})},
    {S2C, M(11, 0, 0, 6, 0, "Z"), Bytes({11, 6, 0, 0, 0, 1, 0, 0, 0, 'Z'})},
    {S2C, M(12, 3, 0, 0x01020304, 0), Bytes({12, 3, 0, 4, 3, 2, 1})},
    {DG, M(1, 9, 2, 3, 0, "go"), Bytes({1, 9, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'g', 'o'})},
    {DG, M(2, 1, 0, 5, 0, "up"), Bytes({2, 1, 0, 5, 0, 0, 0, 'u', 'p'})},
};

// Example of the little-endian layout: M(5, 0, 258, 0, 0) from a client has channel 258 = 0x102,
// which appears as 2, 1, 0, 0 after the type byte.
TEST(Wire, EveryMessageEncodesExactlyAndDecodesBack) {
    NetLimits limits;
    for (const WireCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.message.type) << " direction " << int(c.direction));
        std::vector<uint8_t> out;
        Encode(c.direction, c.message, out);
        EXPECT_EQ(out, c.bytes);
        Message back;
        size_t consumed = 0;
        // ASSERT rather than EXPECT, because the checks that follow read back and consumed, which
        // carry no meaning after a failed decode.
        ASSERT_EQ(Decode(c.direction, c.bytes.data(), c.bytes.size(), limits, back, consumed), DecodeStatus::kOk);
        EXPECT_EQ(consumed, c.bytes.size());
        EXPECT_EQ(back, c.message);
        // A datagram is handed over whole, so there is no partial state to probe; the second test
        // shows that a short datagram is kBad instead.
        if (c.direction == DG) continue;
        // Every cut of a stream message waits for more; messages follow each other unpadded.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(Decode(c.direction, c.bytes.data(), cut, limits, back, consumed), DecodeStatus::kNeedMore) << cut;
        // Two copies back to back: Decode must stop at the end of the first and report only its
        // length, which is what lets a stream reader advance to the next message.
        std::vector<uint8_t> two = c.bytes;
        two.insert(two.end(), c.bytes.begin(), c.bytes.end());
        ASSERT_EQ(Decode(c.direction, two.data(), two.size(), limits, back, consumed), DecodeStatus::kOk);
        EXPECT_EQ(consumed, c.bytes.size());
    }
}

// Each input must be refused with kBad and never kNeedMore. The inputs are an unknown type byte, a
// type sent in the wrong direction, counts over the limits before their bytes have arrived, and
// datagrams that are empty, truncated or of a type that datagrams do not use.
TEST(Wire, RefusesUnknownTypesLongCountsAndBrokenDatagrams) {
    NetLimits limits;
    // The limits are low so that small counts cross them: a text count of 101 exceeds maxText and
    // a name count of 11 exceeds maxName, so lengths must be checked before the bytes they count.
    limits.maxText = 100;
    limits.maxName = 10;
    Message m;
    size_t consumed = 0;
    struct Bad {
        Direction d;
        std::vector<uint8_t> bytes;
    };
    const Bad cases[] = {
        {C2S, Bytes({0})},
        {C2S, Bytes({6, 0, 0, 0, 0})},           // a server-only type from a client
        {S2C, Bytes({4, 0, 0, 0, 0})},           // a client-only type from a server
        {C2S, Bytes({2, 0, 0, 101, 0, 0, 0})},   // text count over the limit, before its bytes came
        {C2S, Bytes({2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {C2S, Bytes({4, 11, 0, 0, 0})},          // a name over the name limit
        {S2C, Bytes({8, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'C', 200, 0, 0, 0})},
        {DG, Bytes({})},
        {DG, Bytes({1, 9, 0, 2, 0})},            // shorter than its fields
        {DG, Bytes({3, 0, 0})},
    };
    // The failure message prints the first byte, or -1 for the empty datagram, to tell the cases
    // apart.
    for (const Bad& b : cases)
        EXPECT_EQ(Decode(b.d, b.bytes.data(), b.bytes.size(), limits, m, consumed), DecodeStatus::kBad)
            << int(b.bytes.empty() ? -1 : b.bytes[0]);
}

}  // namespace
}  // namespace kestrel::net
