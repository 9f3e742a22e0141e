// Draw modes in every depth through one table of cases, checked through the plain row
// operations, every vector variant the processor has, and the blit itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graphics/bitmap.h"
#include "graphics/blit_ops.h"
#include "graphics/pixel.h"

namespace kestrel {
namespace {

// One row of the table: the bit depth, the draw mode, the mode's parameter, and raw source,
// destination and expected pixel values. For blend, the parameter is the destination's weight out
// of 128. For example 0xFF0000 over 0x0000FF at 32 gives red 255 × 96 / 128 = 0xBF and blue 255 ×
// 32 / 128 ≈ 0x3F.
struct ModeCase {
    int depth;
    int mode;
    uint32_t parameter;
    uint32_t s;
    uint32_t d;
    uint32_t expected;
};

// Raw pixel values: 32 and 24 bits 0x00RRGGBB, 16 bits 5-6-5, 15 bits 5-5-5, 8 bits indices.
const ModeCase kCases[] = {
    {32, kModeCopy, 0, 0x123456, 0xABCDEF, 0x123456},
    {32, kModeBlend, 64, 0xFFFFFF, 0x000000, 0x7F7F7F},  // (255 × 64) >> 7
    {32, kModeBlend, 0, 0x102030, 0xFFFFFF, 0x102030},
    {32, kModeBlend, 128, 0x102030, 0x405060, 0x405060},
    {32, kModeBlend, 32, 0xFF0000, 0x0000FF, 0xBF003F},
    {32, kModeInvert, 0, 0x123456, 0xABCDEF, 0xEDCBA9},
    {32, kModeXor, 0, 0x0F0F0F, 0xFF00FF, 0xF00FF0},
    {32, kModeAnd, 0, 0x0F0F0F, 0xFF00FF, 0x0F000F},
    {32, kModeOr, 0, 0x0F0F0F, 0xFF00FF, 0xFF0FFF},
    {32, kModeReserved, 0, 0x123456, 0xABCDEF, 0x123456},
    {32, kModeAndNot, 0, 0x0F0F0F, 0xFF00FF, 0xF000F0},
    {32, kModeAdd, 0, 0x80F010, 0x902020, 0xFFFF30},
    // Tint: weight 128 of 256 with the destination, or with the parameter's colour where D is 0.
    {32, kModeTint, 0x800000FFu, 0x0000FF, 0x00FF00, 0x007F7F},
    {32, kModeTint, 0x800000FFu, 0x0000FF, 0x000000, 0x7F007F},
    {24, kModeBlend, 64, 0xFFFFFF, 0x000000, 0x7F7F7F},
    {24, kModeInvert, 0, 0x123456, 0, 0xEDCBA9},
    {24, kModeXor, 0, 0x0F0F0F, 0xFF00FF, 0xF00FF0},
    {24, kModeAdd, 0, 0x80F010, 0x902020, 0xFFFF30},
    {24, kModeAndNot, 0, 0x0F0F0F, 0xFF00FF, 0xF000F0},
    {16, kModeBlend, 64, 0xFFFF, 0x0000, 0x7BEF},  // 31 → 15, 63 → 31
    {16, kModeAdd, 0, 0xF800, 0x0800, 0xF800},
    {16, kModeAdd, 0, 0x07E0, 0x0020, 0x07E0},  // green saturates at 63
    {16, kModeAdd, 0, 0x0821, 0x0821, 0x1042},
    {16, kModeInvert, 0, 0x1234, 0, 0xEDCB},
    {16, kModeXor, 0, 0x00FF, 0x0F0F, 0x0FF0},
    {16, kModeAnd, 0, 0x00FF, 0x0F0F, 0x000F},
    {16, kModeOr, 0, 0x00FF, 0x0F0F, 0x0FFF},
    {16, kModeAndNot, 0, 0x00FF, 0x0F0F, 0x0F00},
    {15, kModeAdd, 0, 0x7C00, 0x7C00, 0x7C00},  // pure red stays pure red
    {15, kModeAdd, 0, 0x03E0, 0x0020, 0x03E0},
    {15, kModeBlend, 64, 0x7FFF, 0x0000, 0x3DEF},
    {15, kModeInvert, 0, 0x1234, 0, 0xEDCB},
    {8, kModeCopy, 0, 7, 9, 7},
    {8, kModeXor, 0, 0x0F, 0xF0, 0xFF},
    {8, kModeInvert, 0, 0x0F, 0, 0xF0},
    {8, kModeAnd, 0, 0x3C, 0x0F, 0x0C},
    {8, kModeAndNot, 0, 0x0F, 0xFF, 0xF0},
};

// Fills a row of `count` copies of the case's source and destination, runs the operation once over
// the whole row, and returns the first result pixel after checking that every other pixel matches
// it. 37 is not a multiple of 2, 4 or 8, so the row cannot be covered only by whole groups of that
// many pixels.
uint32_t RunOp(RowOp op, const ModeCase& c, const cRowContext& ctx, int count = 37) {
    const int bytes = BytesPerPixel(c.depth);
    std::vector<uint8_t> src(static_cast<size_t>(count) * bytes), dst(src.size());
    for (int i = 0; i < count; ++i) {
        // Copies the first `bytes` bytes of the value, which on a little-endian host are its
        // low-order bytes. For example, 0x123456 at depth 24 becomes the bytes 56 34 12.
        std::memcpy(&src[static_cast<size_t>(i) * bytes], &c.s, static_cast<size_t>(bytes));
        std::memcpy(&dst[static_cast<size_t>(i) * bytes], &c.d, static_cast<size_t>(bytes));
    }
    op(dst.data(), src.data(), count, ctx);
    uint32_t first = 0;
    // `first` starts at 0 so that bytes beyond the pixel size are zero and the value compares
    // directly with the table's `expected`.
    std::memcpy(&first, dst.data(), static_cast<size_t>(bytes));
    for (int i = 1; i < count; ++i) {  // every lane of a vector variant agrees
        uint32_t v = 0;
        std::memcpy(&v, &dst[static_cast<size_t>(i) * bytes], static_cast<size_t>(bytes));
        EXPECT_EQ(v, first) << "pixel " << i;
    }
    return first;
}

// Every source value in the table is non-zero, so the transparent and opaque variants of each
// operation must give the same table result.
TEST(DrawModes, EveryDepthAndProcessorVariantGivesTheTableResult) {
    for (const ModeCase& c : kCases) {
        // The one-pixel bitmap is only used to turn the tint colour into this depth's raw pixel
        // layout.
        cBitmap dest(1, 1, c.depth);
        cRowContext ctx;
        // The context takes all its fields from the one parameter. For 0x800000FF, tintWeight is
        // 0x80 = 128 and tintPixel is this depth's pixel for colour 0x0000FF.
        ctx.level = c.parameter;
        ctx.tintWeight = c.parameter >> 24;
        ctx.tintPixel = dest.ColorToPixel(c.parameter & 0xFFFFFF);
        for (CpuLevel level : {CpuLevel::kPlain, CpuLevel::kSse2, CpuLevel::kAvx2}) {
            // Levels are compared by their order, so on a processor without AVX2 the loop tests
            // the plain and SSE2 variants only.
            if (level > DetectCpuLevel()) continue;
            for (bool transparent : {false, true}) {
                RowOp op = FindRowOp(c.depth, c.mode, transparent, level);
                EXPECT_EQ(RunOp(op, c, ctx), c.expected)
                    << "depth " << c.depth << " mode " << c.mode << " level " << static_cast<int>(level)
                    << " transparent " << transparent;
            }
        }
    }
}

// Compares each vector variant with the plain operation on random rows of 67 pixels, for the modes
// and depths that have vector variants here. The levels 0 and 128 are the ends of the blend range
// in the table, and 1, 64 and 127 lie between them.
TEST(DrawModes, VectorVariantsMatchThePlainOperationsOnRandomRows) {
    // A fixed seed makes a failing row the same on every run.
    std::mt19937 random(7);
    for (int depth : {15, 16, 32}) {
        const int bytes = BytesPerPixel(depth);
        for (int mode : {kModeCopy, kModeBlend, kModeAdd}) {
            for (bool transparent : {false, true}) {
                for (uint32_t level : {0u, 1u, 64u, 127u, 128u}) {
                    cRowContext ctx;
                    ctx.level = level;
                    std::vector<uint8_t> src(67 * static_cast<size_t>(bytes)), dst(src.size());
                    // Roughly a quarter of the source bytes are zero, so some whole pixels are
                    // zero and the transparent variants have pixels to skip.
                    for (auto& b : src) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
                    for (auto& b : dst) b = static_cast<uint8_t>(random());
                    if (depth == 32) {
                        // Clearing the fourth byte of each pixel in both rows makes every 32-bit
                        // pixel a plain 0x00RRGGBB value, as in the table.
                        for (size_t i = 3; i < src.size(); i += 4) src[i] = dst[i] = 0;  // the unused byte
                    }
                    // The plain result is computed on a copy, and each vector variant starts from
                    // its own copy of the same destination row.
                    std::vector<uint8_t> expected = dst;
                    FindRowOp(depth, mode, transparent, CpuLevel::kPlain)(expected.data(), src.data(), 67, ctx);
                    for (CpuLevel level2 : {CpuLevel::kSse2, CpuLevel::kAvx2}) {
                        if (level2 > DetectCpuLevel()) continue;
                        std::vector<uint8_t> got = dst;
                        FindRowOp(depth, mode, transparent, level2)(got.data(), src.data(), 67, ctx);
                        EXPECT_EQ(got, expected) << depth << " " << mode << " " << transparent << " " << level;
                    }
                }
            }
        }
    }
}

// Pixels 0 and 2 of the source hold the case's value. Pixel 1 is never set, so it keeps the
// bitmap's initial value, and the last check needs that value to be zero.
TEST(DrawModes, TheBlitAppliesModesAndSkipsZeroSourcePixelsWhenTransparent) {
    for (const ModeCase& c : kCases) {
        if (c.mode == kModeTint) continue;  // the blit derives the tint context itself
        cBitmap src(3, 1, c.depth), dest(3, 1, c.depth);
        src.SetPixelValue(0, 0, c.s);
        src.SetPixelValue(2, 0, c.s);
        for (int x = 0; x < 3; ++x) dest.SetPixelValue(x, 0, c.d);
        // The transparent blit over the whole row with the case's mode and parameter: the first
        // pair of coordinates is in the destination, the second in the source.
        src.Copy(dest, 0, 0, 0, 0, 3, 1, true, c.mode, c.parameter);
        EXPECT_EQ(dest.GetPixelValue(0, 0), c.expected) << "depth " << c.depth << " mode " << c.mode;
        EXPECT_EQ(dest.GetPixelValue(1, 0), c.d) << "a zero source pixel is skipped";
    }
}

// Entries 0 and 2 are both black, 1 is white, 3 is grey 127 and 4 is red. Blending white over
// black at level 64 gives (255 × 64) >> 7 = 127, which is entry 3.
TEST(DrawModes, EightBitBlendingGoesThroughThePaletteAndNeverGivesIndexZero) {
    cPalette palette;
    palette[0] = {0, 0, 0, 0};
    palette[1] = {255, 255, 255, 0};
    palette[2] = {0, 0, 0, 0};
    palette[3] = {127, 127, 127, 0};
    palette[4] = {255, 0, 0, 0};
    // Every other entry is blue, so no other entry is near grey or black.
    for (int i = 5; i < 256; ++i) palette[i] = {0, 0, 255, 0};
    cBitmap src(2, 1, 8), dest(2, 1, 8);
    src.SetPalette(palette);
    dest.SetPalette(palette);
    src.SetPixelValue(0, 0, 1);  // white over black at 64: the grey entry
    dest.SetPixelValue(0, 0, 2);
    src.SetPixelValue(1, 0, 2);  // black added to black stays a visible black entry
    dest.SetPixelValue(1, 0, 2);
    // Adding black to black gives black. Index 0 has that colour too, yet the result must be the
    // visible entry 2.
    src.Copy(dest, 0, 0, 0, 0, 1, 1, false, kModeBlend, 64);
    EXPECT_EQ(dest.GetPixelValue(0, 0), 3u);
    src.Copy(dest, 1, 0, 1, 0, 1, 1, false, kModeAdd, 0);
    EXPECT_EQ(dest.GetPixelValue(1, 0), 2u);
}

}  // namespace
}  // namespace kestrel
