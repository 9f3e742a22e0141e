// The Qt back end in Qt's offscreen platform: window flags of the style kinds, pictures that
// reach the window, Qt input turned into WindowEvent records, close requests, full screen, the
// cursor count, drops of files and the idle wait that wakes on input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>

#include "graphics/bitmap.h"
#include "graphics/pixel.h"
#include "io/code_page.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_window_system.h"
#include "support/qt_session.h"
#include "support/window_recorder.h"

namespace kestrel {
namespace {

using Recorder = test::WindowRecorder;

// The fixture's offscreen Qt session is made once for the whole suite, while each test gets a
// fresh Platform and recorder, so windows and records never carry over between tests.
class QtWindows : public ::testing::Test {
protected:
    // When no offscreen session can be had, the failed assertion prints the note that
    // OffscreenQtSession filled in, which tells why.
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
    }
    // The window system has to exist before the pump, because the pump is built over a reference
    // to it; the cast holds because the line before has just stored a QtWindowSystem.
    void SetUp() override {
        platform.windows = std::make_unique<QtWindowSystem>();
        platform.eventPump = std::make_unique<QtEventPump>(static_cast<QtWindowSystem&>(*platform.windows));
    }
    // This downcast stays valid for the whole test, since SetUp is the only place that assigns
    // platform.windows.
    QtWindowSystem& System() { return static_cast<QtWindowSystem&>(*platform.windows); }
    // Every window gets position 30,40 and the same title, and its events go to the fixture's one
    // recorder, so ClientRect checks can expect {30, 40, w, h}. The pointer released from
    // CreateNativeWindow is adopted as a QtNativeWindow, so the Qt system is expected to create
    // that type.
    std::unique_ptr<QtNativeWindow> Make(uint32_t style, int w = 64, int h = 48, INativeWindow* parent = nullptr) {
        NativeWindowParams params;
        params.style = style;
        params.x = 30;
        params.y = 40;
        params.width = w;
        params.height = h;
        params.parent = parent;
        params.title = "T\xE9st";
        auto made = platform.windows->CreateNativeWindow(params, &listener);
        return std::unique_ptr<QtNativeWindow>(static_cast<QtNativeWindow*>(made.release()));
    }
    // Qt's own events are processed first so the widgets' handlers can queue records; then every
    // queued record is dispatched, because the listener sees nothing until the pump runs.
    void Drain() {
        QApplication::processEvents();
        while (platform.eventPump->HasPending()) platform.eventPump->DispatchOne();
    }

    Platform platform;
    Recorder listener;
};

// Each case names the flags that must be set and the flags that must be clear, and every top-level
// result must also carry Qt::Window. The last two checks change the two boolean arguments: one
// drops the close button even with a system menu, and the other, with kWsChild, yields a bare
// Qt::Widget.
TEST(QtWindowFlags, StyleKindsMapToQtFlags) {
    const uint32_t standard = kWsCaption | kWsSysMenu | kWsPopup;
    struct Case {
        uint32_t style, exStyle;
        Qt::WindowFlags has, lacks;
    };
    const Case cases[] = {
        {kWsPopup | kWsClipChildren, 0, Qt::FramelessWindowHint, Qt::WindowTitleHint},                  // GAME
        {standard, 0, Qt::WindowTitleHint | Qt::WindowCloseButtonHint, Qt::FramelessWindowHint},       // STANDARD
        {standard & ~kWsSysMenu, 0, Qt::WindowTitleHint, Qt::WindowCloseButtonHint},                   // NOSYSMENU
        {standard | kWsMinimizeBox | kWsMaximizeBox, 0, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint, {}},
        {standard, kWsExToolWindow, Qt::Tool, {}},
        {standard, kWsExDlgModalFrame | kWsExControlParent, Qt::Dialog, {}},
        {standard, kWsExTopMost, Qt::WindowStaysOnTopHint, {}},
        {kWsPopup | kWsBorder, 0, Qt::FramelessWindowHint, {}},  // NOCAPTION: a border only
    };
    // The style is printed in hex on failure, because several cases share the same style and
    // differ only in exStyle.
    for (const Case& c : cases) {
        const Qt::WindowFlags f = QtWindowFlags(c.style, c.exStyle, false, true);
        EXPECT_EQ(f & c.has, c.has) << std::hex << c.style;
        EXPECT_EQ(f & c.lacks, Qt::WindowFlags{}) << std::hex << c.style;
        EXPECT_TRUE(f & Qt::Window);
    }
    EXPECT_FALSE(QtWindowFlags(standard, 0, false, false) & Qt::WindowCloseButtonHint);
    EXPECT_EQ(QtWindowFlags(standard | kWsChild, 0, true, true), Qt::Widget);
}

// The keypad flag picks the code, so Key_5 gives 53 off the keypad and 101 on it, while Return and
// keypad Enter both give 13; an unknown key gives 0.
TEST(QtKeys, KeysBecomeVirtualKeyCodes) {
    struct Case {
        int key;
        bool keypad;
        uint32_t vk;
    };
    const Case cases[] = {
        {Qt::Key_A, false, 65},       {Qt::Key_Z, false, 90},       {Qt::Key_5, false, 53},
        {Qt::Key_5, true, 101},       {Qt::Key_Space, false, 32},   {Qt::Key_Return, false, 13},
        {Qt::Key_Enter, true, 13},    {Qt::Key_Escape, false, 27},  {Qt::Key_Left, false, 37},
        {Qt::Key_F1, false, 112},     {Qt::Key_F12, false, 123},    {Qt::Key_Shift, false, 16},
        {Qt::Key_Control, false, 17}, {Qt::Key_Alt, false, 18},     {Qt::Key_Asterisk, true, 106},
        {Qt::Key_Exclam, false, 49},  {Qt::Key_Semicolon, false, 186}, {Qt::Key_unknown, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.key, c.keypad), c.vk) << c.key;
    // Shift alone counts as 1, as the shifted right click below shows, so this sum of 5 means Alt
    // contributes 4.
    EXPECT_EQ(ModifierFlagsFromQt(Qt::ShiftModifier | Qt::AltModifier), 5u);
}

TEST_F(QtWindows, WindowsTakeTheirStyleTitleAndClientRectangle) {
    auto game = Make(kWsPopup | kWsClipChildren);
    EXPECT_TRUE(game->Widget()->windowFlags() & Qt::FramelessWindowHint);
    auto standard = Make(kWsCaption | kWsSysMenu | kWsPopup);
    EXPECT_TRUE(standard->Widget()->windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(standard->Title(), "T\xE9st");
    EXPECT_EQ(standard->Widget()->windowTitle(), QString::fromUtf8("Tést"));
    // Titles are texts of the program's code page.
    ASSERT_TRUE(SetProgramCodePage(932));
    // SetTitle takes bytes in the program's code page; the widget shows them converted, while
    // Title hands back the same bytes unchanged.
    standard->SetTitle("\x93\xFA\x96\x7B");
    EXPECT_EQ(standard->Widget()->windowTitle(), QString::fromUtf8("日本"));
    EXPECT_EQ(standard->Title(), "\x93\xFA\x96\x7B");
    SetProgramCodePage(1252);
    // The client rectangle is exactly Make's position and size, since the offscreen platform adds
    // no frame.
    EXPECT_EQ(standard->ClientRect(), (cRect{30, 40, 64, 48}));
    int l, t, r, b;
    // FrameSizes writes the four edge widths through its reference parameters, and all four are
    // expected to be zero here.
    System().FrameSizes(kWsCaption | kWsSysMenu, 0, false, l, t, r, b);
    EXPECT_EQ(l + t + r + b, 0) << "offscreen windows have no frame";

    // A fake child is an owned top-level window; a child lives inside its parent.
    auto owned = Make(kWsCaption, 10, 10, standard.get());
    EXPECT_TRUE(owned->Widget()->isWindow());
    EXPECT_EQ(owned->Widget()->parentWidget(), standard->Widget());
    auto child = Make(kWsChild, 10, 10, standard.get());
    EXPECT_FALSE(child->Widget()->isWindow());

    standard->Show(kSwShowNormal);
    EXPECT_TRUE(standard->IsVisible());
    // The child was never shown itself, but it becomes visible along with its parent.
    EXPECT_TRUE(child->IsVisible());
    standard->Show(kSwHide);
    EXPECT_FALSE(standard->IsVisible());
}

// For each depth, a gradient with red x*6, green y*8 and a fixed blue of 0x40 is presented and
// read back; the comparison uses the bitmap's own GetPixelColor, so colour lost to a lower depth
// does not count as an error.
TEST_F(QtWindows, PresentedPixelsReachTheWindow) {
    auto window = Make(kWsCaption | kWsSysMenu, 40, 30);
    window->Show(kSwShowNormal);
    window->FillBackground(0x00FF0000);  // blue as 0x00BBGGRR
    for (int depth : {32, 24, 16, 15, 8}) {
        cBitmap image(40, 30, depth);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) image.SetPixel(x, y, (x * 6) | (y * 8) << 8 | 0x400000);
        // One dirty rectangle covering the whole 40x30 image means the whole picture is copied.
        const cRect all{0, 0, 40, 30};
        window->Present(image, &all, 1);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(window->Grab(pixels, w, h));
        ASSERT_EQ(w, 40);
        ASSERT_EQ(h, 30);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) wrong += pixels[y * 40 + x] != (SwapRedBlue(image.GetPixelColor(x, y)) & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << "depth " << depth;
    }
    // Only dirty rectangles are copied.
    cBitmap white(40, 30, 32);
    white.FillRect(0, 0, 40, 30, 0x00FFFFFF);
    // Only {2, 3, 4, 5} is dirty, so pixel (2,3) turns white while pixel (0,0) keeps the last
    // gradient's red 0, green 0, blue 0x40.
    const cRect one{2, 3, 4, 5};
    window->Present(white, &one, 1);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[3 * 40 + 2], 0xFFFFFFu);
    EXPECT_NE(pixels[0], 0xFFFFFFu);
}

// A 32-bit surface is painted from its own pixels: what was drawn after its last refresh has not
// reached the window, and the window keeps the pixels alive when the surface goes first.
TEST_F(QtWindows, ASurfaceShownFromItsOwnPixels) {
    // The fill is green; then red is drawn without a Present, so the grab still shows green.
    // Presenting only the 10x10 corner and then freeing the surface leaves red at (0,0) and green
    // at (20,20).
    auto window = Make(kWsCaption | kWsSysMenu, 40, 30);
    window->Show(kSwShowNormal);
    auto surface = std::make_unique<cBitmap>(40, 30, 32);
    surface->FillRect(0, 0, 40, 30, 0x0000FF00);
    const cRect all{0, 0, 40, 30};
    window->Present(*surface, &all, 1);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[0], 0x00FF00u);
    surface->FillRect(0, 0, 40, 30, 0x000000FF);  // drawn, not refreshed
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[0], 0x00FF00u);
    const cRect corner{0, 0, 10, 10};
    window->Present(*surface, &corner, 1);
    surface.reset();
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[0], 0xFF0000u);
    EXPECT_EQ(pixels[20 * 40 + 20], 0x00FF00u);
    // A full repaint draws from the pixels the window still holds, which are already all red, so
    // (20,20) now turns red too.
    window->Widget()->repaint();  // an expose paints from the pixels the window still holds
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[20 * 40 + 20], 0xFF0000u);
}

TEST_F(QtWindows, InputBecomesEventRecords) {
    auto window = Make(kWsCaption | kWsSysMenu, 100, 80);
    window->Show(kSwShowNormal);
    QWidget* widget = window->Widget();
    // These clicks and key presses go straight to the widget; they are turned into records only
    // when Drain runs the pump.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 12));
    QTest::mouseClick(widget, Qt::RightButton, Qt::ShiftModifier, QPoint(20, 22));
    QTest::mouseDClick(widget, Qt::MiddleButton, {}, QPoint(5, 6));
    QTest::mouseMove(widget, QPoint(33, 44));
    QTest::keyClick(widget, Qt::Key_A);
    QTest::keyClick(widget, 'B', Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_Backspace);
    // The wheel carries an angle delta of -240 and no pixel delta, and the record is expected to
    // keep -240 as it is.
    QWheelEvent wheel(QPointF(7, 8), widget->mapToGlobal(QPointF(7, 8)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    EXPECT_TRUE(listener.events.empty()) << "nothing reaches the listener outside the pump";
    Drain();

    const auto downs = listener.Of(WindowEventKind::kMouseDown);
    // A click gives one down and one up, and the double click may add downs of its own, so only a
    // lower bound on the count is checked.
    ASSERT_GE(downs.size(), 2u);
    // Buttons are numbered left 1, middle 2, right 3, and the shifted right click records
    // modifiers 1.
    EXPECT_EQ(downs[0].button, 1);
    EXPECT_EQ(downs[0].x, 10);
    EXPECT_EQ(downs[0].y, 12);
    EXPECT_EQ(downs[1].button, 3);
    EXPECT_EQ(downs[1].modifiers, 1u);
    EXPECT_GE(listener.Of(WindowEventKind::kMouseUp).size(), 2u);
    const auto doubles = listener.Of(WindowEventKind::kDoubleClick);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].button, 2);
    const auto moves = listener.Of(WindowEventKind::kMouseMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 33);
    EXPECT_EQ(moves.back().y, 44);

    // The shift key is a key of its own (16), as on Windows.
    const auto keys = listener.Of(WindowEventKind::kKeyDown);
    // There are four downs, A, Shift, B and Backspace, because a key click with Shift presses
    // Shift as a key first; each down has its matching up.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, 65u);
    EXPECT_EQ(keys[1].key, 16u);
    EXPECT_EQ(keys[2].key, 66u);
    EXPECT_EQ(keys[2].modifiers, 1u);
    EXPECT_EQ(keys[3].key, 8u);
    EXPECT_EQ(listener.Of(WindowEventKind::kKeyUp).size(), 4u);
    const auto chars = listener.Of(WindowEventKind::kCharacter);
    // Only three characters arrive: Shift produces none, and Backspace produces character 8.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].character, uint32_t{'a'});
    EXPECT_EQ(chars[1].character, uint32_t{'B'});
    EXPECT_EQ(chars[2].character, 8u);

    const auto wheels = listener.Of(WindowEventKind::kMouseWheel);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].delta, -240);
}

// When the listener refuses, the request is recorded but the widget stays alive. With the close
// box disabled, a close event records no request at all. Once the listener accepts, the window
// records kDestroyed, its widget pointer becomes null, and it reports itself not visible.
TEST_F(QtWindows, CloseRequestsAreAnsweredByTheListener) {
    auto window = Make(kWsCaption | kWsSysMenu);
    window->Show(kSwShowNormal);
    listener.acceptClose = false;
    QCloseEvent refused;
    QApplication::sendEvent(window->Widget(), &refused);
    Drain();
    ASSERT_EQ(listener.Of(WindowEventKind::kCloseRequest).size(), 1u);
    EXPECT_NE(window->Widget(), nullptr);

    window->EnableCloseBox(false);
    EXPECT_FALSE(window->Widget()->windowFlags() & Qt::WindowCloseButtonHint);
    QCloseEvent disabled;
    QApplication::sendEvent(window->Widget(), &disabled);
    Drain();
    EXPECT_EQ(listener.Of(WindowEventKind::kCloseRequest).size(), 1u);

    window->EnableCloseBox(true);
    listener.acceptClose = true;
    QCloseEvent accepted;
    QApplication::sendEvent(window->Widget(), &accepted);
    Drain();
    EXPECT_EQ(listener.Of(WindowEventKind::kCloseRequest).size(), 2u);
    EXPECT_EQ(listener.Of(WindowEventKind::kDestroyed).size(), 1u);
    EXPECT_EQ(window->Widget(), nullptr);
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(QtWindows, ResizesLimitsAndMoves) {
    auto window = Make(kWsCaption | kWsSysMenu | kWsThickFrame, 100, 80);
    window->Show(kSwShowNormal);
    Drain();
    // Records from showing the window are cleared, so only this resize and move are counted.
    listener.events.clear();
    window->SetSizeLimits(50, 40, 120, 90);
    // The requested 300x300 is clamped to the 120x90 maximum set just before, while the position
    // 5,6 is kept.
    window->SetClientRect(5, 6, 300, 300);
    Drain();
    EXPECT_EQ(window->ClientRect(), (cRect{5, 6, 120, 90}));
    const auto sizes = listener.Of(WindowEventKind::kResized);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().width, 120);
    EXPECT_EQ(sizes.back().height, 90);
    const auto moves = listener.Of(WindowEventKind::kMoved);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 5);

    // Without a sizing border the window keeps the size the program gives it.
    auto fixed = Make(kWsCaption | kWsSysMenu, 100, 80);
    fixed->SetClientRect(0, 0, 70, 60);
    EXPECT_EQ(fixed->Widget()->minimumSize(), QSize(70, 60));
    EXPECT_EQ(fixed->Widget()->maximumSize(), QSize(70, 60));
}

TEST_F(QtWindows, FullScreenScalesThePictureAndMapsTheMouseBack) {
    auto window = Make(kWsCaption | kWsSysMenu, 80, 40);
    window->Show(kSwShowNormal);
    window->FillBackground(0x00FFFFFF);
    Drain();
    listener.events.clear();
    // Full screen scales the 80x40 picture rather than resizing it, so no kResized record appears
    // and ClientRect keeps a width of 80.
    window->SetFullScreen(true);
    Drain();
    EXPECT_TRUE(listener.Of(WindowEventKind::kResized).empty()) << "the picture keeps its size";
    EXPECT_EQ(window->ClientRect().w, 80);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(w, System().ScreenWidth());
    EXPECT_EQ(h, System().ScreenHeight());
    const QRect target = window->Widget()->PictureRect();
    // This equality means width:height stays 80:40, that is 2:1.
    EXPECT_EQ(target.width() * 40, target.height() * 80) << "the aspect is kept";
    EXPECT_EQ(pixels[static_cast<size_t>(target.center().y()) * w + target.center().x()], 0xFFFFFFu);
    // Pixel (0,0) is white only when the picture starts at the top-left corner; otherwise it lies
    // in a black bar.
    EXPECT_EQ(pixels[0], target.topLeft() == QPoint(0, 0) ? 0xFFFFFFu : 0u);

    // A click at the top middle of the scaled picture maps back to client (40, 0), half of the
    // 80-pixel width.
    QTest::mouseClick(window->Widget(), Qt::LeftButton, {}, target.topLeft() + QPoint(target.width() / 2, 0));
    Drain();
    const auto downs = listener.Of(WindowEventKind::kMouseDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, 40);
    EXPECT_EQ(downs[0].y, 0);

    window->SetFullScreen(false);
    Drain();
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 40);
}

// With vertical sync on, Present only marks a frame pending; the loop pumps for up to 100 waits of
// 5 ms until Qt's update request paints it. Sync is switched off at the end so later tests present
// at once.
TEST_F(QtWindows, VerticalSyncPaintsWhenQtAsksForTheNextFrame) {
    auto window = Make(kWsCaption | kWsSysMenu, 32, 16);
    window->Show(kSwShowNormal);
    Drain();
    System().SetVerticalSync(true);
    cBitmap image(32, 16, 32);
    image.FillRect(0, 0, 32, 16, 0x00FFFFFF);
    const cRect all{0, 0, 32, 16};
    window->Present(image, &all, 1);
    EXPECT_TRUE(window->FramePending()) << "the frame waits for Qt's update request";
    for (int i = 0; i < 100 && window->FramePending(); ++i) platform.eventPump->WaitForInput(5);
    EXPECT_FALSE(window->FramePending());
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->Grab(pixels, w, h));
    EXPECT_EQ(pixels[5], 0xFFFFFFu);
    System().SetVerticalSync(false);
}

TEST_F(QtWindows, ShapesCursorsIconsAndCapture) {
    auto window = Make(kWsCaption | kWsSysMenu, 40, 30);
    window->Show(kSwShowNormal);
    QWidget* widget = window->Widget();
    // The window mask becomes the union of the rectangles, and an empty list removes the mask.
    window->SetShape({{0, 0, 10, 10}, {20, 5, 5, 5}});
    EXPECT_EQ(widget->mask(), QRegion(0, 0, 10, 10) + QRegion(20, 5, 5, 5));
    window->SetShape({});
    EXPECT_TRUE(widget->mask().isEmpty());
    window->SetCursor(SystemCursor::kCross);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
    cBitmap image(8, 8, 32);
    image.FillRect(0, 0, 8, 8, 0x00FF00FF);
    image.FillRect(0, 0, 4, 8, 0x00000000);
    // The hot spot (3, 4) must survive into the bitmap cursor Qt builds.
    window->SetCursorImage(image, 0x00FF00FF, 3, 4);
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(3, 4));
    window->SetIcon(image, 16);
    window->SetIcon(image, 32);
    EXPECT_FALSE(widget->windowIcon().isNull());
    window->CaptureMouse(true);
    EXPECT_TRUE(window->HasMouseCapture());
    window->CaptureMouse(false);
    EXPECT_FALSE(window->HasMouseCapture());
    window->Flash(true);  // asks for attention; nothing to see off screen
    int x = 3, y = 4;
    // Converting to screen coordinates and back must return the same point, 3,4.
    window->ClientToScreen(x, y);
    window->ScreenToClient(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    cBitmap screen(16, 16, 32);
    // The captured pixels are not checked, because the offscreen platform may or may not provide
    // any.
    System().CaptureScreen(screen, 0, 0);  // off screen it may or may not hand out pixels
}

// The count starts at 0 and each call moves it by one: -1, -2, -1, 0. A blank override cursor
// stays in place while the count is below zero and is removed once it is back at 0.
TEST_F(QtWindows, CursorShowCountHidesAtBelowZero) {
    EXPECT_EQ(System().ShowCursor(false), -1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(System().ShowCursor(false), -2);
    EXPECT_EQ(System().ShowCursor(true), -1);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(System().ShowCursor(true), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtWindows, DroppedFilesArriveTogetherWithTheDropPoint) {
    auto window = Make(kWsCaption | kWsSysMenu);
    window->Show(kSwShowNormal);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b c.png"),
                  QUrl::fromLocalFile("/tmp/d"), QUrl("https://example.com/x")});
    // Enter is sent before drop, as in a real drag, so the window can accept the drag before the
    // drop arrives.
    auto dragAndDrop = [&] {
        QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->Widget(), &enter);
        QDropEvent drop(QPointF(3, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->Widget(), &drop);
    };
    dragAndDrop();
    Drain();
    EXPECT_TRUE(listener.Of(WindowEventKind::kDropFiles).empty()) << "drops are off by default";

    window->AcceptDrops(true);
    dragAndDrop();
    Drain();
    const auto drops = listener.Of(WindowEventKind::kDropFiles);
    ASSERT_EQ(drops.size(), 1u);
    // The https URL is left out, the local paths keep their order, and the space in a name is
    // kept.
    EXPECT_EQ(drops[0].files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.png", "/tmp/d"}));
    EXPECT_EQ(drops[0].x, 3);
    EXPECT_EQ(drops[0].y, 4);
}

TEST_F(QtWindows, IdleWaitWakesOnInput) {
    auto window = Make(kWsCaption | kWsSysMenu);
    window->Show(kSwShowNormal);
    Drain();
    QWidget* widget = window->Widget();
    // The key press arrives 20 ms into the wait, so WaitForInput(5000) should return long before
    // its limit with a record pending.
    QTimer::singleShot(20, widget, [widget] { QTest::keyClick(widget, Qt::Key_X); });
    const auto start = std::chrono::steady_clock::now();
    platform.eventPump->WaitForInput(5000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(platform.eventPump->HasPending());
    EXPECT_LT(waited, std::chrono::seconds(4)) << "the wait ends with the input, not with the time";
    // Without input it sleeps its time.
    Drain();
    const auto idle = std::chrono::steady_clock::now();
    platform.eventPump->WaitForInput(30);
    // A 30 ms wait with no input must take at least 25 ms; the 5 ms of slack allows for timer
    // granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - idle, std::chrono::milliseconds(25));
}

TEST_F(QtWindows, ScreenModesComeFromTheScreens) {
    const auto modes = System().ScreenModes();
    ASSERT_FALSE(modes.empty());
    // The first mode listed is the current screen's width and depth.
    EXPECT_EQ(modes[0].width, System().ScreenWidth());
    EXPECT_EQ(modes[0].depth, System().ScreenDepth());
    EXPECT_TRUE(System().Offscreen());
}

TEST(QtMessageBoxesOffscreen, AnswerTheDefaultButton) {
    QtMessageBoxes boxes(true);
    // An unseen box answers with its default button: type 0 gives 1, type 4 gives 6, and adding
    // 0x100 selects the second button, which gives 7. A default flag that points past the box's
    // buttons falls back to the first.
    EXPECT_EQ(boxes.Show("text", "caption", 0), 1);
    EXPECT_EQ(boxes.Show("text", "caption", 4), 6);           // Yes No
    EXPECT_EQ(boxes.Show("text", "caption", 4 | 0x100), 7);   // second button
    EXPECT_EQ(boxes.Show("text", "caption", 0x200), 1);       // a third button it does not have
    // What nobody sees is said on standard error, in the terminal's UTF-8.
    ::testing::internal::CaptureStderr();
    // The literal is split so that the escape ends before the following 'e', which would otherwise
    // be read as another hex digit of the same escape. The caption, a colon and the text,
    // converted from the program's code page to UTF-8, are written to standard error on one line.
    boxes.Show("Donn\xE9" "es \x80", "Caf\xE9", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Café: Données €\n");
}

}  // namespace
}  // namespace kestrel
