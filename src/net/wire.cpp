/*
 * Encodes and decodes the online-play messages from per-type layout strings. Layout maps a
 * direction and a type byte to a string of field letters, and both Decode and Encode walk that
 * same string, so the two sides keep the same field order. Decode fills the caller's Message in
 * place. It returns kNeedMore for a stream message that is not complete yet and kBad for an
 * unknown type, an oversized count or a malformed datagram. EncodeRelayedText writes the server's
 * type-1 text directly in the same byte layout.
 */
#include "net/wire.h"

#include <cstring>

namespace kestrel::net {

namespace {

// The fields of each message, one letter each:
//   K u16 kind   C u32 channel   U u32 user   X u32 extra
//   T counted text (limit maxText)   N counted name into text (limit maxName)
//   A counted address   S counted session name (limit maxName)
//   Z text to the end of the datagram (limit maxText)
const char* Layout(Direction direction, uint8_t type) {
    // A type byte means different things per direction: 11 is a rename ("N") from a client but a
    // name change ("UN") from the server. An unknown type gives null, which Decode treats as kBad
    // and Encode as nothing to write.
    switch (direction) {
        case Direction::kClientToServer:
            switch (type) {
                case kToChannel: return "KCT";
                case kToServer: return "KT";
                case kToUser: return "KCUT";
                case kJoin: return "N";
                case kLeave: return "C";
                case kRename: return "N";
                case kHandshakeReply: return "KN";
                default: return nullptr;
            }
        case Direction::kServerToClient:
            switch (type) {
                case kText: return "KCUT";
                case kUserLeft: return "UCX";
                case kUserJoined:
                // Both types carry the same fields.
                case kUserIsOn: return "UCXNA";
                case kJoined: return "UCXNAS";
                case kMotd: return "T";
                case kNameChanged: return "UN";
                case kHandshake: return "KU";
                default: return nullptr;
            }
        case Direction::kDatagram:
            switch (type) {
                case kBlastText: return "KCUXZ";
                case kBlastToServer: return "KUZ";
                default: return nullptr;
            }
    }
    // Reached only for a Direction value outside the three named ones.
    return nullptr;
}

// Little-endian: the bytes 0x34 0x12 read as 0x1234.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void EncodeRelayedText(uint16_t kind, uint32_t channel, uint32_t sender, std::string_view text,
                       std::vector<uint8_t>& out) {
    const size_t at = out.size();
    // 15 header bytes: type 1, kind 2, then channel, sender and text count at 4 each, the same as
    // the "KCUT" layout. A 5-byte text appends 20 bytes. `p` is taken after the resize, because a
    // resize may move the buffer.
    out.resize(at + 15 + text.size());
    uint8_t* p = out.data() + at;
    p[0] = kText;
    p[1] = static_cast<uint8_t>(kind);
    p[2] = static_cast<uint8_t>(kind >> 8);
    const uint32_t fields[3] = {channel, sender, static_cast<uint32_t>(text.size())};
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 4; ++i) p[3 + 4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    // An empty view may have a null data pointer, and memcpy from null is undefined even for zero
    // bytes.
    if (!text.empty()) std::memcpy(p + 15, text.data(), text.size());
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

DecodeStatus Decode(Direction direction, const uint8_t* data, size_t size, const NetLimits& limits, Message& out,
                    size_t& consumed) {
    consumed = 0;
    const bool datagram = direction == Direction::kDatagram;
    // An empty stream buffer is only waiting for bytes; an empty datagram lacks even its type
    // byte.
    if (size == 0) return datagram ? DecodeStatus::kBad : DecodeStatus::kNeedMore;
    const char* layout = Layout(direction, data[0]);
    if (layout == nullptr) return DecodeStatus::kBad;
    // A short stream message waits for more bytes; a short datagram is broken.
    const DecodeStatus shortResult = datagram ? DecodeStatus::kBad : DecodeStatus::kNeedMore;
    // Fields are written straight into `out` (its texts keep their capacity from message to
    // message); it is complete only when the result is kOk.
    Message& m = out;
    // Every field is reset so that values from the previous message never leak into a type that
    // doesn't set them; clear() keeps the strings' capacity.
    m.kind = 0;
    m.channel = m.user = m.extra = 0;
    m.text.clear();
    m.address.clear();
    m.sessionName.clear();
    m.type = data[0];
    size_t pos = 1;
    for (const char* f = layout; *f != '\0'; ++f) {
        switch (*f) {
            case 'K':
                // `size - pos` cannot underflow: pos moves only after a check that that many bytes
                // remain, so pos never passes size.
                if (size - pos < 2) return shortResult;
                m.kind = GetU16(data + pos);
                pos += 2;
                break;
            case 'C':
            case 'U':
            case 'X': {
                if (size - pos < 4) return shortResult;
                const uint32_t v = GetU32(data + pos);
                pos += 4;
                (*f == 'C' ? m.channel : *f == 'U' ? m.user : m.extra) = v;
                break;
            }
            case 'Z': {
                // Takes all the remaining bytes, possibly none, and leaves pos at the end so the
                // exact-fill check passes.
                const size_t n = size - pos;
                if (n > limits.maxText) return DecodeStatus::kBad;
                m.text.assign(reinterpret_cast<const char*>(data + pos), n);
                pos = size;
                break;
            }
            default: {  // a counted text
                if (size - pos < 4) return shortResult;
                const uint32_t n = GetU32(data + pos);
                const uint32_t limit = *f == 'T' ? limits.maxText : limits.maxName;
                // The count is checked against the limit before any waiting for its bytes. With
                // maxText 100, a count of 200 is kBad even when only the 4 count bytes have
                // arrived, so a stream never buffers toward an oversized text.
                if (n > limit) return DecodeStatus::kBad;
                // Safe from underflow, because the check above left at least 4 bytes.
                if (size - pos - 4 < n) return shortResult;
                // 'N' and 'T' both fill `text`; only the limit above tells them apart.
                std::string& target = *f == 'A' ? m.address : *f == 'S' ? m.sessionName : m.text;
                target.assign(reinterpret_cast<const char*>(data + pos + 4), n);
                pos += 4 + static_cast<size_t>(n);
                break;
            }
        }
    }
    // A datagram's fields must fill it exactly (only a trailing text runs to its end).
    if (datagram && pos != size) return DecodeStatus::kBad;
    // Set only on success; a stream caller removes this many bytes and decodes again from the new
    // head.
    consumed = pos;
    return DecodeStatus::kOk;
}

void Encode(Direction direction, const Message& m, std::vector<uint8_t>& out) {
    const char* layout = Layout(direction, m.type);
    // An unknown type appends nothing, not even the type byte.
    if (layout == nullptr) return;
    out.push_back(m.type);
    for (const char* f = layout; *f != '\0'; ++f) {
        switch (*f) {
            case 'K': PutU16(out, m.kind); break;
            case 'C': PutU32(out, m.channel); break;
            case 'U': PutU32(out, m.user); break;
            case 'X': PutU32(out, m.extra); break;
            // Written raw with no count; the datagram decoder takes whatever follows as this text.
            case 'Z': out.insert(out.end(), m.text.begin(), m.text.end()); break;
            case 'A': PutText(out, m.address); break;
            case 'S': PutText(out, m.sessionName); break;
            default: PutText(out, m.text); break;
        }
    }
}

}  // namespace kestrel::net
