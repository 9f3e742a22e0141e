// Window and Display through the real pipeline on the headless window system: creation and its
// defaults, the style of each window kind, events reaching handlers, closing, modality, size
// limits, line input, the pixels that reach the window, and Display's answers.
#include <gtest/gtest.h>

#include "classes/windows/window_script.h"
#include "graphics/pixel.h"
#include "platform/headless/headless.h"

namespace kestrel {
namespace {

using test::AtPhase;
using test::Event;
using test::Int;
using test::RunWindows;
using test::Windows;

// Each test builds its own headless platform, and every script the test runs shares it. The
// helpers cast the platform's window system and native windows down to their headless types. That
// cast only holds because the platform came from MakeHeadlessPlatform, and it gives the tests
// hooks the generic interfaces lack: injecting events, reading pixels, frames, shapes and cursors.
class HeadlessWindowScripts : public ::testing::Test {
protected:
    // The second argument sets the screen depth that new surfaces take. With 32 here,
    // NewWindowHasTheDefaults expects depth 32 and Display reports a mode depth of 32.
    HeadlessWindowScripts() : platform(MakeHeadlessPlatform(true, 32)) {}
    HeadlessWindowSystem& System() { return static_cast<HeadlessWindowSystem&>(*platform.windows); }
    HeadlessNativeWindow& NativeOf(CIWindow* w) { return *static_cast<HeadlessNativeWindow*>(w->Native()); }
    // A step that injects an event into the n-th window (oldest first) at a phase.
    test::Step Inject(int phase, WindowEvent e, size_t window = 0) {
        // The window list is looked up when the step runs, not when it is built, because the
        // windows only exist once the script has made them. `at` throws if the script made fewer
        // windows than `window` needs. Every step finishes in one turn, so several injections at
        // the same phase arrive one per turn, in list order.
        return AtPhase(phase, [this, e, window](CInterpretor& x) { System().Inject(Windows(x).at(window)->Native(), e); });
    }
    // Tests that run several scripts reuse this one platform, so what one run leaves in the
    // headless window system is still there when the next run starts.
    Platform platform;
};

TEST_F(HeadlessWindowScripts, NewWindowHasTheDefaults) {
    // These locals are filled by the atEnd callback, which sees the interpreter's objects before
    // RunWindows returns.
    uint32_t style = 0;
    cRect client;
    const auto outcome = RunWindows(
        "w = New Window(); x = w.GetX(); y = w.GetY(); wd = w.GetWidth(); ht = w.GetHeight();"
        "d = w.GetDepth(); pw = w.GetPixelWidth(); st = w.HasAttribute(Window.STANDARD); v1 = w.IsVisible();"
        "Program.Wait(100); v2 = w.IsVisible(); bg = w.GetBackgroundColor(); Write(\"default object\");",
        {"x", "y", "wd", "ht", "d", "pw", "st", "v1", "v2", "bg"}, platform, {}, [&](CInterpretor& x) {
            // A failed ASSERT inside the callback only leaves the callback. Style and client then
            // keep their zero values, and the checks below report that.
            ASSERT_EQ(Windows(x).size(), 1u);
            // The first window made becomes the interpreter's current window.
            EXPECT_EQ(x.CurrentWindow(), Windows(x)[0]);
            style = Windows(x)[0]->Style();
            client = Windows(x)[0]->Native()->ClientRect();
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // The position matches centring 640 × 480 on the 1024 × 768 mode that Display reports: (1024 −
    // 640) / 2 = 192 and (768 − 480) / 2 = 144. v1 is 0 and v2 is 1 because a new window only
    // shows after Program.Wait lets the run loop turn. Int renders colours the way the globals
    // hold them, as signed 32-bit integers.
    const std::map<std::string, std::string> expected = {
        {"x", "192"}, {"y", "144"}, {"wd", "640"}, {"ht", "480"}, {"d", "32"}, {"pw", "640"},
        {"st", "1"},  {"v1", "0"},  {"v2", "1"},   {"bg", Int(0xFFFFFF)}};
    // The name streamed after the check says which global differed.
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
    EXPECT_EQ(style & kWsCaption, kWsCaption);
    EXPECT_TRUE(style & kWsSysMenu);
    EXPECT_TRUE(style & kWsPopup);
    EXPECT_FALSE(style & kWsThickFrame);
    // Frames are not simulated in this test, so the client rectangle coincides with the window's
    // own position and size.
    EXPECT_EQ(client, (cRect{192, 144, 640, 480}));
}

// This test makes its own 16-bit platform in place of the fixture's 32-bit one.
TEST_F(HeadlessWindowScripts, TheSurfaceHasTheScreensDepth) {
    Platform sixteen = MakeHeadlessPlatform(true, 16);
    const auto outcome = RunWindows("w = New Window(); d = w.GetDepth(); e = New Window(10, 10, 0, 0, 0, 24).GetDepth();",
                                    {"d", "e"}, sixteen);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // A window with no depth takes the screen's 16 bits. The second window asks for 24 as its
    // sixth number, and its surface keeps 24 even on a 16-bit screen.
    EXPECT_EQ(outcome.globals.at("d"), "16");
    EXPECT_EQ(outcome.globals.at("e"), "24");
}

// With simulated frames, GetTopBorderSize reports the frame above the client area. That is 22 with
// a caption (3 + 19), 23 for a resizable caption, 1 with a border alone and 0 with no frame.
TEST_F(HeadlessWindowScripts, WindowKindsComposeTheirStyles) {
    System().SimulateFrames(true);
    struct Case {
        std::string args;
        // All `has` bits must be set, no `lacks` bit may be set, and all `exHas` extended bits
        // must be set. A zero in any field checks nothing.
        uint32_t has, lacks, exHas;
        int top;  // top frame: 22 with a caption, 0 without
    };
    // A title given together with NOCAPTION still yields a caption and a 22-pixel top, while
    // NOCAPTION alone leaves a popup with no top frame.
    const Case cases[] = {
        {"", kWsCaption | kWsBorder | kWsSysMenu | kWsPopup | kWsClipChildren, kWsThickFrame, 0, 22},
        {"Window.GAME", kWsPopup | kWsClipChildren, kWsCaption | kWsBorder | kWsSysMenu, 0, 0},
        {"Window.GAME, Window.STANDARD", kWsPopup, kWsCaption | kWsBorder, 0, 0},
        {"\"Title\", Window.NOCAPTION", kWsCaption, 0, 0, 22},
        {"Window.NOCAPTION", kWsPopup, kWsCaption, 0, 0},  // the caption bits hold the border
        {"Window.DIALOG", kWsCaption | kWsSysMenu, kWsThickFrame, kWsExDlgModalFrame | kWsExControlParent, 22},
        {"Window.DIALOG, Window.RESIZABLE", kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox, 0, kWsExDlgModalFrame, 23},
        {"Window.TOOL", kWsBorder | kWsPopup, 0, kWsExToolWindow, 22},
        {"Window.RESIZABLE", kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox, 0, 0, 23},
        {"Window.NOSYSMENU, Window.MINIMIZEBOX", kWsCaption | kWsMinimizeBox, kWsSysMenu, 0, 22},
        {"Window.MESSAGEBOX", kWsCaption | kWsSysMenu | kWsPopup, 0, 0, 22},
        {"Window.NOCAPTION, Window.BORDER", kWsBorder, kWsDlgFrame, 0, 1},
    };
    // Each case is a separate run on the same platform. SCOPED_TRACE tags any failure with the
    // arguments that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        uint32_t style = 0, ex = 0;
        const auto outcome = RunWindows("w = New Window(" + c.args + "); t = w.GetTopBorderSize();", {"t"}, platform, {},
                                        [&](CInterpretor& x) {
                                            style = Windows(x)[0]->Style();
                                            ex = Windows(x)[0]->ExStyle();
                                        });
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        // std::hex prints the whole style word in hex on a failure, so the extra or missing bits
        // can be read off it.
        EXPECT_EQ(style & c.has, c.has) << std::hex << style;
        EXPECT_EQ(style & c.lacks, 0u) << std::hex << style;
        EXPECT_EQ(ex & c.exHas, c.exHas) << std::hex << ex;
        EXPECT_EQ(outcome.globals.at("t"), std::to_string(c.top));
    }
    // Dialogs without a colour take the button face; hidden and maximised windows show so.
    const auto outcome = RunWindows(
        "d = New Window(Window.DIALOG); c = d.GetBackColor(); h = New Window(Window.HIDDEN);"
        "m = New Window(Window.MAXIMIZED); Program.Wait(100); hv = h.IsVisible(); mm = m.IsMaximized();"
        "r = New Window(10, 10, 0, 0, 0xFF0000).GetBackColor();",
        {"c", "hv", "mm", "r"}, platform);
    // The last window passes 0xFF0000 as its fifth number, and GetBackColor returns it unchanged,
    // unlike the dialog's default.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("c"), Int(0xF0F0F0));
    EXPECT_EQ(outcome.globals.at("hv"), "0");
    EXPECT_EQ(outcome.globals.at("mm"), "1");
    EXPECT_EQ(outcome.globals.at("r"), Int(0xFF0000));
}

// Only the run's result code is compared. Each script is expected to stop with the code on its
// row, not to end normally.
TEST_F(HeadlessWindowScripts, CreationArgumentErrors) {
    struct Case {
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"w = New Window(1, 2, 3, 4, 5, 6, 7);", 14},           // a third extra number
        {"w = New Window(\"a\", \"b\");", 14},                   // a second text
        {"a = New Window(); w = New Window(a, a);", 14},           // a second parent
        {"w = New Window(0xAAD20010);", 14},                     // a kind beyond the table
        {"w = New Window(\"a\", 1, 2, 3, 4, 5, 6, \"x\");", 14},
        {"w = New Window(Window.NOSURFACE); w.Write(\"x\"); w.Line(0, 0, 5, 5); s = w.GetSurface();", 10},
        {"w = New Window(); w.SetAutoClose(2);", 14},
        {"w = New Window(); w.EnableDropFile(2);", 14},
        {"w = New Window(); w.EnableDropFile(\"a\");", 14},
        {"w = New Window(); w.Center(\"a\");", 14},
        {"w = New Window(); w.DoModal();", 105},
        {"w = New Window(); w.GetXScreen();", 14},
        {"w = New Window(); w.Show(2);", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // No globals are named, so the outcome is read for its code alone.
        EXPECT_EQ(RunWindows(c.script, {}, platform).code, c.code);
    }
}

// All fourteen steps wait for phase 1, then inject one event per turn in this order. The script's
// one-second wait leaves room for all of them.
TEST_F(HeadlessWindowScripts, EventsReachTheirHandlers) {
    std::vector<test::Step> steps = {
        Inject(1, Event(WindowEventKind::kMouseDown, 10, 20, 1)),
        Inject(1, Event(WindowEventKind::kMouseUp, 11, 21, 3)),
        Inject(1, Event(WindowEventKind::kDoubleClick, 12, 22, 2)),
        Inject(1, Event(WindowEventKind::kMouseMove, -5, 6)),
        Inject(1, [] { auto e = Event(WindowEventKind::kMouseWheel); e.delta = -240; return e; }()),
        Inject(1, [] { auto e = Event(WindowEventKind::kKeyDown); e.key = 65; e.modifiers = 3; return e; }()),
        Inject(1, [] { auto e = Event(WindowEventKind::kKeyUp); e.key = 65; return e; }()),
        Inject(1, [] { auto e = Event(WindowEventKind::kResized); e.width = 300; e.height = 200; return e; }()),
        Inject(1, Event(WindowEventKind::kMoved, 50, 60)),
        Inject(1, Event(WindowEventKind::kMinimized)),
        Inject(1, Event(WindowEventKind::kMaximized)),
        Inject(1, Event(WindowEventKind::kFocusIn)),
        Inject(1, Event(WindowEventKind::kFocusOut)),
        Inject(1, [] { auto e = Event(WindowEventKind::kDisplayChange, 16); e.width = 800; e.height = 600; return e; }()),
    };
    // Every global a handler writes starts at 0, so a handler that never ran shows as 0 rather
    // than as a missing global. HDisp packs the depth and width into one number: 16 × 10000 + 800
    // = 160800.
    const auto outcome = RunWindows(
        "w = New Window();"
        "Function HDown(win, px, py, pb) { downs = downs + 1; dx = px; dy = py; db = pb; same = win == w; }"
        "Function HUp(win, px, py, pb) { ub = pb; }"
        "Function HDbl(win, px, py, pb) { dbl = pb; }"
        "Function HMv(win, px, py) { mx = px; my = py; }"
        "Function HWheel(win, d) { wheel = d; }"
        "Function HKeyDown(win, k, f) { key = k; flags = f; }"
        "Function HKeyUp(win, k, f) { keyUp = k; }"
        "Function HSize(win, sw, sh) { sizeW = sw; sizeH = sh; }"
        "Function HMoved(win, px, py) { moveX = px; moveY = py; }"
        "Function HMini(win) { mins = 1; }"
        "Function HMaxi(win) { maxs = 1; }"
        "Function HFocus(win) { focus = 1; }"
        "Function HKill(win) { kill = 1; }"
        "Function HDisp(win, bits, sw, sh) { disp = bits * 10000 + sw; }"
        "downs = 0; dx = 0; dy = 0; db = 0; same = 0; ub = 0; dbl = 0; mx = 0; my = 0; wheel = 0; key = 0;"
        "flags = 0; keyUp = 0; sizeW = 0; sizeH = 0; moveX = 0; moveY = 0; mins = 0; maxs = 0; focus = 0; kill = 0;"
        "disp = 0; w.OnMouseDown = HDown; w.OnMouseUp = HUp; w.OnDblClick = HDbl; w.OnMouseMove = HMv;"
        "w.OnMouseWheel = HWheel; w.OnKeyDown = HKeyDown; w.OnKeyUp = HKeyUp; w.OnSize = HSize; w.OnMove = HMoved;"
        "w.OnMinimize = HMini; w.OnMaximize = HMaxi; w.OnSetFocus = HFocus; w.OnKillFocus = HKill;"
        "w.OnDisplayChange = HDisp;"
        "phase = 1; Program.Wait(1000); width = w.GetWidth(); surfaceWidth = w.GetPixelWidth(); x = w.GetX();",
        {"downs", "dx", "dy", "db", "same", "ub", "dbl", "mx", "my", "wheel", "key", "flags", "keyUp", "sizeW",
         "sizeH", "moveX", "moveY", "mins", "maxs", "focus", "kill", "disp", "width", "surfaceWidth", "x"},
        platform, steps);
    // The button arrives at the handlers as the constants below, not as the raw 1, 3 and 2 that
    // were injected. The resize to 300 × 200 also resizes the surface, and the move sets the
    // window's x to 50.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::map<std::string, std::string> expected = {
        {"downs", "1"},         {"dx", "10"},       {"dy", "20"},      {"db", Int(0x89AF0001)}, {"same", "1"},
        {"ub", Int(0x89AF0003)}, {"dbl", Int(0x89AF0002)}, {"mx", "-5"}, {"my", "6"},        {"wheel", "-240"},
        {"key", "65"},          {"flags", "3"},     {"keyUp", "65"},   {"sizeW", "300"},       {"sizeH", "200"},
        {"moveX", "50"},        {"moveY", "60"},    {"mins", "1"},     {"maxs", "1"},          {"focus", "1"},
        {"kill", "1"},          {"disp", "160800"}, {"width", "300"},  {"surfaceWidth", "300"}, {"x", "50"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
}

// The same script runs twice. The AUTO marker is either dropped, keeping the default auto close,
// or replaced by SetAutoClose(0).
TEST_F(HeadlessWindowScripts, CloseBoxWithAndWithoutAutoClose) {
    // Without auto close the close box only tells the script; with it, the handler runs while
    // the window still exists, the window goes, and a top-level window closed so ends the program.
    const char* script =
        "w = New Window(); Function HC(win) { closes = closes + 1; seen = win.GetWidth(); } closes = 0; seen = 0;"
        "after = 0; w.OnClose = HC; AUTO phase = 1; Program.Wait(500); after = 1; gone = w == 0;";
    for (bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose);
        std::string text = script;
        text.replace(text.find("AUTO"), 4, autoClose ? "" : "w.SetAutoClose(0);");
        // 99 can't be a real window count, so a callback that never ran fails the check below.
        size_t windowsAtEnd = 99;
        const auto outcome = RunWindows(text, {"closes", "seen", "after", "gone"}, platform,
                                        {Inject(1, Event(WindowEventKind::kCloseRequest))},
                                        [&](CInterpretor&) { windowsAtEnd = System().Windows().size(); });
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(outcome.globals.at("closes"), "1");
        EXPECT_EQ(outcome.globals.at("seen"), "640");
        // With auto close, closing the only top-level window ends the program inside Program.Wait,
        // so `after = 1` never runs.
        EXPECT_EQ(outcome.globals.at("after"), autoClose ? "0" : "1");
        EXPECT_EQ(windowsAtEnd, autoClose ? 0u : 1u);
    }
    // An owned window closed by the user goes alone; the program goes on.
    const auto owned = RunWindows(
        "a = New Window(); b = New Window(a, Window.FAKECHILD); phase = 1; Program.Wait(300); gb = b == 0; ga = a == 0;",
        {"ga", "gb"}, platform, {Inject(1, Event(WindowEventKind::kCloseRequest), 1)});
    ASSERT_EQ(owned.code, 0) << owned.message;
    EXPECT_EQ(owned.globals.at("gb"), "1");
    EXPECT_EQ(owned.globals.at("ga"), "0");
    // A window the host destroys takes its object and the objects inside it along.
    const auto outcome = RunWindows(
        "a = New Window(); b = New Window(20, 20, a); phase = 1; Program.Wait(300); after = 1;", {"after"}, platform,
        {AtPhase(1, [this](CInterpretor& x) { NativeOf(Windows(x)[0]).DestroyByHost(); })},
        [&](CInterpretor& x) { EXPECT_TRUE(Windows(x).empty()); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // The program ends during the wait, so `after` is never assigned and its global reads as
    // absent.
    EXPECT_EQ(outcome.globals.at("after"), "absent");
}

// While b is modal, a click and a close request on a are swallowed, and a click on b counts. The
// fourth step keeps returning false until the pixel drawn on a reaches a's native window. That
// holds back the phase-2 click, which must only arrive after EndModal.
TEST_F(HeadlessWindowScripts, AModalWindowSwallowsClicksElsewhereWhileTheOthersStillRepaint) {
    uint32_t repainted = 0;
    const auto fixed = RunWindows(
        "a = New Window(\"A\", 200, 100); b = New Window(\"B\", 100, 50, a, Window.FAKECHILD);"
        "Function HDown(win, px, py, pb) { If (win == a) aClicks = aClicks + 1; Else bClicks = bClicks + 1; }"
        "a.OnMouseDown = HDown; b.OnMouseDown = HDown; aClicks = 0; bClicks = 0;"
        "Function HClose(win) { closes = closes + 1; } a.OnClose = HClose; closes = 0;"
        "b.DoModal(); a.SetPixel(5, 5, 0xFF0000); phase = 1; Program.Wait(300); clicksWhileModal = aClicks;"
        "b.EndModal(); phase = 2; Program.Wait(300);",
        {"aClicks", "bClicks", "closes", "clicksWhileModal"}, platform,
        {Inject(1, Event(WindowEventKind::kMouseDown, 1, 1, 1), 0), Inject(1, Event(WindowEventKind::kCloseRequest), 0),
         Inject(1, Event(WindowEventKind::kMouseDown, 1, 1, 1), 1),
         [&](CInterpretor& x) {
             // Waits for the refresh that presents the pixel drawn while the other window is modal.
             if (test::Global(x, "phase") != 1) return false;
             // This reads the native window's pixel, not the surface's, so a match shows that a
             // was refreshed while b was modal.
             repainted = NativeOf(Windows(x)[0]).PixelAt(5, 5);
             return repainted == 0xFF0000u;
         },
         Inject(2, Event(WindowEventKind::kMouseDown, 1, 1, 1), 0)});
    ASSERT_EQ(fixed.code, 0) << fixed.message;
    EXPECT_EQ(fixed.globals.at("clicksWhileModal"), "0");
    EXPECT_EQ(fixed.globals.at("bClicks"), "1");
    EXPECT_EQ(fixed.globals.at("closes"), "0");
    // The only click on a that counts is the phase-2 one, injected after EndModal.
    EXPECT_EQ(fixed.globals.at("aClicks"), "1") << "after EndModal the click counts";
    EXPECT_EQ(repainted, 0xFF0000u) << "the window under the modal one still repaints";
}

// Limits apply to the outer size, and the client is smaller by the frame. A 200 × 100 maximum
// gives a client of 200 − 6 = 194 by 100 − 22 − 3 = 75. After the swap, 400 × 300 becomes the
// maximum, giving 394 × 275. The minimum of 400 × 300 does not shrink the 640-wide window, so `a`
// stays 640.
TEST_F(HeadlessWindowScripts, SizeLimitsAreOuterSizes) {
    System().SimulateFrames(true);  // a caption: 3 + 19 above, 3 on the other sides
    cRect client;
    const auto outcome = RunWindows(
        "w = New Window(); w.SetMinSize(400, 300); a = w.GetWidth(); v = New Window(); v.SetMaxSize(200, 100);"
        "Program.Wait(100); b = v.GetWidth(); c = v.GetHeight(); s = v.GetPixelWidth();"
        // A maximum below the minimum swaps places with it: 400 × 300 outside at most.
        "w.SetMaxSize(200, 100); d = w.GetWidth(); e = w.GetHeight(); w.SetMinSize(-1, 500); f = w.GetHeight();",
        {"a", "b", "c", "s", "d", "e", "f"}, platform, {},
        [&](CInterpretor& x) { client = Windows(x)[1]->Native()->ClientRect(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::map<std::string, std::string> expected = {{"a", "640"}, {"b", "194"}, {"c", "75"}, {"s", "194"},
                                                         {"d", "394"}, {"e", "275"}, {"f", "275"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
    // Windows(x)[1] is v, the second window made, and its native client width agrees with the 194
    // the script read.
    EXPECT_EQ(client.w, 194);
}

// The third name is 300 characters long and still yields its own event. `pos` packs the drop point
// as 7 × 100 + 8 = 708.
TEST_F(HeadlessWindowScripts, DroppedFilesPostOneEventEach) {
    WindowEvent drop = Event(WindowEventKind::kDropFiles, 7, 8);
    drop.files = {"/tmp/one.txt", "/tmp/two.png", std::string(300, 'x')};
    bool accepting = false;
    const auto outcome = RunWindows(
        "w = New Window(); Function HD(win, name, px, py) { n = n + 1; names = names + name + \";\"; pos = px * 100 + py; }"
        "n = 0; pos = 0; names = \"\"; w.OnDropFile = HD; w.EnableDropFile(); phase = 1; Program.Wait(300);",
        {"n", "pos"}, platform,
        {Inject(1, drop), AtPhase(1, [&](CInterpretor& x) { accepting = NativeOf(Windows(x)[0]).AcceptsDrops(); })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("n"), "3");
    EXPECT_EQ(outcome.globals.at("pos"), "708");
    EXPECT_TRUE(accepting);
}

TEST_F(HeadlessWindowScripts, WhatIsDrawnReachesTheWindow) {
    // −1 stays only if the end callback never ran. Otherwise it holds the number of pixels that
    // differ.
    int wrong = -1;
    const auto outcome = RunWindows(
        "w = New Window(100, 80); w.SetPenColor(0xFF0000); w.SetFillColor(0x0000FF); w.Rectangle(10, 10, 50, 40);"
        "w.SetPixel(70, 70, 0x00FF00); w.Line(0, 79, 99, 0); Program.Wait(200);",
        {}, platform, {}, [&](CInterpretor& x) {
            CIWindow* w = Windows(x)[0];
            HeadlessNativeWindow& native = NativeOf(w);
            cBitmap& pixels = *w->Surface()->Pixels();
            wrong = 0;
            for (int y = 0; y < 80; ++y)
                for (int xx = 0; xx < 100; ++xx) wrong += native.PixelAt(xx, y) != SwapRedBlue(pixels.GetPixelColor(xx, y));
            EXPECT_EQ(native.PixelAt(70, 70), 0x00FF00u);
            // The point (20, 20) lies inside the filled rectangle and off the line, so it carries
            // the blue fill colour.
            EXPECT_EQ(native.PixelAt(20, 20), 0x0000FFu);
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(wrong, 0);
}

TEST_F(HeadlessWindowScripts, LineInputCollectsTypedCharacters) {
    // Each byte of the text becomes one character event at the given phase, delivered one per
    // turn.
    auto chars = [this](int phase, std::string text) {
        std::vector<test::Step> steps;
        for (char c : text) {
            WindowEvent e = Event(WindowEventKind::kCharacter);
            e.character = static_cast<uint8_t>(c);
            steps.push_back(Inject(phase, e));
        }
        return steps;
    };
    const auto outcome = RunWindows("w = New Window(); phase = 1; t = w.Input(\"Name: \"); x = w.GetXPos();", {"t", "x"},
                                    platform, chars(1, "ab\bc\x01\r"));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // The backspace removes the b, the control byte is not kept, and the carriage return ends the
    // input, leaving 'ac'.
    EXPECT_EQ(outcome.globals.at("t"), "'ac'");
    // A second input while one runs raises 67.
    WindowEvent key = Event(WindowEventKind::kKeyDown);
    key.key = 13;
    // An empty text gives an empty list, so the only step is the Enter key-down.
    auto steps = chars(1, "");
    steps.push_back(Inject(1, key));
    const auto nested = RunWindows(
        "w = New Window(); Function HK(win, k, f) { win.Input(); } w.OnKeyDown = HK; phase = 1; t = w.Input();", {},
        platform, steps);
    // The key handler calls Input while the first Input is still waiting, and the run stops with
    // 67.
    EXPECT_EQ(nested.code, 67);
}

// Hide takes effect at the next refresh, so v1 is still 1 right after it and v2 is 0 after a wait.
// Show(1) takes effect at once, so v3 is 1. SetPosition(50) moves only x, so y keeps the centred
// 334, from (768 − 100) / 2. SetSize(60) changes only the width. Center then gives x = (1024 − 60)
// / 2 = 482.
TEST_F(HeadlessWindowScripts, CommonMembersApplyAtTheNextRefresh) {
    cRect client;
    const auto outcome = RunWindows(
        "w = New Window(100, 100); Program.Wait(100); w.Show(); w.Hide(); v1 = w.IsVisible(); Program.Wait(100);"
        "v2 = w.IsVisible(); w.Show(1); v3 = w.IsVisible(); w.SetPosition(50); Program.Wait(100); px = w.GetX();"
        "py = w.GetY(); w.SetColor(255, 0, 0); c1 = w.GetColor(); w.SetColor(0x00FF00); c2 = w.GetColor();"
        "w.Line(0, 0, 5, 0); p = w.GetPixel(2, 0); w.SetSize(60); sw = w.GetWidth(); sh = w.GetPixelHeight();"
        "w.Center(); Program.Wait(100); cx = w.GetX(); cy = w.GetY(); w.SetText(\"T\"); t = w.GetText();"
        "w.SetPrivateData(\"data\"); pd = w.GetPrivateData(); w.Disable(); e = w.IsEnabled();"
        "parent = w.GetParentWindow(); hs = w.HasAttribute(Window.BORDER);",
        {"v1", "v2", "v3", "px", "py", "c1", "c2", "p", "sw", "sh", "cx", "cy", "t", "pd", "e", "parent", "hs"},
        platform, {}, [&](CInterpretor& x) { client = Windows(x)[0]->Native()->ClientRect(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // SetColor accepts separate red, green and blue components or one packed value, and the line
    // drawn afterwards uses the last colour set.
    const std::map<std::string, std::string> expected = {
        {"v1", "1"},  {"v2", "0"},   {"v3", "1"},   {"px", "50"},   {"py", "334"},        {"c1", Int(0xFF0000)},
        {"c2", Int(0x00FF00)}, {"p", Int(0x00FF00)}, {"sw", "60"}, {"sh", "100"}, {"cx", "482"},
        {"cy", "334"}, {"t", "'T'"}, {"pd", "'data'"}, {"e", "0"}, {"parent", "0"}, {"hs", "1"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
    EXPECT_EQ(client, (cRect{482, 334, 60, 100}));
}

// Deleting a also takes b, which was made inside it. The window made afterwards is the only one
// left, both as a native window and as a script object.
TEST_F(HeadlessWindowScripts, DeletingAWindowTakesItsChildWindowsAlong) {
    const auto outcome = RunWindows(
        "a = New Window(); b = New Window(50, 50, a); s = a.GetSurface(); Delete a; ga = a == 0; gb = b == 0;"
        "c = New Window(); cur = c.GetWidth();",
        {"ga", "gb"}, platform, {}, [&](CInterpretor& x) {
            EXPECT_EQ(System().Windows().size(), 1u);
            EXPECT_EQ(Windows(x).size(), 1u);
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("ga"), "1");
    EXPECT_EQ(outcome.globals.at("gb"), "1");
}

// In full screen the window's own size stays 100, while the native window grabs at the screen
// width of 1024. SetFullScreenMode(200, 100) resizes the surface to 200.
TEST_F(HeadlessWindowScripts, FullScreenShowsThePictureScaled) {
    bool full = false;
    int grabbedWidth = 0;
    const auto outcome = RunWindows(
        "w = New Window(100, 50); w.SetFullScreenMode(); Program.Wait(100); a = w.GetWidth(); phase = 1;"
        "Program.Wait(100); w.SetWindowedMode(); b = w.GetWidth(); w.SetFullScreenMode(200, 100); c = w.GetPixelWidth();",
        {"a", "b", "c"}, platform, {AtPhase(1, [&](CInterpretor& x) {
            HeadlessNativeWindow& native = NativeOf(Windows(x)[0]);
            full = native.FullScreen();
            std::vector<uint32_t> pixels;
            int h = 0;
            native.Grab(pixels, grabbedWidth, h);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_TRUE(full);
    // The grab width is that of the 1024-wide screen mode, not the window's own 100.
    EXPECT_EQ(grabbedWidth, 1024);
    EXPECT_EQ(outcome.globals.at("a"), "100");
    EXPECT_EQ(outcome.globals.at("b"), "100");
    EXPECT_EQ(outcome.globals.at("c"), "200");
}

// In the 4 × 3 surface, the white pixels form the shape. Columns 1–2 of rows 0–1 give the
// rectangle {1, 0, 2, 2}, and column 0 of row 2 gives {0, 2, 1, 1}.
TEST_F(HeadlessWindowScripts, ShapeCursorAndIcon) {
    std::vector<cRect> shape;
    SystemCursor cursor = SystemCursor::kArrow;
    bool imageCursor = false;
    int hot = 0, icons = 0;
    const auto outcome = RunWindows(
        "w = New Window(); s = New Surface(4, 3); s.Clear(0); s.SetPixel(1, 0, 0xFFFFFF); s.SetPixel(2, 0, 0xFFFFFF);"
        "s.SetPixel(1, 1, 0xFFFFFF); s.SetPixel(2, 1, 0xFFFFFF); s.SetPixel(0, 2, 0xFFFFFF); w.SetShape(s);"
        "w.SetCursor(Window.CROSS); phase = 1; Program.Wait(50); w.SetCursor(s, 0, 2, 1); w.SetIcon(s, 16);"
        "w.SetShape(\"no such image\");",
        {}, platform,
        {AtPhase(1,
                 [&](CInterpretor& x) {
                     // Read at phase 1, before SetCursor replaces the cross with the image cursor.
                     cursor = NativeOf(Windows(x)[0]).Cursor();
                 })},
        [&](CInterpretor& x) {
            HeadlessNativeWindow& native = NativeOf(Windows(x)[0]);
            shape = native.Shape();
            imageCursor = native.HasImageCursor();
            // SetCursor(s, 0, 2, 1) sets the hot spot at x 2, y 1, packed here as 2 × 10 + 1 = 21.
            hot = native.CursorHotX() * 10 + native.CursorHotY();
            icons = native.IconSizes();
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // The shape read at the end is still the surface's, so SetShape with an image name that does
    // not exist neither changes it nor stops the run.
    EXPECT_EQ(shape, (std::vector<cRect>{{1, 0, 2, 2}, {0, 2, 1, 1}}));
    EXPECT_EQ(cursor, SystemCursor::kCross);
    EXPECT_TRUE(imageCursor);
    EXPECT_EQ(hot, 21);
    EXPECT_EQ(icons, 1);
}

// On this runtime only the software interface is available, and it has one device, one driver and
// one 1024 × 768 × 32 mode. Asking for Direct3D leaves the interface on software.
TEST_F(HeadlessWindowScripts, DisplayAnswersForThisRuntime) {
    int cursorCount = 99;
    const auto outcome = RunWindows(
        "i = Display.GetDisplayInterface(); s = Display.SOFTWARE;"
        "a3 = Display.IsDisplayInterfaceAvailable(Display.DIRECT3D);"
        "ad = Display.IsDisplayInterfaceAvailable(Display.SOFTWARE_DIRECTDRAW);"
        "ao = Display.IsDisplayInterfaceAvailable(Display.OPENGL); as = Display.IsDisplayInterfaceAvailable();"
        "n = Display.GetDisplayInterfaceName(Display.SOFTWARE); nd = Display.GetDisplayInterfaceName(Display.OPENGL);"
        "dc = Display.GetDisplayDeviceCount(Display.DIRECT3D); sc = Display.GetDisplayDeviceCount(Display.SOFTWARE);"
        "rc = Display.GetDisplayDriverCount(Display.SOFTWARE, 0); ws = Display.IsWindowedModeSupported(Display.SOFTWARE, 0, 0);"
        "mc = Display.GetScreenModeCount(); mw = Display.GetScreenModeWidth(Display.SOFTWARE, 0, 0, 0);"
        "mh = Display.GetScreenModeHeight(Display.SOFTWARE, 0, 0, 0); md = Display.GetScreenModeDepth(Display.SOFTWARE, 0, 0, 0);"
        "HideMouseCursor(); Display.HideMouseCursor(); Display.ShowMouseCursor();"
        "Display.SetScreenMousePos(30, 40); Display.SetScreenMousePos(, 45); mx = Display.GetScreenXMouse();"
        "my = GetScreenYMouse(); Display.SetDisplayInterface(Display.DIRECT3D); after = Display.GetDisplayInterface();"
        "pc = Display.BeginPolygonChange(); Display.EnableVBSync(1);",
        {"i", "s", "a3", "ad", "ao", "as", "n", "nd", "dc", "sc", "rc", "ws", "mc", "mw", "mh", "md", "mx", "my", "after", "pc"},
        platform, {}, [&](CInterpretor&) { cursorCount = System().CursorCount(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::map<std::string, std::string> expected = {
        {"i", Int(0x89AF0000)}, {"s", Int(0x89AF0000)}, {"a3", "0"},     {"ad", "0"},    {"ao", "0"},
        {"as", "1"},            {"n", "'Software'"},    {"nd", "''"},    {"dc", "0"},    {"sc", "1"},
        {"rc", "1"},            {"ws", "1"},            {"mc", "1"},     {"mw", "1024"}, {"mh", "768"},
        {"md", "32"},           {"mx", "30"},           {"my", "45"},    {"after", Int(0x89AF0000)}, {"pc", "0"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
    EXPECT_EQ(cursorCount, 0) << "hidden twice and shown once: visible";
    // EnableVBSync(1) reaches the headless window system's vertical sync flag.
    EXPECT_TRUE(System().VerticalSync());

    struct Case {
        const char* script;
        int code;
    };
    // Out-of-range mode, device and driver indexes, an unknown interface, and constructing Display
    // each stop the run with the code on their row.
    const Case errors[] = {
        {"m = Display.GetScreenModeWidth(Display.SOFTWARE, 0, 0, 1);", 88},
        {"m = Display.GetDisplayDeviceName(Display.SOFTWARE, 1);", 88},
        {"m = Display.GetDisplayDeviceName(Display.DIRECT3D, 0);", 88},
        {"m = Display.GetDisplayDriverName(Display.SOFTWARE, 0, 1);", 88},
        {"Display.SetDisplayInterface(5);", 108},
        {"d = New Display();", 65},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(RunWindows(c.script, {}, platform).code, c.code);
    }
}

}  // namespace
}  // namespace kestrel
