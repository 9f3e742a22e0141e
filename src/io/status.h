// Status words of the file, stream, pack and bank layers. Lower layers report these and never
// raise script errors; the classes that use them decide what a script sees.
#pragma once
#include <cstdint>

namespace kestrel {

using Status = uint32_t;

enum : Status {
    kOk = 0,
    kNoMemory = 0x40000000,      // out of memory
    kReadFailed = 0x40000001,    // a read failed for another reason than the end of the file
    kEndOfFile = 0x40000002,     // fewer bytes than asked could be read
    kWriteFailed = 0x40000003,   // a write failed for another reason than a full disk
    kDiskFull = 0x40000004,      // fewer bytes than asked were written, or the disk is full
    kCannotOpen = 0x40000005,    // a file cannot be opened
    kCannotCreate = 0x40000006,  // a file cannot be created
    kMemoryFull = 0x40000007,    // a fixed-size memory output is full
    kImageUndecodable = 0x40000009,   // an encoded image element cannot be decoded
    kNoPixelFormat = 0x40010002,      // the raster library has no pixel format for a stored depth
    kBankHeaderRejected = 10000,      // an image bank's extra header cannot be read
    kNoPack = 10002,                  // the executable carries no program pack
    kElementHeaderUnreadable = 10004, // an element's header cannot be read
    kPackInvalid = 0xFFFFFFFF,        // the pack is not valid
};

// A short English description of a status, for tools and logs.
const char* StatusText(Status status);

}  // namespace kestrel
