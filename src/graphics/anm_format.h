// The runtime's own animation format "ANMK": a small header, then records (palette, frames)
// whose frames store only the pixels that changed since the previous frame. Written by the
// pack tool from a folder of frames or a multi-frame file; the layout is in docs/anmk-format.md.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/palette.h"

namespace kestrel {

namespace anmk {
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint16_t kVersion = 1;
inline constexpr uint16_t kRecordFrame = 0x4572;     // a frame drawn over the previous one
inline constexpr uint16_t kRecordKeyFrame = 0x4573;  // a frame drawn over a cleared canvas
inline constexpr uint16_t kRecordPalette = 0x5050;   // 256 × red, green, blue, flags
inline constexpr uint32_t kFrameHeaderSize = 28;
inline constexpr uint32_t kFrameRunLength = 1;       // frame flag: run-length encoded
}  // namespace anmk

struct AnmkFrame {
    const cBitmap* bitmap;  // of the animation's size and depth
    uint32_t delay = 0;     // milliseconds; 0: the animation's delay
};

// Encodes frames of one depth; 8-bit animations carry the palette. Each frame is stored raw
// or run-length against the previous one, whichever is smaller.
std::vector<uint8_t> EncodeAnmk(const std::vector<AnmkFrame>& frames, const cPalette* palette, uint32_t delay,
                                uint32_t loopCount);

}  // namespace kestrel
