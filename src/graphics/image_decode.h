// Decoding an image into a bitmap handle the way surfaces and image banks load pictures: the
// bitmap is re-made at the image's size (and, when asked, its depth), 8-bit images are mapped
// onto the destination's palette with index 0 kept transparent, and a mask is made for images
// that have transparency.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/bitmap_ref.h"
#include "graphics/image_codec.h"

namespace kestrel {

enum ImageDecodeOptions : uint32_t {
    kDecodeToDestDepth = 1,    // convert to the destination's depth (else keep the image's)
    kDecodeToDestPalette = 2,  // map an 8-bit image's colours to the destination's palette
};

// Decodes the first frame of the image in `in` into `dest`. `mask`, when given, receives
// width × height bytes (0xFF opaque) if the image has transparency, and is emptied otherwise.
// Returns false when the image cannot be read or the bitmap cannot be made.
bool DecodeImage(const cImageCodecRegistry& registry, CStream& in, cBitmapRef& dest, uint32_t options,
                 std::vector<uint8_t>* mask = nullptr);

// The index translation from an image palette to a destination palette: nearest colours, with
// index 0 kept for 0 and every other index sent to entries 1 to 255. Identity when both
// palettes have the same colours.
void PaletteTranslation(const cPalette& from, const cPalette& to, uint8_t table[256]);

}  // namespace kestrel
