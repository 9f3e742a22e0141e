// GameInput and FFDevice through the real pipeline: settings from the module and from binary
// elements, starting, device values from a fake joystick, settings files, the setup dialog
// as a test scripts it, and force-feedback effects handed to a fake device.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "classes/class_script.h"
#include "classes/core/class_registry.h"
#include "classes/graphics/graphics_classes.h"
#include "classes/input/input_classes.h"
#include "classes/windows/window_classes.h"
#include "input/fake_haptic.h"
#include "input/fake_joysticks.h"
#include "pack/pack_writer.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Settings text as the module supplies it: each unindented line names a setting, one tab deeper
// comes a player or a key=value line, then a command, a device kind and its bindings. Arcade
// (index 0) has two players, the first with both a joystick and a keyboard binding for Fire;
// Racing (index 1) prefers the keyboard and has one player.
constexpr const char* kSettings =
    "Arcade\n\tPlayer 1\n\t\tFire\n\t\t\tJoystick\n\t\t\t\tJOY_BUTTON1\n\t\t\tKeyboard\n\t\t\t\tKEY_VK_SPACE\n"
    "\tPlayer 2\n\t\tFire\n\t\t\tKeyboard\n\t\t\t\tKEY_VK_RETURN\n"
    "Racing\n\tPreferredDevices=Keyboard\n\tPlayer 1\n\t\tGas\n\t\t\tKeyboard\n\t\t\t\tKEY_VK_UP\n";

// The joysticks the next run finds: one pad with force feedback, its first button held.
struct Devices final : IJoystickHost {
    // Left null when a run is made without the pad, and then Joysticks reports an empty list.
    test::FakeFFJoystick* pad = nullptr;
    bool Refresh() override { return false; }
    std::vector<IInputDevice*> Joysticks() override { return pad != nullptr ? std::vector<IInputDevice*>{pad} : std::vector<IInputDevice*>{}; }
};

// Holds what one test run needs and runs a script with it. The pad lives here rather than inside
// the run, so a test can read its haptic log after the call returns. Fields changed between calls
// carry over to the next run.
struct InputRun {
    test::FakeFFJoystick pad;
    bool withPad = true;
    std::function<bool(GameInputSetupModel&)> setup;
    std::vector<PackBank> banks;
    uint32_t defaultConfig = 0;
    uint16_t createDefault = 0;

    test::ScriptOutcome operator()(const std::string& script, const std::vector<std::string>& names,
                                   const std::string& gameInput = kSettings) {
        RegisterGraphicsClasses();
        RegisterWindowClasses();
        RegisterInputClasses();
        // The factory captures a pointer into this object, so every host made during the run hands
        // out this same pad.
        test::FakeFFJoystick* p = withPad ? &pad : nullptr;
        SetJoystickHostFactory([p](const std::string&) {
            auto host = std::make_unique<Devices>();
            host->pad = p;
            return host;
        });
        Platform platform = MakeHeadlessPlatform(true);
        auto dialog = std::make_unique<CHeadlessGameInputSetup>();
        // The headless dialog runs this callback in place of a user. With no callback the dialog
        // answers as cancelled, as SetupDialogCancelledUnlessScripted expects.
        dialog->script = setup;
        platform.gameInputSetup = std::move(dialog);
        // Lives only until this call returns. The setup lambda captures it by reference, so it
        // must not be used after RunScript.
        CCoreClassSupport classes;
        test::ScriptOptions options;
        options.platform = &platform;
        options.gameInput = gameInput;
        options.defaultGameInputConfig = defaultConfig;
        options.createDefaultGameInput = createDefault;
        options.banks = banks;
        options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
        auto outcome = test::RunScript(script, names, options);
        // Cleared after each run because the installed factory still points at this object's pad,
        // which later tests must not reach.
        SetJoystickHostFactory(nullptr);
        return outcome;
    }
};

// Runs a trivial script first because class registration happens inside InputRun. Both registry
// entries must then have a definition whose table check reports no problem, which is an empty
// string.
TEST(GameInputClass, TablesAreSound) {
    InputRun run;
    run("x = 1;", {});
    for (uint32_t code : {38u, 49u}) {
        const ClassInfo& info = RegistryEntry(code);
        ASSERT_NE(info.definition, nullptr) << info.name;
        EXPECT_EQ(CheckClassTable(*info.definition, info.name), "");
    }
}

TEST(GameInputClass, SettingsPlayersAndValues) {
    InputRun run;
    // Button 0 is held. Arcade's Fire is bound to JOY_BUTTON1 for Player 1, so player index 0
    // reads 1 once Arcade is started.
    run.pad.Edit().buttons[0] = 1;
    // Start fails before any window exists, and a setting name matches case-insensitively
    // ("racing"). A second GameInput cannot start while the first holds the devices.
    // GetDeviceValue takes its two arguments in either order and any case of the command name. An
    // out-of-range player reads 0, and after Stop values read 0 and the current index is -1.
    auto outcome = run(
        "g = New GameInput();"
        "noWindow = g.Start();"
        "w = New Window(100, 100);"
        "count = g.GetSettingCount(); name1 = g.GetSettingName(1); before = g.GetPlayerCount();"
        "started = g.Start(\"racing\"); current = g.GetCurrentSettingIndex(); cname = g.GetCurrentSettingName();"
        "kind = g.GetPlayerDeviceType();"
        "g2 = New GameInput(w); second = g2.Start(0);"
        "g.Stop(); restarted = g.Start(); players = g.GetPlayerCount();"
        "fire = g.GetDeviceValue(0, \"fire\"); fire2 = g.GetDeviceValue(\"Fire\", 0); nothing = g.GetDeviceValue(5, \"Fire\");"
        "kind0 = g.GetPlayerDeviceType(0); kind1 = g.GetPlayerDeviceType(1); kind9 = g.GetPlayerDeviceType(9);"
        "ff = g.HasFFSupport(0); ff1 = g.HasFFSupport(1); isStarted = g.IsStarted();"
        "k = GameInput.DEVICE_JOYSTICK; c = GameInput.SETUP_CANCEL;"
        "g.Stop(); after = g.GetDeviceValue(0, \"Fire\"); stoppedIndex = g.GetCurrentSettingIndex();",
        {"noWindow", "count", "name1", "before", "started", "current", "cname", "kind", "second", "restarted", "players",
         "fire", "fire2", "nothing", "kind0", "kind1", "kind9", "ff", "ff1", "isStarted", "k", "c", "after",
         "stoppedIndex"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // Before any start the player count is -1. Arcade's player 0 reports 2, the same value as
    // DEVICE_JOYSTICK, and has force feedback. Its player 1 has only a keyboard and reports 1, as
    // does Racing's single player under PreferredDevices=Keyboard. Player 9 reports 0.
    const std::pair<const char*, const char*> expected[] = {
        {"noWindow", "0"}, {"count", "2"}, {"name1", "'Racing'"}, {"before", "-1"}, {"started", "1"},
        {"current", "1"}, {"cname", "'Racing'"}, {"kind", "1"}, {"second", "0"}, {"restarted", "1"},
        {"players", "2"}, {"fire", "1"}, {"fire2", "1"}, {"nothing", "0"}, {"kind0", "2"}, {"kind1", "1"},
        {"kind9", "0"}, {"ff", "1"}, {"ff1", "0"}, {"isStarted", "1"}, {"k", "2"}, {"c", "2"}, {"after", "0"},
        {"stoppedIndex", "-1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals[name], value) << name;
}

TEST(GameInputClass, SettingsFromElementsAndFiles) {
    test::TempDir dir;
    InputRun run;
    PackBank binary;
    binary.kind = kBankBinary;
    binary.name = "Data";
    PackElement element;
    element.name = "Input";
    // Never, which comes after the bogus line, is not reached as a second setting.
    const std::string text = "Only\n\tPlayer 1\n\tBogus line\nNever\n";
    element.data.assign(text.begin(), text.end());
    binary.elements.push_back(element);
    run.banks.push_back(binary);
    const std::string path = dir / "saved.txt";
    // Loading while started fails. Loading an empty path leaves no settings. A new GameInput
    // without a path takes the module's settings, and SaveSettings without a path returns 0.
    auto outcome = run(
        "w = New Window(10, 10); g = New GameInput(w, \"Main://Data/Input\"); n = g.GetSettingCount();"
        "s = g.Start(); saved = g.SaveSettings(\"" + path + "\"); still = g.IsStarted();"
        "notNow = g.LoadSettings(\"Main://Data/Input\"); g.Stop();"
        "empty = g.LoadSettings(\"\"); emptyCount = g.GetSettingCount();"
        "h = New GameInput(w); m = h.GetSettingCount(); defaultSave = h.SaveSettings();",
        {"n", "s", "saved", "still", "notNow", "empty", "emptyCount", "m", "defaultSave"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["n"], "1");  // reading stopped at the bogus line
    EXPECT_EQ(outcome.globals["s"], "1");
    EXPECT_EQ(outcome.globals["saved"], "1");
    EXPECT_EQ(outcome.globals["still"], "1");  // saving restarts the setting
    EXPECT_EQ(outcome.globals["notNow"], "0");
    EXPECT_EQ(outcome.globals["empty"], "0");
    EXPECT_EQ(outcome.globals["emptyCount"], "0");
    EXPECT_EQ(outcome.globals["m"], "2");  // the module's own settings
    EXPECT_EQ(outcome.globals["defaultSave"], "0");
    // The file is written with CRLF line ends. It gains a PreferredDevices line listing Joystick,
    // Keyboard and Mouse where the setting named none.
    std::ifstream saved(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "Only\r\n\tPreferredDevices=Joystick;Keyboard;Mouse\r\n\tPlayer 1\r\n");

    // A path to an element the bank lacks makes construction fail with script error 14.
    outcome = run("g = New GameInput(0, \"Main://Data/Nothing\");", {});
    EXPECT_EQ(outcome.code, 14);
}

TEST(GameInputClass, SetupDialogCancelledUnlessScripted) {
    InputRun run;
    auto outcome = run("w = New Window(10, 10); g = New GameInput(w); r = g.SetupDialog(w);", {"r"});
    // No setup callback is installed, so the dialog answers 2, the same value as
    // GameInput.SETUP_CANCEL.
    EXPECT_EQ(outcome.globals["r"], "2");
    // The scripted user renames the first setting, rebinds one command to a key combination, then
    // confirms.
    run.setup = [](GameInputSetupModel& model) {
        model.settings[0].name = "Renamed";
        model.settings[0].players[0].commands[0].bindings[2] = {"KEY_VK_CONTROL+KEY_VK_A"};
        return true;
    };
    outcome = run("w = New Window(10, 10); g = New GameInput(w); g.Start(0); r = g.SetupDialog();"
                  "name = g.GetCurrentSettingName(); started = g.IsStarted();",
                  {"r", "name", "started"});
    // Confirming answers 1. The edited name becomes the current setting's name, and the game input
    // is started again afterwards.
    EXPECT_EQ(outcome.globals["r"], "1");
    EXPECT_EQ(outcome.globals["name"], "'Renamed'");
    EXPECT_EQ(outcome.globals["started"], "1");
    // A number where a window is expected is script error 14.
    outcome = run("g = New GameInput(); r = g.SetupDialog(5);", {"r"});
    EXPECT_EQ(outcome.code, 14);
}

TEST(GameInputClass, DefaultGameInputOnlyWhenThePackAsks) {
    InputRun run;
    run.pad.Edit().buttons[0] = 1;
    // defaultConfig alone does not make the default exist; createDefault must be set too,
    // otherwise the call is error 91.
    run.defaultConfig = 1;
    auto outcome = run("g = Program.GetDefaultGameInput();", {});
    EXPECT_EQ(outcome.code, 91) << "a pack that asks for none";

    run.createDefault = 1;
    // Dropping the script's reference and flushing does not end the default. Its argumentless
    // Start picks setting 1 (Racing), the index given by defaultConfig. While started it holds the
    // devices, so another GameInput cannot start, and Delete on it leaves it started.
    outcome = run(
        "g = Program.GetDefaultGameInput(); count = g.GetSettingCount(); g = 0; Program.Flush();"
        "w = New Window(10, 10); started = Program.GetDefaultGameInput().Start();"
        "name = Program.GetDefaultGameInput().GetCurrentSettingName(); other = New GameInput(w).Start();"
        "d = Program.GetDefaultGameInput(); Delete d; kept = Program.GetDefaultGameInput().IsStarted();",
        {"count", "started", "name", "other", "kept"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::pair<const char*, const char*> expected[] = {
        {"count", "2"}, {"started", "1"}, {"name", "'Racing'"}, {"other", "0"}, {"kept", "1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals[name], value) << name;

    // Empty settings text goes in as the third argument; the default is still created, with no
    // settings.
    outcome = run("n = Program.GetDefaultGameInput().GetSettingCount();", {"n"}, "");
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["n"], "0") << "asked for, without settings text: an empty one";
}

TEST(FFDeviceClass, EffectsOnThePlayersDevice) {
    test::TempDir dir;
    // A periodic sine effect with magnitude 5000, and a file naming an effect the code does not
    // accept.
    const std::string sine = dir.Write("sine.ffe", "[GeneralValues]\nEffectName=Sine\n[CustomValues]\ndwMagnitude=5000\n");
    const std::string bad = dir.Write("bad.ffe", "[GeneralValues]\nEffectName=Earthquake\n");
    InputRun run;
    // Only player 0 has an FFDevice, and it reports the fake pad's type, subtype, name and button
    // count. The sine file gets index 0, while the bad file and the call without a file both
    // return -1. Negative indexes give an empty name and type 0, and after g.Stop the FFDevice
    // variable reads 0. An FFDevice made directly has type 0 and cannot create effects.
    auto outcome = run(
        "w = New Window(10, 10); g = New GameInput(w); g.Start(0); f = g.GetFFDevice(0); none = g.GetFFDevice(1);"
        "type = f.GetDeviceType(); sub = f.GetDeviceSubType(); name = f.GetDeviceName(); buttons = f.GetButtonCount();"
        "e = f.CreateEffectFromFile(\"" + sine + "\"); e2 = f.CreateEffectFromFile(\"" + bad + "\");"
        "why = f.GetLastError(); dflt = f.CreateEffectFromFile();"
        "f.StartEffect(0); f.StartEffect(-1); f.StopEffect(); f.StopAllEffect();"
        "ename = f.GetEffectName(0); etype = f.GetEffectType(0); nname = f.GetEffectName(-1); ntype = f.GetEffectType(-1);"
        "nb = FFDevice.INPUTKEYBOARDTYPE_APPLENOTEBOOK; periodic = FFDevice.EFFECT_TYPE_PERIODIC;"
        "g.Stop(); gone = f;"
        "plain = New FFDevice(); plainType = plain.GetDeviceType(); plainEffect = plain.CreateEffectFromFile(\"" + sine + "\");",
        {"none", "type", "sub", "name", "buttons", "e", "e2", "why", "dflt", "ename", "etype", "nname", "ntype", "nb",
         "periodic", "gone", "plainType", "plainEffect"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::pair<const char*, const char*> expected[] = {
        {"none", "0"}, {"type", "3"}, {"sub", "4"}, {"name", "'Test Pad'"}, {"buttons", "10"}, {"e", "0"},
        {"e2", "-1"}, {"dflt", "-1"}, {"ename", "'Sine'"}, {"etype", "6"}, {"nname", "''"}, {"ntype", "0"},
        {"nb", "6"}, {"periodic", "6"}, {"gone", "0"}, {"plainType", "0"}, {"plainEffect", "-1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(outcome.globals[name], value) << name;
    // The last error names the unknown effect from the bad file.
    EXPECT_NE(outcome.globals["why"].find("Earthquake"), std::string::npos);
    // Only the sine file reached the fake device, and its magnitude passed through unchanged.
    ASSERT_EQ(run.pad.haptic.created.size(), 1u);
    EXPECT_EQ(run.pad.haptic.created[0].periodic.magnitude, 5000u);
    // The four entries come in order from StartEffect(0), StopEffect(), StopAllEffect() and then
    // the effect's release; StartEffect(-1) logged nothing.
    EXPECT_EQ(run.pad.haptic.log, (std::vector<std::string>{"start 100 1 1", "stop 100", "command 3", "release 100"}));
}

}  // namespace
}  // namespace kestrel
