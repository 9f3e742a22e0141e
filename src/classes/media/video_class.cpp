// Video: a video file played in a window of its own (a child of a Window, or a top-level
// window), or decoded into a Surface. Both modes run the same player: the frame due is computed
// from the run loop's clock and the video's rate, decoded by the video engine and shown; the
// soundtrack plays through the runtime's mixer from the same position.
#include <algorithm>
#include <cmath>
#include <memory>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/media/media_view.h"
#include "classes/sound/sound_manager.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_format.h"
#include "io/host_path.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "video/video_reader.h"

namespace kestrel {

namespace {

// Class id of Video, also the first entry of the member table and of the class definition.
constexpr uint32_t kClassVideo = 11;
constexpr int kErrArgumentType = 14;
constexpr int kErrNoMemory = 15;
// A number counts as an option only when its high half equals this tag; its low half carries the
// option bits below.
constexpr uint32_t kOptionTag = 0xABCD0000u;
// Option bits from the low half of a tagged number; kOptNoParent is added to the defaults when the
// object has no parent Window.
constexpr uint32_t kOptNoParent = 0x1;
constexpr uint32_t kOptPlayAtOnce = 0x2;
constexpr uint32_t kOptOwnSize = 0x4;
constexpr uint32_t kOptZoom = 0x8;
constexpr uint32_t kOptFrames = 0x10;
// The result a failed request leaves for IsError.
constexpr int kResultFailed = 1;
// How long the run loop waits for a frame the decoder thread has not delivered yet: a seek (or the
// first picture) is worth a short wait, a turn of play only a brief one; a frame still missing
// then is drawn on a later turn.
constexpr int kSeekWaitMs = 1000;
// Also the wait used by Redraw and by Tick, so a turn of play never blocks the run loop for long.
constexpr int kPlayWaitMs = 15;

// Member numbers continue after the common child-window members (0x1 to 0x25 in the table), up to
// kIsError at 0x37; kVidSplit, 0x38, goes to the class definition, and the table's constant
// entries follow it from 0x39.
enum VideoMember : uint32_t {
    kVidPlay = 0x26, kVidStop, kVidPause, kVidReverse, kVidSetTime, kVidSetFrame, kVidRewind, kVidSetZoom,
    kVidGetTime, kVidGetFrame, kVidResume, kVidGetZoom, kVidIsPlaying, kVidIsPaused, kVidIsStopped,
    kVidGetNFrames, kVidGetDuration, kVidIsError, kVidSplit,
};

// kNone holds only while no video is open; kBackwards is play in reverse.
enum PlayerState : int { kNone = 0, kStopped = 1, kPlaying = 2, kBackwards = 3, kPaused = 4 };

// ITimed lets the interpreter call Tick on each turn while the object is in its timed list, which
// Schedule and AwaitFrame add it to.
class CIVideo final : public CIMediaView, public ITimed {
public:
    CIVideo(CInterpretor& x, ClassDescriptor& d) : CIMediaView(x, d) {}
    // Leaving the timed list on destruction keeps the interpreter from ticking a freed object.
    ~CIVideo() override { Unschedule(); }

    void Construct() override;
    void Invoke(uint32_t member) override;
    // The timer goes first so no Tick runs while the voice and reader are released; the state then
    // returns to kNone, as for a video that never opened.
    void Destroy(uint32_t flags) override {
        Unschedule();
        m_voice.reset();
        m_video.reset();
        m_state = kNone;
        CIMediaView::Destroy(flags);
    }
    void Tick(uint32_t now) override;

protected:
    // Runs on a window refresh; in surface mode only the frame is drawn, and DrawFrame returns at
    // once when the current frame is already drawn.
    void Redraw() override {
        if (!SurfaceMode()) CIChildWindow::Redraw();
        DrawFrame(m_frame, kPlayWaitMs);
    }

private:
    // Gives 0 when the host has no clock, so elapsed time stays 0 and play does not advance.
    uint32_t NowMs() const {
        Platform* p = m_interpreter->Host();
        return p != nullptr && p->clock ? p->clock->CoarseNowMs() : 0;
    }
    int Count() const { return m_video ? m_video->FrameCount() : 0; }
    // 25 frames per second is only a fallback for an object without a video.
    double Rate() const { return m_video ? m_video->FrameRate() : 25.0; }
    // Keeps a frame in 0..Count()-1, and at 0 when there are no frames; with 100 frames, -5
    // becomes 0 and 150 becomes 99.
    int ClampFrame(int64_t f) const { return static_cast<int>(std::clamp<int64_t>(f, 0, std::max(0, Count() - 1))); }
    // Rounded time of a frame's start; frame 50 at 25 frames per second gives 50 * 1000 / 25 =
    // 2000 ms.
    int64_t FrameToMs(int f) const { return static_cast<int64_t>(std::llround(f * 1000.0 / Rate())); }

    // Re-anchors the clock: Tick counts frames from m_anchorFrame by the time since m_anchorMs, so
    // each change of state or position must call this to restart timing from the current frame.
    void Schedule() {
        m_anchorFrame = m_frame;
        m_anchorMs = NowMs();
        if (!m_scheduled) m_interpreter->AddTimedObject(this);
        m_scheduled = true;
    }
    void Unschedule() {
        if (m_scheduled) m_interpreter->RemoveTimedObject(this);
        m_scheduled = false;
    }
    // A surface gets the frame at once; a window at the next refresh.
    void Update(int waitMs) {
        // In window mode RequestRedraw leads to Redraw, which draws with kPlayWaitMs, so waitMs
        // only matters for a surface.
        if (SurfaceMode()) {
            DrawFrame(m_frame, waitMs);
        } else {
            RequestRedraw();
        }
    }
    // A frame that was not decoded in time is drawn on a later turn of the run loop.
    void AwaitFrame() {
        // Unlike Schedule this leaves the anchor as it is, so retrying a late frame does not shift
        // the timing of play.
        if (!m_scheduled) m_interpreter->AddTimedObject(this);
        m_scheduled = true;
    }
    void SetState(int state);
    void Seek(int frame);
    void DrawFrame(int frame, int waitMs);
    void StartSound();
    void ResizeToZoom();

    // Null when no file was opened; every player request then fails and sets m_lastResult.
    std::unique_ptr<cVideoReader> m_video;
    // Made on the first start of sound and reused after that.
    std::unique_ptr<CVoice> m_voice;
    int m_state = kNone;
    int m_frame = 0;
    // Compared with m_frame to tell whether the current frame still has to be drawn.
    int m_drawn = -1;  // -1 forces a redraw
    int m_anchorFrame = 0;
    uint32_t m_anchorMs = 0;
    bool m_scheduled = false;
    // Remembers that Reverse was the last direction asked for, so Resume goes on backwards.
    bool m_reversed = false;
    // Non-zero after a failed open, request or frame; IsError reports it.
    int m_lastResult = 0;
    // Window zoom in percent, applied by SetZoom.
    int m_zoom = 100;
    uint32_t m_options = 0;
};

void CIVideo::Construct() {
    std::vector<const CValue*> extras;
    std::vector<uint32_t> numbers;
    // x and y default to 10; tagged numbers and numbers beyond the four place and size ones come
    // back in `numbers`.
    ParseViewArguments(10, extras, &numbers);
    CISurface* target = nullptr;
    for (const CValue* v : extras) {
        // The only extra allowed is one Surface; a second one or any other value raises.
        if (target != nullptr || !v->IsObjectOfClass(kClassSurface)) Raise(kErrArgumentType);
        target = static_cast<CISurface*>(v->Object());
    }
    // Options: numbers whose value AND the tag gives the tag; their low halves add up.
    bool optionsGiven = false;
    for (uint32_t value : numbers) {
        // Every number left here must carry the tag; an untagged fifth number raises.
        if ((value & kOptionTag) != kOptionTag) Raise(kErrArgumentType);
        // The low halves add up: 0xABCD0002 and 0xABCD0008 give 0xA, play at once plus zoom.
        m_options |= value & 0xFFFF;
        optionsGiven = true;
    }
    // The default 6 is kOptPlayAtOnce | kOptOwnSize; without a parent kOptNoParent is added as
    // well.
    if (!optionsGiven) m_options = m_parent != nullptr ? 6 : 6 | kOptNoParent;
    SetTarget(target);

    // The caption names the video file, resolved to a host path before opening.
    if (m_hasCaption && !m_caption.empty()) {
        auto video = std::make_unique<cVideoReader>();
        if (!video) Raise(kErrNoMemory);
        if (video->Open(ResolveHostPath(m_caption))) {
            m_video = std::move(video);
        } else if (SurfaceMode()) {
            return;  // not registered: New fails
        } else {
            // A window-mode video that failed to open still exists, without a video, and IsError
            // reports 1.
            m_lastResult = kResultFailed;
        }
    }
    const int vw = m_video ? m_video->Width() : 0, vh = m_video ? m_video->Height() : 0;
    if (SurfaceMode()) {
        // Missing width and height take the video's size; the frame bitmap always has the video's
        // size, not the given one.
        if (m_width == kAbsent) m_width = vw;
        if (m_height == kAbsent) m_height = vh;
        if (vw > 0 && !m_picture.Create(cPixelFormat::Find(0, kBackEndMemory, 32), vw, vh)) Raise(kErrNoMemory);
    } else {
        // Giving both width and height cancels kOptOwnSize, so the window keeps the given size.
        if (m_width != kAbsent && m_height != kAbsent) m_options &= ~kOptOwnSize;
        const int zoom = (m_options & kOptZoom) != 0 ? m_zoom : 100;
        // A 320x240 video with no size given opens a 320x240 window; with no video open the window
        // is 1x1.
        if ((m_options & kOptOwnSize) != 0 || m_width == kAbsent || m_height == kAbsent) {
            m_width = std::max(1, vw * zoom / 100);
            m_height = std::max(1, vh * zoom / 100);
        }
        CreateWindowView(m_parent == nullptr);
        // The frame bitmap has the window's size, at least 1x1.
        m_picture.Create(cPixelFormat::Find(0, kBackEndMemory, 32), std::max(1, m_width), std::max(1, m_height));
    }
    // Register comes before the first Update, so only a registered object draws or joins the timed
    // list.
    m_state = m_video ? kStopped : kNone;
    Register();
    // Only an option given by the script plays at once: the defaults include the bit, yet a new
    // video waits for Play.
    Update(kSeekWaitMs);
    if (m_video && optionsGiven && (m_options & kOptPlayAtOnce) != 0) SetState(kPlaying);
}

// The soundtrack starts at the current frame's time, e.g. 2000 ms for frame 50 at 25 frames per
// second.
void CIVideo::StartSound() {
    if (!m_video || !m_video->HasAudio()) return;
    if (!m_voice) {
        std::unique_ptr<IDecoder> track = m_video->OpenSoundtrack();
        if (!track) return;
        m_voice = CSoundManager::Of(*m_interpreter).CreateVoice(std::move(track), false);
        if (!m_voice) return;
    }
    m_voice->SetPositionMs(static_cast<uint32_t>(FrameToMs(m_frame)));
    m_voice->Play();
}

// Without a video nothing changes, so the state stays kNone.
void CIVideo::SetState(int state) {
    if (!m_video) return;
    const int previous = m_state;
    m_state = state;
    switch (state) {
        case kPlaying:
            // A forward play from the last frame starts again at 0, but a resume from pause keeps
            // its place.
            if (m_frame >= Count() - 1 && previous != kPaused) m_frame = 0;  // played to the end: again
            Schedule();
            // A voice paused with the video resumes where it was; otherwise the sound starts again
            // at the current frame.
            if (previous == kPaused && m_voice && m_voice->IsPaused()) {
                m_voice->Resume();
            } else {
                StartSound();
            }
            break;
        case kBackwards:
            // Reverse from frame 0 starts at the last frame.
            if (m_frame <= 0) m_frame = Count() - 1;
            Schedule();
            // Sound never plays backwards, so reverse play is silent.
            if (m_voice) m_voice->Stop(false);
            break;
        case kPaused:
            Unschedule();
            if (m_voice) m_voice->Pause();
            break;
        default:
            Unschedule();
            if (m_voice) m_voice->Stop(false);
            break;
    }
    // A state that does not tick for play still needs Tick once if the current frame has not been
    // drawn, so it appears.
    if (m_drawn != m_frame && m_state != kPlaying && m_state != kBackwards) AwaitFrame();
}

void CIVideo::Seek(int frame) {
    m_frame = ClampFrame(frame);
    // Forces the new frame to be drawn even when it equals the old one.
    m_drawn = -1;
    if (m_state == kPlaying || m_state == kBackwards) {
        Schedule();
        // Only forward play moves the sound, since reverse play has none.
        if (m_state == kPlaying && m_voice) m_voice->SetPositionMs(static_cast<uint32_t>(FrameToMs(m_frame)));
    }
    Update(kSeekWaitMs);
}

void CIVideo::Tick(uint32_t now) {
    if (!m_video) return;
    if (m_state != kPlaying && m_state != kBackwards) {
        // Still or stopped: only a frame that was late is drawn; then the clock is not needed.
        if (m_drawn != m_frame) DrawFrame(m_frame, kPlayWaitMs);
        if (m_drawn == m_frame) Unschedule();
        return;
    }
    // Casting the unsigned difference to int32 keeps elapsed right across clock wraparound; a
    // clock behind the anchor gives a negative value, which counts as 0 steps.
    const int64_t elapsed = static_cast<int32_t>(now - m_anchorMs);
    // 500 ms at 25 frames per second gives floor(12.5) = 12 steps.
    const int64_t steps = static_cast<int64_t>(std::floor(static_cast<double>(std::max<int64_t>(0, elapsed)) * Rate() / 1000.0));
    // From anchor frame 10 this is frame 22 forward, or -2 backwards, which is clamped to 0 and
    // ends play.
    int64_t due = m_state == kPlaying ? m_anchorFrame + steps : m_anchorFrame - steps;
    bool ended = false;
    if (due >= Count() - 1 && m_state == kPlaying) {
        due = Count() - 1;
        ended = true;
    } else if (due <= 0 && m_state == kBackwards) {
        due = 0;
        ended = true;
    }
    // A frame still pending is asked for again even when no new frame is due.
    if (static_cast<int>(due) != m_frame || m_drawn != m_frame) {
        m_frame = static_cast<int>(due);
        Update(kPlayWaitMs);
    }
    if (ended) {
        // The end of the stream: the last frame shown stays, the player stops.
        m_state = kStopped;
        // If the last frame is still pending the object stays scheduled, and the still branch
        // above draws it later.
        if (m_drawn == m_frame) Unschedule();
    }
}

void CIVideo::DrawFrame(int frame, int waitMs) {
    if (!m_video || m_picture->Width() <= 0) return;
    // Skips decoding a frame that is already shown.
    if (frame == m_drawn) return;
    // The direction goes to the reader along with the frame.
    const int direction = m_state == kBackwards ? -1 : 1;
    const int w = m_picture->Width(), h = m_picture->Height();
    // A 32-bit surface that holds the whole picture gets the frame converted straight into it;
    // otherwise the frame bitmap is filled and copied (converted, or limited to the surface).
    CISurface* surface = SurfaceMode() ? Target() : nullptr;
    // The direct path needs a 32-bit surface at least as big as the picture.
    cBitmap* direct = surface != nullptr && surface->Pixels()->Depth() == 32 && surface->Width() >= w &&
                              surface->Height() >= h
                          ? surface->Pixels().Get()
                          : nullptr;
    // Announce before writing and RequestRefresh after bracket the direct write into the surface's
    // pixels.
    if (direct != nullptr) surface->Announce(0, 0, w, h);
    cBitmap& into = direct != nullptr ? *direct : *m_picture.Get();
    // waitMs limits how long this call waits for the decoder thread before reporting kPending.
    const auto fetched = m_video->FetchFrame(frame, direction, into.Row(0), into.Pitch(), w, h, waitMs);
    if (direct != nullptr) surface->RequestRefresh();
    switch (fetched) {
        case cVideoReader::Fetch::kReady:
            m_drawn = frame;
            // Only the indirect path needs ShowPicture to copy or present the bitmap.
            if (direct == nullptr) ShowPicture();
            return;
        case cVideoReader::Fetch::kFailed:
            // A damaged frame: the last good picture stays.
            m_lastResult = kResultFailed;
            // Marking the damaged frame as drawn stops it from being retried on every turn.
            m_drawn = frame;
            return;
        // m_drawn is unchanged, so the next Tick or redraw asks for this frame again.
        case cVideoReader::Fetch::kPending: AwaitFrame(); return;
    }
}

// Only a window is resized; 320x240 at zoom 150 becomes 480x360, never below 1x1.
void CIVideo::ResizeToZoom() {
    if (!m_video || SurfaceMode()) return;
    m_width = std::max(1, m_video->Width() * m_zoom / 100);
    m_height = std::max(1, m_video->Height() * m_zoom / 100);
    // The old bitmap is released before a new one of the new size is made.
    m_picture = cBitmapRef();
    m_picture.Create(cPixelFormat::Find(0, kBackEndMemory, 32), m_width, m_height);
    // Forces the next draw into the new bitmap even for the same frame.
    m_drawn = -1;
    RequestSize();
}

void CIVideo::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // Common child-window members go to the shared code, which handles the window ones only when
    // there is a window.
    if (member <= kChildLastMember) {
        InvokeCommonMember(member);
        return;
    }
    // A missing or default first argument gives the fallback.
    auto intArg = [&](int fallback) { return x.ArgCount() > 0 && !x.ArgIsDefault(0) ? x.ArgInt(0) : fallback; };
    // Requests on a video that could not be opened fail and are reported by IsError.
    auto request = [&]() {
        m_lastResult = m_video ? 0 : kResultFailed;
        return m_video != nullptr;
    };
    switch (member) {
        case kVidPlay:
            if (request()) {
                // Play clears the reverse choice, so a later Resume goes forward.
                m_reversed = false;
                SetState(kPlaying);
            }
            return;
        case kVidStop:
            if (request()) SetState(kStopped);
            return;
        case kVidPause:
            // Pause only acts on a moving video; it does nothing when stopped or already paused.
            if (request() && (m_state == kPlaying || m_state == kBackwards)) SetState(kPaused);
            return;
        case kVidResume:
            if (!request()) return;
            // After Reverse, Resume plays backwards even from stopped; forward play is resumed
            // only from paused.
            if (m_reversed) {
                SetState(kBackwards);
            } else if (m_state == kPaused) {
                SetState(kPlaying);
            }
            return;
        case kVidReverse:
            if (request()) {
                m_reversed = true;
                SetState(kBackwards);
            }
            return;
        case kVidSetTime: {
            if (!request()) return;
            // 2000 ms at 25 frames per second seeks to frame 50; negative times count as 0.
            const double ms = std::max(0, intArg(0));
            Seek(static_cast<int>(std::floor(ms * Rate() / 1000.0)));
            return;
        }
        case kVidSetFrame:
            if (request()) Seek(intArg(0));
            return;
        case kVidRewind:
            if (request()) Seek(0);
            return;
        case kVidSetZoom: {
            // The argument is read before the surface check, and values below 1 reset the zoom to
            // 100.
            const int z = intArg(100);
            if (SurfaceMode()) return;
            m_zoom = z < 1 ? 100 : z;
            m_lastResult = 0;
            ResizeToZoom();
            return;
        }
        // A surface video has no zoom, so it always reports 100.
        case kVidGetZoom: ResultInt(x, SurfaceMode() ? 100 : m_zoom); return;
        // The time comes from the current frame, so it moves in whole frames.
        case kVidGetTime: ResultInt(x, static_cast<int32_t>(FrameToMs(m_frame))); return;
        case kVidGetFrame: ResultInt(x, m_frame); return;
        case kVidIsPlaying: ResultInt(x, m_state == kPlaying || m_state == kBackwards ? 1 : 0); return;
        case kVidIsPaused: ResultInt(x, m_state == kPaused ? 1 : 0); return;
        case kVidIsStopped: ResultInt(x, m_state == kStopped ? 1 : 0); return;
        case kVidGetNFrames: ResultInt(x, Count()); return;
        case kVidGetDuration:
            // A duration beyond the int32 range is capped at 0x7FFFFFFF ms.
            ResultInt(x, m_video ? static_cast<int32_t>(std::min<int64_t>(m_video->DurationMs(), 0x7FFFFFFF)) : 0);
            return;
        case kVidIsError: ResultInt(x, m_lastResult != 0 ? 1 : 0); return;
        default: return;
    }
}

// Maps script names to member numbers; the entries flagged kMemberConstant take their values, in
// order, from kVideoConstants.
constexpr MemberEntry kVideoTable[] = {
    {kClassVideo, "Video", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {kVidPlay, "Play", 0, 0},
    {kVidStop, "Stop", 0, 0},
    {kVidPause, "Pause", 0, 0},
    {kVidReverse, "Reverse", 0, 0},
    {kVidSetTime, "SetTime", 0, 0},
    {kVidSetFrame, "SetFrame", 0, 0},
    {kVidRewind, "Rewind", 0, 0},
    {kVidSetZoom, "SetZoom", 0, 0},
    {kVidGetTime, "GetTime", 0, 0},
    {kVidGetFrame, "GetFrame", 0, 0},
    {kVidResume, "Resume", 0, 0},
    {kVidGetZoom, "GetZoom", 0, 0},
    {kVidIsPlaying, "IsPlaying", 0, 0},
    {kVidIsPaused, "IsPaused", 0, 0},
    {kVidIsStopped, "IsStopped", 0, 0},
    {kVidGetNFrames, "GetNFrames", 0, 0},
    {kVidGetDuration, "GetDuration", 0, 0},
    {kVidIsError, "IsError", 0, 0},
    {0x39, "NOBORDER", 0, kMemberConstant},
    {0x3A, "STATICEDGE", 0, kMemberConstant},
    {0x3B, "TABSTOP", 0, kMemberConstant},
    {0x3C, "VSCROLL", 0, kMemberConstant},
    {0x3D, "HSCROLL", 0, kMemberConstant},
    {0x3E, "HIDDEN", 0, kMemberConstant},
    {0x3F, "BORDER", 0, kMemberConstant},
    {0x40, "OKF_SHIFT", 0, kMemberConstant},
    {0x41, "OKF_CONTROL", 0, kMemberConstant},
    {0x42, "OKF_ALT", 0, kMemberConstant},
};
// One value for each constant entry of the table, in the table's order.
constexpr ConstantFn kVideoConstants[] = {
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>, ConstantInt<static_cast<int32_t>(0xDEB10002u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>, ConstantInt<static_cast<int32_t>(0xDEB00003u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>, ConstantInt<static_cast<int32_t>(0xDEB20005u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>, ConstantInt<1>, ConstantInt<2>, ConstantInt<4>,
};

}  // namespace

// Ties the table, split point and constants to a factory that makes a CIVideo for each new script
// object.
extern const ClassDefinition kVideoClass = {
    kClassVideo, kVideoTable, std::size(kVideoTable), kVidSplit, kVideoConstants, std::size(kVideoConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIVideo(x, d); },
};

}  // namespace kestrel
