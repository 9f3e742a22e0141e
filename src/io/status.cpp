/*
 * Maps each status word to a short English phrase for tools and logs. The function keeps no state,
 * and any value it does not list gets one shared fallback text.
 */
#include "io/status.h"

namespace kestrel {

const char* StatusText(Status status) {
    switch (status) {
        case kOk: return "success";
        case kNoMemory: return "out of memory";
        case kReadFailed: return "read failed";
        case kEndOfFile: return "unexpected end of file";
        case kWriteFailed: return "write failed";
        case kDiskFull: return "disk full";
        case kCannotOpen: return "cannot open the file";
        case kCannotCreate: return "cannot create the file";
        case kMemoryFull: return "fixed memory block is full";
        case kImageUndecodable: return "image cannot be decoded";
        case kNoPixelFormat: return "no pixel format for the stored depth";
        case kBankHeaderRejected: return "bank header rejected";
        case kNoPack: return "no program pack";
        case kElementHeaderUnreadable: return "element header unreadable";
        case kPackInvalid: return "not a valid program pack";
        // Unlisted codes, including other values in the 0x40000000 range, all share this text, so
        // the message does not show which code it was.
        default: return "unknown status";
    }
}

}  // namespace kestrel
