/*
 * Presents the host's window input as snapshot devices: the keyboard reads keys directly, and the
 * mouse turns its running counters into per-poll deltas.
 */
#include "input/host_devices.h"

#include <algorithm>

#include "platform/host_input_state.h"

namespace kestrel {

int32_t CKeyboardDevice::ReadKey(uint32_t vk) const { return m_host != nullptr && m_host->KeyDown(vk) ? 1 : 0; }

void CMouseDevice::Poll() {
    if (m_host == nullptr) return;
    const int64_t x = m_host->MotionX(), y = m_host->MotionY(), wheel = m_host->Wheel();
    // The first poll only takes the counters as a baseline, so motion gathered before it does not
    // read as one jump.
    if (!m_started) {
        m_lastX = x, m_lastY = y, m_lastWheel = wheel;
        m_started = true;
    }
    auto scale = [](int64_t delta, int64_t unit) {
        // Delta times unit, clamped: 3 pixels give 24576, and 8 pixels give 65536, clamped to
        // 65535; any wheel change reads full scale.
        return static_cast<int32_t>(std::clamp<int64_t>(delta * unit, -kAxisRange, kAxisRange));
    };
    m_state.axes[0] = scale(x - m_lastX, 8192);
    m_state.axes[1] = scale(y - m_lastY, 8192);
    m_state.axes[2] = scale(wheel - m_lastWheel, kAxisRange);
    m_lastX = x, m_lastY = y, m_lastWheel = wheel;
    for (uint32_t b = 0; b < 4; ++b) m_state.buttons[b] = m_host->ButtonDown(b) ? 1 : 0;
}

}  // namespace kestrel
