/*
 * Builds and parses the serial item format that the header declares. Encoders return the bytes for
 * one item. Receivers pull one item from an IByteSource through ReadWord and ReadBytes. On any
 * mismatch, short read or oversize length they return false and leave the output zeroed or empty.
 * Framed headers are big-endian words, while raw integers and raw binary lengths are
 * little-endian.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/serial.h"

namespace kestrel::net {

namespace {

// Appends v with its most significant byte first, so 0x01020304 gives 01 02 03 04.
void PutBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Leaves v untouched unless all four bytes arrive; when bigEndian is false, b[0] becomes the
// lowest byte.
bool ReadWord(IByteSource& in, uint32_t& v, bool bigEndian = true) {
    uint8_t b[4];
    if (in.Read(b, 4) != 4) return false;
    v = bigEndian ? (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                        (static_cast<uint32_t>(b[2]) << 8) | b[3]
                  : (static_cast<uint32_t>(b[3]) << 24) | (static_cast<uint32_t>(b[2]) << 16) |
                        (static_cast<uint32_t>(b[1]) << 8) | b[0];
    return true;
}

// Reads n bytes in steps, so that a length that lies costs no more memory than the bytes that
// really arrive.
bool ReadBytes(IByteSource& in, size_t n, std::vector<uint8_t>& out) {
    out.clear();
    constexpr size_t kStep = 64 * 1024;
    // Example: n = 150000 reads 65536, 65536 and then 18928 bytes; any short step empties out and
    // fails.
    while (out.size() < n) {
        const size_t chunk = std::min(kStep, n - out.size());
        const size_t at = out.size();
        out.resize(at + chunk);
        const size_t got = in.Read(out.data() + at, chunk);
        if (got != chunk) {
            out.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SerialDevicePath(const std::string& name) {
    if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm')) {
        const std::string digits = name.substr(3);
        // Only names with one to four digits qualify, so "COM12345" or "COM1a" is returned
        // unchanged.
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 4) {
            // Example: "com03" looks up KESTREL_SERIAL_COM3, because atoi drops the leading zero,
            // and otherwise gives /dev/ttyS2; an empty variable counts as unset.
            const std::string variable = "KESTREL_SERIAL_COM" + std::to_string(std::atoi(digits.c_str()));
            if (const char* mapped = std::getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') return mapped;
            const int n = std::atoi(digits.c_str());
            // COM0 has no ttyS mapping and falls through to the name itself.
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return name;
}

std::vector<uint8_t> EncodeSerialInteger(int32_t mode, int32_t value) {
    std::vector<uint8_t> out;
    const uint32_t v = static_cast<uint32_t>(value);
    // Raw mode sends just the four value bytes, lowest first, so 258 becomes 02 01 00 00; framed
    // mode sends type 1, length 4, then 00 00 01 02.
    if (mode == kSerialRaw) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    }
    PutBE(out, kItemInteger);
    PutBE(out, 4);
    PutBE(out, v);
    return out;
}

std::vector<uint8_t> EncodeSerialText(int32_t mode, const std::string& text) {
    std::vector<uint8_t> out;
    if (mode != kSerialRaw) {
        PutBE(out, kItemText);
        // The length counts the terminating zero appended below, so "ab" is sent with length 3;
        // raw mode relies on that zero alone to end the text.
        PutBE(out, static_cast<uint32_t>(text.size() + 1));
    }
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeSerialBinary(int32_t mode, int32_t ordering, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (mode != kSerialRaw) {
        PutBE(out, kItemBinary);
        PutBE(out, static_cast<uint32_t>(ordering));
        // The length field is 32 bits wide, so size is cut to its low 32 bits here.
        PutBE(out, static_cast<uint32_t>(size));
    }
    out.insert(out.end(), data, data + size);
    return out;
}

bool ReceiveSerialInteger(IByteSource& in, int32_t mode, int32_t& value) {
    value = 0;
    uint32_t v = 0;
    if (mode == kSerialRaw) {
        if (!ReadWord(in, v, false)) return false;
        value = static_cast<int32_t>(v);
        return true;
    }
    uint32_t type = 0, length = 0;
    // Each header word must match exactly (type 1, then length 4); evaluation stops at the first
    // failed read or mismatch.
    if (!ReadWord(in, type) || type != kItemInteger || !ReadWord(in, length) || length != 4 || !ReadWord(in, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ReceiveSerialDouble(IByteSource& in, int32_t mode, double& value) {
    value = 0;
    uint8_t b[8];
    if (mode != kSerialRaw) {
        uint32_t type = 0, length = 0;
        if (!ReadWord(in, type) || type != kItemFloat || !ReadWord(in, length) || length != 8) return false;
        if (in.Read(b, 8) != 8) return false;
        uint64_t bits = 0;
        // Framed doubles arrive most significant byte first and are assembled into the bit pattern
        // before the copy; raw ones are copied in the order received.
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
        std::memcpy(&value, &bits, 8);
        return true;
    }
    if (in.Read(b, 8) != 8) return false;
    std::memcpy(&value, b, 8);
    return true;
}

bool ReceiveSerialText(IByteSource& in, int32_t mode, std::string& text) {
    text.clear();
    if (mode == kSerialRaw) {
        // Raw text is read one byte at a time up to its zero terminator; more than kSerialMaxItem
        // bytes before the zero fails.
        for (;;) {
            uint8_t c = 0;
            if (in.Read(&c, 1) != 1) {
                text.clear();
                return false;
            }
            if (c == 0) return true;
            if (text.size() >= kSerialMaxItem) {
                text.clear();
                return false;
            }
            text.push_back(static_cast<char>(c));
        }
    }
    uint32_t type = 0, length = 0;
    if (!ReadWord(in, type) || type != kItemText || !ReadWord(in, length) || length > kSerialMaxItem) return false;
    std::vector<uint8_t> bytes;
    if (!ReadBytes(in, length, bytes)) return false;
    // The text ends at the first zero in the payload; if there is none, all length bytes are kept.
    const auto zero = std::find(bytes.begin(), bytes.end(), 0);
    text.assign(bytes.begin(), zero);
    return true;
}

bool ReceiveSerialBinary(IByteSource& in, int32_t mode, int64_t size, int32_t& ordering, std::vector<uint8_t>& data) {
    data.clear();
    uint32_t length = 0;
    if (mode != kSerialRaw) {
        uint32_t type = 0, order = 0;
        if (!ReadWord(in, type) || type != kItemBinary || !ReadWord(in, order)) return false;
        ordering = static_cast<int32_t>(order);
        if (!ReadWord(in, length)) return false;
    } else if (size < 0) {
        if (!ReadWord(in, length, false)) return false;
    } else {
        length = static_cast<uint32_t>(std::min<int64_t>(size, 0xFFFFFFFF));
    }
    // A framed header announcing 20000000 bytes fails here, above the 16777216 limit, before any
    // payload is read.
    if (length > kSerialMaxItem) return false;
    return ReadBytes(in, length, data);
}

}  // namespace kestrel::net
