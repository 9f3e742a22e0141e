// The copy every window back end makes when a surface is presented: rectangles of a bitmap of
// any depth into a 32-bit image of 0xAARRGGBB pixels (the window's own picture), converting
// 8-bit pixels through the bitmap's palette and expanding 15/16-bit fields. A 32-bit source is
// one pass that sets the alpha byte, the cost of a plain copy.
#pragma once
#include <cstdint>

#include "graphics/rect.h"

namespace kestrel {

class cBitmap;

// Copies the rectangle `r` of `source` to the same place of the destination image (rows of
// `pitch` bytes, width × height pixels); the rectangle is clipped to both. `alpha` is OR-ed
// into every pixel (0xFF000000 for images whose alpha byte must be opaque).
void CopyToRgb32(const cBitmap& source, const cRect& r, uint8_t* destination, int pitch, int width, int height,
                 uint32_t alpha);

}  // namespace kestrel
