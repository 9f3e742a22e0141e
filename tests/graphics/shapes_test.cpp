// Brushes, lines, shapes and flood fill.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmap.h"
#include "graphics/brush.h"

namespace kestrel {
namespace {

// Counts pixels whose raw value is not zero. The tests rely on a new bitmap reading zero
// everywhere, so on a fresh bitmap this count is the painted area.
int CountNonZero(const cBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.GetPixelValue(x, y) != 0;
    return n;
}

// Black given as 0 is kept as red 8 (0x000008) in both brushes, so a painted black pixel never
// reads as the value 0.
TEST(Brushes, BlackIsStoredAsTheDarkestVisibleRed) {
    EXPECT_EQ(cSolidBrush(0).Color(), 0x000008u);
    cGradientBrush g;
    EXPECT_EQ(g.First(), 0xFFFFFFu);
    EXPECT_EQ(g.Second(), 0x000008u);
    EXPECT_EQ(g.Direction(), 0);
    cBitmap b(2, 1, 32);
    cSolidBrush(0).PaintRect(b, cRect{0, 0, 2, 1}, true, kModeCopy, 0);
    // A 32-bit pixel holds the colour with its channels reversed: colour 0x000008 (red 8) reads
    // back as the raw value 0x080000.
    EXPECT_EQ(b.GetPixelValue(0, 0), 0x080000u);
}

TEST(Brushes, GradientBandsFollowTheLargestChannelDifference) {
    // The band count is the largest channel difference between the two colours. Red goes from 0x10
    // to 0x50, a difference of 0x40, so there are 64 bands.
    cGradientBrush g(0x000010, 0x000050, 0);  // red 0x10 to 0x50: 64 bands
    EXPECT_EQ(g.BandCount(), 64);
    EXPECT_EQ(g.BandColor(1, false), 0x000010u);
    // Band 1 is the first colour. Band 64 is 0x4F, one step short of the second colour 0x50.
    EXPECT_EQ(g.BandColor(64, false), 0x00004Fu);
    cBitmap b(128, 2, 32);
    g.PaintRect(b, cRect{0, 0, 128, 2}, false, kModeCopy, 0);
    EXPECT_EQ(b.GetPixelValue(0, 0), 0x100000u);
    EXPECT_EQ(b.GetPixelValue(1, 0), 0x100000u);  // each band is 128 / 64 = 2 pixels wide
    EXPECT_EQ(b.GetPixelValue(2, 0), 0x110000u);
    EXPECT_EQ(b.GetPixelValue(127, 1), 0x4F0000u);

    // With the transparent flag, near-black bands are raised to 8 in their largest channel.
    cGradientBrush dark(0x000001, 0x050403, 0);
    // The largest difference here is 5 (red 0x01 to 0x05). With the transparent flag, band 1
    // (0x000001) is near black, so its largest channel, red, is raised to 8; without the flag it
    // stays 0x000001.
    EXPECT_EQ(dark.BandColor(1, true), 0x000008u);
    EXPECT_EQ(dark.BandColor(1, false), 0x000001u);

    // Direction 1 runs down, 2 from the right, 3 up.
    cGradientBrush down(0x0000FF, 0x000008, 1);
    cBitmap v(1, 4, 32);
    down.PaintRect(v, cRect{0, 0, 1, 4}, false, kModeCopy, 0);
    // Direction 1 starts with the first colour (red 0xFF) at the top, so the top pixel reads
    // higher than the bottom one.
    EXPECT_GT(v.GetPixelValue(0, 0), v.GetPixelValue(0, 3));
    cGradientBrush left(0x0000FF, 0x000008, 2);
    cBitmap h(4, 1, 32);
    left.PaintRect(h, cRect{0, 0, 4, 1}, false, kModeCopy, 0);
    // Direction 2 puts the first colour at the right edge, so the left pixel holds the darker end.
    EXPECT_LT(h.GetPixelValue(0, 0), h.GetPixelValue(3, 0));
}

TEST(Lines, ThinLinesIncludeBothEndsAndThickLinesCoverTheirWidth) {
    cBitmap b(10, 10, 32);
    // The line runs from x 1 to 8 and from y 1 to 4. X is the longer axis, so it gets one pixel
    // per column, ends included: 8 pixels.
    b.SolidLine(1, 1, 8, 4, 1, 0xFFFFFF);
    EXPECT_NE(b.GetPixelValue(1, 1), 0u);
    EXPECT_NE(b.GetPixelValue(8, 4), 0u);
    EXPECT_EQ(CountNonZero(b), 8);  // one pixel per column of the longer axis

    cBitmap t(20, 20, 16);
    // A horizontal line of width 5 at y 10 covers rows 8 to 12. This is checked at the middle
    // column, and the rows just outside (7 and 13) must stay clear.
    t.SolidLine(5, 10, 14, 10, 5, 0xFFFFFF);
    for (int y = 8; y <= 12; ++y) EXPECT_NE(t.GetPixelValue(10, y), 0u) << y;
    EXPECT_EQ(t.GetPixelValue(10, 7), 0u);
    EXPECT_EQ(t.GetPixelValue(10, 13), 0u);
    EXPECT_NE(t.GetPixelValue(3, 10), 0u);  // round ends reach past the end points

    // A zero-length brush line of size 4 is a dot.
    cBitmap dot(10, 10, 32);
    cSolidBrush white(0xFFFFFF);
    // A size-4 dot covers between a 3×3 and a 4×4 block around the point, hence the range of 9 to
    // 16 pixels.
    dot.BrushLine(5, 5, 5, 5, 4, white, false, false, kModeCopy, 0);
    EXPECT_NE(dot.GetPixelValue(5, 5), 0u);
    EXPECT_GE(CountNonZero(dot), 9);
    EXPECT_LE(CountNonZero(dot), 16);
}

TEST(Shapes, FilledShapesCoverTheirArea) {
    cBitmap b(40, 40, 24);
    // A 10×5 rectangle covers 50 pixels. The width-1 outline is drawn in the second colour and the
    // inside in the first.
    b.RectangleFilled(cRect{2, 3, 10, 5}, 0x0000FF, 1, 0xFF0000, true);
    EXPECT_EQ(CountNonZero(b), 50);
    EXPECT_EQ(b.GetPixelColor(2, 3), 0xFF0000u);  // the outline
    EXPECT_EQ(b.GetPixelColor(5, 5), 0x0000FFu);  // the inside

    cBitmap e(40, 40, 32);
    e.EllipseFilled(cRect{0, 0, 40, 40}, 0xFFFFFF, 0, 0, false);
    const int area = CountNonZero(e);
    // Diameter 40 gives radius 20, so the area is about 1257. The loop then checks that the fill
    // is symmetric under a half turn, matching (x, y) with (39 − x, 39 − y).
    EXPECT_NEAR(area, 1257, 40);  // π × 20²
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(e.GetPixelValue(x, y), e.GetPixelValue(39 - x, 39 - y));

    cBitmap p(20, 20, 8);
    const cPoint triangle[] = {{0, 0}, {19, 0}, {0, 19}};
    // The legs run from 0 to 19, giving a geometric area of 180.5. Pixels on the edges bring the
    // count to about 200. Pixel (18, 18) lies past the hypotenuse x + y = 19.
    p.PolygonFilled(triangle, 0xFFFFFF, 0, 0, false);
    EXPECT_NEAR(CountNonZero(p), 200, 25);
    EXPECT_NE(p.GetPixelValue(1, 1), 0u);
    EXPECT_EQ(p.GetPixelValue(18, 18), 0u);
}

TEST(Shapes, EveryPixelIsPaintedOnceSoXorTwiceRestoresTheImage) {
    cBitmap b(40, 40, 32);
    b.FillRect(0, 0, 40, 40, 0x123456);
    cBitmap before(40, 40, 32);
    b.Copy(before, 0, 0, 0, 0, 40, 40);
    cSolidBrush pen(0xFFFFFF);
    cGradientBrush fill(0x0000FF, 0xFF0000, 1);
    const cPoint star[] = {{20, 2}, {25, 35}, {3, 12}, {37, 12}, {14, 35}};
    for (int pass = 0; pass < 2; ++pass) {
        // The star's edges cross each other. XOR brings the image back after two passes only if
        // each call paints every pixel at most once, even where the outline meets itself, the
        // fill, or the star's own overlaps.
        b.PolygonBrushOutline(star, &fill, 3, pen, false, false, kModeXor, 0);
        b.EllipseBrushOutline(cRect{5, 5, 30, 20}, nullptr, 2, pen, false, false, kModeXor, 0);
        b.BrushLine(0, 39, 39, 0, 4, pen, false, false, kModeXor, 0);
        if (pass == 0) {
            int changed = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) changed += b.GetPixelValue(x, y) != before.GetPixelValue(x, y);
            // This guards against the trivial pass in which nothing was drawn at all.
            EXPECT_GT(changed, 300);
        }
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(b.GetPixelValue(x, y), before.GetPixelValue(x, y)) << x << "," << y;
}

TEST(Shapes, AntiAliasedEdgesMixWithTheBackground) {
    cBitmap b(20, 20, 32);
    cSolidBrush white(0xFFFFFF);
    b.EllipseBrush(cRect{2, 2, 16, 16}, white, true, false, kModeCopy, 0);
    EXPECT_EQ(b.GetPixelValue(10, 10), 0xFFFFFFu);
    int partial = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint32_t v = b.GetPixelValue(x, y) & 0xFF;
            // Only the low byte of each pixel is measured. Values strictly between 0 and 0xFF come
            // from edge pixels mixed with the black background.
            partial += v > 0 && v < 0xFF;
        }
    }
    EXPECT_GT(partial, 20);
}

TEST(FloodFill, StopsAtOtherColoursAndFollowsTheTolerance) {
    cBitmap b(10, 10, 32);
    b.FillRect(0, 0, 10, 10, 0x101010);
    b.SolidLine(5, 0, 5, 9, 1, 0xFFFFFF);
    b.SetPixel(2, 2, 0x121212);  // within a tolerance of 2
    // Tolerance 0 with the last argument 1 fills only pixels equal to the start colour. So the
    // white line at x 5 stops the fill, and the pixel 0x121212 stays as it is.
    b.FloodFill(0, 0, 0x0000FF, 0, 0, 1);
    EXPECT_EQ(b.GetPixelColor(4, 9), 0x0000FFu);
    EXPECT_EQ(b.GetPixelColor(6, 0), 0x101010u);  // beyond the line
    EXPECT_EQ(b.GetPixelColor(2, 2), 0x121212u);
    cBitmap t(10, 10, 32);
    t.FillRect(0, 0, 10, 10, 0x101010);
    t.SetPixel(2, 2, 0x121212);
    t.SetPixel(7, 7, 0x131010);
    // With tolerance 2, 0x121212 is within 2 of 0x101010 in every channel and gets filled.
    // 0x131010 is 3 away in red and does not. The fill colour also matches the start colour within
    // the tolerance, and the fill must still end.
    t.FloodFill(0, 0, 0x111111, 0, 2, 1);  // a fill colour inside the tolerance still ends
    EXPECT_EQ(t.GetPixelColor(2, 2), 0x111111u);
    EXPECT_EQ(t.GetPixelColor(9, 9), 0x111111u);
    EXPECT_EQ(t.GetPixelColor(7, 7), 0x131010u);
    // Up to a boundary colour.
    cBitmap c(10, 1, 32);
    c.SetPixel(4, 0, 0xFFFFFF);
    c.SetPixel(7, 0, 0x00FFFF);
    // With the last argument 0, the fill spreads over any colour until it reaches the boundary
    // colour 0xFFFFFF at x 4. So x 3 is filled and x 5 stays 0.
    c.FloodFill(0, 0, 0x0000FF, 0xFFFFFF, 0, 0);
    EXPECT_EQ(c.GetPixelColor(3, 0), 0x0000FFu);
    EXPECT_EQ(c.GetPixelColor(5, 0), 0u);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Every drawing operation with coordinates and sizes far outside the bitmap, negative sizes and
// degenerate shapes, in every depth: nothing may be written outside the bitmap (the sanitizer
// build watches), and the pixels inside stay within their layout.
TEST(Robustness, EveryOperationSurvivesExtremeArguments) {
    // These values include both ends of the int range to test coordinate and size arithmetic for
    // overflow.
    const int values[] = {-2147483647, -100000, -7, -1, 0, 1, 3, 9, 100000, 2147483647};
    for (int depth : {8, 15, 16, 24, 32}) {
        cBitmap b(9, 7, depth), other(5, 4, depth);
        other.FillRect(0, 0, 5, 4, 0xFFFFFF);
        cSolidBrush solid(0x123456);
        cGradientBrush gradient(0x000000, 0xFFFFFF, 1);
        for (int v : values) {
            for (int w : {v, 3, -3}) {
                // c is v / 1024, so even the largest value gives only about two million. This
                // keeps shapes small enough to draw, yet still far outside the bitmap.
                const int c = v / 1024;  // shape sizes stay small enough to rasterise
                b.FillRect(v, v, w, w, 0xFF);
                b.SolidLine(v, 0, 4, v, 3, 0xFF);
                b.SolidLine(c, c, 4, -c, 1, 0xFF);
                b.BrushLine(c, 2, 8, c, 5, gradient, true, true, kModeXor, 0);
                b.EllipseFilled(cRect{c, c, 5, w % 50}, 0xFF, 2, 0xFF00, true);
                b.RectangleBrushOutline(cRect{c, -c, w % 50, 6}, &gradient, 2, solid, true, false, kModeBlend, 64);
                const cPoint poly[] = {{c, 0}, {8, c}, {-c, 6}};
                b.PolygonBrushOutline(poly, &solid, 3, gradient, false, true, kModeAdd, 0);
                other.Copy(b, v, w, v, -v, w, 100, true, kModeBlend, 64);
                other.Stretch(b, v, 0, w, 9, 0, v, 5, w, false, kModeCopy, 0, kFilterBilinear);
                other.Stretch(b, 0, 0, 9, 7, v, 0, 5, 4, true, kModeAdd, 0, kFilterNearest);
                b.Scroll(v, w, v, 0, w, 100);
                b.FloodFill(v, 3, 0xFF, 0, 10, 1);
                b.SetPixel(v, w, 0xFF);
                b.PixelCollision(other, v, w, 0, 0, 5, 4);
            }
        }
        // An angle of 1e300 is not a usable rotation, yet the call must still return without
        // writing outside the bitmap.
        other.Rotate(b, 1e300, kFilterBilinear);
        other.Rotate(b, -33.3, kFilterNearest);
        b.Mirror(true);
        b.ReplaceColor(0xFF, 0);
    }
}

}  // namespace
}  // namespace kestrel
