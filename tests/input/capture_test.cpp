// Naming what a player presses for the setup dialog: keys and their combinations, mouse
// buttons, and joystick inputs measured against where they rested when capturing began.
#include <gtest/gtest.h>

#include "input/binding_capture.h"
#include "input/fake_joysticks.h"

namespace kestrel {
namespace {

TEST(BindingCapture, KeysAndMouseButtons) {
    CBindingCapture capture(nullptr);
    capture.Begin();
    const struct {
        uint32_t vk;
        std::vector<uint32_t> held;
        const char* line;
    } keys[] = {
        {'A', {}, "KEY_VK_A"},
        {'A', {17}, "KEY_VK_A+KEY_VK_CONTROL"},
        {'A', {17, 16, 17}, "KEY_VK_A+KEY_VK_CONTROL+KEY_VK_SHIFT"},  // a repeated key counts once
        {32, {'A'}, "KEY_VK_SPACE+KEY_VK_A"},
        {0xFF, {}, ""},                      // a code without a name
        {'B', {0xFF}, "KEY_VK_B"},           // an unnamed held key is left out
    };
    for (const auto& k : keys) EXPECT_EQ(capture.KeyBinding(k.vk, k.held), k.line) << k.vk;
    EXPECT_EQ(capture.MouseBinding(0), "MOUSE_BUTTON1");
    EXPECT_EQ(capture.MouseBinding(3), "MOUSE_BUTTON4");
    EXPECT_EQ(capture.MouseBinding(7), "");
    EXPECT_EQ(capture.PollJoystick(), "") << "no joysticks at all";
}

TEST(BindingCapture, JoystickInputsAgainstTheirRest) {
    test::FakeJoystickHost host;
    CSnapshotDevice& pad = host.Plug();
    pad.Edit().buttons[4] = 1;          // held when capturing begins: not a choice
    pad.Edit().axes[2] = -kAxisRange;   // a trigger resting at one end
    CBindingCapture capture(&host);
    capture.Begin();
    EXPECT_EQ(capture.PollJoystick(), "");
    pad.Edit().axes[0] = kAxisRange / 3;  // a wobble, not a push
    EXPECT_EQ(capture.PollJoystick(), "");
    pad.Edit().axes[0] = -kAxisRange;
    EXPECT_EQ(capture.PollJoystick(), "JOY_LEFT");

    capture.Begin();
    pad.Edit().axes[0] = 0;
    pad.Edit().hats[0] = 9000;
    EXPECT_EQ(capture.PollJoystick(), "JOY_POV1");

    capture.Begin();
    pad.Edit().hats[0] = 0;
    EXPECT_EQ(capture.PollJoystick(), "");
    pad.Edit().buttons[4] = 0;  // let go, then pressed again: now it is a choice
    EXPECT_EQ(capture.PollJoystick(), "");
    pad.Edit().buttons[4] = 1;
    EXPECT_EQ(capture.PollJoystick(), "JOY_BUTTON5");

    // A pad plugged in while capturing, and a pad pulled out, which reads as idle.
    capture.Begin();
    CSnapshotDevice& second = host.Plug();
    second.Edit().rotations[1] = kAxisRange;
    EXPECT_EQ(capture.PollJoystick(), "JOY_ROT_Y_POS");
    capture.Begin();
    second.SetConnected(false);
    EXPECT_EQ(capture.PollJoystick(), "");
}

}  // namespace
}  // namespace kestrel
