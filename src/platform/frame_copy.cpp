#include "platform/frame_copy.h"

#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/pixel.h"

namespace kestrel {

namespace {

void Row32(const uint32_t* s, uint32_t* d, int n, uint32_t alpha) {
    if (alpha == 0) {
        std::memcpy(d, s, static_cast<size_t>(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i) d[i] = s[i] | alpha;
}

void Row24(const uint8_t* s, uint32_t* d, int n, uint32_t alpha) {
    for (int i = 0; i < n; ++i, s += 3) d[i] = alpha | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
}

void Row16(const uint16_t* s, uint32_t* d, int n, uint32_t alpha) {
    for (int i = 0; i < n; ++i) d[i] = alpha | Pixel16ToRgb32(s[i]);
}

void Row15(const uint16_t* s, uint32_t* d, int n, uint32_t alpha) {
    for (int i = 0; i < n; ++i) d[i] = alpha | Pixel15ToRgb32(s[i]);
}

void Row8(const uint8_t* s, uint32_t* d, int n, const uint32_t* table) {
    for (int i = 0; i < n; ++i) d[i] = table[s[i]];
}

}  // namespace

void CopyToRgb32(const cBitmap& source, const cRect& rect, uint8_t* destination, int pitch, int width, int height,
                 uint32_t alpha) {
    const cRect r = rect.Intersect(source.Bounds()).Intersect(cRect{0, 0, width, height});
    if (r.Empty() || destination == nullptr) return;
    if (source.Lock() == nullptr) return;
    uint32_t table[256];
    if (source.Depth() == 8) {
        const cPalette* palette = source.Palette().get();
        for (int i = 0; i < 256; ++i) table[i] = alpha | (palette != nullptr ? palette->Rgb(i) : 0u);
    }
    for (int y = r.y; y < r.Bottom(); ++y) {
        const uint8_t* s = source.PixelAddress(r.x, y);
        auto* d = reinterpret_cast<uint32_t*>(destination + static_cast<ptrdiff_t>(y) * pitch) + r.x;
        switch (source.Depth()) {
            case 32: Row32(reinterpret_cast<const uint32_t*>(s), d, r.w, alpha); break;
            case 24: Row24(s, d, r.w, alpha); break;
            case 16: Row16(reinterpret_cast<const uint16_t*>(s), d, r.w, alpha); break;
            case 15: Row15(reinterpret_cast<const uint16_t*>(s), d, r.w, alpha); break;
            case 8: Row8(s, d, r.w, table); break;
            default: break;
        }
    }
    source.Unlock();
}

}  // namespace kestrel
