// The keyboard and the mouse of the program's windows as game-input devices.
#pragma once
#include "input/input_device.h"

namespace kestrel {

class CHostInputState;

class CKeyboardDevice final : public CSnapshotDevice {
public:
    explicit CKeyboardDevice(const CHostInputState* state) : CSnapshotDevice(kInputKeyboard), m_host(state) {}
    int32_t ReadKey(uint32_t vk) const override;
    int SubType() const override { return 2; }  // generic

private:
    const CHostInputState* m_host;
};

// Axes are the movement since the previous poll (8192 per pixel, so one pixel passes the dead
// zone) and the wheel (one step of 120 reads full scale); buttons 0 left, 1 right, 2 middle.
class CMouseDevice final : public CSnapshotDevice {
public:
    explicit CMouseDevice(const CHostInputState* state) : CSnapshotDevice(kInputMouse), m_host(state) {}
    void Poll() override;
    int AxisCount() const override { return 3; }
    int ButtonCount() const override { return 4; }
    int SubType() const override { return 2; }  // traditional

private:
    const CHostInputState* m_host;
    int64_t m_lastX = 0, m_lastY = 0, m_lastWheel = 0;
    bool m_started = false;
};

}  // namespace kestrel
