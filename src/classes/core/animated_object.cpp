/*
 * Times a script object's frames with the run loop's clock: StartPlayback restarts the timer and
 * registers the object, each Tick advances it or holds the frame while paused, and StopPlayback
 * unregisters it.
 */
#include "classes/core/animated_object.h"

#include "platform/platform.h"

namespace kestrel {

uint32_t CAnimatedObject::NowMs() const {
    Platform* p = m_host.Host();
    // Gives 0 when there is no host platform or it has no clock.
    return p != nullptr && p->clock ? p->clock->CoarseNowMs() : 0;
}

void CAnimatedObject::StartPlayback(int loops, int loopFrame, uint32_t options) {
    StopPlayback();
    m_timer.Start(NowMs(), loops, loopFrame, options);
    m_host.AddTimedObject(this);
    m_registered = true;
    m_playing = true;
    m_paused = false;
}

void CAnimatedObject::StopPlayback() {
    if (m_registered) m_host.RemoveTimedObject(this);
    m_registered = false;
    m_playing = false;
    m_paused = false;
}

void CAnimatedObject::Tick(uint32_t now) {
    if (!m_playing) return;
    if (m_paused) {
        // Paused time is not played back later: the frame keeps its full delay.
        m_timer.SetFrame(m_timer.Frame(), now);
        return;
    }
    bool ended = false;
    const bool changed = m_timer.Advance(now, ended);
    // Stopping first means FrameChanged already sees IsPlaying() as false.
    if (ended) StopPlayback();
    if (changed || ended) FrameChanged(ended);
}

}  // namespace kestrel
