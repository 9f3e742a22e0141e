// Blits of the raster library against pixman doing the nearest job, at 640 × 480 and
// 1920 × 1080, 32 and 16 bits: opaque copy (also against memcpy of the same rows), colour-keyed
// copy (pixman: OVER from a source with alpha), blending at L = 64 (pixman: OVER with a constant
// mask of one half), adding (pixman: ADD) and a 2× nearest stretch.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>

#include "graphics/bitmap.h"

namespace kestrel {
namespace {

struct Size {
    int w, h;
};
// Indexed by the first benchmark argument: 0 is 640 × 480, 1 is 1920 × 1080.
const Size kSizes[] = {{640, 480}, {1920, 1080}};

void Fill(cBitmap& b, bool holes) {
    // Every call reseeds with 1, so a source and destination of the same size start with identical
    // bytes, apart from the holes.
    std::mt19937 random(1);
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.Row(y);
        for (int x = 0; x < b.Width() * b.BytesPerPixel(); ++x) row[x] = static_cast<uint8_t>(random());
        if (b.Depth() == 32) {
            // At 32 bits the fourth byte of every pixel is cleared, so no pixel carries alpha
            // until the pixman setup sets it.
            for (int x = 0; x < b.Width(); ++x) row[x * 4 + 3] = 0;
        }
        if (holes) {  // every fourth pixel transparent, in runs
            // Zeroes 2 pixels out of every 8, one pixel in four. At 32 bits, x = 0 clears bytes
            // 0..7 and x = 8 clears bytes 32..39.
            for (int x = 0; x < b.Width(); x += 8) std::memset(row + x * b.BytesPerPixel(), 0, 2 * b.BytesPerPixel());
        }
    }
}

pixman_format_code_t Format(int depth, bool alpha) {
    // 16-bit bitmaps map to a1r5g5b5 when alpha is wanted, else to r5g6b5; 32-bit ones map to
    // a8r8g8b8 or x8r8g8b8.
    if (depth == 16) return alpha ? PIXMAN_a1r5g5b5 : PIXMAN_r5g6b5;
    return alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
}

pixman_image_t* Wrap(cBitmap& b, bool alpha) {
    // The pixman image uses the bitmap's own rows with the bitmap's pitch, so compositing writes
    // straight into the cBitmap.
    return pixman_image_create_bits(Format(b.Depth(), alpha), b.Width(), b.Height(), reinterpret_cast<uint32_t*>(b.Row(0)), b.Pitch());
}

void SetBytes(benchmark::State& state, const cBitmap& b) {
    // Counts destination bytes per iteration; at 1920 × 1080 and 32 bits that is 8,294,400 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t{b.Width()} * b.Height() * b.BytesPerPixel());
}

// ---- ours ----

void Ours(benchmark::State& state, int mode, bool transparent) {
    // The second argument is the depth in bits, 32 or 16.
    const Size size = kSizes[state.range(0)];
    const int depth = static_cast<int>(state.range(1));
    cBitmap src(size.w, size.h, depth), dst(size.w, size.h, depth);
    Fill(src, transparent);
    Fill(dst, false);
    for (auto _ : state) {
        // One call covers the whole bitmap. The flag selects colour-keyed copying, and 64 is the
        // blend level matched by pixman's half mask.
        src.Copy(dst, 0, 0, 0, 0, size.w, size.h, transparent, mode, 64);
        benchmark::ClobberMemory();
    }
    SetBytes(state, dst);
}
void BM_Copy_Ours(benchmark::State& s) { Ours(s, kModeCopy, false); }
void BM_KeyCopy_Ours(benchmark::State& s) { Ours(s, kModeCopy, true); }
void BM_Blend_Ours(benchmark::State& s) { Ours(s, kModeBlend, false); }
void BM_Add_Ours(benchmark::State& s) { Ours(s, kModeAdd, false); }

void Stretch2x(benchmark::State& state, int filter) {
    const Size size = kSizes[state.range(0)];
    const int depth = static_cast<int>(state.range(1));
    // The source is half the size in each direction, e.g. 320 × 240 stretched onto 640 × 480.
    cBitmap src(size.w / 2, size.h / 2, depth), dst(size.w, size.h, depth);
    Fill(src, false);
    for (auto _ : state) {
        src.Stretch(dst, 0, 0, size.w, size.h, 0, 0, size.w / 2, size.h / 2, false, kModeCopy, 0, filter);
        benchmark::ClobberMemory();
    }
    SetBytes(state, dst);
}
void BM_Stretch2x_Ours(benchmark::State& s) { Stretch2x(s, kFilterNearest); }
// Not a pixman pair: the price of the bilinear filter against our nearest one.
void BM_Stretch2xBilinear_Ours(benchmark::State& s) { Stretch2x(s, kFilterBilinear); }

void BM_Copy_Memcpy(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const int depth = static_cast<int>(state.range(1));
    cBitmap src(size.w, size.h, depth), dst(size.w, size.h, depth);
    Fill(src, false);
    // Copies only width × bytes-per-pixel bytes of each row, one row at a time.
    const size_t bytes = static_cast<size_t>(size.w) * src.BytesPerPixel();
    for (auto _ : state) {
        for (int y = 0; y < size.h; ++y) std::memcpy(dst.Row(y), src.Row(y), bytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state, dst);
}

// ---- pixman ----

void Pixman(benchmark::State& state, pixman_op_t op, bool srcAlpha, bool dstAlpha, bool halfMask) {
    const Size size = kSizes[state.range(0)];
    const int depth = static_cast<int>(state.range(1));
    cBitmap src(size.w, size.h, depth), dst(size.w, size.h, depth);
    Fill(src, srcAlpha);
    Fill(dst, false);
    // Pixels whose three colour bytes are all zero, which includes every hole, keep alpha 0 and
    // leave the destination unchanged under OVER. Any other pixel becomes fully opaque, matching a
    // copy keyed on colour 0.
    if (srcAlpha && depth == 32) {  // opaque where not a hole, so OVER is a colour-keyed copy
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                uint8_t* p = src.PixelAddress(x, y);
                if (p[0] | p[1] | p[2]) p[3] = 0xFF;
            }
    }
    if (srcAlpha && depth == 16) {
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                uint8_t* p = src.PixelAddress(x, y);
                // In little-endian a1r5g5b5 the alpha bit is the top bit of the second byte; it is
                // set for every pixel that is not all zero.
                if (p[0] | p[1]) p[1] |= 0x80;
            }
    }
    pixman_image_t* s = Wrap(src, srcAlpha);
    pixman_image_t* d = Wrap(dst, dstAlpha);
    // Alpha 0x8000 is half of the 16-bit maximum 0xFFFF, so the solid mask halves the source under
    // OVER.
    pixman_color_t half = {0, 0, 0, 0x8000};
    pixman_image_t* mask = halfMask ? pixman_image_create_solid_fill(&half) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, s, mask, d, 0, 0, 0, 0, 0, 0, size.w, size.h);
        benchmark::ClobberMemory();
    }
    // The mask exists only for the blend case; all images are released after timing and before the
    // byte count is set.
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetBytes(state, dst);
}
void BM_Copy_Pixman(benchmark::State& s) { Pixman(s, PIXMAN_OP_SRC, false, false, false); }
void BM_KeyCopy_Pixman(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, true, false, false); }
void BM_Blend_Pixman(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, false, false, true); }
void BM_Add_Pixman(benchmark::State& s) { Pixman(s, PIXMAN_OP_ADD, false, false, false); }

void BM_Stretch2x_Pixman(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const int depth = static_cast<int>(state.range(1));
    cBitmap src(size.w / 2, size.h / 2, depth), dst(size.w, size.h, depth);
    Fill(src, false);
    pixman_image_t* s = Wrap(src, false);
    pixman_image_t* d = Wrap(dst, false);
    pixman_transform_t t;
    // pixman transforms map destination coordinates to source coordinates, so a scale of 0.5
    // enlarges the source twice.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, size.w, size.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetBytes(state, dst);
}

void Args(benchmark::internal::Benchmark* b) {
    // Four runs per benchmark, depth in the outer loop: 32/size 0, 32/size 1, 16/size 0, 16/size
    // 1, named e.g. size:1/depth:16.
    for (int depth : {32, 16})
        for (int size : {0, 1}) b->Args({size, depth});
    b->ArgNames({"size", "depth"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Copy_Ours)->Apply(Args);
BENCHMARK(BM_Copy_Pixman)->Apply(Args);
BENCHMARK(BM_Copy_Memcpy)->Apply(Args);
BENCHMARK(BM_KeyCopy_Ours)->Apply(Args);
BENCHMARK(BM_KeyCopy_Pixman)->Apply(Args);
BENCHMARK(BM_Blend_Ours)->Apply(Args);
BENCHMARK(BM_Blend_Pixman)->Apply(Args);
BENCHMARK(BM_Add_Ours)->Apply(Args);
BENCHMARK(BM_Add_Pixman)->Apply(Args);
BENCHMARK(BM_Stretch2x_Ours)->Apply(Args);
BENCHMARK(BM_Stretch2x_Pixman)->Apply(Args);
BENCHMARK(BM_Stretch2xBilinear_Ours)->Apply(Args);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
