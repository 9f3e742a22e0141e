// Binding resolution and device assignment of the game-input manager, over fake joysticks and
// the host's keyboard state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "input/fake_joysticks.h"
#include "input/input_manager.h"
#include "io/stream.h"
#include "platform/host_input_state.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Tab depth sets the level of each line: setting, player, command, device list, binding. '+' joins
// a combination. Player 1's keyboard list for Left holds a joystick name, which the keyboard test
// checks.
constexpr const char* kTwoPlayers =
    "Duel\n"
    "\tPlayer 1\n"
    "\t\tFire\n"
    "\t\t\tJoystick\n"
    "\t\t\t\tJOY_BUTTON3\n"
    "\t\t\t\tJOY_BUTTON1+JOY_BUTTON2\n"
    "\t\t\t\tJOY_RIGHT+KEY_VK_SHIFT\n"
    "\t\t\tKeyboard\n"
    "\t\t\t\tKEY_VK_CONTROL+KEY_VK_A\n"
    "\t\t\t\tKEY_VK_SPACE\n"
    "\t\tLeft\n"
    "\t\t\tJoystick\n"
    "\t\t\t\tJOY_LEFT\n"
    "\t\t\t\tJOY_POV1\n"
    "\t\t\tKeyboard\n"
    "\t\t\t\tJOY_BUTTON1\n"
    "\tPlayer 2\n"
    "\t\tFire\n"
    "\t\t\tJoystick\n"
    "\t\t\t\tJOY_BUTTON1\n"
    "\t\t\tKeyboard\n"
    "\t\t\t\tKEY_VK_RETURN\n";

// Members are initialised in declaration order, so the host and key state exist before the manager
// that points at them.
struct Rig {
    test::FakeJoystickHost joysticks;
    CHostInputState keys;
    CInputManager manager{&joysticks, &keys};
};

// With no joystick plugged, both players fall back to the keyboard. Setting and command names
// match without regard to case: "duel", "fire" and "FIRE".
TEST(InputManager, KeyboardCombinationsAndFirstActiveBinding) {
    Rig rig;
    ASSERT_TRUE(rig.manager.ReadSettings(kTwoPlayers));
    ASSERT_TRUE(rig.manager.Start("duel"));
    EXPECT_EQ(rig.manager.PlayerCount(), 2);
    EXPECT_EQ(rig.manager.PlayerDeviceKind(0), kInputKeyboard);
    EXPECT_EQ(rig.manager.PlayerDeviceKind(1), kInputKeyboard);
    EXPECT_EQ(rig.manager.Value(0, "fire"), 0);
    rig.keys.SetKey('A', true);
    // Control+A is the first keyboard entry for Fire.
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);  // A alone: the combination needs control
    rig.keys.SetKey(162, true);                   // left control holds control
    EXPECT_EQ(rig.manager.Value(0, "FIRE"), 1);
    rig.keys.SetKey('A', false);
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);
    // Space is the second keyboard entry, so Fire reads 1 once control+A no longer holds.
    rig.keys.SetKey(' ', true);
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 1);
    // A joystick row in a keyboard list reads nothing from the keyboard.
    EXPECT_EQ(rig.manager.Value(0, "Left"), 0);
    // An unknown command and player numbers 2 and -1 read 0 rather than failing.
    EXPECT_EQ(rig.manager.Value(0, "Nothing"), 0);
    EXPECT_EQ(rig.manager.Value(2, "Fire"), 0);
    EXPECT_EQ(rig.manager.Value(-1, "Fire"), 0);
    // After Stop every value reads 0 and PlayerCount reports -1.
    rig.manager.Stop();
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);
    EXPECT_EQ(rig.manager.PlayerCount(), -1);
}

TEST(InputManager, JoysticksServeOnePlayerEachAndAxesHaveADeadZone) {
    Rig rig;
    CSnapshotDevice& pad = rig.joysticks.Plug();
    ASSERT_TRUE(rig.manager.ReadSettings(kTwoPlayers));
    // The single joystick plugged before Start goes to player 0, and player 1 falls back to the
    // keyboard.
    ASSERT_TRUE(rig.manager.Start(0));
    EXPECT_EQ(rig.manager.PlayerDeviceKind(0), kInputJoystick);
    EXPECT_EQ(rig.manager.PlayerDeviceKind(1), kInputKeyboard);
    EXPECT_EQ(rig.manager.PlayerDevice(0), &pad);

    // An axis exactly at the dead-zone edge reads 0. At -40000, Left reads the size of the push,
    // 40000.
    pad.Edit().axes[0] = -kAxisDeadZone;
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Left"), 0);
    pad.Edit().axes[0] = -40000;
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Left"), 40000);
    // With the axis back at 0, JOY_LEFT is idle and the next entry, JOY_POV1, gives the hat's
    // 27000. No Turn is called in between here.
    pad.Edit().axes[0] = 0;
    pad.Edit().hats[0] = 27000;
    EXPECT_EQ(rig.manager.Value(0, "Left"), 27000);

    // First active binding wins; a combination gives its own entry's value.
    pad.Edit().buttons[1] = 1;
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);
    pad.Edit().buttons[0] = 1;
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 1);
    // A combination across device kinds: stick right plus shift on the keyboard.
    pad.Edit().buttons[0] = 0;
    pad.Edit().axes[0] = 65535;
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);
    rig.keys.SetKey(16, true);
    // Key 16 completes JOY_RIGHT+shift, and the value is the stick's own 65535, not 1.
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 65535);
}

TEST(InputManager, HotPlugGivesANewJoystickAndAPulledOneReadsIdle) {
    Rig rig;
    ASSERT_TRUE(rig.manager.ReadSettings(kTwoPlayers));
    ASSERT_TRUE(rig.manager.Start(0));
    EXPECT_EQ(rig.manager.PlayerDeviceKind(0), kInputKeyboard);
    // Plug raises the host's change flag, and the next Turn hands the new joystick to the first
    // player still on the keyboard.
    CSnapshotDevice& pad = rig.joysticks.Plug();
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.PlayerDeviceKind(0), kInputJoystick);
    EXPECT_EQ(rig.manager.PlayerDeviceKind(1), kInputKeyboard);
    pad.Edit().buttons[2] = 1;
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 1);
    // A disconnected device reads 0 even though its snapshot still holds the button down.
    pad.SetConnected(false);
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 0);
    rig.joysticks.Replug(pad);
    rig.manager.Turn();
    // Replugging gives player 0 the same device object back, and the held button reads again.
    EXPECT_EQ(rig.manager.PlayerDevice(0), &pad);
    EXPECT_EQ(rig.manager.Value(0, "Fire"), 1);
    CSnapshotDevice& second = rig.joysticks.Plug();
    rig.manager.Turn();
    // A second joystick goes to player 1, since player 0 already has one.
    EXPECT_EQ(rig.manager.PlayerDevice(1), &second);
}

TEST(InputManager, MouseAndKeysFollowTheWindowEvents) {
    Rig rig;
    // PreferredDevices=Mouse makes player 0 a mouse player.
    ASSERT_TRUE(rig.manager.ReadSettings(
        "Point\n\tPreferredDevices=Mouse\n\tPlayer 1\n\t\tShoot\n\t\t\tMouse\n\t\t\t\tMOUSE_BUTTON2\n"
        "\t\tRight\n\t\t\tMouse\n\t\t\t\tMOUSE_RIGHT\n\t\tWheel\n\t\t\tMouse\n\t\t\t\tMOUSE_WHEELFORWARD\n"
        "\t\tRun\n\t\t\tMouse\n\t\t\t\tMOUSE_BUTTON1+KEY_VK_SHIFT\n"));
    ASSERT_TRUE(rig.manager.Start(0));
    ASSERT_EQ(rig.manager.PlayerDeviceKind(0), kInputMouse);
    auto event = [&](WindowEventKind kind, int x = 0, int button = 0, uint32_t key = 0, int delta = 0) {
        WindowEvent e;
        e.kind = kind, e.x = x, e.button = button, e.key = key, e.delta = delta;
        rig.keys.Follow(e);
    };
    // The first move followed by a Turn sets the baseline position of 10.
    event(WindowEventKind::kMouseMove, 10);
    rig.manager.Turn();
    event(WindowEventKind::kMouseDown, 13, 3);  // right button, 3 pixels to the right
    event(WindowEventKind::kMouseWheel, 13, 0, 0, 120);
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Shoot"), 1);
    // Moving from 10 to 13 is 3 pixels, and each pixel counts 8192, giving 24576. A wheel step of
    // 120 reads the full 65535.
    EXPECT_EQ(rig.manager.Value(0, "Right"), 3 * 8192);
    EXPECT_EQ(rig.manager.Value(0, "Wheel"), 65535);
    rig.manager.Turn();  // no movement since the last poll
    EXPECT_EQ(rig.manager.Value(0, "Right"), 0);
    event(WindowEventKind::kMouseDown, 13, 1);
    // Button 1 without shift does not complete the Run combination.
    EXPECT_EQ(rig.manager.Value(0, "Run"), 0);
    event(WindowEventKind::kKeyDown, 0, 0, 161);  // right shift holds shift
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Run"), 1);
    // Leaving the program releases everything.
    event(WindowEventKind::kDeactivated);
    rig.manager.Turn();
    EXPECT_EQ(rig.manager.Value(0, "Shoot"), 0);
    EXPECT_EQ(rig.manager.Value(0, "Run"), 0);
}

TEST(InputManager, StartNeedsAWindowAndAValidSetting) {
    test::FakeJoystickHost joysticks;
    // A manager built with no key state and false as the third argument refuses to Start, even
    // with valid settings.
    CInputManager noWindow(&joysticks, nullptr, false);
    ASSERT_TRUE(noWindow.ReadSettings(kTwoPlayers));
    EXPECT_FALSE(noWindow.Start(0));
    Rig rig;
    ASSERT_TRUE(rig.manager.ReadSettings(kTwoPlayers));
    // With one setting, index 1 is out of range. A failed Start leaves CurrentIndex at -1.
    EXPECT_FALSE(rig.manager.Start(1));
    EXPECT_FALSE(rig.manager.Start("nothing"));
    EXPECT_EQ(rig.manager.CurrentIndex(), -1);
}

TEST(InputManager, SettingsFileRoundTripIsAtomic) {
    test::TempDir dir;
    Rig rig;
    ASSERT_TRUE(rig.manager.ReadSettings(kTwoPlayers));
    const std::string path = dir / "input.txt";
    // Saving goes through a ".kst-tmp" file, which must not remain afterwards.
    ASSERT_TRUE(rig.manager.SaveSettings(path));
    EXPECT_FALSE(std::ifstream(path + ".kst-tmp").good());
    Rig other;
    ASSERT_TRUE(other.manager.ReadSettingsFromFile(path));
    // The file read back is compared through the writer, so any difference in the parsed settings
    // shows up as a text mismatch.
    EXPECT_EQ(WriteSettingsText(other.manager.Settings()), WriteSettingsText(rig.manager.Settings()));
    EXPECT_FALSE(rig.manager.SaveSettings(dir / "missing-folder/input.txt"));
    // The failed read leaves zero settings, even though this manager had loaded settings before.
    EXPECT_FALSE(other.manager.ReadSettingsFromFile(dir / "nothing.txt"));
    EXPECT_EQ(other.manager.SettingCount(), 0);

    // From a stream, read from where it stands.
    const std::string text = "junk" + std::string(kTwoPlayers);
    CMemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
    // Seek(4, 0) skips "junk". Reading starts at the stream's current position, so the first
    // setting is "Duel".
    stream.Seek(4, 0);
    ASSERT_TRUE(other.manager.ReadSettings(stream));
    EXPECT_EQ(other.manager.SettingName(0), "Duel");
}

}  // namespace
}  // namespace kestrel
