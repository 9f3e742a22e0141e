// Window through the real pipeline with the Qt back end in Qt's offscreen platform: input sent
// with QTest reaches the script's handlers, what the script draws reaches the window, window
// kinds become Qt's window flags, and the close box closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "classes/windows/window_script.h"
#include "graphics/pixel.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_window_system.h"
#include "support/qt_session.h"

namespace kestrel {
namespace {

using test::AtPhase;
using test::Int;
using test::RunWindows;
using test::Windows;

// Runs window scripts through the Qt back end in Qt's offscreen platform. The suite opens one Qt
// session once and fails all its tests if none is available. Each test then builds a fresh
// headless platform and has that session install its Qt parts into it. Callbacks reach the Qt
// widget behind a script window through Widget, which downcasts the native window without a check,
// and use it to send QTest input, grab pixels or read window flags.
class QtWindowScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
        s_session = session;
    }
    void SetUp() override {
        platform = MakeHeadlessPlatform(false);
        s_session->Install(platform);
    }
    static QtWindowWidget* Widget(CIWindow* w) { return static_cast<QtNativeWindow*>(w->Native())->Widget(); }

    static inline QtSession* s_session = nullptr;
    Platform platform;
};

// Handlers encode their arguments as globals, with a position stored as x*1000+y. So the click at
// (10,12) gives 10012, the move to (30,40) gives 30040, and key 81 is Qt's Key_Q.
TEST_F(QtWindowScripts, InputSentWithQTestReachesTheHandlers) {
    const auto outcome = RunWindows(
        "w = New Window(200, 150);"
        "Function HDown(win, px, py, pb) { downs = downs + 1; at = px * 1000 + py; btn = pb; }"
        "Function HMv(win, px, py) { moved = px * 1000 + py; }"
        "Function HKey(win, k, f) { key = k; flags = f; }"
        "Function HKeyUp(win, k, f) { ups = ups + 1; }"
        "downs = 0; ups = 0; at = 0; btn = 0; moved = 0; key = 0; flags = 0; w.OnMouseDown = HDown; w.OnMouseMove = HMv; w.OnKeyDown = HKey; w.OnKeyUp = HKeyUp;"
        "Program.Wait(100); phase = 1; Program.Wait(400);",
        {"downs", "at", "btn", "moved", "key", "flags", "ups"}, platform,
        {AtPhase(1, [](CInterpretor& x) {
            QtWindowWidget* widget = Widget(Windows(x)[0]);
            QTest::mouseClick(widget, Qt::RightButton, {}, QPoint(10, 12));
            QTest::mouseMove(widget, QPoint(30, 40));
            QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("downs"), "1");
    EXPECT_EQ(outcome.globals.at("at"), "10012");
    EXPECT_EQ(outcome.globals.at("btn"), Int(0x89AF0003));
    EXPECT_EQ(outcome.globals.at("moved"), "30040");
    EXPECT_EQ(outcome.globals.at("key"), "81");
    EXPECT_EQ(outcome.globals.at("flags"), "2");
    // keyClick with a modifier releases the modifier as well, so two key-ups reach HKeyUp.
    EXPECT_EQ(outcome.globals.at("ups"), "2") << "the Q and the control key";
}

TEST_F(QtWindowScripts, WhatIsDrawnReachesTheWindow) {
    // Repeats the drawing at each window depth, checking the grabbed result against the script's
    // own surface.
    for (int depth : {32, 16, 8}) {
        SCOPED_TRACE(depth);
        // Starts at -1, so the check fails if the final callback never ran.
        int wrong = -1;
        const auto outcome = RunWindows(
            "w = New Window(120, 90, 0, 0, 0xFFFFFF, " + std::to_string(depth) +
                "); w.SetPenColor(0xFF0000); w.SetFillColor(0x3366CC); w.Ellipse(10, 10, 80, 60);"
                "w.Write(\"Kestrel\"); w.SetPixel(100, 80, 0x00FF00); Program.Wait(200);",
            {}, platform, {}, [&](CInterpretor& x) {
                CIWindow* w = Windows(x)[0];
                std::vector<uint32_t> pixels;
                int width = 0, height = 0;
                ASSERT_TRUE(w->Native()->Grab(pixels, width, height));
                ASSERT_EQ(width, 120);
                ASSERT_EQ(height, 90);
                cBitmap& surface = *w->Surface()->Pixels();
                wrong = 0;
                for (int y = 0; y < height; ++y)
                    for (int xx = 0; xx < width; ++xx)
                        wrong += pixels[static_cast<size_t>(y) * width + xx] != SwapRedBlue(surface.GetPixelColor(xx, y));
            });
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(QtWindowScripts, WindowKindsBecomeQtFlags) {
    struct Case {
        const char* args;
        // Every flag in has must be set and every flag in lacks must be clear. An empty lacks
        // checks nothing.
        Qt::WindowFlags has, lacks;
    };
    const Case cases[] = {
        {"", Qt::WindowTitleHint | Qt::WindowCloseButtonHint, Qt::FramelessWindowHint},
        {"Window.GAME", Qt::FramelessWindowHint, Qt::WindowTitleHint},
        {"\"Title\", Window.NOCAPTION", Qt::WindowTitleHint, Qt::FramelessWindowHint},
        {"Window.TOOL", Qt::Tool, {}},
        {"Window.DIALOG", Qt::Dialog, {}},
        {"Window.RESIZABLE", Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Qt::WindowFlags flags;
        const auto outcome = RunWindows(std::string("w = New Window(") + c.args + "); Program.Wait(50);", {}, platform,
                                        {}, [&](CInterpretor& x) { flags = Widget(Windows(x)[0])->windowFlags(); });
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(flags & c.has, c.has);
        EXPECT_EQ(flags & c.lacks, Qt::WindowFlags{});
    }
}

// Closing while the script is inside Program.Wait runs OnClose once and ends the program there. So
// after is never assigned and reads absent, and no windows remain.
TEST_F(QtWindowScripts, TheCloseBoxClosesTheWindowAndEndsTheProgram) {
    size_t windowsLeft = 99;
    const auto outcome = RunWindows(
        "w = New Window(); Function HC(win) { closes = closes + 1; } closes = 0; w.OnClose = HC; Program.Wait(100);"
        "phase = 1; Program.Wait(300); after = 1;",
        {"closes", "after"}, platform,
        {AtPhase(1,
                 [](CInterpretor& x) {
                     QCloseEvent close;
                     QApplication::sendEvent(Widget(Windows(x)[0]), &close);
                 })},
        [&](CInterpretor& x) { windowsLeft = Windows(x).size(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("closes"), "1");
    EXPECT_EQ(outcome.globals.at("after"), "absent");
    EXPECT_EQ(windowsLeft, 0u);
}

}  // namespace
}  // namespace kestrel
