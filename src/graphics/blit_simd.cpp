// SSE2 row operations (every x86-64 processor has them).
#include <emmintrin.h>

#include "graphics/blit_simd_kernels.h"

namespace kestrel {
namespace {

// The vector interface that Kernels<V> needs, built on SSE2: 16-byte registers with unaligned
// loads and stores, so rows need no alignment.
struct Sse2 {
    using Reg = __m128i;
    static constexpr int kBytes = 16;
    static Reg Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, Reg r) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r); }
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Set16(int16_t v) { return _mm_set1_epi16(v); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Srli16(Reg a, int n) { return _mm_srli_epi16(a, n); }
    static Reg Slli16(Reg a, int n) { return _mm_slli_epi16(a, n); }
    static Reg PackUs16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg AddSatU8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
    // This is a signed 16-bit minimum; the field sums it clamps never go above 126, so it gives
    // the same result as an unsigned minimum.
    static Reg Min16(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    // Equal lanes become all ones and others all zeros, which Select uses as a mask.
    static Reg CmpEq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static Reg CmpEq16(Reg a, Reg b) { return _mm_cmpeq_epi16(a, b); }
};

}  // namespace

// Returns null for combinations that Kernels does not cover, so the caller falls back to the plain
// operation.
RowOp FindSse2RowOp(int depth, int mode, bool transparent) {
    return simd::Kernels<Sse2>::Find(depth, mode, transparent);
}

}  // namespace kestrel
