// Per-row pixel operations of the blits: one function per depth, draw mode and transparent flag,
// chosen once per blit from tables, in a plain variant and SSE2/AVX2 variants picked by the
// processor at run time.
#pragma once
#include <cstdint>

#include "graphics/draw_mode.h"
#include "graphics/palette.h"

namespace kestrel {

// What a row operation needs besides the two rows.
struct cRowContext {
    uint32_t level = 0;       // blending: weight of the destination, 0..128
    uint32_t tintWeight = 0;  // tinting: parameter >> 24
    uint32_t tintPixel = 0;   // tinting: the parameter's colour in the destination's format
    const cPalette* srcPalette = nullptr;  // 8-bit: colours of source indices
    const cPalette* dstPalette = nullptr;  // 8-bit: colours of destination indices
    const cInverseTable* inverse = nullptr;  // 8-bit: nearest destination entries
};

// Combines `count` source pixels into the destination row (both in the same format).
using RowOp = void (*)(uint8_t* dst, const uint8_t* src, int count, const cRowContext& ctx);

enum class CpuLevel : int { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// What this processor supports, asked once.
CpuLevel DetectCpuLevel();
// The row operation for a depth and mode at a processor level (falls back to the plain one
// where no vector variant exists). Unknown modes draw as copies.
RowOp FindRowOp(int depth, int mode, bool transparent, CpuLevel level);
inline RowOp FindRowOp(int depth, int mode, bool transparent) {
    return FindRowOp(depth, mode, transparent, DetectCpuLevel());
}

// Vector variants (blit_simd.cpp); null where a mode has none.
RowOp FindSse2RowOp(int depth, int mode, bool transparent);
RowOp FindAvx2RowOp(int depth, int mode, bool transparent);

// Converts `count` pixels between depths: 0 stays 0 and a non-zero pixel never becomes 0.
// srcPalette colours 8-bit sources; inverse picks entries for 8-bit destinations.
void ConvertRow(uint8_t* dst, int dstDepth, const uint8_t* src, int srcDepth, int count,
                const cPalette* srcPalette, const cInverseTable* inverse);

// A pixel value as 0x00RRGGBB, and back (the back way keeps non-zero values non-zero).
uint32_t PixelToRgb(int depth, uint32_t pixel, const cPalette* palette);
uint32_t RgbToPixel(int depth, uint32_t rgb, const cPalette* palette);

}  // namespace kestrel
