// The control classes through the real pipeline on the headless window system: creation and its
// defaults, the common members, the members of each class, the events that user actions on the
// in-memory controls send to the script's handlers (with their arguments and order), and bad
// input (indexes out of range, huge texts, many items, controls of deleted windows).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "classes/windows/control.h"
#include "classes/windows/window_script.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_controls.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::AtPhase;
using test::Int;
using test::RunWindows;

// A text as the runner describes it.
std::string Q(const std::string& text) { return "'" + text + "'"; }

// Builds a headless platform per test, so the lists of native controls start empty for every test.
class HeadlessControlScripts : public ::testing::Test {
protected:
    HeadlessControlScripts() : platform(MakeHeadlessPlatform(true, 32)) {}
    // The cast holds because the fixture's platform is always headless; it reaches the in-memory
    // system that can inject events and list controls.
    HeadlessWindowSystem& System() { return static_cast<HeadlessWindowSystem&>(*platform.windows); }
    // The n-th control made (oldest first).
    HeadlessNativeControl& Control(size_t n) { return *System().ControlList().at(n); }
    // A step that acts on the n-th control at a phase.
    test::Step Act(int phase, size_t n, std::function<void(HeadlessNativeControl&)> action) {
        // The control is looked up when the phase is reached, not when the step is made, since the
        // script creates its controls only while it runs; n and action are copied into the closure
        // for that reason.
        return AtPhase(phase, [this, n, action](CInterpretor&) { action(Control(n)); });
    }
    Platform platform;
};

TEST_F(HeadlessControlScripts, CreationDefaultsAndPlacement) {
    struct Case {
        const char* make;
        const char* expected;  // x, y, width, height as "x,y,w,h" (w or h "*": measured)
    };
    const Case cases[] = {
        {"New Edit()", "10,10,100,30"},
        {"New ListBox(5, 6, 70, 80)", "5,6,70,80"},
        {"New ComboBox(1, 2)", "1,2,100,30"},
        {"New ProgressBar()", "10,10,100,30"},
        {"New Slider()", "10,10,100,30"},
        {"New Spin()", "10,10,100,30"},
        {"New ScrollBar()", "10,10,100,30"},
        {"New GroupBox(\"Box\")", "10,10,100,30"},
        {"New RichEdit()", "10,10,200,200"},
        {"New Button(\"OK\")", "10,10,*,*"},
        {"New CheckBox(\"Check\")", "10,10,*,*"},
        {"New StaticText(\"Label\", 3, 4)", "3,4,*,*"},
    };
    // Each case makes one control in a fresh window and reads back its placement before and after
    // a wait, which also checks visibility and parent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const auto outcome = RunWindows(std::string("w = New Window(); c = ") + c.make +
                                            "; g = c.GetX() + \",\" + c.GetY() + \",\" + c.GetWidth() + \",\" + c.GetHeight();"
                                            "v1 = c.IsVisible(); Program.Wait(100); v2 = c.IsVisible(); p = c.GetParentWindow() == w;",
                                        {"g", "v1", "v2", "p"}, platform);
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        // The global is a quoted text, so the outer quote on each side is cut off before
        // comparing.
        std::string g = outcome.globals.at("g");
        g = g.substr(1, g.size() - 2);
        std::string expected = c.expected;
        // For measured sizes, only the "x,y" prefix is compared exactly and the width is bounded;
        // for example, "10,10,57,23" gives the prefix "10,10", and stoi of "57,23" stops at the
        // comma, giving 57.
        if (expected.find('*') != std::string::npos) {
            // Measured from the caption: something sensible, not the defaults.
            const auto parts = g.substr(0, g.find(',', g.find(',') + 1));
            EXPECT_EQ(parts, expected.substr(0, expected.find(',', expected.find(',') + 1)));
            const int w = std::stoi(g.substr(g.find(',', g.find(',') + 1) + 1));
            EXPECT_GT(w, 10);
            EXPECT_LT(w, 200);
        } else {
            EXPECT_EQ(g, expected);
        }
        // v1 is read before any wait and v2 after one, so a control becomes visible only at the
        // window's next refresh.
        EXPECT_EQ(outcome.globals.at("v1"), "0") << "shown at the next refresh";
        EXPECT_EQ(outcome.globals.at("v2"), "1");
        EXPECT_EQ(outcome.globals.at("p"), "1");
    }
}

TEST_F(HeadlessControlScripts, CommonMembers) {
    uint32_t style = 0, textColor = 0;
    // The Button arguments mix style flags, a parent and a caption among the numbers, and geo
    // shows the numbers still land as x 20, y 30, width 40, height 50.
    const auto outcome = RunWindows(
        "w = New Window(); b = New Button(Button.TABSTOP, 20, \"Go\", w, 30, Button.BORDER, 40, 50);"
        "t = b.HasAttribute(Button.TABSTOP) + b.HasAttribute(Button.BORDER) + b.HasAttribute(Button.STATICEDGE);"
        "geo = b.GetX() + \",\" + b.GetY() + \",\" + b.GetWidth() + \",\" + b.GetHeight();"
        "b.SetPosition(50); moved = b.GetX() + \",\" + b.GetY();"
        "b.SetColor(255, 0, 0); c1 = b.GetColor(); b.SetColor(0xFF0000); c2 = b.GetColor();"
        "b.SetText(\"Stop\"); tx = b.GetText(); b.SetPrivateData(\"mine\"); pd = b.GetPrivateData();"
        "b.Disable(); en = b.IsEnabled(); b.Enable(); en = en * 10 + b.IsEnabled();"
        "Program.Wait(60); b.Show(); b.Hide(); Program.Wait(60); vis = b.IsVisible(); b.Show(1); vis = vis * 10 + b.IsVisible();"
        "b.SetFocus(); f = b.HasFocus();",
        {"t", "geo", "moved", "c1", "c2", "tx", "pd", "en", "vis", "f"}, platform, {}, [&](CInterpretor&) {
            // The style and text color are read from the native control after the script, to see
            // the flags and the color as the control holds them.
            style = Control(0).Style();
            textColor = Control(0).TextColor();
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // TABSTOP and BORDER were given, STATICEDGE was not, so the three checks sum to 2.
    EXPECT_EQ(outcome.globals.at("t"), "2");
    EXPECT_EQ(outcome.globals.at("geo"), Q("20,30,40,50"));
    EXPECT_EQ(outcome.globals.at("moved"), Q("50,30")) << "only the horizontal position moves";
    EXPECT_EQ(outcome.globals.at("c1"), Int(0xFF0000));
    EXPECT_EQ(outcome.globals.at("c2"), Int(0xFF0000));
    EXPECT_EQ(outcome.globals.at("tx"), Q("Stop"));
    EXPECT_EQ(outcome.globals.at("pd"), Q("mine"));
    // en is the disabled state 0 times ten plus the re-enabled state 1, giving 1; vis likewise is
    // 0 after the hide, then 1 after Show(1).
    EXPECT_EQ(outcome.globals.at("en"), "1");
    EXPECT_EQ(outcome.globals.at("vis"), "1") << "a show and a hide in one batch leave it hidden; Show(1) shows at once";
    EXPECT_EQ(outcome.globals.at("f"), "1");
    EXPECT_TRUE(style & kWsTabStop);
    EXPECT_TRUE(style & kWsBorder);
    // SetColor's red 0xFF0000 is kept in the native control with red in the low byte, 0x0000FF,
    // while GetColor gives back 0xFF0000.
    EXPECT_EQ(textColor, 0x0000FFu) << "red as the control's COLORREF";
}

TEST_F(HeadlessControlScripts, ErrorsOfCreationAndCommonMembers) {
    struct Case {
        const char* script;
        int code;
    };
    // Each script must fail with the code paired to it; most of these errors share one code, and
    // the trailing comments say which fault each case feeds in.
    const Case cases[] = {
        {"b = New Button(\"x\");", 31},                                         // no window is current
        {"w = New Window(); b = New Button(w, w);", 14},                        // a second parent
        {"w = New Window(); b = New CheckBox(0xAAD00005);", 14},               // beyond the class's table
        {"w = New Window(); b = New Edit(0xAAD0FFFF);", 14},                   // beyond the table
        {"w = New Window(); b = New Edit(1, 2, 3, 4, 5);", 14},                // an extra number
        {"w = New Window(); b = New Button(1, 2, 3, 4, w, w.GetSurface(), w.GetSurface(), w.GetSurface(), w.GetSurface());", 14},
        {"w = New Window(); b = New Button(\"x\"); b.Show(2);", 14},
        {"w = New Window(); b = New Button(\"x\"); b.GetXScreen();", 14},
        {"w = New Window(); b = New Spin(w.GetSurface());", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // No globals are read, since a failing script stops before any would be set.
        const auto outcome = RunWindows(c.script, {}, platform);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
    }
}

TEST_F(HeadlessControlScripts, DeletingTheWindowDeletesItsControls) {
    // Starts at 99 so the check fails if the final callback never ran.
    size_t controlsLeft = 99;
    const auto outcome = RunWindows(
        "w = New Window(); b = New Button(\"x\"); e = New Edit(); l = New ListBox(); Program.Wait(60);"
        "Delete w; bz = b; ez = e; lz = l; Program.Wait(60);"
        "w2 = New Window(); b2 = New Button(\"y\"); Delete b2; w2.SetText(\"still here\"); t = w2.GetText();",
        {"bz", "ez", "lz", "t"}, platform, {}, [&](CInterpretor&) { controlsLeft = System().ControlList().size(); });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("bz"), "0");
    EXPECT_EQ(outcome.globals.at("ez"), "0");
    EXPECT_EQ(outcome.globals.at("lz"), "0");
    EXPECT_EQ(outcome.globals.at("t"), Q("still here"));
    EXPECT_EQ(controlsLeft, 0u);
}

TEST_F(HeadlessControlScripts, ButtonsReportClicksInOrder) {
    // The phases split the input: the button's click at phase 1, the check box's at phase 2, then
    // focus, a double click and a static click at phase 3, so the trail shows their order.
    const auto outcome = RunWindows(
        "w = New Window(); b = New Button(\"Go\"); c = New CheckBox(\"Check\"); s = New StaticText(\"Label\");"
        "trail = \"\";"
        "Function Clicked(o) { trail = trail + \"click \"; }"
        "Function Checked(o, state) { trail = trail + \"check\" + state + \" \"; }"
        "Function Dbl(o) { trail = trail + \"dbl \"; }"
        "Function Focus(o) { trail = trail + \"focus \"; }"
        "Function StaticClick(o) { trail = trail + \"static \"; }"
        "b.OnClick = Clicked; b.OnDblClick = Dbl; b.OnSetFocus = Focus; c.OnClick = Clicked; c.OnCheck = Checked;"
        "s.OnClick = StaticClick;"
        "Program.Wait(60); phase = 1; Program.Wait(100); phase = 2; Program.Wait(100); phase = 3; Program.Wait(100);"
        "st = c.IsChecked(); c.SetCheck(0); st = st * 10 + c.IsChecked();",
        {"trail", "st"}, platform,
        {Act(1, 0, [](HeadlessNativeControl& b) { b.UserClick(); }),
         Act(2, 1, [](HeadlessNativeControl& c) { c.UserClick(); }),
         AtPhase(3, [this](CInterpretor&) {
             // Focus is set before the double click, so OnSetFocus adds "focus" ahead of "dbl".
             Control(0).SetFocus();
             Control(0).UserDoubleClick();
             Control(2).UserClick();
         })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("click click check1 focus dbl static "));
    // st is the checked state 1 times ten plus 0 after SetCheck(0), giving 10.
    EXPECT_EQ(outcome.globals.at("st"), "10");
}

// Objects deleted inside their own handlers: a window by its key handler (its key-up, still with
// the host, is dropped with the window), a window by the click handler of one of its controls
// (the check box's OnCheck already queued), a timer by its own tick. Each handler goes on
// safely, an event already queued still reaches its handler with 0 for the object, and the run
// ends normally.
TEST_F(HeadlessControlScripts, ObjectsDeletedInsideTheirOwnHandlers) {
    // The key-down and the key-up are both injected before the script handles either, so the
    // key-up is already queued when Key deletes the window.
    test::Step press = AtPhase(1, [this](CInterpretor& x) {
        auto key = test::Event(WindowEventKind::kKeyDown);
        key.key = 65;
        // The key goes to the first window, w, made by the script.
        System().Inject(test::Windows(x).at(0)->Native(), key);
        key.kind = WindowEventKind::kKeyUp;
        System().Inject(test::Windows(x).at(0)->Native(), key);
    });
    const auto outcome = RunWindows(
        "w = New Window(\"W\", 100, 100); v = New Window(\"V\", 100, 100); c = New CheckBox(\"Check\");"
        "keys = 0; checks = 0; ticks = 0; g = 7; keyArg = -1; seen = -1; clickArg = -1; checkArg = -1; tickArg = -1;"
        "Function Key(win, k, m) { Delete win; keys = keys + 1; keyArg = win; seen = g; Program.Wait(20); }"
        "Function Clicked(o) { Delete v; clickArg = o; }"
        "Function Checked(o, state) { checks = checks + 1; checkArg = o; }"
        "Function Tick(t) { Delete t; ticks = ticks + 1; tickArg = t; }"
        "w.OnKeyDown = Key; w.OnKeyUp = Key; c.OnClick = Clicked; c.OnCheck = Checked;"
        "t = New Timer(10); t.OnTimeElapsed = Tick; t.Start();"
        "Program.Wait(60); phase = 1; Program.Wait(150); phase = 2; Program.Wait(150);"
        "gone = (w == 0) * 1000 + (v == 0) * 100 + (c == 0) * 10 + (t == 0);",
        {"keys", "keyArg", "seen", "clickArg", "checks", "checkArg", "ticks", "tickArg", "gone"}, platform,
        {press, Act(2, 0, [](HeadlessNativeControl& box) { box.UserClick(); })});
    // Each object ends deleted: gone adds 1000 for w, 100 for v, 10 for the check box that went
    // with v, and 1 for the timer, giving 1111.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::pair<const char*, const char*> expected[] = {
        {"keys", "1"}, {"keyArg", "0"}, {"seen", "7"}, {"clickArg", "0"}, {"checks", "1"}, {"checkArg", "0"},
        {"ticks", "1"}, {"tickArg", "0"}, {"gone", "1111"},
    };
    // Each global is named in the failure output, so the failing entry of the table is clear.
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals.at(name), value) << name;
}

TEST_F(HeadlessControlScripts, RadioButtonsOfAGroupUncheckEachOther) {
    // a and b share the default group and c is put in group 2, so c's check stays when b is
    // clicked and a's check moves to b.
    const auto outcome = RunWindows(
        "w = New Window(); a = New RadioButton(\"A\"); b = New RadioButton(\"B\"); c = New RadioButton(\"C\");"
        "c.SetGroupNumber(2); a.SetCheck(1); c.SetCheck(1); g = c.GetGroupNumber();"
        "Function Checked(o, state) { got = state; } got = -1; b.OnCheck = Checked;"
        "Program.Wait(60); phase = 1; Program.Wait(100); st = a.IsChecked() * 100 + b.IsChecked() * 10 + c.IsChecked();",
        {"st", "g", "got"}, platform, {Act(1, 1, [](HeadlessNativeControl& b) { b.UserClick(); })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // st is a 0 times 100 plus b 1 times 10 plus c 1, giving 11.
    EXPECT_EQ(outcome.globals.at("st"), "11") << "b took the mark from a; c is in another group";
    EXPECT_EQ(outcome.globals.at("g"), "2");
    EXPECT_EQ(outcome.globals.at("got"), "1");
}

TEST_F(HeadlessControlScripts, EditMembers) {
    struct Case {
        const char* script;  // runs with e, an Edit of the text "first\r\nsecond line\r\nthird"
        const char* expected;
    };
    const Case cases[] = {
        {"r = e.GetLineCount();", "3"},
        {"r = e.GetLineContent(1);", "second line"},
        {"r = e.GetLineContent(9);", ""},
        {"r = e.GetCharIndexFromLineIndex(2);", "20"},
        {"r = e.GetCharIndexFromLineIndex(7);", "-1"},
        {"r = e.GetLineIndexFromCharIndex(8);", "1"},
        {"r = e.GetLineLength(9);", "11"},
        {"e.SetSelection(7, 13); r = e.GetSelection() + \"|\" + e.GetStartSelection() + \"|\" + e.GetEndSelection();", "second|7|13"},
        {"e.SetSelection(0, 5); e.ReplaceSelection(\"1st\"); r = e.GetLineContent(0) + e.CanUndo();", "1st1"},
        {"e.SetSelection(0, 7); e.DeleteSelection(); r = e.GetText();", "second line\r\nthird"},
        {"e.SetReadOnly(1); e.SetSelection(0, 7); e.DeleteSelection(); r = e.GetLineCount();", "3"},
        {"e.SetText(\" 42 apples\"); r = e.GetInt() + e.GetFloat();", "84"},
        {"e.SetText(\"2.5\"); r = e.GetFloat();", "2.5"},
        {"r = e.GetMaxSize(); e.SetMaxSize(5); r = r + \",\" + e.GetMaxSize();", "30000,5"},
        {"r = \"\" + e.IsModified(); e.SetModified(); r = r + e.IsModified();", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The text is set natively at phase 1 while the script waits, so each case starts from the
        // same three lines; the trailing r = "" + r turns a number into a text so every
        // expectation is quoted.
        const auto outcome = RunWindows(std::string("w = New Window(); e = New Edit(Edit.MULTILINE); phase = 1; Program.Wait(60);") +
                                            c.script + " r = \"\" + r;",
                                        {"r"}, platform, {Act(1, 0, [](HeadlessNativeControl& e) {
                                            e.SetTitle("first\r\nsecond line\r\nthird");
                                        })});
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(outcome.globals.at("r"), Q(c.expected));
    }
}

TEST_F(HeadlessControlScripts, TypingIntoAnEditReachesTheHandlers) {
    // The limit of 8 is set before anything is typed, so typing past it must stop and report once
    // through OnMaxTextReached.
    const auto outcome = RunWindows(
        "w = New Window(); e = New Edit(); e.SetMaxSize(8); changes = 0; full = 0; typed = \"\";"
        "Function Changed(o) { changes = changes + 1; typed = o.GetText(); }"
        "Function Filled(o) { full = full + 1; }"
        "e.OnTextChanged = Changed; e.OnMaxTextReached = Filled;"
        "Program.Wait(60); phase = 1; Program.Wait(100); m = e.IsModified();",
        {"changes", "typed", "full", "m"}, platform,
        {Act(1, 0, [](HeadlessNativeControl& e) {
            // "Kestrel" is 7 characters, so of "s runtime" only the "s" fits in 8, leaving
            // "Kestrels".
            e.UserType("Kestrel");
            e.UserType("s runtime");
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("typed"), Q("Kestrels")) << "typing stops at the limit";
    EXPECT_NE(outcome.globals.at("changes"), "0");
    EXPECT_EQ(outcome.globals.at("full"), "1");
    EXPECT_EQ(outcome.globals.at("m"), "1");
}

TEST_F(HeadlessControlScripts, AHugeTextIsKeptWhole) {
    // Twenty doublings of "x" give 1,048,576 characters, and ten copies give 10,485,760, that is
    // 10 times 1024 times 1024; SetSelection(0, -1) selects to the end, so the end equals that
    // length.
    const auto outcome = RunWindows(
        "w = New Window(); e = New Edit(Edit.MULTILINE); s = \"x\"; i = 0; While (i < 20) { s = s + s; i++; }"
        "big = s + s + s + s + s + s + s + s + s + s; e.SetText(big); n = e.GetText().Length(); e.SetSelection(0, -1); s = e.GetEndSelection();",
        {"n", "s"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("n"), std::to_string(10 * 1024 * 1024));
    EXPECT_EQ(outcome.globals.at("s"), std::to_string(10 * 1024 * 1024));
}

TEST_F(HeadlessControlScripts, ListAndComboBoxMembers) {
    struct Case {
        const char* make;
        const char* script;
        const char* expected;
    };
    const char* list = "New ListBox()";
    const char* sorted = "New ListBox(ListBox.SORT)";
    const char* multi = "New ListBox(ListBox.MULTIPLESEL)";
    const char* combo = "New ComboBox(ComboBox.DROPDOWNLIST)";
    // In the sorted case, "pear", "Apple" and "banana" sort without regard to case as Apple,
    // banana, pear, so banana's index is 1; FindString("al", 0) searches after index 0 and finds
    // "alps" at 2.
    const Case cases[] = {
        {list, "l.AddItem(\"b\"); l.AddItem(\"a\"); r = l.GetTextAt(0) + l.GetTextAt(1) + l.GetItemCount();", "ba2"},
        {sorted, "l.AddItem(\"pear\"); l.AddItem(\"Apple\"); i = l.AddItem(\"banana\"); r = i + l.GetTextAt(0) + l.GetTextAt(2);", "1Applepear"},
        {list, "l.AddItem(\"a\"); l.AddItem(\"c\"); l.InsertItem(\"b\", 1); r = l.GetTextAt(1) + l.InsertItem(\"z\", 9);", "b-1"},
        {list, "l.AddItem(\"a\"); r = l.GetTextAt(5) + l.DeleteItem(5) + l.DeleteItem(0) + l.GetItemCount();", "-100"},
        {list, "l.AddItem(\"Alpha\"); l.AddItem(\"beta\"); l.AddItem(\"alps\"); r = l.FindString(\"AL\") + \",\" + l.FindString(\"al\", 0) + \",\" + l.FindStringExact(\"BETA\") + \",\" + l.FindString(\"q\");", "0,2,1,-1"},
        {list, "l.AddItem(\"a\"); l.AddItem(\"b\"); l.SetItemData(1, 77); r = l.GetItemData(1) + \",\" + l.GetItemData(4) + \",\" + l.SetItemData(4, 1);", "77,-1,-1"},
        {list, "l.AddItem(\"a\"); l.AddItem(\"b\"); l.SelectItem(1); r = l.GetSelectedItem() + \",\" + l.GetSelectedCount() + \",\" + l.IsItemSelected(0) + l.IsItemSelected(1);", "1,1,01"},
        {list, "l.AddItem(\"a\"); l.SelectItem(0); l.SelectItem(-1); r = l.GetSelectedItem() + \",\" + l.GetSelectedCount();", "-1,0"},
        {multi, "l.AddItem(\"a\"); l.AddItem(\"b\"); l.AddItem(\"c\"); l.SelectItem(0); l.SelectItem(2); s = l.GetSelectedItems(); r = l.GetSelectedCount() + \",\" + s[0] + s[1];", "2,02"},
        {multi, "l.AddItem(\"a\"); l.AddItem(\"b\"); l.AddItem(\"c\"); l.SelectRange(0, 1); l.SelectItem(0, 0); r = l.GetSelectedCount() + \",\" + l.IsItemSelected(1);", "1,1"},
        {list, "l.AddItem(\"apple\"); l.AddItem(\"pear\"); r = l.SelectString(\"pe\") + \",\" + l.GetSelectedItem() + \",\" + l.GetTextLength(1);", "1,1,4"},
        {list, "l.AddItem(\"a\"); l.Clear(); r = l.GetItemCount() + \",\" + l.GetSelectedItem();", "0,-1"},
        {combo, "l.AddItem(\"red\"); l.AddItem(\"green\"); l.SelectItem(1); r = l.GetSelectedItem() + l.GetText();", "1green"},
        {combo, "l.AddItem(\"red\"); r = l.SelectItem(3) + \",\" + l.GetSelectedItem() + \",\" + l.GetTextLengthAt(0);", "-1,-1,3"},
        {"New ComboBox(ComboBox.SORT)", "l.AddItem(\"b\"); l.AddItem(\"A\"); r = l.GetTextAt(0) + l.FindStringExact(\"b\");", "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each case gets a fresh window and the control named l; its result is forced to text, as
        // in EditMembers.
        const auto outcome = RunWindows(std::string("w = New Window(); l = ") + c.make + "; " + c.script + " r = \"\" + r;",
                                        {"r"}, platform);
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(outcome.globals.at("r"), Q(c.expected));
    }
}

TEST_F(HeadlessControlScripts, PickingListItemsReachesTheHandlers) {
    const auto outcome = RunWindows(
        "w = New Window(); l = New ListBox(); c = New ComboBox(); l.AddItem(\"one\"); l.AddItem(\"two\");"
        "c.AddItem(\"x\"); c.AddItem(\"y\"); trail = \"\";"
        "Function LSel(o) { trail = trail + \"list\" + o.GetSelectedItem() + \" \"; }"
        "Function CSel(o) { trail = trail + \"combo\" + o.GetSelectedItem() + \" \"; }"
        "Function CEd(o) { trail = trail + \"edit:\" + o.GetText() + \" \"; }"
        "l.OnSelChanged = LSel; c.OnSelChanged = CSel; c.OnEditChanged = CEd;"
        "Program.Wait(60); phase = 1; Program.Wait(100); phase = 2; Program.Wait(100); l.SelectItem(0); Program.Wait(60);",
        {"trail"}, platform,
        {Act(1, 0, [](HeadlessNativeControl& l) { l.UserSelect(1); }),
         AtPhase(2, [this](CInterpretor&) {
             Control(1).UserSelect(0);
             Control(1).SetSelection(0, -1);
             Control(1).UserType("typed");
         })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("list1 combo0 edit:typed ")) << "the program's own choice sends nothing";
}

TEST_F(HeadlessControlScripts, ManyItemsAndIndexesOutOfRange) {
    const auto outcome = RunWindows(
        "w = New Window(); l = New ListBox(ListBox.SORT); For (i = 0; i < 5000; i++) l.AddItem(\"item \" + (4999 - i));"
        "n = l.GetItemCount(); first = l.GetTextAt(0); last = l.GetTextAt(4999); bad = l.GetTextAt(-3) + l.IsItemSelected(5000);"
        "f = l.FindStringExact(\"ITEM 2500\");",
        {"n", "first", "last", "bad", "f"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("n"), "5000");
    EXPECT_EQ(outcome.globals.at("first"), Q("item 0"));
    EXPECT_EQ(outcome.globals.at("last"), Q("item 999"));
    // FindStringExact with "ITEM 2500" must still find the item, so the exact match ignores case.
    EXPECT_EQ(outcome.globals.at("bad"), Q("-1"));
    EXPECT_NE(outcome.globals.at("f"), "-1");
}

TEST_F(HeadlessControlScripts, RangeControls) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // SetPos(70) on a range of 0 to 50 gives back the old 0 and clamps the position to 50; three
    // steps of 30 give 90, and DeltaPos(5) gives back 90 and moves to 95.
    const Case cases[] = {
        {"p = New ProgressBar(); p.SetRange(0, 50); a = p.SetPos(70); r = a + \",\" + p.GetPos() + \",\" + p.GetRangeMax();", "0,50,50"},
        {"p = New ProgressBar(); p.SetStep(30); p.StepIt(); p.StepIt(); p.StepIt(); r = p.GetPos() + \",\" + p.DeltaPos(5) + \",\" + p.GetPos();", "90,90,95"},
        {"p = New ProgressBar(); p.SetStep(60); p.StepIt(); p.StepIt(); r = p.GetPos();", "19"},
        {"s = New Slider(); s.SetRange(10, 20); s.SetPos(99); r = s.GetPos() + \",\" + s.GetRangeMin() + \",\" + s.GetPageSize() + \",\" + s.GetLineSize();", "20,10,20,1"},
        {"s = New Slider(); r = s.SetTick(50) + s.SetTick(30) + s.SetTick(500); r = r + \",\" + s.GetTick(0) + \",\" + s.GetNumTicks() + \",\" + s.GetTick(9);", "2,30,4,-1"},
        {"s = New Slider(); s.SetSelection(5, 9); r = s.GetSelectionStart() + \",\" + s.GetSelectionEnd(); s.ClearSelection(); r = r + \",\" + s.GetSelectionEnd();", "5,9,0"},
        {"e = New Edit(); s = New Spin(e); s.SetRange(0, 10); s.SetPos(7); r = e.GetText() + \",\" + s.GetPos() + \",\" + (s.GetBuddy() == e);", "7,7,1"},
        {"e = New Edit(); s = New Spin(e); s.SetBase(16); s.SetPos(26); r = e.GetText() + \",\" + s.GetBase() + \",\" + s.SetBase(7);", "0x1A,16,0"},
        {"s = New Spin(); s.AddAccel(2, 5); s.AddAccel(0, 1); r = s.GetNAccel() + \",\" + s.GetAccel(1) + \",\" + s.RemoveAccel(0);", "2,5,1"},
        {"b = New ScrollBar(ScrollBar.VERT); b.SetRange(0, 30); b.SetPos(12); r = b.GetPos() + \",\" + b.HasAttribute(ScrollBar.VERT);", "12,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case runs in a fresh window on the fixture's platform and is compared as a quoted
        // text.
        const auto outcome = RunWindows(std::string("w = New Window(); ") + c.script + " r = \"\" + r;", {"r"}, platform);
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(outcome.globals.at("r"), Q(c.expected));
    }
}

TEST_F(HeadlessControlScripts, MovingSlidersAndBarsReachesTheHandlers) {
    const auto outcome = RunWindows(
        "w = New Window(); s = New Slider(); b = New ScrollBar(); e = New Edit(); p = New Spin(e); trail = \"\";"
        "Function SScroll(o, pos, code) { trail = trail + \"slider\" + pos + \":\" + code + \" \"; }"
        "Function BScroll(o, pos, code) { trail = trail + \"bar\" + pos + \":\" + code + \" \"; }"
        "Function PScroll(o, pos) { trail = trail + \"spin\" + pos + \" \"; }"
        "s.OnScroll = SScroll; b.OnScroll = BScroll; p.OnScroll = PScroll;"
        "Program.Wait(60); phase = 1; Program.Wait(100); t = e.GetText();",
        {"trail", "t"}, platform,
        {AtPhase(1, [this](CInterpretor&) {
            // Controls are counted in creation order: 0 the slider, 1 the scroll bar, 2 the edit,
            // 3 the spin; the scroll bar's 300 is reported as 100, and the spin writes its 9 into
            // its buddy edit.
            Control(0).UserScroll(40, kScrollThumbTrack);
            Control(1).UserScroll(300, kScrollBottom);
            Control(3).UserScroll(9, kScrollThumbPosition);
        })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("trail"), Q("slider40:5 bar100:7 spin9 "));
    EXPECT_EQ(outcome.globals.at("t"), Q("9"));
}

TEST_F(HeadlessControlScripts, WindowScrollBarsAreScrollBarObjects) {
    const auto outcome = RunWindows(
        "w = New Window(Window.VSCROLL); v = w.GetVerticalScrollBar(); h = w.GetHorizontalScrollBar();"
        "v.SetRange(0, 10); v.SetPos(4); r = v.GetPos() + \",\" + h + \",\" + v.HasAttribute(ScrollBar.VERT);"
        "Delete w; gone = v;",
        {"r", "gone"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("r"), Q("4,0,1"));
    EXPECT_EQ(outcome.globals.at("gone"), "0");
}

TEST_F(HeadlessControlScripts, RichEditFormattingAndFiles) {
    const auto outcome = RunWindows(
        "w = New Window(); r = New RichEdit(\"Hello rich world\");"
        "f = r.FindText(\"RICH\") + \",\" + r.FindText(\"RICH\", RichEdit.MATCHCASE) + \",\" + r.FindText(\"ric\", RichEdit.WHOLEWORD);"
        "r.SetSelection(6, 10); r.SetCharBold(1); r.SetCharColor(0x00FF00); r.SetCharHeight(20); r.SetCharFaceName(\"Courier\");"
        "fmt = r.GetCharBold() + \",\" + r.GetCharItalic() + \",\" + r.GetCharColor() + \",\" + r.GetCharHeight() + \",\" + r.GetCharFaceName();"
        "rng = r.GetTextRange(0, 5); r.SetLeftMargin(4); m = r.GetLeftMargin();",
        {"f", "fmt", "rng", "m"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("f"), Q("6,-1,-1"));
    EXPECT_EQ(outcome.globals.at("fmt"), Q("1,0," + Int(0x00FF00) + ",20,Courier"));
    EXPECT_EQ(outcome.globals.at("rng"), Q("Hello"));
    EXPECT_EQ(outcome.globals.at("m"), "4");
}

TEST_F(HeadlessControlScripts, RichTextFilesHeadless) {
    test::TempDir dir;
    const std::string file = dir / "a.rtf";
    const auto outcome = RunWindows(
        "w = New Window(); r = New RichEdit(\"Braces {x} and \\ too\"); ok = r.SaveRTF(\"" + file + "\");"
        "s = New RichEdit(); ok = ok + s.LoadRTF(\"" + file + "\"); t = s.GetText();",
        {"ok", "t"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("ok"), "2");
    EXPECT_EQ(outcome.globals.at("t"), Q("Braces {x} and \\ too"));
}

// Formatting runs travel through LoadRTF/SaveRTF headless as on Qt; typing continues the format
// before the caret, and undo brings the runs back with the text.
TEST_F(HeadlessControlScripts, RichTextRunsRoundTripHeadless) {
    test::TempDir dir;
    const std::string file = dir / "runs.rtf";
    const auto outcome = RunWindows(
        "w = New Window(); r = New RichEdit(\"Plain {and} bold\"); r.SetSelection(12, 16); r.SetCharBold(1);"
        "r.SetCharItalic(1); r.SetCharHeight(24); saved = r.SaveRTF(\"" + file + "\");"
        "s = New RichEdit(); loaded = s.LoadRTF(\"" + file + "\"); t = s.GetText();"
        "s.SetSelection(12, 16); f = s.GetCharBold() + \",\" + s.GetCharItalic() + \",\" + s.GetCharUnderline() + \",\" + s.GetCharHeight();"
        "s.SetSelection(0, 5); pb = s.GetCharBold(); s.SetSelection(16, 16); s.ReplaceSelection(\"er\");"
        "s.SetSelection(17, 18); typed = s.GetCharBold(); s.SetSelection(5, 5); s.ReplaceSelection(\"!\"); s.Undo();"
        "s.SetSelection(12, 13); afterUndo = s.GetCharBold() + \",\" + s.GetText();",
        {"saved", "loaded", "t", "f", "pb", "typed", "afterUndo"}, platform);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("saved"), "1");
    EXPECT_EQ(outcome.globals.at("loaded"), "1");
    EXPECT_EQ(outcome.globals.at("t"), Q("Plain {and} bold"));
    EXPECT_EQ(outcome.globals.at("f"), Q("1,1,0,24"));
    EXPECT_EQ(outcome.globals.at("pb"), "0");
    EXPECT_EQ(outcome.globals.at("typed"), "1") << "typing after bold text is bold";
    EXPECT_EQ(outcome.globals.at("afterUndo"), Q("1,Plain {and} bolder"));
}

TEST_F(HeadlessControlScripts, KeyEventsReachTheControlsHandlers) {
    const auto outcome = RunWindows(
        "w = New Window(); e = New Edit(); Function K(o, key, flags) { got = key * 10 + flags; } got = 0; e.OnKeyDown = K;"
        "Program.Wait(60); phase = 1; Program.Wait(100);",
        {"got"}, platform,
        {Act(1, 0, [](HeadlessNativeControl& e) { e.UserKey(65, 1); })});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals.at("got"), "651");
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The bundled form example, used as a user would: a name typed, Add pressed, the contact listed.
TEST(FormExample, AddsAContact) {
    // The example runs on the same headless platform as the fixture tests, built here because this
    // test has no fixture.
    Platform platform = MakeHeadlessPlatform(true, 32);
    auto& system = static_cast<HeadlessWindowSystem&>(*platform.windows);
    // The example script is read whole in binary mode from the source tree, so it runs as stored
    // on disk.
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/examples/form/Sources/Main.kst", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The form's controls in the order the script makes them.
    constexpr size_t kNameField = 1, kAddButton = 7, kPeople = 10, kCount = 11;
    std::string listed, count;
    int turns = 0;
    std::vector<test::Step> steps = {
        [&](CInterpretor&) { return system.ControlList().size() > kCount && ++turns > 5; },
        [&](CInterpretor&) {
            // Typing the name and clicking Add in one step gives the script's handlers both at
            // once, as a user's entry would.
            system.ControlList()[kNameField]->UserType("Ada");
            system.ControlList()[kAddButton]->UserClick();
            return true;
        },
        [&](CInterpretor&) { return ++turns > 15; },
        [&](CInterpretor& x) {
            HeadlessNativeControl& people = *system.ControlList()[kPeople];
            // An empty list gives an empty text, so the check fails cleanly instead of reading an
            // item that is not there.
            listed = people.ItemCount() > 0 ? people.ItemTextAt(0) : "";
            count = system.ControlList()[kCount]->Title();
            WindowEvent close;
            close.kind = WindowEventKind::kCloseRequest;
            // A close request for the form's window ends the run, so the outcome is read only
            // after the script has finished.
            system.Inject(test::Windows(x).at(0)->Native(), close);
            return true;
        },
    };
    const auto outcome = test::RunWindows(script, {}, platform, steps);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(listed, "Ada");
    EXPECT_EQ(count, "1 contact");
}

}  // namespace
}  // namespace kestrel
