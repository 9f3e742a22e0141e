// Pixel layouts of the five depths and the colour conversions between them. Colours given to
// the raster library are 0x00BBGGRR; a 32-bit pixel is 0x00RRGGBB; 0 is transparent everywhere.
#pragma once
#include <cstdint>

namespace kestrel {

// 0x00BBGGRR <-> 0x00RRGGBB (the same swap both ways).
inline constexpr uint32_t SwapRedBlue(uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// True colour 0x00RRGGBB to 5-5-5: the top 5 bits of each channel. A non-zero colour that would
// become 0 is stored as 1, so a dark colour never turns transparent.
inline constexpr uint16_t Rgb32To15(uint32_t rgb) {
    const uint32_t p = ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F);
    return static_cast<uint16_t>(p == 0 && (rgb & 0xFFFFFF) != 0 ? 1 : p);
}
// True colour to 5-6-5, with the same rule.
inline constexpr uint16_t Rgb32To16(uint32_t rgb) {
    const uint32_t p = ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
    return static_cast<uint16_t>(p == 0 && (rgb & 0xFFFFFF) != 0 ? 1 : p);
}
// Back to 8 bits per channel by shifting each field up; the low bits stay 0 (no replication),
// so a round trip through 15 or 16 bits is stable.
inline constexpr uint32_t Pixel15ToRgb32(uint32_t p) {
    return ((p & 0x7C00) << 9) | ((p & 0x03E0) << 6) | ((p & 0x001F) << 3);
}
inline constexpr uint32_t Pixel16ToRgb32(uint32_t p) {
    return ((p & 0xF800) << 8) | ((p & 0x07E0) << 5) | ((p & 0x001F) << 3);
}

// Bytes per pixel of a depth (15 is stored in two bytes); 0 for a depth that does not exist.
inline constexpr int BytesPerPixel(int depth) {
    switch (depth) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

// Row pitch of the bitmaps the library makes: rows padded to a multiple of 4 bytes, the layout
// of device-independent bitmaps and of raw pixels stored in image elements.
inline constexpr int RowPitch(int width, int depth) {
    return static_cast<int>((static_cast<int64_t>(width) * BytesPerPixel(depth) + 3) / 4 * 4);
}

// Requested depths round up to one of the five: up to 8 -> 8, 9..15 -> 15, 16, 17..24 -> 24,
// above 24 -> 32. *exact says whether the request was one of the five.
inline constexpr int RoundDepth(int requested, bool* exact = nullptr) {
    const int depth = requested <= 8 ? 8 : requested <= 15 ? 15 : requested == 16 ? 16 : requested <= 24 ? 24 : 32;
    if (exact != nullptr) *exact = depth == requested;
    return depth;
}

}  // namespace kestrel
