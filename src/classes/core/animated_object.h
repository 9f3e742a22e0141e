// CAnimatedObject: what a script object that plays frames over time has (sprites now, the
// animation control later): a frame timer from the graphics engine, registered with the
// interpreter's timers while it plays, and paused and playing states.
#pragma once
#include <cstdint>

#include "graphics/frame_timer.h"
#include "lang/interpreter.h"

namespace kestrel {

class CAnimatedObject : public ITimed {
public:
    explicit CAnimatedObject(CInterpretor& x) : m_host(x) {}
    ~CAnimatedObject() override { StopPlayback(); }
    CAnimatedObject(const CAnimatedObject&) = delete;
    CAnimatedObject& operator=(const CAnimatedObject&) = delete;

    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    // The clock the frames are timed with, in milliseconds (the run loop's clock).
    uint32_t NowMs() const;

protected:
    cFrameTimer& FrameTimer() { return m_timer; }
    // Starts the timer at the current time and registers it.
    void StartPlayback(int loops, int loopFrame, uint32_t options);
    // Unregisters the timer; playing and paused cleared.
    void StopPlayback();
    void SetPaused(bool paused) {
        if (m_playing) m_paused = paused;
    }
    // The timer showed another frame; `ended` when the last repetition finished (playback then
    // stops after this call).
    virtual void FrameChanged(bool ended) = 0;

private:
    void Tick(uint32_t now) override;

    CInterpretor& m_host;
    cFrameTimer m_timer;
    bool m_playing = false;
    bool m_paused = false;
    bool m_registered = false;
};

}  // namespace kestrel
