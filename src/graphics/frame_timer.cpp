#include "graphics/frame_timer.h"

#include <algorithm>

namespace kestrel {

void cFrameTimer::Start(uint32_t now, int loops, int loopFrame, uint32_t options) {
    m_options = options;
    m_loops = loops;
    m_loopFrame = std::clamp(loopFrame, 0, std::max(0, m_count - 1));
    m_direction = (options & kFrameReverse) ? -1 : 1;
    m_frame = m_direction > 0 ? 0 : std::max(0, m_count - 1);
    m_base = now;
}

void cFrameTimer::SetFrame(int n, uint32_t now) {
    m_frame = std::clamp(n, 0, std::max(0, m_count - 1));
    m_base = now;
}

uint32_t cFrameTimer::CurrentDelay() const {
    uint64_t delay = m_delays ? m_delays(m_frame) : 100;
    if (m_speed != 100) delay = delay * 100 / static_cast<uint64_t>(m_speed);
    return static_cast<uint32_t>(std::clamp<uint64_t>(delay, 1, 0xFFFFFFFFu));
}

bool cFrameTimer::Step() {
    const int next = m_frame + m_direction;
    if (next >= 0 && next < m_count) {
        m_frame = next;
        return true;
    }
    // An end: one repetition is used up (none left: playback ends on this frame).
    if (m_loops == 0) return false;
    if (m_loops > 0) --m_loops;
    if (m_options & kFramePingPong) {
        m_direction = -m_direction;
        const int turned = m_frame + m_direction;
        m_frame = turned >= 0 && turned < m_count ? turned : m_frame;
    } else if (m_direction > 0) {
        m_frame = m_loopFrame;
    } else {
        // Backwards, a repetition starts again from the loop frame counted from the end.
        m_frame = std::max(0, m_count - 1 - m_loopFrame);
    }
    return true;
}

bool cFrameTimer::Advance(uint32_t now, bool& ended) {
    ended = false;
    if (m_count <= 0) return false;
    const int start = m_frame;
    bool changed = false;
    // Whole frames are consumed; the remainder carries over. A long pause is not replayed frame
    // by frame beyond a bound: the time base catches up instead.
    for (int guard = 0; guard < 100000; ++guard) {
        const uint32_t delay = CurrentDelay();
        if (now - m_base < delay || static_cast<int32_t>(now - m_base) < 0) return changed || m_frame != start;
        m_base += delay;
        if (!Step()) {
            ended = true;
            return m_frame != start;
        }
        changed = true;
    }
    m_base = now;
    return m_frame != start;
}

}  // namespace kestrel
