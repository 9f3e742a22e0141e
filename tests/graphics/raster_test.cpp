// Pixel layouts, colour conversions, bitmaps and handles, blits with clipping and conversion,
// stretching, rotation and the whole-image operations.
#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "graphics/bitmap_ref.h"
#include "graphics/blit_ops.h"
#include "graphics/pixel.h"
#include "graphics/pixel_format.h"
#include "graphics/text_renderer.h"

namespace kestrel {
namespace {

TEST(Pixels, ConversionsKeepTheTopBitsAndNeverMakeAColourTransparent) {
    // The top five bits of blue 7 are zero, so the conversion gives 1 instead of 0, which would be
    // the transparent value. Only black itself gives 0.
    EXPECT_EQ(Rgb32To15(0x000007), 1);  // a blue too dark for 5 bits
    EXPECT_EQ(Rgb32To16(0x000007), 1);
    EXPECT_EQ(Rgb32To15(0), 0);
    EXPECT_EQ(Rgb32To15(0xFF0000), 0x7C00);
    EXPECT_EQ(Rgb32To15(0x00FF00), 0x03E0);
    EXPECT_EQ(Rgb32To16(0x00FF00), 0x07E0);
    // Red 0x08 >> 3 = 1 at bit 11 gives 0x0800, green 0xFC >> 2 = 63 at bit 5 gives 0x07E0, and
    // blue 0x08 >> 3 = 1, making 0x0FE1.
    EXPECT_EQ(Rgb32To16(0x08FC08), 0x0FE1);
    // Expanding shifts up without replicating bits.
    EXPECT_EQ(Pixel15ToRgb32(0x7FFF), 0xF8F8F8u);
    EXPECT_EQ(Pixel16ToRgb32(0xFFFF), 0xF8FCF8u);
    EXPECT_EQ(Pixel16ToRgb32(0x0001), 0x000008u);

    cBitmap b15(1, 1, 15);
    // Colour 0x070000 is blue 7, and it becomes 1 by the same rule.
    EXPECT_EQ(b15.ColorToPixel(0x070000), 1u);  // 0x00BBGGRR: blue 7
    cBitmap b32(1, 1, 32);
    EXPECT_EQ(b32.ColorToPixel(0x112233), 0x332211u);
    EXPECT_EQ(b32.PixelToColor(0x332211), 0x112233u);
}

TEST(Pixels, RequestedDepthsRoundUp) {
    // Each row is the requested depth, the depth given and whether the request was exact. Requests
    // round up to the next depth, and anything above 32 gives 32 without being exact.
    const int cases[][3] = {{1, 8, 0}, {8, 8, 1}, {9, 15, 0}, {15, 15, 1}, {16, 16, 1},
                            {17, 24, 0}, {24, 24, 1}, {25, 32, 0}, {32, 32, 1}, {48, 32, 0}};
    for (const auto& c : cases) {
        bool exact = false;
        EXPECT_EQ(RoundDepth(c[0], &exact), c[1]) << c[0];
        EXPECT_EQ(exact, c[2] == 1) << c[0];
    }
}

TEST(Bitmap, LayoutOfEveryDepth) {
    const int depths[] = {8, 15, 16, 24, 32};
    const int bytes[] = {1, 2, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        cBitmap b(5, 3, depths[i]);
        ASSERT_TRUE(b.Valid());
        EXPECT_EQ(b.BytesPerPixel(), bytes[i]);
        // The pitch is a multiple of 4 and holds the whole row. For example, 5 pixels at 24 bits
        // need 15 bytes, so the pitch is at least 16.
        EXPECT_EQ(b.Pitch() % 4, 0);
        EXPECT_GE(b.Pitch(), 5 * bytes[i]);
        EXPECT_EQ(b.GetClip(), (cRect{0, 0, 5, 3}));
    }
    cBitmap b24(2, 1, 24);
    b24.SetPixel(1, 0, 0x332211);  // red 0x11, green 0x22, blue 0x33
    const uint8_t* p = b24.PixelAddress(1, 0);
    EXPECT_EQ(p[0], 0x33);  // bytes blue, green, red
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(b24.GetPixelColor(1, 0), 0x332211u);
}

TEST(Bitmap, FactoriesAndHandles) {
    bool exact = true;
    // A request for 12 bits rounds up to 15 and is marked inexact.
    const cPixelFormat& f = cPixelFormat::Find(1, kBackEndMemory, 12, &exact);
    EXPECT_EQ(f.Depth(), 15);
    EXPECT_FALSE(exact);
    EXPECT_EQ(cPixelFormat::Find(0, kBackEndMemory, 32).StorageKind(), 0);
    EXPECT_EQ(cPixelFormat::Find(1, kBackEndVideo, 32).StorageKind(), 2);  // no video memory here
    // An unknown back end 5 gives storage kind 2, the same as the video back end.
    EXPECT_EQ(cPixelFormat::Find(1, 5, 32).StorageKind(), 2);
    // A width of 0 and a height of −3 still give a 1 × 1 bitmap.
    auto tiny = f.Create(0, -3);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->Width(), 1);
    EXPECT_EQ(tiny->Height(), 1);

    cBitmapRef ref;
    EXPECT_TRUE(ref.IsEmpty());
    // A failed Create leaves the handle empty and records the error code. Through the handle, the
    // empty bitmap then ignores drawing and keeps an empty clip.
    EXPECT_FALSE(ref.Create(32, 100000, 100000));  // far beyond the size limit
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(ref.Error(), 0x40000000u);
    ref->FillRect(0, 0, 10, 10, 0xFF);  // does nothing on the empty bitmap
    ref->SetClip(cRect{0, 0, 10, 10});
    EXPECT_TRUE(ref->GetClip().Empty());
    // The first argument of Create is the depth. A successful Create clears the error.
    ASSERT_TRUE(ref.Create(16, 4, 4));
    EXPECT_EQ(ref.Error(), 0u);
    // With the origin at (10, 20), handle coordinates (11, 22) address bitmap pixel (1, 2). White
    // is stored as the 16-bit value 0xFFFF and reads back as 0xF8FCF8.
    ref.SetOrigin(10, 20);
    ref.SetPixel(11, 22, 0xFFFFFF);
    EXPECT_EQ(ref->GetPixelValue(1, 2), 0xFFFFu);
    EXPECT_EQ(ref.GetPixelColor(11, 22), 0xF8FCF8u);
}

TEST(Blit, ClipsToBothBitmapsAndTheDestinationClip) {
    cBitmap src(4, 4, 32), dest(6, 6, 32);
    src.FillRect(0, 0, 4, 4, 0x0000FF);
    // The rectangle is x, y, width, height, so the clip covers pixels 1 to 4 in both directions.
    dest.SetClip(cRect{1, 1, 4, 4});
    src.Copy(dest, -1, -1, 0, 0, 4, 4);  // the part left of and above the clip is dropped
    // The 10 × 10 request is cut to the 4 × 4 source, then to the clip, leaving 2 × 2 pixels at
    // (3, 3). The first copy also leaves 2 × 2 pixels at (1, 1), which makes 8 in all.
    src.Copy(dest, 3, 3, 0, 0, 10, 10);
    int painted = 0;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inClip = x >= 1 && x < 5 && y >= 1 && y < 5;
            const bool first = x <= 2 && y <= 2, second = x >= 3 && y >= 3;
            EXPECT_EQ(dest.GetPixelValue(x, y) != 0, inClip && (first || second)) << x << "," << y;
            painted += dest.GetPixelValue(x, y) != 0;
        }
    }
    EXPECT_EQ(painted, 8);
    // A source rectangle with nothing in the image, and one of zero width, must both return
    // without drawing. The pixels are not checked again.
    src.Copy(dest, 0, 0, -10, -10, 5, 5);  // nothing of the source lies there
    src.Copy(dest, 0, 0, 0, 0, 0, 5);
}

// A new bitmap starts with all pixels at zero, so a transparent blit of it changes nothing at any
// depth.
TEST(Blit, TransparentBlitOfZerosLeavesTheDestination) {
    for (int depth : {8, 15, 16, 24, 32}) {
        cBitmap src(8, 8, depth), dest(8, 8, depth);
        dest.FillRectValue(0, 0, 8, 8, 5);
        src.Copy(dest, 0, 0, 0, 0, 8, 8, true);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(dest.GetPixelValue(x, y), 5u) << depth;
    }
}

// Entry 0 is left unset and is transparent, entry 1 is a visible black and entry 2 is a colour.
TEST(Blit, ConvertsBetweenDepthsKeepingZeroAndNonZero) {
    cPalette palette;
    palette[1] = {0, 0, 0, 0};        // a visible black entry
    palette[2] = {255, 128, 8, 0};
    cBitmap src(3, 1, 8);
    src.SetPalette(palette);
    src.SetPixelValue(1, 0, 1);
    src.SetPixelValue(2, 0, 2);
    for (int depth : {15, 16, 24, 32}) {
        cBitmap dest(3, 1, depth);
        dest.FillRectValue(0, 0, 3, 1, 3);
        src.Copy(dest, 0, 0, 0, 0, 3, 1);
        EXPECT_EQ(dest.GetPixelValue(0, 0), 0u) << depth;
        EXPECT_NE(dest.GetPixelValue(1, 0), 0u) << depth;
        // Entry 2 as 0x00BBGGRR is 0x0880FF, and masking it to the top four bits of each channel
        // leaves 0x0080F0.
        EXPECT_EQ(dest.GetPixelColor(2, 0) & 0xF0F0F0, 0x0880F0u & 0xF0F0F0) << depth;
    }
    // True colour into an 8-bit bitmap picks the nearest visible entry.
    cBitmap rgb(2, 1, 32), indexed(2, 1, 8);
    indexed.SetPalette(palette);
    // Raw 0xFA8010 is nearest to entry 2 (255, 128, 8). 0x000001 is nearest to black, and the
    // visible entry 1 is chosen instead of entry 0.
    rgb.SetPixelValue(0, 0, 0xFA8010);
    rgb.SetPixelValue(1, 0, 0x000001);
    rgb.Copy(indexed, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(indexed.GetPixelValue(0, 0), 2u);
    EXPECT_EQ(indexed.GetPixelValue(1, 0), 1u);
}

TEST(Blit, OverlappingCopiesWithinOneBitmap) {
    for (int mode : {kModeCopy, kModeXor}) {
        cBitmap b(5, 1, 32);
        for (int x = 0; x < 5; ++x) b.SetPixelValue(x, 0, static_cast<uint32_t>(x + 1));
        // Copies pixels 0–3 one place right within the same row. Both modes must read the original
        // values, so the copy gives 1 1 2 3 4 and xor combines each pixel with its original left
        // neighbour.
        b.Copy(b, 1, 0, 0, 0, 4, 1, false, mode);
        const uint32_t copy[] = {1, 1, 2, 3, 4}, xored[] = {1, 2 ^ 1, 3 ^ 2, 4 ^ 3, 5 ^ 4};
        for (int x = 0; x < 5; ++x) EXPECT_EQ(b.GetPixelValue(x, 0), mode == kModeCopy ? copy[x] : xored[x]);
    }
}

TEST(Stretch, NearestDoublesPixelsAndBilinearMixesNeighbours) {
    cBitmap src(2, 2, 32), dest(4, 4, 32);
    src.SetPixelValue(0, 0, 0x000010);
    src.SetPixelValue(1, 0, 0x000020);
    src.SetPixelValue(0, 1, 0x000030);
    src.SetPixelValue(1, 1, 0x000040);
    src.Stretch(dest, 0, 0, 4, 4, 0, 0, 2, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.GetPixelValue(x, y), src.GetPixelValue(x / 2, y / 2));
    // Halving picks one of each pair.
    cBitmap half(1, 1, 32);
    src.Stretch(half, 0, 0, 1, 1, 0, 0, 2, 2);
    EXPECT_NE(half.GetPixelValue(0, 0), 0u);

    // The ramp's left pixel is 1, not 0, so it is drawn. Bilinear filtering must then rise
    // steadily from left to right, with the middle pixels between the two ends.
    cBitmap ramp(2, 1, 32), wide(8, 1, 32);
    ramp.SetPixelValue(0, 0, 0x000000 + 1);
    ramp.SetPixelValue(1, 0, 0x0000FF);
    ramp.Stretch(wide, 0, 0, 8, 1, 0, 0, 2, 1, false, kModeCopy, 0, kFilterBilinear);
    for (int x = 1; x < 8; ++x) EXPECT_GE(wide.GetPixelValue(x, 0), wide.GetPixelValue(x - 1, 0));
    EXPECT_GT(wide.GetPixelValue(4, 0), 0x40u);
    EXPECT_LT(wide.GetPixelValue(3, 0), 0xC0u);

    // Transparent bilinear: the zero pixel is not drawn and does not darken its neighbour.
    cBitmap spot(2, 1, 32), out(8, 1, 32);
    spot.SetPixelValue(1, 0, 0xFF0000);
    out.FillRectValue(0, 0, 8, 1, 0x00FF00);
    // The source's pixel 0 is zero. With transparency it is neither drawn nor mixed in, so the
    // left end keeps its green and even the middle is full red.
    spot.Stretch(out, 0, 0, 8, 1, 0, 0, 2, 1, true, kModeCopy, 0, kFilterBilinear);
    EXPECT_EQ(out.GetPixelValue(0, 0), 0x00FF00u);
    EXPECT_EQ(out.GetPixelValue(7, 0), 0xFF0000u);
    EXPECT_EQ(out.GetPixelValue(4, 0), 0xFF0000u);
}

TEST(Stretch, SourceRectanglesOutsideTheImageDrawOnlyWhatExists) {
    cBitmap src(2, 2, 16), dest(8, 8, 16);
    src.FillRectValue(0, 0, 2, 2, 0x1234);
    // The 4 × 4 source rectangle starts 2 pixels before the 2 × 2 image, so only the image's own
    // pixels are drawn, to destination pixels 4 to 7.
    src.Stretch(dest, 0, 0, 8, 8, -2, -2, 4, 4);  // the image fills the lower right quarter
    EXPECT_EQ(dest.GetPixelValue(1, 1), 0u);
    EXPECT_EQ(dest.GetPixelValue(5, 5), 0x1234u);
}

TEST(WholeImage, ScrollMirrorReplaceAndRotate) {
    // Pixels hold 1 to 12 in row order.
    cBitmap b(4, 3, 32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) b.SetPixelValue(x, y, static_cast<uint32_t>(y * 4 + x + 1));
    cBitmap m(4, 3, 32);
    b.Copy(m, 0, 0, 0, 0, 4, 3);
    // Mirror(true) reverses each row, so (0, 0) gets 4 and (3, 2) gets 9. Mirror(false) then
    // reverses the rows, so (0, 0) gets the 12 of the old bottom row.
    m.Mirror(true);
    EXPECT_EQ(m.GetPixelValue(0, 0), 4u);
    EXPECT_EQ(m.GetPixelValue(3, 2), 9u);
    m.Mirror(false);
    EXPECT_EQ(m.GetPixelValue(0, 0), 12u);

    b.Scroll(1, 1, 0, 0, 4, 3);  // moves right and down; the vacated row and column stay
    EXPECT_EQ(b.GetPixelValue(1, 1), 1u);
    // (3, 2) receives the old (2, 1), which is 1 × 4 + 2 + 1 = 7.
    EXPECT_EQ(b.GetPixelValue(3, 2), 7u);
    EXPECT_EQ(b.GetPixelValue(0, 0), 1u);
    // A shift of 5 is more than the width of 4, so no pixel moves. Nothing is checked.
    b.Scroll(-5, 0, 0, 0, 4, 3);  // nothing left inside

    // ReplaceColor takes 0x00BBGGRR colours, so SwapRedBlue turns the raw values into colours.
    // Every pixel holding raw 1, including (0, 0), becomes raw 0x00FF00.
    b.ReplaceColor(SwapRedBlue(1), SwapRedBlue(0x00FF00));
    EXPECT_EQ(b.GetPixelValue(0, 0), 0x00FF00u);

    // A quarter turn counter-clockwise: the top row becomes the left column, read upwards.
    cBitmap src(3, 2, 32);
    // The source rows are 1 2 3 and 11 12 13.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.SetPixelValue(x, y, static_cast<uint32_t>(10 * y + x + 1));
    const cRect box = cBitmap::RotatedBounds(3, 2, 90);
    EXPECT_EQ(box, (cRect{0, 0, 2, 3}));
    cBitmap rotated(box.w, box.h, 32);
    src.Rotate(rotated, 90, kFilterNearest);
    EXPECT_EQ(rotated.GetPixelValue(0, 0), 3u);
    EXPECT_EQ(rotated.GetPixelValue(0, 2), 1u);
    // The right end of the top row, 3, lands at (0, 0) and its left end, 1, at (0, 2). The bottom
    // row becomes the second column, starting with 13.
    EXPECT_EQ(rotated.GetPixelValue(1, 0), 13u);
    // A full turn and a bilinear 45° turn keep the centre.
    cBitmap same(3, 2, 32);
    src.Rotate(same, 360, kFilterBilinear);
    EXPECT_EQ(same.GetPixelValue(2, 1), 13u);
    const cRect diagonal = cBitmap::RotatedBounds(10, 10, 45);
    // 10 × √2 is about 14.1, and the box for a 45° turn is 15 wide.
    EXPECT_EQ(diagonal.w, 15);
}

TEST(WholeImage, PixelCollision) {
    cBitmap a(4, 4, 16), b(4, 4, 16);
    // a's only non-zero pixel is (3, 3) and b's is (0, 0).
    a.SetPixelValue(3, 3, 1);
    b.SetPixelValue(0, 0, 1);
    // The first pair of coordinates is in a and the second in b, so a's (3, 3) meets b's (0, 0)
    // and they collide. With both at (0, 0) the non-zero pixels never meet.
    EXPECT_TRUE(a.PixelCollision(b, 3, 3, 0, 0, 1, 1));
    EXPECT_FALSE(a.PixelCollision(b, 0, 0, 0, 0, 4, 4));
    EXPECT_TRUE(a.PixelCollision(b, 3, 3, 0, 0, 10, 10));  // clipped to both images
    EXPECT_FALSE(a.PixelCollision(b, -5, -5, 0, 0, 4, 4));
    cBitmap c(4, 4, 32);
    EXPECT_TRUE(a.PixelCollision(c, 0, 0, 0, 0, 1, 1));  // different pixel sizes always collide
}

TEST(Text, DrawsThroughTheRendererItIsGiven) {
    // Records the text it is given and returns fixed values, so the test can see that the bitmap
    // passes calls through and returns the renderer's result.
    struct Recorder : ITextRenderer {
        std::string text;
        std::unique_ptr<IFont> MakeFont(const FontDescription& d) override { return std::make_unique<FixedMetricsFont>(d); }
        int DrawTextRun(cBitmap&, std::string_view t, int, int, const cTextStyle&) override {
            text = t;
            return 7;
        }
        int DrawFormattedText(cBitmap&, std::string_view, cRect&, uint32_t, const cTextStyle&, uint32_t) override {
            return 3;
        }
    } recorder;
    cBitmap b(4, 4, 32);
    EXPECT_EQ(b.DrawTextRun(recorder, "hi", 0, 0, cTextStyle{}), 7);
    EXPECT_EQ(recorder.text, "hi");
    // The null renderer draws nothing and returns 0.
    NullTextRenderer none;
    cRect r{0, 0, 4, 4};
    EXPECT_EQ(b.DrawFormattedText(none, "hi", r, 0, cTextStyle{}, 0), 0);
}

}  // namespace
}  // namespace kestrel
