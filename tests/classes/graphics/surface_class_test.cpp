// Surface through scripts: creation, shapes and lines with their pen moves and defaults, colours
// swapped between scripts and storage, draw modes, pixels, copies, images, the refusals of
// manual refresh and sprite operations; and through C++ the dirty rectangles of an owned surface
// and the refresh that presents them to the owner's window.
#include <gtest/gtest.h>

#include "classes/graphics/surface_class.h"
#include "graphics_script.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Looks up a script global by name and returns its object as a surface, or nullptr when the global
// is absent or holds something other than a CISurface.
CISurface* SurfaceNamed(CInterpretor& x, const char* name) {
    Variable* v = x.FindGlobal(name);
    return v != nullptr ? dynamic_cast<CISurface*>(v->value.Object()) : nullptr;
}

// The no-argument constructor gives a 640 × 480, 32-bit surface with a white background, the pen
// at the origin and auto back, auto refresh and wrapping all on. The error cases are an empty file
// name, a missing file, an unsupported depth and a four-number constructor.
TEST(SurfaceClass, Creation) {
    // Each case gives a script, the code the run must end with (0 when it completes), and the
    // globals it must then hold with their values.
    test::RunGraphicsCases({
        {"s = New Surface(); w = s.GetPixelWidth(); h = s.GetPixelHeight(); d = s.GetDepth();"
         "bg = s.GetBackgroundColor(); p = s.GetPixel(5, 5); x = s.GetXPos(); b = s.IsAutoBack();"
         "r = s.IsAutoRefresh(); wr = s.IsWrapping();",
         0,
         {{"w", "640"}, {"h", "480"}, {"d", "32"}, {"bg", test::Int(0xFFFFFF)}, {"p", test::Int(0xFFFFFF)}, {"x", "0"},
          {"b", "1"}, {"r", "1"}, {"wr", "1"}}},
        {"s = New Surface(10, 20, 16); w = s.GetPixelWidth(); h = s.GetPixelHeight(); d = s.GetDepth();", 0,
         {{"w", "10"}, {"h", "20"}, {"d", "16"}}},
        {"s = New Surface(Surface.USEIMAGEDEPTH, 8, 4, 8); d = s.GetDepth(); i = s.GetPixelIndex(1, 1);", 0,
         {{"d", "8"}, {"i", "1"}}},
        {"s = New Surface(1, 2, 3, 4);", 13, {}},
        {"s = New Surface(10, 10, 12);", 23, {}},
        {"s = New Surface(\"\");", 29, {}},
        {"s = New Surface(\"no such picture.png\");", 9, {}},
    });
}

// Ellipse trace: the corners (50, 50) and (10, 20) sort to a box from 10 to 50 across and 20 to 50
// down. Its middle (30, 35) takes the red fill, (10, 35) lies on the left edge and takes the black
// pen, and (5, 5) stays white.
TEST(SurfaceClass, LinesAndShapes) {
    // The negative pen size -3 acts as the 0 of the comment below. SetFillColor() with no argument
    // removes the fill again, so the last rectangle has a black edge at (12, 12) and a white
    // inside at (15, 15). In the array form each row is a point, giving the triangle (2, 2), (8,
    // 2), (2, 8) that contains (3, 3). A Binary argument, a one-dimensional array and a string
    // among the numbers each end the run with their own code.
    test::RunGraphicsCases({
        // Line(10, 10) runs from (10, 10) to (0, 0), not from the pen; the pen ends at (0, 0).
        {"s = New Surface(20, 20); s.MoveTo(5, 5); s.Line(10, 10); x = s.GetXPos(); y = s.GetYPos();"
         "a = s.GetPixel(2, 2); b = s.GetPixel(15, 15);",
         0, {{"x", "0"}, {"y", "0"}, {"a", "0"}, {"b", test::Int(0xFFFFFF)}}},
        {"s = New Surface(20, 20); s.MoveTo(3, 4); s.MoveTo(7); x2 = s.GetXPos(); y = s.GetYPos(); s.LineTo();"
         "x = s.GetXPos(); a = s.GetPixel(0, 0); b = s.GetPixel(7, 4);",
         0, {{"x2", "7"}, {"y", "4"}, {"x", "0"}, {"a", "0"}, {"b", "0"}}},
        // The corners are sorted and the pen ends at the larger one.
        {"s = New Surface(60, 60); s.SetFillColor(Surface.RED); s.Ellipse(50, 50, 10, 20); x = s.GetXPos(); y = s.GetYPos();"
         "c = s.GetPixel(30, 35); e = s.GetPixel(10, 35); o = s.GetPixel(5, 5);",
         0, {{"x", "50"}, {"y", "50"}, {"c", test::Int(0xFF0000)}, {"e", "0"}, {"o", test::Int(0xFFFFFF)}}},
        // Pen size 0 without a fill draws nothing; with a fill, only the inside.
        {"s = New Surface(20, 20); s.SetPenSize(-3); s.Rectangle(2, 2, 10, 10); a = s.GetPixel(2, 2);"
         "s.SetFillColor(Surface.BLUE); s.Rectangle(2, 2, 10, 10); b = s.GetPixel(2, 2); s.SetFillColor();"
         "s.SetPenSize(1); s.Rectangle(12, 12, 18, 18); c = s.GetPixel(12, 12); d = s.GetPixel(15, 15);",
         0, {{"a", test::Int(0xFFFFFF)}, {"b", test::Int(0x0000FF)}, {"c", "0"}, {"d", test::Int(0xFFFFFF)}}},
        // Polygons from pairs or a two-dimensional array.
        {"s = New Surface(20, 20); s.SetFillColor(Surface.GREEN); s.DrawPolygon(0, 0, 19, 0, 19, 19, 0, 19); a = s.GetPixel(9, 9);"
         "p[0, 0] = 2; p[0, 1] = 2; p[1, 0] = 8; p[1, 1] = 2; p[2, 0] = 2; p[2, 1] = 8; s.SetFillColor(Surface.RED);"
         "s.DrawPolygon(p); b = s.GetPixel(3, 3);",
         0, {{"a", test::Int(0x00FF00)}, {"b", test::Int(0xFF0000)}}},
        {"s = New Surface(20, 20); s.DrawPolygon(New Binary());", 53, {}},
        {"s = New Surface(20, 20); p[0] = 1; p[1] = 2; s.DrawPolygon(p);", 57, {}},
        {"s = New Surface(20, 20); s.DrawPolygon(1, 2, \"x\", 4);", 22, {}},
    });
}

// On the 16-bit surface full blue reads back as 0x0000F8 and full green as 0x00FC00, because the
// 5-6-5 pixel format keeps only the top 5 or 6 bits of each channel. Clear's second colour becomes
// the pen, which is why SetPixel(1, 1) paints green.
TEST(SurfaceClass, ColoursDrawModesAndPixels) {
    // GetPixelIndex is refused on this 32-bit surface, while the 8-bit surface in Creation answers
    // it.
    test::RunGraphicsCases({
        {"s = New Surface(8, 8); s.SetBackgroundColor(Surface.RED); bg = s.GetBackgroundColor(); s.SetBackgroundColor();"
         "white = s.GetBackgroundColor();",
         0, {{"bg", test::Int(0xFF0000)}, {"white", test::Int(0xFFFFFF)}}},
        {"s = New Surface(8, 8, 16); s.Clear(Surface.BLUE, Surface.GREEN); a = s.GetPixel(3, 3); s.SetPixel(1, 1); b = s.GetPixel(1, 1);",
         0, {{"a", test::Int(0x0000F8)}, {"b", test::Int(0x00FC00)}}},
        {"s = New Surface(8, 8); s.SetPenColor(0x123456); s.SetPixel(1, 1); a = s.GetPixel(1, 1);"
         "s.SetPixel(2, 2, 0xABCDEF); b = s.GetPixel(2, 2); s.ReplaceColor(0xABCDEF, Surface.RED); c = s.GetPixel(2, 2);",
         0, {{"a", test::Int(0x123456)}, {"b", test::Int(0xABCDEF)}, {"c", test::Int(0xFF0000)}}},
        {"s = New Surface(8, 8); s.SetDrawMode(10);", 24, {}},
        {"s = New Surface(8, 8); s.SetDrawMode(7); s.SetDrawMode(8); s.SetDrawMode(-1);", 24, {}},
        {"s = New Surface(8, 8); i = s.GetPixelIndex(1, 1);", 28, {}},
        // SetPixel: every form and where it leaves the pen.
        {"s = New Surface(20, 20); s.MoveTo(4, 5); s.SetPixel(); x1 = s.GetXPos(); y1 = s.GetYPos();"
         "s.SetPixel(Surface.RED); x2 = s.GetXPos(); c2 = s.GetPixel(5, 5); s.SetPixel(9, 9); x3 = s.GetXPos(); y3 = s.GetYPos();"
         "s.SetPixel(1, 2, Surface.BLUE); x4 = s.GetXPos(); y4 = s.GetYPos(); c4 = s.GetPixel(1, 2);"
         "s.SetPixel(3, 3, 3, 3); x5 = s.GetXPos(); s.SetAntiAlias(1); s.SetPenSize(4); s.SetPixel(10, 10);"
         "x6 = s.GetXPos(); y6 = s.GetYPos();",
         0,
         {{"x1", "5"}, {"y1", "5"}, {"x2", "6"}, {"c2", test::Int(0xFF0000)}, {"x3", "10"}, {"y3", "9"}, {"x4", "2"},
          {"y4", "9"}, {"c4", test::Int(0x0000FF)}, {"x5", "2"}, {"x6", "12"}, {"y6", "12"}}},
        {"s = New Surface(8, 8); s.SetFillColor(Surface.RED); s.Fill(); a = s.GetPixel(7, 7);", 0, {{"a", test::Int(0xFF0000)}}},
    });
}

// Trace of Copy: with no position, the 4 × 4 source is centred at (3, 3) on the 10 × 10 surface,
// so (3, 3) is red and (2, 2) is white. Copy(t, 8, 8, 2, 2) starts reading the source at (2, 2),
// and the 2 × 2 remainder fills (8, 8) to (9, 9). The seven-argument form copies a 2 × 2 block to
// x 0–1, y 6–7, so (2, 7) stays white.
TEST(SurfaceClass, CopiesScrollsAndWholeImageOperations) {
    // Scroll trace: the 5 × 5 block at the origin moves by (3, 1), taking (2, 2) to (5, 3).
    // Negative sizes from (8, 8) select 4 to 8 across and 2 to 8 down, and a shift of -3 takes (5,
    // 3) to (5, 0). EraseRect(8, 8, 5, 5) is clipped to the 2 × 2 corner, so (7, 7) keeps its red.
    test::RunGraphicsCases({
        {"s = New Surface(10, 10); t = New Surface(4, 4); t.Clear(Surface.RED); s.Copy(t); a = s.GetPixel(3, 3);"
         "b = s.GetPixel(2, 2); s.Copy(t, 0, 0); c = s.GetPixel(0, 0); s.Copy(t, 8, 8, 2, 2); d = s.GetPixel(9, 9);"
         "s.Copy(t, 0, 6, 0, 0, 2, 2); e = s.GetPixel(1, 7); f = s.GetPixel(2, 7);",
         0,
         {{"a", test::Int(0xFF0000)}, {"b", test::Int(0xFFFFFF)}, {"c", test::Int(0xFF0000)}, {"d", test::Int(0xFF0000)},
          {"e", test::Int(0xFF0000)}, {"f", test::Int(0xFFFFFF)}}},
        {"s = New Surface(10, 10); s.Copy();", 14, {}},
        {"s = New Surface(10, 10); s.Copy(s, 1);", 21, {}},
        {"s = New Surface(10, 10); s.Stretch(s, 1, 2);", 21, {}},
        // Copying a surface onto itself reads the pixels as they were.
        {"s = New Surface(10, 10); s.SetPixel(0, 0, Surface.RED); s.Copy(s, 1, 0, 0, 0, 9, 1); a = s.GetPixel(1, 0);"
         "b = s.GetPixel(2, 0);",
         0, {{"a", test::Int(0xFF0000)}, {"b", test::Int(0xFFFFFF)}}},
        {"s = New Surface(8, 8); t = New Surface(2, 2); t.Clear(Surface.BLUE); s.Stretch(t); a = s.GetPixel(7, 7);", 0,
         {{"a", test::Int(0x0000FF)}}},
        {"s = New Surface(10, 10); s.SetPixel(2, 2, Surface.RED); s.Scroll(0, 0, 5, 5, 3, 1); a = s.GetPixel(5, 3);"
         "s.Scroll(8, 8, -4, -6, 0, -3); b = s.GetPixel(5, 0);",
         0, {{"a", test::Int(0xFF0000)}, {"b", test::Int(0xFF0000)}}},
        {"s = New Surface(10, 10); s.Clear(Surface.RED); s.SetBackgroundColor(Surface.GREEN); s.EraseRect(8, 8, 5, 5);"
         "a = s.GetPixel(9, 9); b = s.GetPixel(7, 7);",
         0, {{"a", test::Int(0x00FF00)}, {"b", test::Int(0xFF0000)}}},
        {"s = New Surface(10, 4); s.SetPixel(0, 0, Surface.RED); s.ReverseX(); a = s.GetPixel(9, 0); s.ReverseY();"
         "b = s.GetPixel(9, 3);",
         0, {{"a", test::Int(0xFF0000)}, {"b", test::Int(0xFF0000)}}},
        // A free surface takes the rotated image's size.
        {"s = New Surface(20, 10); s.Rotate(90); w = s.GetPixelWidth(); h = s.GetPixelHeight(); s.Rotate();"
         "w2 = s.GetPixelWidth();",
         0, {{"w", "10"}, {"h", "20"}, {"w2", "10"}}},
    });
}

// Refresh and Lock are refused while auto refresh is on; after SetAutoRefresh(0) a locked
// rectangle can be drawn, unlocked and refreshed. ClearSprites and UpdateSprites are refused on a
// surface that still has auto back on. After SetAutoBack(0) the sprite calls go through, and
// GetFirstSprite reports 0 because no sprite exists.
TEST(SurfaceClass, ManualRefreshLocksAndSprites) {
    test::RunGraphicsCases({
        {"s = New Surface(8, 8); s.Refresh();", 37, {}},
        {"s = New Surface(8, 8); s.Lock();", 37, {}},
        {"s = New Surface(8, 8); s.SetAutoRefresh(0); s.Lock(1, 1, 2, 2); s.SetPixel(1, 1, Surface.RED); s.Unlock(); s.Refresh();"
         "a = s.GetPixel(1, 1); r = s.IsAutoRefresh();",
         0, {{"a", test::Int(0xFF0000)}, {"r", "0"}}},
        {"s = New Surface(8, 8); s.ClearSprites();", 36, {}},
        {"s = New Surface(8, 8); s.UpdateSprites();", 36, {}},
        {"s = New Surface(8, 8); s.SetAutoBack(0); s.DrawSprites(); f = s.GetFirstSprite(); s.DeleteSprites();", 0,
         {{"f", "0"}}},
    });
}

TEST(SurfaceClass, SetDrawModeStoresTheScaledParameter) {
    // The hook below runs once, after the whole script, so it records only the state left by the
    // last SetDrawMode call.
    std::vector<std::pair<int, uint32_t>> seen;
    auto outcome = test::RunGraphics(
        "s = New Surface(8, 8); s.SetDrawMode(Surface.BLENDING, 255); a = 1; s.SetDrawMode(Surface.BLENDING, 1000);"
        "s.SetDrawMode(Surface.BLENDING, 64); s.SetDrawMode(Surface.XOR, 77);",
        {}, [&](CInterpretor& x) {
            CISurface* s = SurfaceNamed(x, "s");
            seen.emplace_back(s->DrawModeValue(), s->DrawModeParameter());
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    ASSERT_EQ(seen.size(), 1u);
    // That last call is XOR with 77, which leaves mode value 3 and a stored parameter of 0.
    EXPECT_EQ(seen[0], std::make_pair(3, 0u));  // the parameter belongs to blending (and tinting) only
    uint32_t stored = 0, bg = 0;
    outcome = test::RunGraphics("s = New Surface(8, 8); s.SetDrawMode(Surface.BLENDING, 1000); s.SetBackgroundColor(Surface.RED);", {},
                                [&](CInterpretor& x) {
                                    stored = SurfaceNamed(x, "s")->DrawModeParameter();
                                    bg = SurfaceNamed(x, "s")->BackgroundColorValue();
                                });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // A blending level of 1000 is clamped before it is stored and comes out as 128, the same as
    // the -1 case below.
    EXPECT_EQ(stored, 128u);
    EXPECT_EQ(bg, 0x0000FFu);  // stored as 0x00BBGGRR
    // The level is unsigned: a negative one clamps to 255 like a large one.
    outcome = test::RunGraphics("s = New Surface(8, 8); s.SetDrawMode(Surface.BLENDING, -1);", {},
                                [&](CInterpretor& x) { stored = SurfaceNamed(x, "s")->DrawModeParameter(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(stored, 128u);
}

TEST(SurfaceClass, ImagesSavedAndLoaded) {
    // The directory lives until the end of the test, so both image files remain readable by every
    // case.
    test::TempDir dir;
    const std::string png = dir / "picture.png", bmp = dir / "picture.bmp";
    // Placement trace: LoadImage(bmp, 2, 3) puts the image's blue (0, 0) at (2, 3) and its red at
    // (3, 3). AUTOSIZE grows the 5 × 5 surface to the image's width of 6. A single coordinate
    // after the name is refused with code 21, the same code Copy and Stretch give for incomplete
    // coordinates.
    test::RunGraphicsCases({
        {"s = New Surface(6, 4); s.Clear(Surface.RED); s.SetPixel(0, 0, Surface.BLUE); a = s.SaveImage(\"" + png +
             "\", Surface.PNG); b = s.SaveImage(\"" + bmp + "\");"
             "t = New Surface(\"" + png + "\"); w = t.GetPixelWidth(); h = t.GetPixelHeight(); c = t.GetPixel(0, 0);"
             "u = New Surface(20, 20); l = u.LoadImage(\"" + bmp + "\", 2, 3); d = u.GetPixel(2, 3); e = u.GetPixel(3, 3);"
             "v = New Surface(5, 5); v.LoadImage(\"" + png + "\", Surface.AUTOSIZE); vw = v.GetPixelWidth();"
             "u.LoadImage(\"" + png + "\", 0, 10, 12, 8); f = u.GetPixel(11, 17);",
         0,
         {{"a", "1"}, {"b", "1"}, {"w", "6"}, {"h", "4"}, {"c", test::Int(0x0000FF)}, {"l", "1"}, {"d", test::Int(0x0000FF)},
          {"e", test::Int(0xFF0000)}, {"vw", "6"}, {"f", test::Int(0xFF0000)}}},
        // 16 bits go out as 24; USEIMAGEDEPTH keeps the image's depth, without it the screen's.
        {"s = New Surface(4, 4, 16); s.SaveImage(\"" + png + "\", Surface.PNG); t = New Surface(\"" + png +
             "\", Surface.USEIMAGEDEPTH); d = t.GetDepth(); u = New Surface(\"" + png + "\"); e = u.GetDepth();",
         0, {{"d", "24"}, {"e", "32"}}},
        {"s = New Surface(4, 4); s.LoadImage(\"\");", 29, {}},
        {"s = New Surface(4, 4); s.LoadImage(\"" + dir / "missing.png" + "\");", 9, {}},
        {"s = New Surface(4, 4); s.LoadImage(\"" + png + "\", 1);", 21, {}},
        {"s = New Surface(4, 4); s.SaveImage(\"\");", 29, {}},
    });
}

// Worked measure: "abc" is 3 × 8 = 24 pixels wide and 16 high in the fixed metrics. Scaled by
// 96/72 these give 32 and 21.33, which is truncated to 21. A number in place of the string ends
// the run with code 14.
TEST(SurfaceClass, TextMeasures) {
    // The fixed metrics of runs without windows: a byte is half the height wide; the measure is
    // scaled by 96/72 as a screen context's resolution gives it.
    test::RunGraphicsCases({
        {"s = New Surface(8, 8); w = s.GetStringWidth(\"abc\"); h = s.GetStringHeight(\"abc\");", 0,
         {{"w", "32"}, {"h", "21"}}},
        {"s = New Surface(8, 8); w = s.GetStringWidth(12);", 14, {}},
    });
}

// ---- an owned surface ----

class FakeWindow final : public INativeWindow {
public:
    // One entry per Present call, holding that call's rectangles in order, so tests can count
    // presents and compare the areas sent.
    std::vector<std::vector<cRect>> presented;
    // Apart from Present, every override does nothing or returns a fixed answer.
    void SetClientRect(int, int, int, int) override {}
    cRect ClientRect() override { return {}; }
    void SetSizeLimits(int, int, int, int) override {}
    void Show(int) override {}
    bool IsVisible() override { return true; }
    bool IsMinimized() override { return false; }
    bool IsMaximized() override { return false; }
    void SetTitle(std::string_view) override {}
    std::string Title() override { return {}; }
    void SetStyle(uint32_t, uint32_t) override {}
    void SetEnabled(bool) override {}
    bool IsEnabled() override { return true; }
    void SetFocus() override {}
    bool HasFocus() override { return false; }
    void Activate() override {}
    void SetZOrder(int) override {}
    void SetCursor(SystemCursor) override {}
    void SetCursorImage(const cBitmap&, uint32_t, int, int) override {}
    void SetIcon(const cBitmap&, int) override {}
    void SetShape(const std::vector<cRect>&) override {}
    void CaptureMouse(bool) override {}
    bool HasMouseCapture() override { return false; }
    void AcceptDrops(bool) override {}
    void Flash(bool) override {}
    void EnableCloseBox(bool) override {}
    void SetFullScreen(bool) override {}
    void Present(const cBitmap&, const cRect* rectangles, size_t count) override {
        // Copies the count rectangles into a new entry of presented.
        presented.emplace_back(rectangles, rectangles + count);
    }
    void FillBackground(uint32_t) override {}
    bool Grab(std::vector<uint32_t>&, int&, int&) override { return false; }
    void MousePosition(int&, int&) override {}
    void ClientToScreen(int&, int&) override {}
    void ScreenToClient(int&, int&) override {}
};

class FakeOwner final : public ISurfaceOwner {
public:
    // Keeps a reference to the caller's pointer variable, so each colour callback reaches whatever
    // surface that variable holds at the time of the call.
    explicit FakeOwner(CISurface*& surface) : m_surface(surface) {}
    FakeWindow window;
    // Until OwnerSetPenColor runs this holds a value outside the 24-bit range; afterwards it holds
    // the colour the surface passed.
    uint32_t pen = 0xFFFFFFFF;
    INativeWindow* SurfaceWindow() override { return &window; }
    CIBaseClassImpl* OwnerObject() override { return nullptr; }
    void OwnerSetPenColor(uint32_t rgb) override {
        pen = rgb;
        // Swaps the low and high bytes of the 24-bit colour before passing it to the surface, e.g.
        // 0x123456 becomes 0x563412.
        m_surface->SetPenColorValue(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
    }
    void OwnerSetBackgroundColor(uint32_t rgb) override {
        m_surface->SetBackgroundColorValue(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
    }

private:
    CISurface*& m_surface;
};

// Runs `body` on an owned 64 × 64 surface made the way a window makes its own.
void WithOwnedSurface(const std::function<void(CISurface&, FakeOwner&, CInterpretor&)>& body) {
    // The one-statement script only provides a running interpreter; all the work happens in the
    // hook.
    auto outcome = test::RunGraphics("x = 1;", {}, [&](CInterpretor& x) {
        // The surface is made directly through the C++ factory rather than by a script, so no
        // script variable refers to it.
        CISurface* surface = CISurface::CreateForWindow(x, 64, 64, 0, 8);
        FakeOwner owner(surface);
        surface->AttachOwner(&owner);
        surface->Refresh();  // what creation announced goes out first
        // Clearing the record here means the body sees only the presents its own calls cause.
        owner.window.presented.clear();
        body(*surface, owner, x);
        // The owner is a local of this hook, so the surface is detached from it before the surface
        // is destroyed and before the owner goes out of scope.
        surface->DetachOwner();
        surface->Destroy(0);
    });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
}

TEST(SurfaceDirtyList, OverlapsMergeTouchingEdgesDoNot) {
    WithOwnedSurface([](CISurface& s, FakeOwner&, CInterpretor&) {
        // AddDirtyRect takes two corners, while the list stores x, y, width and height.
        s.AddDirtyRect(0, 0, 10, 10);
        s.AddDirtyRect(10, 0, 20, 10);  // touches along an edge: kept apart
        EXPECT_EQ(s.DirtyRectangles().size(), 2u);
        s.AddDirtyRect(2, 2, 3, 3);  // inside one: nothing changes
        EXPECT_EQ(s.DirtyRectangles().size(), 2u);
        s.AddDirtyRect(15, 15, 5, 5);  // reversed edges, overlapping both: everything merges
        ASSERT_EQ(s.DirtyRectangles().size(), 1u);
        // Trace: the corner pairs (0, 0)–(10, 10), (10, 0)–(20, 10) and the sorted (5, 5)–(15, 15)
        // unite into 0–20 across and 0–15 down, stored as {0, 0, 20, 15}.
        EXPECT_EQ(s.DirtyRectangles()[0], (cRect{0, 0, 20, 15}));
        s.AddDirtyRect(70, 70, 80, 80);  // outside the surface
        EXPECT_EQ(s.DirtyRectangles().size(), 1u);
    });
}

TEST(SurfaceDirtyList, TheThousandAndTwentyFifthRectangleCollapsesTheList) {
    WithOwnedSurface([](CISurface& s, FakeOwner& owner, CInterpretor&) {
        for (int i = 0; i < 1024; ++i) {
            // A 32 × 32 grid of 1 × 1 rectangles on even coordinates; each pair is one pixel
            // apart, so none overlap or touch and none merge.
            const int x = (i % 32) * 2, y = (i / 32) * 2;
            s.AddDirtyRect(x, y, x + 1, y + 1);
        }
        EXPECT_EQ(s.DirtyRectangles().size(), 1024u);
        // The 1025th rectangle overlaps none of the others, yet the list still collapses to a
        // single rectangle covering the whole 64 × 64 surface.
        s.AddDirtyRect(63, 63, 64, 64);
        ASSERT_EQ(s.DirtyRectangles().size(), 1u);
        EXPECT_EQ(s.DirtyRectangles()[0], (cRect{0, 0, 64, 64}));  // the new rectangle included
        // A refresh sends that single rectangle in one Present call and then empties the list.
        s.Refresh();
        ASSERT_EQ(owner.window.presented.size(), 1u);
        EXPECT_EQ(owner.window.presented[0], std::vector<cRect>{(cRect{0, 0, 64, 64})});
        EXPECT_TRUE(s.DirtyRectangles().empty());
    });
}

TEST(SurfaceDirtyList, DrawingAnnouncesAndTheRefreshPresents) {
    WithOwnedSurface([](CISurface& s, FakeOwner& owner, CInterpretor& x) {
        EXPECT_FALSE(s.WantsRefresh());
        // Announce takes corners: (4, 5)–(8, 9) is presented as {4, 5, 4, 4}. The surface then
        // wants a refresh and asks the interpreter for one, and RunRefresh performs it.
        s.Announce(4, 5, 8, 9);
        EXPECT_TRUE(s.WantsRefresh());
        EXPECT_TRUE(x.RefreshRequested());
        x.RunRefresh();
        ASSERT_EQ(owner.window.presented.size(), 1u);
        EXPECT_EQ(owner.window.presented[0], std::vector<cRect>{(cRect{4, 5, 4, 4})});
        EXPECT_FALSE(s.WantsRefresh());
        // The pen colour of an owned surface goes through the window.
        EXPECT_EQ(s.PenColorValue(), 0u);
        s.SetPenColorValue(0x0000FF);
        EXPECT_EQ(s.PenColorValue(), 0x0000FFu);
        // Resizing keeps the image where it fits and fills the rest.
        s.Pixels()->SetPixel(1, 1, 0x0000FF);
        s.SetBackgroundColorValue(0x00FF00);
        // Growing from 64 to 80 across and shrinking from 64 to 40 down keeps (1, 1), fills (70,
        // 5), which lies past the old width, with the background, and marks the whole new area
        // dirty.
        s.ResizeForWindow(80, 40);
        EXPECT_EQ(s.Width(), 80);
        EXPECT_EQ(s.Height(), 40);
        EXPECT_EQ(s.Pixels()->GetPixelColor(1, 1), 0x0000FFu);
        EXPECT_EQ(s.Pixels()->GetPixelColor(70, 5), 0x00FF00u);
        EXPECT_EQ(s.DirtyRectangles(), std::vector<cRect>{(cRect{0, 0, 80, 40})});
        owner.window.presented.clear();
        s.PaintAll();  // what a window does when the host asks it to paint
        // PaintAll presents the full 80 × 40 area in a single call.
        EXPECT_EQ(owner.window.presented, (std::vector<std::vector<cRect>>{{cRect{0, 0, 80, 40}}}));
    });
}

}  // namespace
}  // namespace kestrel
