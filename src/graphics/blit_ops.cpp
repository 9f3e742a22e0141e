// The plain row operations, written once as templates over the pixel layouts.
#include "graphics/blit_ops.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixel.h"

namespace kestrel {
namespace {

// Clamps v to max. The callers' sums are unsigned, so only the upper limit matters.
inline uint32_t Sat(uint32_t v, uint32_t max) { return v > max ? max : v; }

// Per-channel arithmetic on 0x00RRGGBB values, two channels at a time where it cannot overflow.
inline uint32_t BlendRgb(uint32_t s, uint32_t d, uint32_t level) {
    // Red and blue are weighed together in one word: each product is at most 255*128, below 2^16,
    // so blue's sum cannot carry into red. The weights are 128 - level for s and level for d.
    // Example: s 0xFF0000, d 0x0000FF and level 64 give 0x7F007F.
    const uint32_t rb = ((s & 0xFF00FF) * (128 - level) + (d & 0xFF00FF) * level) >> 7;
    const uint32_t g = ((s & 0x00FF00) * (128 - level) + (d & 0x00FF00) * level) >> 7;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}
// Uses the same packing with 256 - w on s and w on x; 255*256 still stays below 2^16.
inline uint32_t Weigh256(uint32_t s, uint32_t x, uint32_t w) {
    const uint32_t rb = ((s & 0xFF00FF) * (256 - w) + (x & 0xFF00FF) * w) >> 8;
    const uint32_t g = ((s & 0x00FF00) * (256 - w) + (x & 0x00FF00) * w) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}
// Adds each channel separately and clamps it at 255. Example: 0xF01010 + 0x201010 gives 0xFF2020.
inline uint32_t AddRgb(uint32_t s, uint32_t d) {
    return (Sat(((s >> 16) & 0xFF) + ((d >> 16) & 0xFF), 255) << 16) |
           (Sat(((s >> 8) & 0xFF) + ((d >> 8) & 0xFF), 255) << 8) | Sat((s & 0xFF) + (d & 0xFF), 255);
}

// Pixel layouts: load/store a raw value and the channel arithmetic in the native fields.
template <int RShift, int GShift, int RBits, int GBits, int BBits>
struct Packed16 {
    static constexpr int kBytes = 2;
    // The field maxima are 31 for each field of P15, and 31, 63 and 31 for the red, green and blue
    // of P16.
    static constexpr uint32_t kRMax = (1u << RBits) - 1, kGMax = (1u << GBits) - 1, kBMax = (1u << BBits) - 1;
    static uint32_t Load(const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Store(uint8_t* p, uint32_t v) {
        const uint16_t x = static_cast<uint16_t>(v);
        std::memcpy(p, &x, 2);
    }
    // Blue sits in the low bits; red and green are shifted down and masked to their widths.
    static uint32_t R(uint32_t v) { return (v >> RShift) & kRMax; }
    static uint32_t G(uint32_t v) { return (v >> GShift) & kGMax; }
    static uint32_t B(uint32_t v) { return v & kBMax; }
    static uint32_t Make(uint32_t r, uint32_t g, uint32_t b) { return (r << RShift) | (g << GShift) | b; }
    static uint32_t Invert(uint32_t s) { return (s ^ 0xFFFF) & 0xFFFF; }
    // Expanding to 8 bits, blending and packing back equals blending the fields themselves.
    static uint32_t Blend(uint32_t s, uint32_t d, uint32_t l, const cRowContext&) {
        // Example: for P16, red fields 31 and 0 with level 64 give (31*64) >> 7 = 15.
        return Make((R(s) * (128 - l) + R(d) * l) >> 7, (G(s) * (128 - l) + G(d) * l) >> 7,
                    (B(s) * (128 - l) + B(d) * l) >> 7);
    }
    static uint32_t Tint(uint32_t s, uint32_t x, uint32_t w, const cRowContext&) {
        return Make((R(s) * (256 - w) + R(x) * w) >> 8, (G(s) * (256 - w) + G(x) * w) >> 8,
                    (B(s) * (256 - w) + B(x) * w) >> 8);
    }
    static uint32_t Add(uint32_t s, uint32_t d, const cRowContext&) {
        // Each field saturates at its own maximum, so green in P16 clamps at 63, not 31.
        return Make(Sat(R(s) + R(d), kRMax), Sat(G(s) + G(d), kGMax), Sat(B(s) + B(d), kBMax));
    }
};
using P15 = Packed16<10, 5, 5, 5, 5>;
using P16 = Packed16<11, 5, 5, 6, 5>;

// Shared by the 24- and 32-bit layouts, whose values hold 0x00RRGGBB. Invert keeps only the low 24
// bits.
struct TrueColor {
    static uint32_t Invert(uint32_t s) { return ~s & 0xFFFFFF; }
    static uint32_t Blend(uint32_t s, uint32_t d, uint32_t l, const cRowContext&) { return BlendRgb(s, d, l); }
    static uint32_t Tint(uint32_t s, uint32_t x, uint32_t w, const cRowContext&) { return Weigh256(s, x, w); }
    static uint32_t Add(uint32_t s, uint32_t d, const cRowContext&) { return AddRgb(s, d); }
};
struct P24 : TrueColor {
    static constexpr int kBytes = 3;
    // Bytes are stored low first, so byte 0 holds blue, byte 1 green and byte 2 red.
    static uint32_t Load(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }
    static void Store(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
};
struct P32 : TrueColor {
    static constexpr int kBytes = 4;
    // memcpy lets the row pointer be unaligned.
    static uint32_t Load(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
};
// 8 bits: blending, adding and tinting work on the palette colours and look the result up in
// the destination's inverse table (always a visible entry).
struct P8 {
    static constexpr int kBytes = 1;
    static uint32_t Load(const uint8_t* p) { return *p; }
    static void Store(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
    static uint32_t Invert(uint32_t s) { return ~s & 0xFF; }
    // Without a palette, a colour reads as black.
    static uint32_t SrcRgb(uint32_t s, const cRowContext& c) { return c.srcPalette ? c.srcPalette->Rgb(s) : 0; }
    static uint32_t DstRgb(uint32_t d, const cRowContext& c) { return c.dstPalette ? c.dstPalette->Rgb(d) : 0; }
    // Without an inverse table, every result becomes index 0.
    static uint32_t Index(uint32_t rgb, const cRowContext& c) {
        if (c.inverse == nullptr) return 0;
        return c.inverse->Visible(rgb);  // never the transparent index
    }
    static uint32_t Blend(uint32_t s, uint32_t d, uint32_t l, const cRowContext& c) {
        return Index(BlendRgb(SrcRgb(s, c), DstRgb(d, c), l), c);
    }
    static uint32_t Tint(uint32_t s, uint32_t x, uint32_t w, const cRowContext& c) {
        return Index(Weigh256(SrcRgb(s, c), DstRgb(x, c), w), c);
    }
    static uint32_t Add(uint32_t s, uint32_t d, const cRowContext& c) {
        return Index(AddRgb(SrcRgb(s, c), DstRgb(d, c)), c);
    }
};

// Mode is a template argument, so each instantiation keeps a single branch. A mode that matches
// none returns the source unchanged.
template <class P, int Mode>
inline uint32_t Combine(uint32_t s, uint32_t d, const cRowContext& c) {
    if constexpr (Mode == kModeBlend) return P::Blend(s, d, c.level, c);
    if constexpr (Mode == kModeInvert) return P::Invert(s);
    if constexpr (Mode == kModeXor) return s ^ d;
    if constexpr (Mode == kModeAnd) return s & d;
    if constexpr (Mode == kModeOr) return s | d;
    // A zero destination pixel is replaced by the context's tint pixel before weighing.
    if constexpr (Mode == kModeTint) return P::Tint(s, d == 0 ? c.tintPixel : d, c.tintWeight, c);
    // The result is masked to the pixel's width: 24 bits for 4-byte pixels, and 0xFF, 0xFFFF or
    // 0xFFFFFF for the others.
    if constexpr (Mode == kModeAndNot) return ~s & d & (P::kBytes == 4 ? 0xFFFFFFu : (1u << (8 * P::kBytes)) - 1);
    if constexpr (Mode == kModeAdd) return P::Add(s, d, c);
    return s;
}

template <class P, int Mode, bool Transparent>
void Row(uint8_t* dst, const uint8_t* src, int count, const cRowContext& c) {
    // Opaque copies move the whole row with one memcpy.
    if constexpr (Mode == kModeCopy && !Transparent) {
        // Blits within one bitmap whose rectangles overlap never get here (they scroll).
        std::memcpy(dst, src, static_cast<size_t>(count) * P::kBytes);
    } else {
        for (int i = 0; i < count; ++i, dst += P::kBytes, src += P::kBytes) {
            const uint32_t s = P::Load(src);
            // With transparency on, a zero source pixel leaves the destination as it is.
            if (Transparent && s == 0) continue;
            if constexpr (Mode == kModeCopy) {
                P::Store(dst, s);
            } else {
                P::Store(dst, Combine<P, Mode>(s, P::Load(dst), c));
            }
        }
    }
}

// Turns the runtime mode into one of the compiled row functions.
template <class P, bool T>
RowOp PickMode(int mode) {
    switch (mode) {
        case kModeBlend: return Row<P, kModeBlend, T>;
        case kModeInvert: return Row<P, kModeInvert, T>;
        case kModeXor: return Row<P, kModeXor, T>;
        case kModeAnd: return Row<P, kModeAnd, T>;
        case kModeOr: return Row<P, kModeOr, T>;
        case kModeTint: return Row<P, kModeTint, T>;
        case kModeAndNot: return Row<P, kModeAndNot, T>;
        case kModeAdd: return Row<P, kModeAdd, T>;
        default: return Row<P, kModeCopy, T>;  // copy, and mode 7 which has no operation of its own
    }
}

template <class P>
RowOp PickTransparent(int mode, bool transparent) {
    return transparent ? PickMode<P, true>(mode) : PickMode<P, false>(mode);
}

// Any depth other than 8, 15, 16 or 24 uses the 32-bit layout.
RowOp FindPlainRowOp(int depth, int mode, bool transparent) {
    switch (depth) {
        case 8: return PickTransparent<P8>(mode, transparent);
        case 15: return PickTransparent<P15>(mode, transparent);
        case 16: return PickTransparent<P16>(mode, transparent);
        case 24: return PickTransparent<P24>(mode, transparent);
        default: return PickTransparent<P32>(mode, transparent);
    }
}

// Reads by byte count only, so P15 and P16 load the same two bytes.
uint32_t LoadAny(int bytes, const uint8_t* p) {
    switch (bytes) {
        case 1: return P8::Load(p);
        case 2: return P16::Load(p);
        case 3: return P24::Load(p);
        default: return P32::Load(p);
    }
}
void StoreAny(int bytes, uint8_t* p, uint32_t v) {
    switch (bytes) {
        case 1: P8::Store(p, v); break;
        case 2: P16::Store(p, v); break;
        case 3: P24::Store(p, v); break;
        default: P32::Store(p, v); break;
    }
}

}  // namespace

// The level is detected once, on the first call. Processors other than x86 get the plain level.
CpuLevel DetectCpuLevel() {
    static const CpuLevel level = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
        if (__builtin_cpu_supports("sse2")) return CpuLevel::kSse2;
#endif
        return CpuLevel::kPlain;
    }();
    return level;
}

// The reserved mode becomes copy. Faster tables are tried first, and each may return null for a
// depth or mode it lacks; the plain table always returns a function. At the AVX2 level, SSE2 is
// also tried when AVX2 has no kernel.
RowOp FindRowOp(int depth, int mode, bool transparent, CpuLevel level) {
    if (mode == kModeReserved) mode = kModeCopy;
    RowOp op = nullptr;
    if (level == CpuLevel::kAvx2) op = FindAvx2RowOp(depth, mode, transparent);
    if (op == nullptr && level >= CpuLevel::kSse2) op = FindSse2RowOp(depth, mode, transparent);
    return op != nullptr ? op : FindPlainRowOp(depth, mode, transparent);
}

// 8-bit pixels are looked up in the palette, giving black when there is none. Depths above 16 keep
// the low 24 bits.
uint32_t PixelToRgb(int depth, uint32_t pixel, const cPalette* palette) {
    switch (depth) {
        case 8: return palette != nullptr ? palette->Rgb(static_cast<int>(pixel & 0xFF)) : 0;
        case 15: return Pixel15ToRgb32(pixel);
        case 16: return Pixel16ToRgb32(pixel);
        default: return pixel & 0xFFFFFF;
    }
}

// At 8 bits, black maps to index 0. Any other colour goes to the palette's nearest index, or to 1
// when there is no palette.
uint32_t RgbToPixel(int depth, uint32_t rgb, const cPalette* palette) {
    rgb &= 0xFFFFFF;
    switch (depth) {
        case 8:
            if (rgb == 0) return 0;
            return palette != nullptr ? static_cast<uint32_t>(palette->NearestIndex(rgb, 1)) : 1;
        case 15: return Rgb32To15(rgb);
        case 16: return Rgb32To16(rgb);
        default: return rgb;
    }
}

// Equal depths copy raw bytes with memmove, so overlapping rows work. Otherwise each pixel passes
// through RGB: a zero source stays zero, and no other source is ever stored as zero. Example: an
// 8-bit index whose palette entry is black gives rgb 0 and is stored as 1.
void ConvertRow(uint8_t* dst, int dstDepth, const uint8_t* src, int srcDepth, int count, const cPalette* srcPalette,
                const cInverseTable* inverse) {
    const int sb = BytesPerPixel(srcDepth), db = BytesPerPixel(dstDepth);
    if (srcDepth == dstDepth) {
        std::memmove(dst, src, static_cast<size_t>(count) * sb);
        return;
    }
    for (int i = 0; i < count; ++i, src += sb, dst += db) {
        const uint32_t s = LoadAny(sb, src);
        uint32_t out = 0;
        if (s != 0) {
            const uint32_t rgb = PixelToRgb(srcDepth, s, srcPalette);
            switch (dstDepth) {
                case 8: out = inverse != nullptr ? inverse->Visible(rgb) : 1; break;
                case 15: out = Rgb32To15(rgb); break;
                case 16: out = Rgb32To16(rgb); break;
                default: out = rgb; break;
            }
            if (out == 0) out = 1;  // a black palette entry stays visible
        }
        StoreAny(db, dst, out);
    }
}

}  // namespace kestrel
