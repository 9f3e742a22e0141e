// The controls, menus, keyboard, message boxes and tray icons on real Qt widgets in Qt's
// offscreen platform: input sent with QTest (clicks, typing, keys, picking list items, moving a
// slider, choosing a menu item) reaches the script's handlers with their arguments, and windows
// and controls deleted in either order leave nothing behind.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "classes/windows/control.h"
#include "classes/windows/window_script.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_window_system.h"
#include "support/qt_session.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::AtPhase;
using test::Int;
using test::RunWindows;
using test::Windows;

// Wraps a text in single quotes, the form in which the runner reports a text global, so the
// expectations below read as the text they mean.
std::string Q(const std::string& text) { return "'" + text + "'"; }

// The widget of the first object of a control class.
QWidget* WidgetOf(CInterpretor& x, uint32_t code) {
    // FirstObject gives the newest object of the class, so with several objects of one class only
    // the most recently made one is reached here; a null result means the script has made none
    // yet.
    CIBaseClassImpl* o = x.FirstObject(code);
    if (o == nullptr) return nullptr;
    // The casts take for granted that every control object is a CIChildWindow whose native side is
    // a QtNativeControl, which holds once the Qt session is installed on the platform.
    auto* native = static_cast<QtNativeControl*>(static_cast<CIChildWindow*>(o)->Native());
    return native != nullptr ? native->Widget() : nullptr;
}

// Shares one offscreen Qt session across every test of the suite while giving each test a fresh
// headless platform for the session to drive.
class QtControlScripts : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; if no offscreen session can be had, the note
    // from the helper says why and the suite stops there.
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
        // Kept only after the check, so SetUp never sees a null session from a failed start.
        s_session = session;
    }
    // Each test starts from a new platform, and installing the session on it makes the Qt window
    // system the one that the script's windows and controls are built on.
    void SetUp() override {
        platform = MakeHeadlessPlatform(false);
        s_session->Install(platform);
    }
    // Static and inline, so the one session outlives each fixture object and is shared by all
    // tests of the suite.
    static inline QtSession* s_session = nullptr;
    Platform platform;
};

TEST_F(QtControlScripts, ClicksReachButtonsAndCheckBoxes) {
    // The script waits once so the controls are shown, sets phase 1 so the step fires, then waits
    // again so the queued clicks reach Clicked and Checked before st is read.
    const auto outcome = RunWindows(
        "w = New Window(300, 200); b = New Button(\"Go\", 10, 10, 80, 30); c = New CheckBox(\"Check\", 10, 60, 100, 24);"
        "trail = \"\"; Function Clicked(o) { trail = trail + \"click \"; } Function Checked(o, s) { trail = trail + \"check\" + s + \" \"; }"
        "b.OnClick = Clicked; c.OnClick = Clicked; c.OnCheck = Checked; Program.Wait(100); phase = 1; Program.Wait(300);"
        "st = c.IsChecked();",
        {"trail", "st"}, platform,
        {AtPhase(1, [](CInterpretor& x) {
            // The button's click runs Clicked; the check box's click runs Clicked and then Checked
            // with state 1, giving "click click check1 ".
            QTest::mouseClick(WidgetOf(x, kClassButton), Qt::LeftButton);
            // The click lands at 8,12 inside the check box, where its indicator lies, so the box
            // toggles to checked and IsChecked gives 1.
            QTest::mouseClick(WidgetOf(x, kClassCheckBox), Qt::LeftButton, {}, QPoint(8, 12));
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("click click check1 "));
    EXPECT_EQ(outcome.globals.at("st"), "1");
}

TEST_F(QtControlScripts, TypingIntoEdits) {
    // K stores key times ten plus flags, so a single number carries both arguments of the last
    // key-down; SetMaxSize(12) caps the single-line field before any typing.
    const auto outcome = RunWindows(
        "w = New Window(300, 200); e = New Edit(10, 10, 150, 24); m = New Edit(Edit.MULTILINE, 10, 40, 150, 80);"
        "changes = 0; key = 0; Function Changed(o) { changes = changes + 1; } Function K(o, k, f) { key = k * 10 + f; }"
        "e.OnTextChanged = Changed; e.OnKeyDown = K; e.SetMaxSize(12); Program.Wait(100); phase = 1; Program.Wait(300);"
        "t = e.GetText(); mod = e.IsModified(); lines = m.GetLineCount(); second = m.GetLineContent(1);"
        "m.SetSelection(0, 3); s = m.GetSelection(); e.SetSelection(0, 5); e.ReplaceSelection(\"Howdy\"); t2 = e.GetText();",
        {"changes", "key", "t", "mod", "lines", "second", "s", "t2"}, platform,
        {AtPhase(1, [](CInterpretor& x) {
            // Objects of a class are listed newest first: find each kind of field.
            QLineEdit* line = nullptr;
            QPlainTextEdit* plain = nullptr;
            // Walks every Edit object through m_nextInClass and sorts the two fields by their Qt
            // widget class, since list order alone does not say which one is multiline.
            for (CIBaseClassImpl* o = x.FirstObject(kClassEdit); o != nullptr; o = o->m_nextInClass) {
                QWidget* w = static_cast<QtNativeControl*>(static_cast<CIChildWindow*>(o)->Native())->Widget();
                if (auto* l = qobject_cast<QLineEdit*>(w)) line = l;
                if (auto* p = qobject_cast<QPlainTextEdit*>(w)) plain = p;
            }
            // Both fields must be found before typing, or the keystrokes would go to a null
            // widget.
            ASSERT_NE(line, nullptr);
            ASSERT_NE(plain, nullptr);
            // Twenty-one characters are typed but the limit of 12 keeps only "Hello, world", which
            // t checks; the later replace of 0 to 5 with "Howdy" gives "Howdy, world".
            QTest::keyClicks(line, "Hello, world and more");
            // This is the last key-down in the single-line field, so key ends as 66 times ten plus
            // the shift flag 1, which is 661.
            QTest::keyClick(line, Qt::Key_B, Qt::ShiftModifier);
            QTest::keyClicks(plain, "one");
            QTest::keyClick(plain, Qt::Key_Return);
            QTest::keyClicks(plain, "two");
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("t"), Q("Hello, world")) << "typing stops at the limit";
    EXPECT_NE(outcome.globals.at("changes"), "0");
    EXPECT_EQ(outcome.globals.at("key"), "661") << "shift-B: key 66 with OKF_SHIFT";
    EXPECT_EQ(outcome.globals.at("mod"), "1");
    EXPECT_EQ(outcome.globals.at("lines"), "2");
    EXPECT_EQ(outcome.globals.at("second"), Q("two"));
    EXPECT_EQ(outcome.globals.at("s"), Q("one"));
    EXPECT_EQ(outcome.globals.at("t2"), Q("Howdy, world"));
}

TEST_F(QtControlScripts, PickingItemsAndMovingSliders) {
    // l.SelectItem(0) is made by the script before phase 1; the expected trail has no entry for
    // it, which checks that a program's own selection sends no OnSelChanged.
    const auto outcome = RunWindows(
        "w = New Window(300, 300); l = New ListBox(10, 10, 120, 100); l.AddItem(\"zero\"); l.AddItem(\"one\"); l.AddItem(\"two\");"
        "c = New ComboBox(ComboBox.DROPDOWNLIST, 150, 10, 100, 24); c.AddItem(\"red\"); c.AddItem(\"green\");"
        "s = New Slider(10, 150, 200, 30); trail = \"\";"
        "Function LSel(o) { trail = trail + \"list\" + o.GetSelectedItem() + \" \"; }"
        "Function CSel(o) { trail = trail + \"combo\" + o.GetSelectedItem() + \" \"; }"
        "Function SScroll(o, pos, code) { trail = trail + \"slider\" + pos + \":\" + code + \" \"; }"
        "l.OnSelChanged = LSel; c.OnSelChanged = CSel; s.OnScroll = SScroll; l.SelectItem(0);"
        "Program.Wait(100); phase = 1; Program.Wait(300); text = c.GetText(); pos = s.GetPos();",
        {"trail", "text", "pos"}, platform,
        {AtPhase(1, [](CInterpretor& x) {
            auto* list = qobject_cast<QListWidget*>(WidgetOf(x, kClassListBox));
            ASSERT_NE(list, nullptr);
            // Clicks the center of item 2's rectangle inside the viewport, where the list takes
            // its mouse input, so LSel sees index 2.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
            auto* combo = qobject_cast<QComboBox*>(WidgetOf(x, kClassComboBox));
            ASSERT_NE(combo, nullptr);
            // Keys go to the focused widget, so the combo box is focused first; Down then moves it
            // from no choice to item 0, which CSel reports as combo0 and GetText as "red".
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
            auto* slider = qobject_cast<QSlider*>(WidgetOf(x, kClassSlider));
            ASSERT_NE(slider, nullptr);
            // With focus on the slider, Right moves it one line step from 0 to 1 and PageUp a page
            // step from 1 to 21, reported with the scroll codes 1 and 3, so GetPos ends at 21.
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Right);
            QTest::keyClick(slider, Qt::Key_PageUp);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("list2 combo0 slider1:1 slider21:3 ")) << "the program's own SelectItem sends nothing";
    EXPECT_EQ(outcome.globals.at("text"), Q("red"));
    EXPECT_EQ(outcome.globals.at("pos"), "21");
}

TEST_F(QtControlScripts, ChoosingAMenuItemAndPollingKeys) {
    // Sel records the item's position and whether its id is quitId; IsKeyDown is read once while A
    // is held at phase 1 and again after its release at phase 2.
    const auto outcome = RunWindows(
        "w = New Window(300, 200); bar = New Menu(w); sub = New Menu(); bar.InsertItem(sub, \"File\");"
        "openId = sub.InsertItem(\"Open\"); sub.InsertItemSeparator(); quitId = sub.InsertItem(\"Quit\"); sub.CheckItem(quitId);"
        "trail = \"\"; Function Sel(holder, position, id) { trail = trail + position + \":\" + (id == quitId) + \" \"; }"
        "bar.OnSelectItem = Sel; Program.Wait(100); phase = 1; Program.Wait(200); down = Keyboard.IsKeyDown(\"A\");"
        "phase = 2; Program.Wait(200); up = Keyboard.IsKeyDown(Keyboard.SHIFT) + Keyboard.IsKeyDown(\"A\");",
        {"trail", "down", "up"}, platform,
        {AtPhase(1,
                 [](CInterpretor& x) {
                     // The menu test reaches the window's own native object rather than a control,
                     // since the bar belongs to the window.
                     auto* native = static_cast<QtNativeWindow*>(Windows(x)[0]->Native());
                     auto* bar = qobject_cast<QMenuBar*>(native->MenuBarWidget());
                     ASSERT_NE(bar, nullptr);
                     ASSERT_EQ(bar->actions().size(), 1);
                     // The one top-level entry, File, carries the submenu; its three actions are
                     // Open, the separator and Quit, so the separator sits at position 1.
                     QMenu* file = bar->actions()[0]->menu();
                     ASSERT_NE(file, nullptr);
                     ASSERT_EQ(file->actions().size(), 3);
                     EXPECT_TRUE(file->actions()[1]->isSeparator());
                     EXPECT_TRUE(file->actions()[2]->isChecked());
                     // Triggering Quit calls Sel with position 2, since the separator is counted,
                     // and with id == quitId true, giving "2:1 ".
                     file->actions()[2]->trigger();
                     // A press without a release leaves A down, so IsKeyDown("A") reads 1 at phase
                     // 1; the release waits for phase 2, after which SHIFT and A together sum to
                     // 0.
                     QTest::keyPress(native->Widget(), Qt::Key_A);
                 }),
         AtPhase(2, [](CInterpretor& x) {
             auto* native = static_cast<QtNativeWindow*>(Windows(x)[0]->Native());
             QTest::keyRelease(native->Widget(), Qt::Key_A);
         })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("2:1 "));
    EXPECT_EQ(outcome.globals.at("down"), "1");
    EXPECT_EQ(outcome.globals.at("up"), "0");
}

// The menu bar lies above the client area: what the script draws, the places of its controls,
// mouse positions and the client size all start below the bar, whether the window was made with
// its menu (the client keeps the size asked for) or the bar came later (the window keeps its size).
TEST_F(QtControlScripts, TheClientAreaStartsBelowTheMenuBar) {
    // clientKeepsSize tells which of the two layouts a case expects: a window made with its menu
    // grows to fit the bar, a window given a bar later gives part of its height to the bar.
    struct Case {
        const char* name;
        const char* makeWindow;
        bool clientKeepsSize;
    };
    const Case cases[] = {
        {"made with its menu", "bar = New Menu(Menu.WINDOWMENU); bar.InsertItem(\"File\"); w = New Window(300, 200, bar);", true},
        {"bar added later", "w = New Window(300, 200); bar = New Menu(w); bar.InsertItem(\"File\");", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every probe starts at -1 or 0, so a step that never ran fails the checks below instead
        // of passing on leftover values.
        int strip = -1, widgetHeight = -1, buttonTop = -1, grabbedHeight = -1;
        uint32_t corner = 0, belowCorner = 0;
        // Down stores px times 1000 plus py, so one number carries both coordinates; the red 10 by
        // 10 rectangle at 0,0 marks the client area's first row for the grab.
        const auto outcome = RunWindows(
            std::string(c.makeWindow) +
                "b = New Button(\"B\", 100, 0, 60, 20); at = 0; Function Down(o, px, py, pb) { at = px * 1000 + py; }"
                "w.OnMouseDown = Down; Program.Wait(100); w.SetFillColor(0xFF0000); w.SetPenColor(0xFF0000);"
                "w.Rectangle(0, 0, 10, 10); Program.Wait(100); phase = 1; Program.Wait(200);"
                "h = w.GetHeight(); bx = b.GetX(); by = b.GetY(); sh = w.GetSurface().GetPixelHeight();",
            {"at", "h", "bx", "by", "sh"}, platform,
            {AtPhase(1,
                     [&](CInterpretor& x) {
                         auto* native = static_cast<QtNativeWindow*>(Windows(x)[0]->Native());
                         QWidget* bar = native->MenuBarWidget();
                         ASSERT_NE(bar, nullptr);
                         strip = native->Strip();
                         // QRect's bottom is its last row, so bottom plus one is the first row
                         // under the bar, which must equal the strip the window reserves.
                         EXPECT_EQ(bar->geometry().bottom() + 1, strip);
                         widgetHeight = native->Widget()->height();
                         buttonTop = WidgetOf(x, kClassButton)->geometry().top();
                         std::vector<uint32_t> pixels;
                         int width = 0;
                         // The grab covers only the client area, so its first pixel is the red
                         // corner and grabbedHeight is the client height.
                         ASSERT_TRUE(native->Grab(pixels, width, grabbedHeight));
                         corner = pixels[0];
                         // Row 12, first column, lies below the 10 by 10 rectangle, so it must not
                         // be red; this tells apart a grab that starts at the client area from one
                         // that starts at the bar.
                         belowCorner = pixels[static_cast<size_t>(12) * width];
                         // The click is placed 5 below the strip in widget coordinates, so the
                         // script should see it at client 5,5, that is 5 times 1000 plus 5, giving
                         // 5005.
                         QTest::mouseClick(native->Widget(), Qt::LeftButton, {}, QPoint(5, strip + 5));
                     })});
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        ASSERT_GT(strip, 0);
        EXPECT_EQ(outcome.globals.at("at"), "5005") << "a click at client 5,5";
        EXPECT_EQ(buttonTop, strip) << "a control at y 0 lies just below the bar";
        EXPECT_EQ(outcome.globals.at("bx"), "100");
        EXPECT_EQ(outcome.globals.at("by"), "0");
        // With a strip of 30, a window made with its menu keeps a client of 200 in a widget 230
        // high, while a bar added later leaves a client of 170 in a widget 200 high.
        const int client = c.clientKeepsSize ? 200 : 200 - strip;
        EXPECT_EQ(widgetHeight, client + strip);
        EXPECT_EQ(outcome.globals.at("h"), std::to_string(client));
        EXPECT_EQ(outcome.globals.at("sh"), std::to_string(client));
        EXPECT_EQ(grabbedHeight, client);
        EXPECT_EQ(corner, 0xFF0000u) << "the client area's first row is below the bar";
        EXPECT_NE(belowCorner, 0xFF0000u);
    }
}

// A pop-up menu given to a window shows no bar: the client area keeps the size asked for.
TEST_F(QtControlScripts, APopupMenuGivenToAWindowTakesNoRoom) {
    // Both probes start at -1, so the checks fail if the step never ran.
    int strip = -1, widgetHeight = -1;
    const auto outcome = RunWindows(
        "m = New Menu(); m.InsertItem(\"Open\"); w = New Window(300, 200, m); Program.Wait(100); phase = 1;"
        "Program.Wait(100); h = w.GetHeight();",
        {"h"}, platform,
        {AtPhase(1, [&](CInterpretor& x) {
            // A menu made with New Menu() and given to the window is a pop-up, so Strip must be 0
            // and the widget keeps the 200 asked for.
            auto* native = static_cast<QtNativeWindow*>(Windows(x)[0]->Native());
            strip = native->Strip();
            widgetHeight = native->Widget()->height();
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(strip, 0);
    EXPECT_EQ(widgetHeight, 200);
    EXPECT_EQ(outcome.globals.at("h"), "200");
}

// Styles that Qt can show: a list box's horizontal extent, a spin's accelerations and a
// slider's selection range.
TEST_F(QtControlScripts, ExtentsAccelerationsAndSelectionRangesReachTheWidgets) {
    int reach = -1, bandAt40 = 0, bandAt90 = 0, plainBand = 0;
    // The second slider has the same range and selection as the first but no ENABLESELRANGE, so it
    // shows whether the style alone decides whether a band is drawn.
    const auto outcome = RunWindows(
        "w = New Window(300, 300); l = New ListBox(10, 10, 120, 100); l.AddItem(\"short\"); l.SetHorizontalExtent(600);"
        "sp = New Spin(10, 120, 80, 24); sp.SetRange(0, 100); sp.AddAccel(0, 5); sp.AddAccel(30, 50);"
        "sl = New Slider(Slider.ENABLESELRANGE, 10, 160, 200, 30); sl.SetRange(0, 100); sl.SetSelection(20, 60);"
        "plain = New Slider(10, 200, 200, 30); plain.SetRange(0, 100); plain.SetSelection(20, 60);"
        "Program.Wait(100); phase = 1; Program.Wait(200); pos = sp.GetPos();",
        {"pos"}, platform,
        {AtPhase(1, [&](CInterpretor& x) {
            auto* list = qobject_cast<QListWidget*>(WidgetOf(x, kClassListBox));
            ASSERT_NE(list, nullptr);
            // The scroll maximum plus the viewport width is the full width the items can scroll
            // across, which must cover the extent of 600.
            reach = list->horizontalScrollBar()->maximum() + list->viewport()->width();
            QWidget* spin = WidgetOf(x, kClassSpin);
            ASSERT_NE(spin, nullptr);
            // One Up press from 0 with acceleration entries at 0 and 30 seconds uses the first
            // step, 5, so GetPos reads 5.
            QTest::keyClick(spin, Qt::Key_Up);
            // Sliders are listed newest first.
            auto* plainSlider = WidgetOf(x, kClassSlider);
            // The older slider, second in the newest-first list, is the one made with
            // ENABLESELRANGE; the newest one is the plain slider.
            CIBaseClassImpl* older = x.FirstObject(kClassSlider)->m_nextInClass;
            auto* slider = static_cast<QtNativeControl*>(static_cast<CIChildWindow*>(older)->Native())->Widget();
            // Counts the pixels of one column of the widget's grab that match the palette's
            // highlight color exactly, so a selection band shows as a nonzero count.
            auto highlightIn = [](QWidget* w, int column) {
                const QImage image = w->grab().toImage();
                const QRgb highlight = w->palette().color(QPalette::Highlight).rgb();
                int n = 0;
                for (int y = 0; y < image.height(); ++y) n += image.pixel(column, y) == highlight;
                return n;
            };
            // On a range of 0 to 100 with a selection of 20 to 60, the column at 40 percent of the
            // width falls inside the band and the column at 90 percent falls beyond it.
            bandAt40 = highlightIn(slider, slider->width() * 40 / 100);
            bandAt90 = highlightIn(slider, slider->width() * 90 / 100);
            plainBand = highlightIn(plainSlider, plainSlider->width() * 40 / 100);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_GE(reach, 600) << "the items scroll across the extent";
    EXPECT_EQ(outcome.globals.at("pos"), "5") << "the first acceleration's step";
    EXPECT_GT(bandAt40, 0) << "the selection shows inside its range";
    EXPECT_EQ(bandAt90, 0) << "and not beyond it";
    EXPECT_EQ(plainBand, 0) << "a slider without ENABLESELRANGE shows none";
}

// Qt's activations of a tray icon become the mouse messages of the icon, in the desktop's order.
TEST(QtTrayIcon, ActivationsBecomeMouseMessages) {
    using R = QSystemTrayIcon;
    // Each case pairs one Qt activation reason with the mouse messages, action and button number,
    // that TrayMiceFor must give for it, in order.
    struct Case {
        R::ActivationReason reason;
        std::vector<std::pair<TrayAction, int>> expected;
    };
    const Case cases[] = {
        {R::Trigger, {{TrayAction::kDown, 1}, {TrayAction::kUp, 1}}},
        {R::DoubleClick, {{TrayAction::kDoubleClick, 1}, {TrayAction::kUp, 1}}},
        {R::Context, {{TrayAction::kDown, 3}, {TrayAction::kUp, 3}}},
        {R::MiddleClick, {{TrayAction::kDown, 2}, {TrayAction::kUp, 2}}},
        {R::Unknown, {}},
    };
    for (const Case& c : cases) {
        // The reason is traced as an integer, so a failing case names its reason in the output.
        SCOPED_TRACE(static_cast<int>(c.reason));
        std::vector<std::pair<TrayAction, int>> got;
        // Only action and button are compared; any other field of TrayMouse is left out of the
        // check.
        for (const TrayMouse& m : TrayMiceFor(c.reason)) got.emplace_back(m.action, m.button);
        EXPECT_EQ(got, c.expected);
    }
}

// The same on Qt: a window deleted by its own key handler and by the click handler of its
// button, while Qt still has input for them.
TEST_F(QtControlScripts, WindowsDeletedInsideTheirOwnHandlers) {
    // Key deletes its own window and then keeps running, reading win and waiting; Clicked deletes
    // the other window v, which also takes its button b.
    const auto outcome = RunWindows(
        "w = New Window(200, 150); v = New Window(200, 150); b = New Button(\"Go\", 10, 10, 80, 30);"
        "keys = 0; clicks = 0; keyArg = -1; clickArg = -1;"
        "Function Key(win, k, m) { Delete win; keys = keys + 1; keyArg = win; Program.Wait(20); }"
        "Function Clicked(o) { Delete v; clicks = clicks + 1; clickArg = o; }"
        "w.OnKeyDown = Key; w.OnKeyUp = Key; b.OnClick = Clicked; Program.Wait(100); phase = 1; Program.Wait(300);"
        "gone = (w == 0) * 100 + (v == 0) * 10 + (b == 0);",
        {"keys", "keyArg", "clicks", "clickArg", "gone"}, platform,
        {AtPhase(1, [](CInterpretor& x) {
            // The key goes to w, the first window, and keyClick sends a press and a release; the
            // release finds the window gone, so keys stays 1.
            QWidget* window = static_cast<QtNativeWindow*>(Windows(x).at(0)->Native())->Widget();
            QTest::keyClick(window, Qt::Key_A);
            // The click comes after the key, and the button still exists then because only w was
            // deleted; its handler then deletes v along with b.
            QTest::mouseClick(WidgetOf(x, kClassButton), Qt::LeftButton);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("keys"), "1") << "the key-up went with the window";
    EXPECT_EQ(outcome.globals.at("keyArg"), "0");
    EXPECT_EQ(outcome.globals.at("clicks"), "1");
    EXPECT_EQ(outcome.globals.at("clickArg"), "0");
    EXPECT_EQ(outcome.globals.at("gone"), "111");
}

TEST_F(QtControlScripts, DeletingWindowsAndControlsInEitherOrder) {
    // Each stage deletes a window with controls still alive or a control before its window, and
    // the last stage shows a message box, which in the offscreen session returns without anyone
    // answering.
    const auto outcome = RunWindows(
        "w = New Window(200, 200); b = New Button(\"x\"); l = New ListBox(); e = New Edit(); Program.Wait(60); Delete b; Delete w;"
        "w2 = New Window(200, 200); b2 = New Button(\"y\"); bar = New Menu(w2); bar.InsertItem(\"Item\"); Program.Wait(60);"
        "Delete w2; gone = b2 + bar; w3 = New Window(100, 100); t = New TrayIcon(w3, \"tip\"); m = New MessageBox(w3);"
        "r = m.YesNoBox(\"Offscreen answers\", \"Box\"); Program.Wait(60);",
        {"gone", "r"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // b2 and bar belonged to w2 and became 0 when it was deleted, so their sum is 0.
    EXPECT_EQ(outcome.globals.at("gone"), "0");
    EXPECT_EQ(outcome.globals.at("r"), "6") << "the default button";
}

TEST_F(QtControlScripts, RichTextFormatsAndTravelsThroughFiles) {
    // The temporary directory holds both saved files and is gone when the test ends.
    test::TempDir dir;
    const std::string file = dir / "note.rtf";
    // The selection 12 to 16 covers "bold" in "Plain {and} bold"; it is made bold and italic,
    // saved as RTF, then read into a second RichEdit to see that the text and runs come back.
    const auto outcome = RunWindows(
        "w = New Window(300, 300); r = New RichEdit(\"Plain {and} bold\", 10, 10, 200, 100); r.SetSelection(12, 16);"
        "r.SetCharBold(1); r.SetCharItalic(1); b = r.GetCharBold() + \",\" + r.GetCharItalic() + \",\" + r.GetCharUnderline();"
        "saved = r.SaveRTF(\"" + file + "\"); s = New RichEdit(10, 120, 200, 100); loaded = s.LoadRTF(\"" + file + "\");"
        "t = s.GetText(); s.SetSelection(12, 16); sb = s.GetCharBold(); s.SetSelection(0, 5); pb = s.GetCharBold();"
        "missing = s.LoadRTF(\"" + dir.path() + "/none.rtf\"); s.SetText(\"after\"); s.SaveText(\"" + dir.path() + "/plain.txt\");",
        {"b", "saved", "loaded", "t", "sb", "pb", "missing"}, platform);
    // pb checks that "Plain", 0 to 5, stayed unbolded after the load; missing checks that loading
    // a file that does not exist gives 0.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("b"), Q("1,1,0"));
    EXPECT_EQ(outcome.globals.at("saved"), "1");
    EXPECT_EQ(outcome.globals.at("loaded"), "1");
    EXPECT_EQ(outcome.globals.at("t"), Q("Plain {and} bold"));
    EXPECT_EQ(outcome.globals.at("sb"), "1");
    EXPECT_EQ(outcome.globals.at("pb"), "0");
    EXPECT_EQ(outcome.globals.at("missing"), "0");
    // SaveText is checked by reading the file straight from disk; it must hold only "after", with
    // no RTF markup.
    std::ifstream plain(dir / "plain.txt");
    std::string text((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "after");
}

}  // namespace
}  // namespace kestrel
