// Frame timing of animations (sprites now, the animation control later): which frame is shown
// at a given time, from per-frame delays, a speed factor, repetitions and a loop frame. Time is
// given in milliseconds by the caller, so tests drive it with a fake clock.
#pragma once
#include <cstdint>
#include <functional>

namespace kestrel {

enum FrameTimerOptions : uint32_t {
    kFrameReverse = 1,    // play from the last frame backwards
    kFramePingPong = 4,   // turn round at the ends instead of starting again
};

class cFrameTimer {
public:
    // The delay of a frame in milliseconds (the speed factor is applied by the timer).
    using DelayFn = std::function<uint32_t(int frame)>;

    void SetFrameCount(int count) { m_count = count < 0 ? 0 : count; }
    void SetDelays(DelayFn delays) { m_delays = std::move(delays); }
    int FrameCount() const { return m_count; }
    int Frame() const { return m_frame; }
    // Percent; values below 1 become 1.
    void SetSpeedFactor(int percent) { m_speed = percent < 1 ? 1 : percent; }
    int SpeedFactor() const { return m_speed; }

    // Starts playback: loops is the number of repetitions after the first run (-1: for ever),
    // loopFrame where a repetition starts. The first frame is 0, or the last one in reverse.
    void Start(uint32_t now, int loops, int loopFrame, uint32_t options);
    // Shows frame n (clamped) from now on.
    void SetFrame(int n, uint32_t now);
    // Consumes the time since the time base frame by frame. Returns true when the frame changed;
    // `ended` is set when the last repetition finished (the last frame stays shown).
    bool Advance(uint32_t now, bool& ended);
    // The delay of the current frame after the speed factor (at least 1 ms).
    uint32_t CurrentDelay() const;
    int Loops() const { return m_loops; }

private:
    // The frame after the current one; false when playback ends instead.
    bool Step();

    DelayFn m_delays;
    int m_count = 0;
    int m_frame = 0;
    int m_loops = 0;
    int m_loopFrame = 0;
    uint32_t m_options = 0;
    int m_direction = 1;
    int m_speed = 100;
    uint32_t m_base = 0;
};

}  // namespace kestrel
