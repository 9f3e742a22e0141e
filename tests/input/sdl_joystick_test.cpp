// Joysticks through SDL, plugged, pressed, moved and pulled out as SDL virtual devices.
#include <gtest/gtest.h>

#include <SDL.h>

#include "input/binding_capture.h"
#include "input/input_manager.h"
#include "input/sdl/sdl_input.h"

namespace kestrel {
namespace {

// Right has two joystick entries, the X axis and the Y rotation, so when the axis sits in the dead
// zone the rotation's value is used.
constexpr const char* kSettings =
    "Game\n\tPlayer 1\n\t\tFire\n\t\t\tJoystick\n\t\t\t\tJOY_BUTTON2\n\t\tRight\n\t\t\tJoystick\n\t\t\t\tJOY_RIGHT\n"
    "\t\t\t\tJOY_ROT_Y_POS\n\t\tHat\n\t\t\tJoystick\n\t\t\t\tJOY_POV1\n";

// Describes a virtual SDL joystick with the given counts. Returns SDL's device index, which is
// negative on failure, so callers assert it is at least 0.
int AttachStick(SDL_JoystickType type, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Virtual Test Stick";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// Virtual axes, buttons and hats are set through an opened SDL_Joystick, so each test opens the
// device it attached.
SDL_Joystick* Handle(int deviceIndex) { return SDL_JoystickOpen(deviceIndex); }

class SdlJoysticks : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh host. If none can be made, the test stops and prints SDL's error
        // text.
        host = MakeSdlJoystickHost("");
        ASSERT_NE(host, nullptr) << SDL_GetError();
    }
    std::unique_ptr<IJoystickHost> host;
};

TEST_F(SdlJoysticks, RawStickPlugPressMoveAndPull) {
    CInputManager manager(host.get(), nullptr);
    ASSERT_TRUE(manager.ReadSettings(kSettings));
    ASSERT_TRUE(manager.Start(0));
    EXPECT_EQ(manager.PlayerDeviceKind(0), kInputKeyboard);  // nothing plugged yet

    const int index = AttachStick(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 4, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = Handle(index);
    ASSERT_NE(stick, nullptr);
    manager.Turn();
    ASSERT_EQ(manager.PlayerDeviceKind(0), kInputJoystick);
    IInputDevice* device = manager.PlayerDevice(0);
    // A flight stick reports subtype 3 and the four buttons it was given.
    EXPECT_EQ(device->SubType(), 3);
    EXPECT_EQ(device->ButtonCount(), 4);

    SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 5, 16384);  // the sixth axis is the Y rotation
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_LEFT);
    manager.Turn();
    EXPECT_EQ(manager.Value(0, "Fire"), 1);
    // SDL's full 32767 reads as 65535, and SDL_HAT_LEFT reads as 27000.
    EXPECT_EQ(manager.Value(0, "Right"), 65535);
    EXPECT_EQ(manager.Value(0, "Hat"), 27000);
    SDL_JoystickSetVirtualAxis(stick, 0, 1000);  // inside the dead zone
    manager.Turn();
    // At 1000 the X axis is inside the dead zone, so the second entry answers: 16384 on the
    // rotation reads 32768.
    EXPECT_EQ(manager.Value(0, "Right"), 32768);  // the next binding: the rotation

    // Pulled out while pressed: idle, not stuck; plugged back: found again.
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    manager.Turn();
    // The player keeps the same device object, which now reports disconnected and reads 0 while
    // its button was held.
    EXPECT_FALSE(device->Connected());
    EXPECT_EQ(manager.Value(0, "Fire"), 0);
    EXPECT_EQ(manager.Value(0, "Right"), 0);
    const int again = AttachStick(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 4, 1);
    ASSERT_GE(again, 0);
    stick = Handle(again);
    manager.Turn();
    EXPECT_TRUE(device->Connected());
    // The reattached stick is matched back to the existing device object and player rather than
    // creating a new one.
    EXPECT_EQ(manager.PlayerDevice(0), device);
    SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
    manager.Turn();
    EXPECT_EQ(manager.Value(0, "Fire"), 1);
    // The stick is closed and detached before the test ends, and one more Turn lets the manager
    // see the removal.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(again);
    manager.Turn();
}

// What the setup dialog polls while it waits for a binding, on a real SDL device.
TEST_F(SdlJoysticks, CaptureNamesTheStickMovedOrPressed) {
    const int index = AttachStick(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 4, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = Handle(index);
    CBindingCapture capture(host.get());
    // Begin sets the starting point. With nothing changed since then, PollJoystick returns an
    // empty name.
    capture.Begin();
    EXPECT_EQ(capture.PollJoystick(), "");
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    // SDL button index 2 is named JOY_BUTTON3, because button names count from 1.
    EXPECT_EQ(capture.PollJoystick(), "JOY_BUTTON3");
    // Calling Begin again takes the still-held button as the new starting point, so only the axis
    // move is reported.
    capture.Begin();
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    EXPECT_EQ(capture.PollJoystick(), "JOY_TOP");
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    // Detaching the virtual device and refreshing removes it from the host before the fixture's
    // next test.
    host->Refresh();
}

TEST_F(SdlJoysticks, GamePadsReadThroughTheControllerMapping) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Some SDL builds have no controller mapping for a virtual pad, and then the test is skipped
    // rather than failed.
    if (!SDL_IsGameController(index)) GTEST_SKIP() << "no mapping for virtual pads in this SDL";
    SDL_Joystick* pad = Handle(index);
    ASSERT_TRUE(host->Refresh());
    ASSERT_EQ(host->Joysticks().size(), 1u);
    IInputDevice* device = host->Joysticks()[0];
    EXPECT_EQ(device->SubType(), 4);
    // No manager is used here, so the test sets opened itself and calls Refresh and Poll directly.
    device->opened = true;
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    host->Refresh();
    device->Poll();
    EXPECT_EQ(device->State().buttons[SDL_CONTROLLER_BUTTON_B], 1);
    // D-pad up reads as hat value 36000, and the right stick's Y axis lands in rotations[1] at
    // 65535.
    EXPECT_EQ(device->State().hats[0], 36000);
    EXPECT_EQ(device->State().rotations[1], 65535);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    host->Refresh();
}

// Worked numbers: 1500000 duration becomes length 1500, period 20000 becomes 20, and phase 9000
// passes unchanged. Magnitude 10000 at gain 5000 becomes 16383. Trigger button 0 becomes SDL
// button 1.
TEST(SdlHapticEffects, ParametersMapToSdlEffects) {
    EffectParams p;
    p.effect = {"Sine", "Sine", kEffectPeriodic};
    p.duration = 1500000;
    p.gain = 5000;
    p.periodic.magnitude = 10000;
    p.periodic.period = 20000;
    p.periodic.phase = 9000;
    p.triggerButton = 0;
    SDL_HapticEffect e;
    std::vector<uint16_t> samples;
    ASSERT_TRUE(ToSdlEffect(p, SDL_HAPTIC_SINE, e, samples));
    EXPECT_EQ(e.periodic.length, 1500u);
    EXPECT_EQ(e.periodic.magnitude, 16383);  // full magnitude at half gain
    EXPECT_EQ(e.periodic.period, 20);
    EXPECT_EQ(e.periodic.phase, 9000);
    EXPECT_EQ(e.periodic.button, 1);

    // Default parameters have infinite duration, which maps to SDL_HAPTIC_INFINITY. Saturation
    // 10000 becomes 65535 and coefficient -10000 becomes -32767, and these also appear at index 1
    // of SDL's per-axis arrays.
    p = EffectParams{};
    p.condition.positiveSaturation = 10000;
    p.condition.negativeCoefficient = -10000;
    ASSERT_TRUE(ToSdlEffect(p, SDL_HAPTIC_SPRING, e, samples));
    EXPECT_EQ(e.condition.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.condition.right_sat[0], 65535);
    EXPECT_EQ(e.condition.left_coeff[1], -32767);

    // A custom force's samples belong to the caller (the effect's own record), not to a store
    // that outlives every effect.
    p.custom.channels = 2;
    // Four values over two channels give two samples per channel. e.custom.data points into the
    // caller's vector, so that vector must outlive the effect.
    p.custom.samples = {10000, -10000, 0, 5000};
    ASSERT_TRUE(ToSdlEffect(p, SDL_HAPTIC_CUSTOM, e, samples));
    EXPECT_EQ(e.custom.samples, 2);
    EXPECT_EQ(e.custom.channels, 2);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(e.custom.data, samples.data());
    // Zero channels is refused, and so is an effect type of 0.
    p.custom.channels = 0;
    EXPECT_FALSE(ToSdlEffect(p, SDL_HAPTIC_CUSTOM, e, samples));
    EXPECT_FALSE(ToSdlEffect(p, 0, e, samples));
    // Each capability bit in the mask yields one offered effect: constant first, then spring as a
    // condition effect.
    const auto offered = SdlOfferedEffects(SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SPRING);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].displayName, "Constant Force");
    EXPECT_EQ(offered[1].kind, kEffectCondition);
}

}  // namespace
}  // namespace kestrel
