// What the window system knows of the keyboard and the mouse at this moment: keys held down by
// virtual-key code, mouse buttons held, and the mouse's movement and wheel turns so far. The
// window back ends keep one, fed from the events they queue; game input reads it.
#pragma once
#include <bitset>
#include <cstdint>

#include "platform/window_system.h"

namespace kestrel {

class CHostInputState {
public:
    bool KeyDown(uint32_t vk) const { return vk < 256 && m_keys.test(vk); }
    // Button 0 left, 1 right, 2 middle, 3 fourth.
    bool ButtonDown(uint32_t button) const { return button < 8 && (m_buttons >> button & 1) != 0; }
    // Movement and wheel since start, in pixels and wheel steps of 120; readers keep their own
    // previous values.
    int64_t MotionX() const { return m_motionX; }
    int64_t MotionY() const { return m_motionY; }
    int64_t Wheel() const { return m_wheel; }

    void SetKey(uint32_t vk, bool down) {
        if (vk >= 256) return;
        m_keys.set(vk, down);
        // The side keys also hold the generic one, as the host reports them.
        if (vk >= 160 && vk <= 165) {
            const uint32_t generic = 16 + (vk - 160) / 2;
            const uint32_t other = vk ^ 1u;
            m_keys.set(generic, down || m_keys.test(other));
        }
    }
    void SetButton(uint32_t button, bool down) {
        if (button >= 8) return;
        if (down) m_buttons |= 1u << button;
        else m_buttons &= ~(1u << button);
    }
    void Move(int x, int y) {
        if (m_hasPosition) {
            m_motionX += x - m_lastX;
            m_motionY += y - m_lastY;
        }
        m_lastX = x;
        m_lastY = y;
        m_hasPosition = true;
    }
    void Turn(int delta) { m_wheel += delta; }
    // Focus left the program: nothing stays held.
    void ReleaseAll() {
        m_keys.reset();
        m_buttons = 0;
    }

    // Follows one window event.
    void Follow(const WindowEvent& e) {
        switch (e.kind) {
            case WindowEventKind::kKeyDown: SetKey(e.key, true); break;
            case WindowEventKind::kKeyUp: SetKey(e.key, false); break;
            case WindowEventKind::kMouseDown:
            case WindowEventKind::kDoubleClick:
            case WindowEventKind::kMouseUp: {
                // Window events number buttons 1 left, 2 middle, 3 right.
                const uint32_t button = e.button == 1 ? 0 : e.button == 3 ? 1 : e.button == 2 ? 2 : 3;
                SetButton(button, e.kind != WindowEventKind::kMouseUp);
                Move(e.x, e.y);
                break;
            }
            case WindowEventKind::kMouseMove: Move(e.x, e.y); break;
            case WindowEventKind::kMouseWheel: Turn(e.delta); break;
            case WindowEventKind::kDeactivated: ReleaseAll(); break;
            default: break;
        }
    }

private:
    std::bitset<256> m_keys;
    uint32_t m_buttons = 0;
    int64_t m_motionX = 0;
    int64_t m_motionY = 0;
    int64_t m_wheel = 0;
    int m_lastX = 0;
    int m_lastY = 0;
    bool m_hasPosition = false;
};

}  // namespace kestrel
