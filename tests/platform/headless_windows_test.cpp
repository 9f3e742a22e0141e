// The headless window system: windows in memory, the frame copy of every depth, injected input
// reaching listeners through the pump, close requests and the destruction they lead to.
#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "graphics/palette.h"
#include "platform/frame_copy.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_windows.h"
#include "support/window_recorder.h"

namespace kestrel {
namespace {

using Recorder = test::WindowRecorder;

NativeWindowParams Params(int x, int y, int w, int h) {
    NativeWindowParams params;
    params.x = x;
    params.y = y;
    params.width = w;
    params.height = h;
    params.style = kWsCaption | kWsSysMenu;
    return params;
}

void Drain(IEventPump& pump) {
    while (pump.HasPending()) pump.DispatchOne();
}

// Each depth reaches the 32-bit picture as its colours say (15/16-bit fields shifted up, 8-bit
// through the palette, 0 stays 0).
TEST(FrameCopy, EveryDepthBecomesTheSameColours) {
    struct Case {
        int depth;
        uint32_t colour;    // 0x00BBGGRR given to the bitmap
        uint32_t expected;  // 0x00RRGGBB in the picture
    };
    const Case cases[] = {
        {32, 0x00336699, 0x996633}, {24, 0x00336699, 0x996633}, {16, 0x00FFFFFF, 0xF8FCF8},
        {15, 0x00FFFFFF, 0xF8F8F8}, {16, 0x000000FF, 0xF80000}, {15, 0x00FF0000, 0x0000F8},
    };
    // 21 pixels a row: the vector loops and the pixels after them.
    for (const Case& c : cases) {
        cBitmap source(21, 3, c.depth);
        source.FillRect(0, 0, 21, 3, c.colour);
        source.SetPixel(20, 2, 0);
        source.SetPixel(3, 1, 0);
        std::vector<uint32_t> picture(21 * 3, 0x12345678);
        CopyToRgb32(source, cRect{0, 0, 21, 3}, reinterpret_cast<uint8_t*>(picture.data()), 84, 21, 3, 0xFF000000);
        for (int i = 0; i < 63; ++i) {
            const uint32_t expected = i == 62 || i == 24 ? 0xFF000000u : 0xFF000000u | c.expected;
            EXPECT_EQ(picture[i], expected) << c.depth << " at " << i;
        }
    }
    cBitmap indexed(2, 1, 8);
    auto palette = cPalette::CreateDefault();
    (*palette)[7] = PaletteEntry{0x10, 0x20, 0x30, 0};
    indexed.SetPalette(*palette);
    indexed.SetPixelValue(1, 0, 7);
    uint32_t row[2] = {};
    CopyToRgb32(indexed, cRect{0, 0, 2, 1}, reinterpret_cast<uint8_t*>(row), 8, 2, 1, 0xFF000000);
    EXPECT_EQ(row[0], 0xFF000000u);
    EXPECT_EQ(row[1], 0xFF102030u);
}

TEST(FrameCopy, RectanglesAreClippedToBothImages) {
    cBitmap source(10, 10, 32);
    source.FillRect(0, 0, 10, 10, 0x00FFFFFF);
    std::vector<uint32_t> picture(4 * 4, 0);
    CopyToRgb32(source, cRect{-5, 2, 100, 100}, reinterpret_cast<uint8_t*>(picture.data()), 16, 4, 4, 0);
    EXPECT_EQ(picture[0], 0u);
    EXPECT_EQ(picture[2 * 4], 0xFFFFFFu);
    EXPECT_EQ(picture[15], 0xFFFFFFu);
}

TEST(HeadlessWindows, PresentCopiesOnlyTheDirtyRectanglesAndGrabReturnsThem) {
    HeadlessWindowSystem system;
    Recorder listener;
    auto window = system.CreateNativeWindow(Params(10, 20, 8, 6), &listener);
    window->FillBackground(0x000000FF);  // red, as 0x00BBGGRR
    cBitmap image(8, 6, 16);
    image.FillRect(0, 0, 8, 6, 0x00FF0000);  // blue
    const cRect dirty[] = {{1, 1, 2, 2}, {5, 4, 3, 2}};
    window->Present(image, dirty, 2);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 6);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    EXPECT_EQ(pixels[1 * 8 + 1], 0x0000F8u);
    EXPECT_EQ(pixels[5 * 8 + 7], 0x0000F8u);
    EXPECT_EQ(pixels[5 * 8 + 4], 0xFF0000u);
}

TEST(HeadlessWindows, InjectedInputReachesTheListenerOnlyThroughThePump) {
    Platform platform = MakeHeadlessPlatform(true);
    auto& system = static_cast<HeadlessWindowSystem&>(*platform.windows);
    Recorder listener;
    auto window = system.CreateNativeWindow(Params(0, 0, 100, 100), &listener);
    WindowEvent click;
    click.kind = WindowEventKind::kMouseDown;
    click.x = 5;
    click.y = 6;
    click.button = 1;
    system.Inject(window.get(), click);
    EXPECT_TRUE(listener.events.empty());
    ASSERT_TRUE(platform.eventPump->HasPending());
    platform.eventPump->DispatchOne();
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].x, 5);
    EXPECT_EQ(listener.events[0].button, 1);
    EXPECT_FALSE(platform.eventPump->HasPending());
}

TEST(HeadlessWindows, ProgramResizesAndMovesAreReported) {
    Platform platform = MakeHeadlessPlatform(true);
    Recorder listener;
    auto window = platform.windows->CreateNativeWindow(Params(0, 0, 100, 100), &listener);
    window->SetSizeLimits(0, 0, 150, 80);
    window->SetClientRect(4, 5, 200, 200);
    Drain(*platform.eventPump);
    ASSERT_EQ(listener.Count(WindowEventKind::kResized), 1);
    ASSERT_EQ(listener.Count(WindowEventKind::kMoved), 1);
    EXPECT_EQ(window->ClientRect(), (cRect{4, 5, 150, 80}));
}

TEST(HeadlessWindows, AcceptedCloseDestroysTheWindowAndItsChildren) {
    Platform platform = MakeHeadlessPlatform(true);
    auto& system = static_cast<HeadlessWindowSystem&>(*platform.windows);
    Recorder parentListener, childListener;
    auto parent = system.CreateNativeWindow(Params(0, 0, 100, 100), &parentListener);
    NativeWindowParams childParams = Params(1, 1, 10, 10);
    childParams.parent = parent.get();
    childParams.style |= kWsChild;
    auto child = system.CreateNativeWindow(childParams, &childListener);
    WindowEvent close;
    close.kind = WindowEventKind::kCloseRequest;

    parentListener.acceptClose = false;
    system.Inject(parent.get(), close);
    Drain(*platform.eventPump);
    EXPECT_EQ(parentListener.Count(WindowEventKind::kDestroyed), 0);

    parent->EnableCloseBox(false);
    system.Inject(parent.get(), close);
    Drain(*platform.eventPump);
    EXPECT_EQ(parentListener.Count(WindowEventKind::kCloseRequest), 1) << "a disabled close box does not ask";

    parent->EnableCloseBox(true);
    parentListener.acceptClose = true;
    system.Inject(parent.get(), close);
    Drain(*platform.eventPump);
    EXPECT_EQ(parentListener.Count(WindowEventKind::kDestroyed), 1);
    EXPECT_EQ(childListener.Count(WindowEventKind::kDestroyed), 1);
    // Events of a destroyed window that is then deleted do not reach anyone.
    system.Inject(child.get(), close);
    child.reset();
    EXPECT_FALSE(platform.eventPump->HasPending());
}

TEST(HeadlessWindows, FullScreenShowsThePictureScaledWithItsAspect) {
    HeadlessWindowSystem system(32, 400, 300);
    Recorder listener;
    auto window = system.CreateNativeWindow(Params(0, 0, 20, 10), &listener);
    window->FillBackground(0x00FFFFFF);
    window->SetFullScreen(true);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // 20 × 10 fills the width: 400 × 200, with 50 rows of black above and below.
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[50 * 400], 0xFFFFFFu);
    EXPECT_EQ(pixels[249 * 400 + 399], 0xFFFFFFu);
    EXPECT_EQ(pixels[250 * 400], 0u);
    window->SetFullScreen(false);
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(w, 20);
}

TEST(HeadlessWindows, CursorCountAndScreen) {
    HeadlessWindowSystem system(16, 800, 600);
    EXPECT_EQ(system.ShowCursor(false), -1);
    EXPECT_EQ(system.ShowCursor(false), -2);
    EXPECT_EQ(system.ShowCursor(true), -1);
    EXPECT_EQ(system.ScreenDepth(), 16);
    ASSERT_EQ(system.ScreenModes().size(), 1u);
    EXPECT_EQ(system.ScreenModes()[0].width, 800);
}

}  // namespace
}  // namespace kestrel
