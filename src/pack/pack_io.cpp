/*
 * Reads the pack's basic values: counted strings and names, and data blocks stored either plain or
 * deflate-compressed through zlib. A block is described by a size and a packed size, where a
 * packed size of 0 means plain. CheckPackedSizes checks both against the bytes left in the stream
 * before anything is allocated. ReadPackedData then inflates exactly size bytes and fails on a
 * stream that is too short or too long.
 */
#include "pack/pack_io.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrel {

Status ReadCountedString(CStream& in, std::string& text) {
    uint16_t length = 0;
    if (Status s = in.ReadU16LE(&length)) return s;
    // The length is checked before allocating, so a corrupt length cannot allocate beyond the
    // stream's end.
    if (length > in.Remaining()) return kEndOfFile;
    try {
        text.assign(length, '\0');
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return in.Read(text.data(), length);
}

Status ReadCountedName(CStream& in, std::string& name) {
    Status s = ReadCountedString(in, name);
    // The name is cut at the first zero byte, so a stored "ab\0c" gives "ab".
    if (s == kOk) name.resize(std::strlen(name.c_str()));
    return s;
}

Status CheckPackedSizes(CStream& in, uint32_t size, uint32_t packed) {
    uint32_t left = in.Remaining();
    // Plain data simply needs size bytes left in the stream.
    if (packed == 0) return size > left ? kEndOfFile : kOk;
    if (packed > left) return kEndOfFile;
    // Deflate cannot expand data by more than about 1032 to 1; a larger claim is corrupt.
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(packed) * 1032 + 1024) return kReadFailed;
    return kOk;
}

Status ReadPackedData(CStream& in, uint32_t size, uint32_t packed, uint8_t* out) {
    if (Status s = CheckPackedSizes(in, size, packed)) return s;
    if (packed == 0) return in.Read(out, size);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return kNoMemory;
    uint8_t chunk[16384];
    // When out is full, inflate gets this one extra byte. If inflate writes into it, the stream
    // held more than size bytes and the read fails.
    uint8_t spare = 0;  // catches a stream that would produce more than size bytes
    bool inSpare = false;
    uint32_t left = packed;
    z.next_out = out;
    z.avail_out = size;
    Status status = kOk;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            uint32_t got = 0;
            Status s = in.ReadSome(chunk, std::min<uint32_t>(left, sizeof chunk), &got);
            if (got == 0) {
                status = s != kOk ? s : kEndOfFile;
                break;
            }
            left -= got;
            z.next_in = chunk;
            z.avail_in = got;
        }
        if (z.avail_out == 0 && !inSpare) {
            z.next_out = &spare;
            z.avail_out = 1;
            inSpare = true;
        }
        int rc = inflate(&z, Z_NO_FLUSH);
        if (inSpare && z.avail_out == 0) {
            status = kReadFailed;
            break;
        }
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only means that no progress was made. While packed bytes remain, the loop
        // reads more input and tries again.
        if (rc == Z_BUF_ERROR) {
            if (z.avail_in == 0 && left == 0) {
                status = kEndOfFile;  // the packed bytes ended before the stream did
                break;
            }
            continue;
        }
        if (rc != Z_OK) {
            status = rc == Z_MEM_ERROR ? kNoMemory : kReadFailed;
            break;
        }
    }
    // A stream that ends early produces fewer than size bytes and fails here.
    if (status == kOk && z.total_out != size) status = kReadFailed;
    inflateEnd(&z);
    return status;
}

Status ReadCompressedBlock(CStream& in, std::vector<uint8_t>& block) {
    uint32_t size = 0, packed = 0;
    if (Status s = in.ReadU32LE(&size)) return s;
    if (Status s = in.ReadU32LE(&packed)) return s;
    if (Status s = CheckPackedSizes(in, size, packed)) return s;
    try {
        // One extra zero byte follows the data, so text blocks end with a terminator. On failure
        // the block is emptied.
        block.assign(static_cast<size_t>(size) + 1, 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    Status s = ReadPackedData(in, size, packed, block.data());
    if (s != kOk) block.clear();
    return s;
}

}  // namespace kestrel
