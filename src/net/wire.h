// The online-play wire format: one type byte, then little-endian u16 and u32 fields and counted
// texts (a u32 byte count and that many bytes). Stream messages follow each other without
// padding; a datagram carries one message whose last field, a text, runs to its end.
//
// The decoder never trusts a count: a text longer than the limit, an unknown type or a
// datagram too short for its fields is refused before anything is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/limits.h"

namespace kestrel::net {

inline constexpr uint16_t kProtocolVersion = 3;
inline constexpr char kLibraryVersion[] = "TarnAPI Version 1.22";

// Stream message types from client to server.
enum ClientMessage : uint8_t {
    kToChannel = 1,      // u16 kind, u32 channel, text
    kToServer = 2,       // u16 kind, text
    kToUser = 3,         // u16 kind, u32 channel, u32 user, text
    kJoin = 4,           // session name
    kLeave = 5,          // u32 session
    kRename = 11,        // name
    kHandshakeReply = 12 // u16 version, name
};

// Stream message types from server to client.
enum ServerMessage : uint8_t {
    kText = 1,           // u16 kind, u32 channel, u32 sender, text
    kUserLeft = 5,       // u32 user, u32 session, u32 master
    kUserJoined = 6,     // u32 user, u32 session, u32 master, name, address
    kUserIsOn = 7,       // the same, about a member already there
    kJoined = 8,         // u32 own id, u32 session, u32 master, own name, own address, session name
    kMotd = 10,          // text
    kNameChanged = 11,   // u32 user, name
    kHandshake = 12      // u16 version, u32 assigned id
};

// Datagram types.
enum DatagramType : uint8_t {
    kBlastText = 1,      // u16 kind, u32 channel, u32 sender, u32 target, text to the end
    kBlastToServer = 2   // u16 kind, u32 sender, text to the end
};

enum class Direction { kClientToServer, kServerToClient, kDatagram };

// One decoded message; which fields are used depends on the type and direction.
struct Message {
    uint8_t type = 0;
    uint16_t kind = 0;      // also the version word of the handshakes
    uint32_t channel = 0;   // channel or session id
    uint32_t user = 0;      // user, sender, own id or assigned id
    uint32_t extra = 0;     // master id (stream) or target id (datagram type 1)
    std::string text;       // text, name or session name
    std::string address;    // the address of types 6, 7, 8
    std::string sessionName;  // type 8

    bool operator==(const Message&) const = default;
};

enum class DecodeStatus {
    kOk,        // one message decoded; `consumed` bytes belong to it
    kNeedMore,  // the bytes hold the start of a message that is not complete yet
    kBad        // unknown type, a count over the limit, or a malformed datagram
};

// Decodes the message at the head of a stream buffer, or one whole datagram. `out` holds the
// message only when the result is kOk.
DecodeStatus Decode(Direction direction, const uint8_t* data, size_t size, const NetLimits& limits, Message& out,
                    size_t& consumed);

// Appends the encoded message to `out`; the fields used are those the decoder fills.
void Encode(Direction direction, const Message& m, std::vector<uint8_t>& out);

// Server-to-client type 1 (the relay's hot path), appended without building a Message.
void EncodeRelayedText(uint16_t kind, uint32_t channel, uint32_t sender, std::string_view text,
                       std::vector<uint8_t>& out);

// Little helpers for callers that build messages by hand (tests, benchmarks).
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutText(std::vector<uint8_t>& out, std::string_view text);

}  // namespace kestrel::net
