/*
 * Converts a clipped rectangle of a locked bitmap, row by row, into a 32-bit destination image at
 * the same coordinates. CopyToRgb32 picks one row converter per source depth. The 32-bit and
 * 15/16-bit converters work in SSE2 blocks where the build has SSE2 and finish the leftover pixels
 * one at a time. 8-bit rows go through a 256-entry table, built once per call from the palette
 * with the alpha already OR-ed in.
 */
#include "platform/frame_copy.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/bitmap.h"
#include "graphics/pixel.h"

namespace kestrel {

namespace {

void Row32(const uint32_t* s, uint32_t* d, int n, uint32_t alpha) {
    // With a zero alpha the OR changes nothing, so the row is a plain byte copy that keeps the
    // source's top byte as it is.
    if (alpha == 0) {
        std::memcpy(d, s, static_cast<size_t>(n) * 4);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: as fast as the copy itself.
    const __m128i a = _mm_set1_epi32(static_cast<int>(alpha));
    // Each pass handles 16 pixels in four registers; the scalar loop below takes the remaining n
    // mod 16 pixels, or the whole row without SSE2.
    for (; i + 16 <= n; i += 16) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(p0, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_or_si128(p1, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_or_si128(p2, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), _mm_or_si128(p3, a));
    }
#endif
    for (; i < n; ++i) d[i] = s[i] | alpha;
}

void Row24(const uint8_t* s, uint32_t* d, int n, uint32_t alpha) {
    // Source bytes come in the order blue, green, red: the bytes 0x10, 0x20, 0x30 give 0x00302010
    // before the alpha.
    for (int i = 0; i < n; ++i, s += 3) d[i] = alpha | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
}

#if defined(__SSE2__)
// Eight 15- or 16-bit pixels at a time: each field masked and shifted into its byte.
template <uint32_t RedMask, int RedShift, uint32_t GreenMask, int GreenShift>
int RowFieldsSse2(const uint16_t* s, uint32_t* d, int n, uint32_t alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_set1_epi32(static_cast<int>(alpha));
    const __m128i red = _mm_set1_epi32(static_cast<int>(RedMask));
    const __m128i green = _mm_set1_epi32(static_cast<int>(GreenMask));
    const __m128i blue = _mm_set1_epi32(0x001F);
    auto expand = [&](__m128i v) {
        const __m128i r = _mm_slli_epi32(_mm_and_si128(v, red), RedShift);
        const __m128i g = _mm_slli_epi32(_mm_and_si128(v, green), GreenShift);
        const __m128i b = _mm_slli_epi32(_mm_and_si128(v, blue), 3);
        return _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, a));
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Unpacking against zero widens four 16-bit pixels into four 32-bit lanes; the returned
        // count tells the caller's scalar loop where to go on.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), expand(_mm_unpacklo_epi16(p, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), expand(_mm_unpackhi_epi16(p, zero)));
    }
    return i;
}
#endif

void Row16(const uint16_t* s, uint32_t* d, int n, uint32_t alpha) {
    int i = 0;
#if defined(__SSE2__)
    // In 5-6-5 pixels, red bits 11–15 move by 8 to bits 19–23 and green bits 5–10 move by 5 to
    // bits 10–15; the low bits of each byte stay zero.
    i = RowFieldsSse2<0xF800, 8, 0x07E0, 5>(s, d, n, alpha);
#endif
    for (; i < n; ++i) d[i] = alpha | Pixel16ToRgb32(s[i]);
}

void Row15(const uint16_t* s, uint32_t* d, int n, uint32_t alpha) {
    int i = 0;
#if defined(__SSE2__)
    // In 5-5-5 pixels, red bits 10–14 move by 9 and green bits 5–9 move by 6.
    i = RowFieldsSse2<0x7C00, 9, 0x03E0, 6>(s, d, n, alpha);
#endif
    for (; i < n; ++i) d[i] = alpha | Pixel15ToRgb32(s[i]);
}

void Row8(const uint8_t* s, uint32_t* d, int n, const uint32_t* table) {
    for (int i = 0; i < n; ++i) d[i] = table[s[i]];
}

}  // namespace

void CopyToRgb32(const cBitmap& source, const cRect& rect, uint8_t* destination, int pitch, int width, int height,
                 uint32_t alpha) {
    // Clipping to both the bitmap and the destination size keeps every read and write inside the
    // two images.
    const cRect r = rect.Intersect(source.Bounds()).Intersect(cRect{0, 0, width, height});
    if (r.Empty() || destination == nullptr) return;
    // A failed lock copies nothing; a successful one is paired with the Unlock at the end.
    if (source.Lock() == nullptr) return;
    uint32_t table[256];
    if (source.Depth() == 8) {
        const cPalette* palette = source.Palette().get();
        // Without a palette, every index maps to black plus the alpha.
        for (int i = 0; i < 256; ++i) table[i] = alpha | (palette != nullptr ? palette->Rgb(i) : 0u);
    }
    for (int y = r.y; y < r.Bottom(); ++y) {
        const uint8_t* s = source.PixelAddress(r.x, y);
        // The pitch is in bytes, so the row offset is taken on the byte pointer before r.x is
        // counted in pixels.
        auto* d = reinterpret_cast<uint32_t*>(destination + static_cast<ptrdiff_t>(y) * pitch) + r.x;
        switch (source.Depth()) {
            case 32: Row32(reinterpret_cast<const uint32_t*>(s), d, r.w, alpha); break;
            case 24: Row24(s, d, r.w, alpha); break;
            case 16: Row16(reinterpret_cast<const uint16_t*>(s), d, r.w, alpha); break;
            case 15: Row15(reinterpret_cast<const uint16_t*>(s), d, r.w, alpha); break;
            case 8: Row8(s, d, r.w, table); break;
            // Other depths leave the destination rows untouched.
            default: break;
        }
    }
    source.Unlock();
}

}  // namespace kestrel
