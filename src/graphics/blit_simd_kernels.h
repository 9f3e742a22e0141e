// The vector row operations, written once over a small vector interface V (SSE2 or AVX2, each
// defined in its own file, compiled for that instruction set). Every kernel gives exactly the
// result of the plain operation; the tail of a row goes through the same formulas one pixel at
// a time. Only included by blit_simd.cpp and blit_avx2.cpp.
#pragma once
#include <cstdint>
#include <cstring>

#include "graphics/blit_ops.h"

namespace kestrel::simd {

// Each kernel first handles whole registers (4 pixels of 32 bits or 8 of 16 bits for 16-byte
// registers), then finishes the row one pixel at a time with scalar formulas that match the vector
// lanes.
template <class V>
struct Kernels {
    using R = typename V::Reg;
    static constexpr int kLanes32 = V::kBytes / 4;
    static constexpr int kLanes16 = V::kBytes / 2;

    // Bitwise choice: lanes where keepDest is all ones take d, and all others take r. With a
    // source-equals-zero mask, this keeps the destination under transparent source pixels.
    static R Select(R keepDest, R d, R r) { return V::Or(V::And(keepDest, d), V::AndNot(keepDest, r)); }

    // ---- 32 bits: 0x00RRGGBB ----
    static uint32_t Blend32(uint32_t s, uint32_t d, uint32_t l) {
        // Red and blue are weighted in one multiply: each field is at most 255 × 128 = 32640, so
        // the field at bit 0 cannot carry into bit 16. The shift by 7 divides by 128, and the mask
        // drops bits that red spilled below bit 16. Example: s channel 255, d channel 0, l = 64
        // gives (255 × 64) >> 7 = 127.
        const uint32_t rb = ((s & 0xFF00FF) * (128 - l) + (d & 0xFF00FF) * l) >> 7;
        const uint32_t g = ((s & 0x00FF00) * (128 - l) + (d & 0x00FF00) * l) >> 7;
        return (rb & 0xFF00FF) | (g & 0x00FF00);
    }
    // Clamps v to at most m, for saturating sums.
    static uint32_t Sat(uint32_t v, uint32_t m) { return v > m ? m : v; }
    // Adds each byte channel separately and caps it at 255, which is what AddSatU8 does in every
    // byte lane.
    static uint32_t Add32(uint32_t s, uint32_t d) {
        return (Sat(((s >> 16) & 0xFF) + ((d >> 16) & 0xFF), 255) << 16) |
               (Sat(((s >> 8) & 0xFF) + ((d >> 8) & 0xFF), 255) << 8) | Sat((s & 0xFF) + (d & 0xFF), 255);
    }

    // The T parameter does not change the body. Find only uses Key32<true>, so a non-transparent
    // copy gets no vector kernel.
    template <bool T>
    static void Key32(uint8_t* dst, const uint8_t* src, int n, const cRowContext&) {
        int i = 0;
        for (; i + kLanes32 <= n; i += kLanes32) {
            const R s = V::Load(src + i * 4), d = V::Load(dst + i * 4);
            // A pixel is skipped only when all 32 of its bits are zero.
            V::Store(dst + i * 4, Select(V::CmpEq32(s, V::Zero()), d, s));
        }
        for (; i < n; ++i) {
            uint32_t s;
            std::memcpy(&s, src + i * 4, 4);
            if (s != 0) std::memcpy(dst + i * 4, &s, 4);
        }
    }

    template <bool T>
    static void BlendRow32(uint8_t* dst, const uint8_t* src, int n, const cRowContext& c) {
        const uint32_t l = c.level;
        // level must stay in 0..128 so that both weights fit a signed 16-bit lane.
        const R ws = V::Set16(static_cast<int16_t>(128 - l)), wd = V::Set16(static_cast<int16_t>(l)), z = V::Zero();
        int i = 0;
        for (; i + kLanes32 <= n; i += kLanes32) {
            const R s = V::Load(src + i * 4), d = V::Load(dst + i * 4);
            // Unpacking with zero widens bytes to 16 bits. lo holds the first half of the
            // register's pixels and hi the second. A lane sum is at most 255 × 128, so it neither
            // overflows nor goes negative before the logical shift.
            const R lo = V::Srli16(V::Add16(V::Mul16(V::UnpackLo8(s, z), ws), V::Mul16(V::UnpackLo8(d, z), wd)), 7);
            const R hi = V::Srli16(V::Add16(V::Mul16(V::UnpackHi8(s, z), ws), V::Mul16(V::UnpackHi8(d, z), wd)), 7);
            // Narrows back to bytes in the original order; no value exceeds 255, so the saturation
            // never changes anything.
            R r = V::PackUs16(lo, hi);
            // The mask is tested on the source's original value, not on the blended result.
            if (T) r = Select(V::CmpEq32(s, z), d, r);
            V::Store(dst + i * 4, r);
        }
        for (; i < n; ++i) {
            uint32_t s, d;
            std::memcpy(&s, src + i * 4, 4);
            // A zero source pixel leaves the destination untouched, and the destination is not
            // even read.
            if (T && s == 0) continue;
            std::memcpy(&d, dst + i * 4, 4);
            d = Blend32(s, d, l);
            std::memcpy(dst + i * 4, &d, 4);
        }
    }

    template <bool T>
    static void AddRow32(uint8_t* dst, const uint8_t* src, int n, const cRowContext&) {
        int i = 0;
        for (; i + kLanes32 <= n; i += kLanes32) {
            const R s = V::Load(src + i * 4), d = V::Load(dst + i * 4);
            // Saturates each byte at 255, matching Add32 channel by channel.
            R r = V::AddSatU8(s, d);
            if (T) r = Select(V::CmpEq32(s, V::Zero()), d, r);
            V::Store(dst + i * 4, r);
        }
        for (; i < n; ++i) {
            uint32_t s, d;
            std::memcpy(&s, src + i * 4, 4);
            if (T && s == 0) continue;
            std::memcpy(&d, dst + i * 4, 4);
            d = Add32(s, d);
            std::memcpy(dst + i * 4, &d, 4);
        }
    }

    // ---- 16 and 15 bits: fields at (RShift, 5, 0), green of GBits bits ----
    template <int RShift, int GBits>
    struct Fields {
        // Mask for the green field: 63 for 16-bit pixels (GBits 6) and 31 for 15-bit pixels (GBits
        // 5).
        static constexpr uint32_t kG = (1u << GBits) - 1;
        // Weights each field like Blend32. Example: a 5-bit red of 31 over 0 with l = 64 gives (31
        // × 64) >> 7 = 15.
        static uint32_t Blend(uint32_t s, uint32_t d, uint32_t l) {
            auto f = [l](uint32_t a, uint32_t b) { return (a * (128 - l) + b * l) >> 7; };
            return (f((s >> RShift) & 31, (d >> RShift) & 31) << RShift) | (f((s >> 5) & kG, (d >> 5) & kG) << 5) |
                   f(s & 31, d & 31);
        }
        // Saturating add per field, clamped to each field's own maximum.
        static uint32_t Add(uint32_t s, uint32_t d) {
            return (Sat(((s >> RShift) & 31) + ((d >> RShift) & 31), 31) << RShift) |
                   (Sat(((s >> 5) & kG) + ((d >> 5) & kG), kG) << 5) | Sat((s & 31) + (d & 31), 31);
        }
    };

    template <bool T>
    static void Key16(uint8_t* dst, const uint8_t* src, int n, const cRowContext&) {
        int i = 0;
        for (; i + kLanes16 <= n; i += kLanes16) {
            const R s = V::Load(src + i * 2), d = V::Load(dst + i * 2);
            V::Store(dst + i * 2, Select(V::CmpEq16(s, V::Zero()), d, s));
        }
        for (; i < n; ++i) {
            uint16_t s;
            std::memcpy(&s, src + i * 2, 2);
            if (s != 0) std::memcpy(dst + i * 2, &s, 2);
        }
    }

    template <int RShift, int GBits, bool T>
    static void BlendRow16(uint8_t* dst, const uint8_t* src, int n, const cRowContext& c) {
        const uint32_t l = c.level;
        const R ws = V::Set16(static_cast<int16_t>(128 - l)), wd = V::Set16(static_cast<int16_t>(l));
        // Field masks. For 15-bit pixels, the red mask drops bit 15.
        const R m5 = V::Set16(31), mg = V::Set16(static_cast<int16_t>((1 << GBits) - 1));
        int i = 0;
        for (; i + kLanes16 <= n; i += kLanes16) {
            const R s = V::Load(src + i * 2), d = V::Load(dst + i * 2);
            // Fields are at most 63, so a weighted sum is at most 63 × 128 = 8064 and fits a
            // 16-bit lane.
            auto mix = [&](R a, R b) { return V::Srli16(V::Add16(V::Mul16(a, ws), V::Mul16(b, wd)), 7); };
            const R r = mix(V::And(V::Srli16(s, RShift), m5), V::And(V::Srli16(d, RShift), m5));
            const R g = mix(V::And(V::Srli16(s, 5), mg), V::And(V::Srli16(d, 5), mg));
            const R b = mix(V::And(s, m5), V::And(d, m5));
            // Reassembles the fields at their original positions. Any bit outside the three fields
            // comes out as 0, as in the scalar formula.
            R out = V::Or(V::Or(V::Slli16(r, RShift), V::Slli16(g, 5)), b);
            if (T) out = Select(V::CmpEq16(s, V::Zero()), d, out);
            V::Store(dst + i * 2, out);
        }
        for (; i < n; ++i) {
            uint16_t s, d;
            std::memcpy(&s, src + i * 2, 2);
            if (T && s == 0) continue;
            std::memcpy(&d, dst + i * 2, 2);
            d = static_cast<uint16_t>(Fields<RShift, GBits>::Blend(s, d, l));
            std::memcpy(dst + i * 2, &d, 2);
        }
    }

    template <int RShift, int GBits, bool T>
    static void AddRow16(uint8_t* dst, const uint8_t* src, int n, const cRowContext&) {
        const R m5 = V::Set16(31), mg = V::Set16(static_cast<int16_t>((1 << GBits) - 1));
        int i = 0;
        for (; i + kLanes16 <= n; i += kLanes16) {
            const R s = V::Load(src + i * 2), d = V::Load(dst + i * 2);
            // Min16 acts as the saturation: field sums stay small enough that a signed minimum
            // clamps them correctly.
            const R r = V::Min16(V::Add16(V::And(V::Srli16(s, RShift), m5), V::And(V::Srli16(d, RShift), m5)), m5);
            const R g = V::Min16(V::Add16(V::And(V::Srli16(s, 5), mg), V::And(V::Srli16(d, 5), mg)), mg);
            const R b = V::Min16(V::Add16(V::And(s, m5), V::And(d, m5)), m5);
            R out = V::Or(V::Or(V::Slli16(r, RShift), V::Slli16(g, 5)), b);
            if (T) out = Select(V::CmpEq16(s, V::Zero()), d, out);
            V::Store(dst + i * 2, out);
        }
        for (; i < n; ++i) {
            uint16_t s, d;
            std::memcpy(&s, src + i * 2, 2);
            if (T && s == 0) continue;
            std::memcpy(&d, dst + i * 2, 2);
            d = static_cast<uint16_t>(Fields<RShift, GBits>::Add(s, d));
            std::memcpy(dst + i * 2, &d, 2);
        }
    }

    // A copy without a transparent key, or any other mode, returns null, which selects the plain
    // operation.
    template <int RShift, int GBits>
    static RowOp Pick16(int mode, bool t) {
        if (mode == kModeCopy) return t ? Key16<true> : nullptr;
        if (mode == kModeBlend) return t ? BlendRow16<RShift, GBits, true> : BlendRow16<RShift, GBits, false>;
        if (mode == kModeAdd) return t ? AddRow16<RShift, GBits, true> : AddRow16<RShift, GBits, false>;
        return nullptr;
    }

    // Only depths 32, 16 (fields 5-6-5) and 15 (5-5-5) have vector kernels; every other depth,
    // including 8 and 24, returns null.
    static RowOp Find(int depth, int mode, bool t) {
        if (depth == 32) {
            if (mode == kModeCopy) return t ? Key32<true> : nullptr;
            if (mode == kModeBlend) return t ? BlendRow32<true> : BlendRow32<false>;
            if (mode == kModeAdd) return t ? AddRow32<true> : AddRow32<false>;
            return nullptr;
        }
        if (depth == 16) return Pick16<11, 6>(mode, t);
        if (depth == 15) return Pick16<10, 5>(mode, t);
        return nullptr;
    }
};

}  // namespace kestrel::simd
