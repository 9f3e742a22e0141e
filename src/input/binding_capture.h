// Names what a player presses while the setup dialog waits for a new binding: keys and mouse
// buttons that the dialog saw, and the first joystick input moved away from where it rested
// when capturing began.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "input/input_device.h"
#include "platform/game_input_setup.h"

namespace kestrel {

class CBindingCapture final : public IBindingCapture {
public:
    // `joysticks` may be null (keyboard and mouse only).
    explicit CBindingCapture(IJoystickHost* joysticks) : m_joysticks(joysticks) {}

    void Begin() override;
    std::string KeyBinding(uint32_t vk, const std::vector<uint32_t>& held) override;
    std::string MouseBinding(uint32_t button) override;
    std::string PollJoystick() override;

private:
    // Whether the device reads the row as pressed: buttons and hats at all, axes and rotations
    // past half their travel (so that a stick's wobble is not a choice).
    static bool Pressed(const IInputDevice& device, int row);
    void Read(std::vector<std::vector<uint8_t>>& out);

    IJoystickHost* m_joysticks;
    std::vector<IInputDevice*> m_devices;          // as listed at Begin
    std::vector<std::vector<uint8_t>> m_resting;   // per device, per joystick row
};

// The name of the input-name row of a kind, group and index, or empty.
std::string InputRowName(uint32_t kind, uint32_t group, uint32_t index);

}  // namespace kestrel
