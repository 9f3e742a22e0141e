// Joysticks for the engine's tests: snapshot devices the test moves, plugs and pulls.
#pragma once
#include <memory>
#include <vector>

#include "input/input_device.h"

namespace kestrel::test {

// Keeps each device behind a unique_ptr, so the reference Plug returns stays valid when the vector
// grows. Devices are never removed; a pulled device is only marked disconnected by the test.
class FakeJoystickHost final : public IJoystickHost {
public:
    CSnapshotDevice& Plug() {
        m_devices.push_back(std::make_unique<CSnapshotDevice>(kInputJoystick));
        m_changed = true;
        return *m_devices.back();
    }
    bool Refresh() override {
        const bool changed = m_changed;
        m_changed = false;
        // Reports a change once per Plug or Replug and then clears the flag, so the manager sees
        // each event on exactly one poll.
        return changed;
    }
    std::vector<IInputDevice*> Joysticks() override {
        std::vector<IInputDevice*> out;
        for (auto& d : m_devices) out.push_back(d.get());
        return out;
    }
    // Adds no new device. It reconnects an existing one and raises the change flag so the next
    // Refresh reports it.
    void Replug(CSnapshotDevice& d) {
        d.SetConnected(true);
        m_changed = true;
    }

private:
    std::vector<std::unique_ptr<CSnapshotDevice>> m_devices;
    bool m_changed = false;
};

}  // namespace kestrel::test
