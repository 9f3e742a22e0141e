// The draw modes shared by blits, shapes, brushes and text: how a source pixel S combines with
// the destination pixel D.
#pragma once

namespace kestrel {

enum DrawMode : int {
    kModeCopy = 0,      // S
    kModeBlend = 1,     // (S * (128 - L) + D * L) >> 7 per channel
    kModeInvert = 2,    // S with its bits inverted
    kModeXor = 3,       // S ^ D
    kModeAnd = 4,       // S & D
    kModeOr = 5,        // S | D
    kModeTint = 6,      // blend by parameter >> 24 with D, or with the parameter's colour where D is 0
    kModeReserved = 7,  // no operation of its own: drawn as a copy
    kModeAndNot = 8,    // ~S & D
    kModeAdd = 9,       // S + D per channel, saturating
    kModeCount = 10,
};

}  // namespace kestrel
