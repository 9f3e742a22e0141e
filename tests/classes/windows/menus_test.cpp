// Keyboard, Menu, MessageBox and TrayIcon through the real pipeline on the headless platform:
// key polling, item identifiers and positions, sub-menu rules, the search for the handler of a
// chosen item, message-box answers and icons, tray icons with and without a notification area.
#include <gtest/gtest.h>

#include "classes/windows/window_script.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_controls.h"

namespace kestrel {
namespace {

using test::AtPhase;
using test::Int;
using test::RunWindows;
using test::Windows;

// Runs window scripts against a headless platform owned by the fixture, and checks the exit code
// and the global values each run returns. Each RunWindows call takes the script, the globals to
// read back and the platform. It can also take AtPhase callbacks tied to values the script stores
// in its phase global, and a final callback that inspects the platform after the run. Callbacks
// use the HeadlessWindowSystem to inject events, set key, foreground and tray state, and read
// native menus and tray icons. Q wraps text in single quotes, which is the form string globals
// take in the results.
std::string Q(const std::string& text) { return "'" + text + "'"; }

class HeadlessMenuScripts : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so state set on the platform, such as tray
    // availability, lasts only within one test and carries across that test's RunWindows calls.
    HeadlessMenuScripts() : platform(MakeHeadlessPlatform(true, 32)) {}
    // Downcasts without a check, so it relies on the windows system being the headless one that
    // MakeHeadlessPlatform built.
    HeadlessWindowSystem& System() { return static_cast<HeadlessWindowSystem&>(*platform.windows); }
    Platform platform;
};

// Key state comes from two sources here: events injected into the window and SetKeyDown on the
// system. Each phase changes one of them before the script polls again.
TEST_F(HeadlessMenuScripts, KeyboardPolling) {
    const auto outcome = RunWindows(
        "w = New Window(); a0 = Keyboard.IsKeyDown(\"A\"); any0 = Keyboard.IsKeyDown(); phase = 1; Program.Wait(100);"
        "a1 = Keyboard.IsKeyDown(\"A\"); n1 = Keyboard.IsKeyDown(65); s1 = Keyboard.IsKeyDown(Keyboard.LSHIFT);"
        "phase = 2; Program.Wait(100); b = Keyboard.IsKeyDown(Keyboard.LBUTTON); any1 = Keyboard.IsKeyDown();"
        "phase = 3; Program.Wait(100); away = Keyboard.IsKeyDown(Keyboard.LBUTTON); f = Keyboard.F12;",
        {"a0", "any0", "a1", "n1", "s1", "b", "any1", "away", "f"}, platform,
        {AtPhase(1,
                 [this](CInterpretor& x) {
                     WindowEvent e;
                     e.kind = WindowEventKind::kKeyDown;
                     // 65 is the code that both "A" and the number 65 name, since a1 and n1 both
                     // read 1.
                     e.key = 65;
                     System().Inject(Windows(x)[0]->Native(), e);
                     // Code 160 is the key that Keyboard.LSHIFT names, since s1 reads it as down.
                     System().SetKeyDown(160, true);
                 }),
         AtPhase(2,
                 [this](CInterpretor& x) {
                     // Both keys are released before the mouse-down, so any1 reads 1 because of
                     // the button, not because A or shift is still held.
                     System().SetKeyDown(65, false);
                     System().SetKeyDown(160, false);
                     System().Inject(Windows(x)[0]->Native(), test::Event(WindowEventKind::kMouseDown, 5, 5, 1));
                 }),
         AtPhase(3, [this](CInterpretor&) { System().SetForeground(false); })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::map<std::string, std::string> expected = {{"a0", "0"}, {"any0", "0"}, {"a1", "1"}, {"n1", "1"}, {"s1", "1"},
                                                         {"b", "1"},  {"any1", "1"}, {"away", "0"}, {"f", "123"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
    // An empty key name fails the run with its own code rather than polling as 0.
    EXPECT_EQ(RunWindows("k = Keyboard.IsKeyDown(\"\");", {}, platform).code, 19);
}

TEST_F(HeadlessMenuScripts, ItemIdentifiersAndPositions) {
    // Small numbers act as positions and item identifiers as identifiers. InsertItem("First", 0)
    // goes to position 0, and InsertItemSeparator(b) goes in before Save, which gives
    // First,Open,SEPARATOR,Save.
    const auto outcome = RunWindows(
        "m = New Menu(); a = m.InsertItem(\"Open\"); b = m.InsertItem(\"Save\"); n = New Menu(); c = n.InsertItem(\"Other\");"
        "d = m.InsertItem(\"First\", 0); m.InsertItemSeparator(b);"
        "order = m.GetItemString(0) + \",\" + m.GetItemString(1) + \",\" + m.GetItemString(2) + \",\" + m.GetItemString(3);"
        "m.CheckItem(0); m.CheckItem(b); ck = m.IsChecked(d) + \",\" + m.IsChecked(a) + \",\" + m.IsChecked(3);"
        "m.UnCheckItem(b); m.CheckItem(Menu.SEPARATOR); m.DisableItem(a); en = m.IsEnabled(1) + \",\" + m.IsEnabled(0);"
        "m.ModifyItem(a, \"Open...\"); mod = m.GetItemString(a); m.DeleteItem(0); after = m.GetItemString(0) + \",\" + m.GetItemString(99);",
        {"a", "b", "c", "d", "order", "ck", "en", "mod", "after"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // Identifiers are the process's: this run's first item is at least 9001, and they count up.
    const int a = std::stoi(outcome.globals.at("a"));
    EXPECT_GE(a, 9001);
    EXPECT_EQ(outcome.globals.at("b"), std::to_string(a + 1));
    // Menu n draws from the same counter, so its item takes a+2, and d, inserted into m later,
    // takes a+3.
    EXPECT_EQ(outcome.globals.at("c"), std::to_string(a + 2));
    EXPECT_EQ(outcome.globals.at("d"), std::to_string(a + 3));
    EXPECT_EQ(outcome.globals.at("order"), Q("First,Open,SEPARATOR,Save"));
    // ck reads 1,0,1: First was checked by position 0, Open never was, and position 3 is Save,
    // which was checked by identifier b.
    EXPECT_EQ(outcome.globals.at("ck"), Q("1,0,1"));
    // en reads 0,1: Open, at position 1, was disabled by identifier, and First, at 0, was not.
    // CheckItem(Menu.SEPARATOR) does not fail the run.
    EXPECT_EQ(outcome.globals.at("en"), Q("0,1"));
    EXPECT_EQ(outcome.globals.at("mod"), Q("Open..."));
    // Deleting position 0 removes First, so Open... moves to 0. Position 99 yields an empty
    // string, not an error.
    EXPECT_EQ(outcome.globals.at("after"), Q("Open...,"));
}

// Both cycle cases, direct and through a sub-menu, share one code. Placing one sub-menu in a
// second spot, in the same menu or another, gives a different one. The last case shows that
// deleting the holding item frees the sub-menu for another menu.
TEST_F(HeadlessMenuScripts, SubMenuRules) {
    struct Case {
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"m = New Menu(); m.InsertItem(m, \"Self\");", 132},
        {"m = New Menu(); s = New Menu(); m.InsertItem(s, \"S\"); s.InsertItem(m, \"Back\");", 132},
        {"m = New Menu(); s = New Menu(); m.InsertItem(s, \"S\"); m.InsertItem(s, \"Again\");", 131},
        {"m = New Menu(); s = New Menu(); t = New Menu(); m.InsertItem(s, \"S\"); t.InsertItem(s, \"Elsewhere\");", 131},
        {"m = New Menu(); m.InsertItem();", 21},
        {"m = New Menu(); m.InsertItem(9);", 21},
        {"m = New Menu(); a = m.InsertItem(\"x\"); m.ModifyItem(a);", 21},
        {"m = New Menu(); m.OpenPopupMenu(\"x\");", 14},
        {"m = New Menu(); s = New Menu(); m.InsertItem(s, \"S\"); m.DeleteItem(0); t = New Menu(); t.InsertItem(s, \"T\");", 0},
    };
    // Every case runs on the same fixture platform, and SCOPED_TRACE names the script when a code
    // differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(RunWindows(c.script, {}, platform).code, c.code);
    }
}

TEST_F(HeadlessMenuScripts, ADeepChainOfSubMenus) {
    // Chains 2000 nested sub-menus. top.CheckItem(id) finds the deepest item by identifier through
    // every level. s and m are cleared before Delete top, so the script holds no other reference
    // into the chain while it is deleted.
    const auto outcome = RunWindows(
        "top = New Menu(); m = top; i = 0; While (i < 2000) { s = New Menu(); m.InsertItem(s, \"Level\"); m = s; i++; }"
        "id = m.InsertItem(\"Deep\"); top.CheckItem(id); ck = m.IsChecked(0); s = 0; m = 0; Delete top;",
        {"ck"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // Position 0 of the deepest menu is the Deep item, which was checked through top.
    EXPECT_EQ(outcome.globals.at("ck"), "1");
}

TEST_F(HeadlessMenuScripts, ChoosingAnItemReachesTheNearestHandler) {
    // Items are chosen by the identifiers the script got (globals quit and copy), and one no
    // menu has.
    auto choose = [this](const char* global) {
        return AtPhase(1, [this, global](CInterpretor& x) {
            WindowEvent e;
            e.kind = WindowEventKind::kCommand;
            // Reads the identifier from the running script, so it matches whatever the process
            // counter handed out.
            e.key = global != nullptr ? static_cast<uint32_t>(test::Global(x, global)) : 1;
            System().Inject(Windows(x).at(0)->Native(), e);
        });
    };
    const auto chosen = RunWindows(
        "w = New Window(); bar = New Menu(w); fileMenu = New Menu(); bar.InsertItem(fileMenu, \"File\");"
        "openId = fileMenu.InsertItem(\"Open\"); quit = fileMenu.InsertItem(\"Quit\"); editMenu = New Menu(); bar.InsertItem(editMenu, \"Edit\");"
        "copyId = editMenu.InsertItem(\"Copy\"); trail = \"\";"
        "Function OnBar(holder, position, id) { trail = trail + \"bar:\" + (holder == fileMenu) + position + (id == quit) + \" \"; }"
        "Function OnEdit(holder, position, id) { trail = trail + \"edit:\" + position + \" \"; }"
        "bar.OnSelectItem = OnBar; editMenu.OnSelectItem = OnEdit; phase = 1; Program.Wait(200);",
        {"trail"}, platform, {choose("quit"), choose("copyId"), choose(nullptr)});
    ASSERT_EQ(chosen.code, 0) << chosen.message;
    // The comparisons print as 1 or 0. quit, in fileMenu, which has no handler, goes to OnBar with
    // holder fileMenu, position 1 and id quit, giving 111. copyId reaches editMenu's own handler
    // at position 0. Identifier 1 adds nothing.
    EXPECT_EQ(chosen.globals.at("trail"), Q("bar:111 edit:0 ")) << "a sub-menu without a handler reports to its parent's";
    bool barShown = false;
    // A menu created with a window becomes that window's menu bar. The final callback reads it
    // from the headless native window.
    RunWindows("w = New Window(); bar = New Menu(w); bar.InsertItem(\"Only\");", {}, platform, {}, [&](CInterpretor& x) {
        auto* native = static_cast<HeadlessNativeWindow*>(Windows(x)[0]->Native());
        auto* menu = static_cast<HeadlessMenu*>(native->MenuBar());
        barShown = menu != nullptr && menu->IsBar() && menu->Items().size() == 1 && menu->Items()[0].text == "Only";
    });
    EXPECT_TRUE(barShown);
}

// Headless popups return without a choice. Both the positioned and the argument-free forms are
// accepted, and H never runs, so got stays 0.
TEST_F(HeadlessMenuScripts, PopupMenusAnswerNothingHeadless) {
    const auto outcome = RunWindows(
        "w = New Window(); m = New Menu(); m.InsertItem(\"A\"); Function H(holder, p, id) { got = 1; } got = 0;"
        "m.OnSelectItem = H; m.OpenPopupMenu(10, 20, Menu.HCENTER); m.OpenPopupMenu(); Program.Wait(60);",
        {"got"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("got"), "0");
}

// Records the boxes shown.
class RecordingBoxes final : public IMessageBoxes {
public:
    // Forwards with no owner, so free and owned boxes are recorded the same way.
    int Show(std::string_view text, std::string_view caption, uint32_t style) override {
        return ShowOwned(nullptr, text, caption, style);
    }
    int ShowOwned(INativeWindow* owner, std::string_view text, std::string_view caption, uint32_t style) override {
        // Records caption|text|style|owner, with the style as the final value the class passed
        // down.
        shown.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(style) + "|" +
                        (owner != nullptr ? "owned" : "free"));
        // The answer depends on the style alone, and the script's r globals hold it.
        return DefaultMessageBoxAnswer(style);
    }
    std::vector<std::string> shown;
};

TEST_F(HeadlessMenuScripts, MessageBoxAnswersAndIcons) {
    auto boxes = std::make_unique<RecordingBoxes>();
    // Ownership moves into the platform on the next line, so a raw pointer is kept to read the
    // record after the run.
    RecordingBoxes* record = boxes.get();
    platform.messageBoxes = std::move(boxes);
    const auto outcome = RunWindows(
        "b = New MessageBox(); r1 = b.OkCancelBox(\"Sure?\", \"Title\", 48); r2 = b.YesNoBox(\"Again\");"
        "b.SetIcon(64); b.SetDefaultButton(2); r3 = b.YesNoCancelBox(\"Third\", \"T\"); b.SetIcon(5); b.SetDefaultButton(9);"
        "r4 = b.AbortRetryIgnoreBox(\"Fourth\"); w = New Window(); r5 = b.RetryCancelBox(w, \"Owned\"); r6 = b.OkBox(12);"
        "i = MessageBox.IDNO;",
        {"r1", "r2", "r3", "r4", "r5", "r6", "i"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // i checks that MessageBox.IDNO equals the 7 that r3 got once its default button became the
    // second one.
    const std::map<std::string, std::string> answers = {{"r1", "1"}, {"r2", "6"}, {"r3", "7"},
                                                        {"r4", "3"}, {"r5", "4"}, {"r6", "1"}, {"i", "7"}};
    for (const auto& [name, value] : answers) EXPECT_EQ(outcome.globals.at(name), value) << name;
    const std::vector<std::string> expected = {
        "Title|Sure?|49|free",    // OK Cancel (1) with the exclamation icon for this call
        "|Again|20|free",          // Yes No (4) with the object's own icon (16) again
        "T|Third|323|free",        // Yes No Cancel (3), information (64), second button (256)
        "|Fourth|18|free",         // any other icon gives 16; any other button the first
        "|Owned|21|owned",         // the window given to the call owns the box
        "|12|16|owned",            // the main window owns it now that there is one
    };
    EXPECT_EQ(record->shown, expected);
}

TEST_F(HeadlessMenuScripts, TrayIconsWithAndWithoutANotificationArea) {
    const std::string script =
        "w = New Window(); s = New Surface(32, 32); t = New TrayIcon(s, \"A tip that is far longer than the sixty-three characters a tip may hold\");"
        "trail = \"\"; Function TrayDown(ti, px, py, btn) { trail = trail + \"down\" + px + \",\" + py + \":\" + (btn == TrayIcon.RIGHTBUTTON) + \" \"; }"
        "Function TrayMoved(ti, px, py) { trail = trail + \"move\" + px + \" \"; }"
        "t.OnMouseDown = TrayDown; t.OnMouseMove = TrayMoved; t.SetTip(\"Short\"); phase = 1; Program.Wait(100);";
    // Builds a phase-1 callback that sends a tray event at (300, 400). It carries the action in
    // delta and the first icon's number in key, or 0 when no icon exists.
    auto mouse = [this](TrayAction action, int button) {
        return AtPhase(1, [this, action, button](CInterpretor& x) {
            WindowEvent e;
            e.kind = WindowEventKind::kTray;
            e.key = static_cast<uint32_t>(System().TrayIcons().empty() ? 0 : System().TrayIcons()[0]->number);
            e.x = 300;
            e.y = 400;
            e.button = button;
            e.delta = static_cast<int>(action);
            System().Inject(Windows(x)[0]->Native(), e);
        });
    };
    // Without a notification area the object exists without an icon.
    auto without = RunWindows(script, {"trail"}, platform);
    ASSERT_EQ(without.code, 0) << without.message;
    // No icon is registered, yet the script, its handlers and SetTip all run without error.
    EXPECT_TRUE(System().TrayIcons().empty());

    // From here on, the shared platform reports a notification area for the rest of this test.
    System().SetTrayAvailable(true);
    std::string tip;
    int imageWidth = 0;
    auto with = RunWindows(script + "Delete t;", {"trail"}, platform,
                           {AtPhase(1,
                                    [&](CInterpretor&) {
                                        // At phase 1 SetTip has already run, so the tip is Short
                                        // rather than the long one, and the image width is the
                                        // 32-pixel surface's.
                                        ASSERT_EQ(System().TrayIcons().size(), 1u);
                                        tip = System().TrayIcons()[0]->tip;
                                        imageWidth = System().TrayIcons()[0]->imageWidth;
                                    }),
                            mouse(TrayAction::kMove, 0), mouse(TrayAction::kDown, 3)},
                           [&](CInterpretor&) { EXPECT_TRUE(System().TrayIcons().empty()) << "deleting removes the icon"; });
    ASSERT_EQ(with.code, 0) << with.message;
    EXPECT_EQ(tip, "Short");
    EXPECT_EQ(imageWidth, 32);
    // The move reports x 300. The down with button 3 reports 300,400 and compares equal to
    // TrayIcon.RIGHTBUTTON.
    EXPECT_EQ(with.globals.at("trail"), Q("move300 down300,400:1 "));

    // Constructing with only a tip, with a window as the tip, or with an unknown image name each
    // fails the run.
    EXPECT_EQ(RunWindows("t = New TrayIcon(\"no window\");", {}, platform).code, 14);
    EXPECT_EQ(RunWindows("w = New Window(); t = New TrayIcon(w, w);", {}, platform).code, 14);
    EXPECT_EQ(RunWindows("w = New Window(); t = New TrayIcon(\"tip\", \"no such image\");", {}, platform).code, 9);
}

}  // namespace
}  // namespace kestrel
