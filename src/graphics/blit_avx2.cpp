// AVX2 row operations; this file alone is compiled for AVX2 and is only called when the
// processor has it. It uses no library templates, so none of its code can stand in for code
// of other files.
#include <immintrin.h>

#include "graphics/blit_simd_kernels.h"

namespace kestrel {
namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr int kBytes = 32;
    static Reg Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, Reg r) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), r); }
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Set16(int16_t v) { return _mm256_set1_epi16(v); }
    // Unpacking and packing both work within 128-bit halves, so their pairing keeps pixel order.
    static Reg UnpackLo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Srli16(Reg a, int n) { return _mm256_srli_epi16(a, n); }
    static Reg Slli16(Reg a, int n) { return _mm256_slli_epi16(a, n); }
    static Reg PackUs16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg AddSatU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg Min16(Reg a, Reg b) { return _mm256_min_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg CmpEq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static Reg CmpEq16(Reg a, Reg b) { return _mm256_cmpeq_epi16(a, b); }
};

}  // namespace

RowOp FindAvx2RowOp(int depth, int mode, bool transparent) {
    return simd::Kernels<Avx2>::Find(depth, mode, transparent);
}

}  // namespace kestrel
