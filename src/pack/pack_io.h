// Reading the pack's basic items from a stream: counted strings, compressed blocks and packed
// data. Every size field is checked against what the stream still holds before anything is
// allocated, so a corrupted size fails instead of asking for gigabytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/status.h"
#include "io/stream.h"

namespace kestrel {

// A u16 byte count, then the bytes.
Status ReadCountedString(CStream& in, std::string& text);

// A counted string used as a name or path: lookups take C strings, so the name ends at its
// first NUL byte (the rest of the counted bytes is skipped).
Status ReadCountedName(CStream& in, std::string& name);

// u32 unpacked size, u32 packed size, then a zlib stream (or raw bytes when packed size is 0).
// The result holds unpacked size + 1 bytes, the last one 0, so a text block is terminated.
Status ReadCompressedBlock(CStream& in, std::vector<uint8_t>& block);

// size bytes into out: raw when packed is 0, else inflated from packed bytes of zlib stream,
// which must produce exactly size bytes.
Status ReadPackedData(CStream& in, uint32_t size, uint32_t packed, uint8_t* out);

// Whether a block of size bytes stored in packed bytes (0: raw) can be in the stream at all.
Status CheckPackedSizes(CStream& in, uint32_t size, uint32_t packed);

}  // namespace kestrel
