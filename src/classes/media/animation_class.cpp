// Animation: an animated image (an animation element of the pack, or an animation file read by
// the image codecs) shown in a window of its own inside a Window, or drawn into a Surface. The
// frames are timed by the same frame timer as sprites.
#include <algorithm>
#include <memory>

#include "classes/core/animated_object.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/media/media_view.h"
#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "graphics/pixel_format.h"
#include "pack/element.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"

namespace kestrel {

namespace {

constexpr uint32_t kClassAnimation = 12;
constexpr int kErrArgumentType = 14;
constexpr int kErrUnreadable = 81;
// A number whose high half equals this tag is read as an option, and its low half holds the option
// bits.
constexpr uint32_t kOptionTag = 0xABCD0000u;

enum AnimationMember : uint32_t {
    kAnimPlay = 0x26, kAnimStop, kAnimPause, kAnimSetFrame, kAnimGetFrame, kAnimResume, kAnimIsPlaying,
    kAnimIsPaused, kAnimGetNFrames, kAnimNextFrame, kAnimPrevFrame, kAnimSetSpeedFactor, kAnimGetSpeedFactor,
    kAnimSplit,
};

class CIAnimation final : public CIMediaView, public CAnimatedObject {
public:
    CIAnimation(CInterpretor& x, ClassDescriptor& d) : CIMediaView(x, d), CAnimatedObject(x) {}

    void Construct() override;
    void Invoke(uint32_t member) override;
    // Playback stops before the reader is freed, because the delay callback set in Construct reads
    // frame delays through the reader's raw pointer.
    void Destroy(uint32_t flags) override {
        StopPlayback();
        m_reader.reset();
        CIMediaView::Destroy(flags);
    }

protected:
    void Redraw() override {
        if (!SurfaceMode()) CIChildWindow::Redraw();
        Draw();
    }
    // Decodes only when the timer's frame differs from the last decoded one; m_decoded starts at
    // -1, so the first draw always decodes. The picture is filled with zero before each decode.
    void Draw() {
        if (!m_reader) return;
        const int frame = FrameTimer().Frame();
        if (frame != m_decoded) {
            m_picture->FillRectValue(0, 0, m_picture->Width(), m_picture->Height(), 0);
            m_reader->Decode(*m_picture.Get(), frame);
            m_decoded = frame;
        }
        ShowPicture();
    }
    void FrameChanged(bool /*ended*/) override { Update(); }
    // A surface gets the frame at once; a window at the next refresh.
    void Update() {
        if (SurfaceMode()) {
            Draw();
        } else {
            RequestRedraw();
        }
    }

private:
    // The index of the last frame, never below 0: 5 frames give 4, and no reader gives 0.
    int LastFrame() const { return m_reader ? std::max(0, m_reader->FrameCount() - 1) : 0; }
    // The target is clamped to the frame range, so NextFrame on frame 4 of 5 stays on 4 and
    // PrevFrame on frame 0 stays on 0.
    void JumpTo(int frame) {
        if (!m_reader) return;
        FrameTimer().SetFrame(std::clamp(frame, 0, LastFrame()), NowMs());
        Update();
    }
    // A missing or default argument yields the fallback.
    int IntArg(int i, int fallback) {
        CInterpretor& x = *m_interpreter;
        return i < x.ArgCount() && !x.ArgIsDefault(i) ? x.ArgInt(i) : fallback;
    }
    void Play();

    std::unique_ptr<cImageReader> m_reader;
    int m_decoded = -1;
    // The loop and loop-frame settings outlive one Play call: a later Play that omits them reuses
    // these values.
    int m_loops = 0;
    int m_loopFrame = 0;
    uint32_t m_options = 0;
};

// At most one extra argument is accepted, and it must be a Surface; anything else, or a second
// Surface, raises an argument-type error.
void CIAnimation::Construct() {
    CInterpretor& x = *m_interpreter;
    std::vector<const CValue*> extras;
    ParseViewArguments(0, extras);
    CISurface* target = nullptr;
    for (const CValue* v : extras) {
        if (target != nullptr || !v->IsObjectOfClass(kClassSurface)) Raise(kErrArgumentType);
        target = static_cast<CISurface*>(v->Object());
    }
    SetTarget(target);

    // The source: an animation element of that name, else a file.
    std::unique_ptr<CStream> stream;
    CPackReader* pack = x.Reader();
    // The animation bank is searched only when a pack is loaded and a caption was given; if no
    // animation element has that name, the caption is opened as an image file.
    if (auto* anim = pack != nullptr && m_hasCaption
                         ? dynamic_cast<CAnimElement*>(pack->FindElement(m_caption.c_str(), kBankAnimations))
                         : nullptr) {
        stream = anim->OpenStream(0);
    } else {
        if (!m_hasCaption) Raise(kErrArgumentType);
        stream = OpenImageFile(x, m_caption.c_str());
    }
    if (!stream) Raise(kErrArgumentType);
    auto reader = std::make_unique<cImageReader>(ImageCodecsOf(x));
    // A source with no frames is refused just like one the codecs cannot open.
    if (reader->Open(std::move(stream)) != kImageOk || reader->FrameCount() < 1) Raise(kErrUnreadable);
    // The picture is a 32-bit memory bitmap of the animation's own size, whatever size the view
    // gets.
    if (!m_picture.Create(cPixelFormat::Find(0, kBackEndMemory, 32), reader->Width(), reader->Height()))
        Raise(kErrUnreadable);
    // A width or height left out by the script takes the animation's own size.
    if (m_width == kAbsent) m_width = reader->Width();
    if (m_height == kAbsent) m_height = reader->Height();
    m_reader = std::move(reader);

    cFrameTimer& timer = FrameTimer();
    timer.SetFrameCount(m_reader->FrameCount());
    const cImageReader* r = m_reader.get();
    // A frame delay of zero or less becomes 20.
    timer.SetDelays([r](int) { return static_cast<uint32_t>(r->FrameDelay() > 0 ? r->FrameDelay() : 20); });
    // The reader's loop count becomes the loops after the first play: 3 gives 2, and 0 gives -1,
    // the value of the LOOP_INFINITE constant.
    m_loops = std::max(-1, m_reader->LoopCount() - 1);

    if (!SurfaceMode()) CreateWindowView(false);
    timer.SetFrame((m_options & kFrameReverse) != 0 ? LastFrame() : 0, NowMs());
    Register();
    Update();
}

// Example: Play(REVERSE, 3) sets option bit 1 and, because REVERSE takes no position, loops 3.
// Play with a default first argument and 5 keeps the loops and sets loop frame 5. A third
// positional value raises.
void CIAnimation::Play() {
    CInterpretor& x = *m_interpreter;
    StopPlayback();
    // The loops and the loop frame come first, the option constants after them; an option
    // (a number tagged 0xABCD in its high half) counts as one wherever it stands, so that
    // Play(REVERSE) plays backwards once rather than taking the constant for a loop count.
    int loops = m_loops;
    int loopFrame = m_loopFrame;
    uint32_t options = 0;
    int position = 0;
    for (int i = 0; i < x.ArgCount(); ++i) {
        const bool given = !x.ArgIsDefault(i);
        const uint32_t v = given && ArgIsNumber(x, i) ? static_cast<uint32_t>(x.ArgInt(i)) : 0;
        if (given && ArgIsNumber(x, i) && (v & 0xFFFF0000u) == kOptionTag) {
            options |= v & 0xFFFF;
            continue;
        }
        const int at = position++;
        // A default argument still takes its position, so a later value lands in the next slot.
        if (!given) continue;
        if (at == 0) {
            loops = x.ArgInt(i);
        } else if (at == 1) {
            loopFrame = x.ArgInt(i);
        } else {
            Raise(kErrArgumentType);
        }
    }
    // Loop counts below -1 become -1.
    m_loops = loops < -1 ? -1 : loops;
    // With 5 frames, a loop frame of 10 becomes 4.
    m_loopFrame = std::clamp(loopFrame, 0, LastFrame());
    // The options are not kept between calls: a Play without options clears any earlier ones.
    m_options = options;
    if (!m_reader) return;
    StartPlayback(m_loops, m_loopFrame, m_options);
    Update();
}

// Member codes up to kChildLastMember are shared child-window members and go to the common
// handler; the Animation members come after them.
void CIAnimation::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    if (member <= kChildLastMember) {
        InvokeCommonMember(member);
        return;
    }
    switch (member) {
        case kAnimPlay: Play(); return;
        case kAnimStop: StopPlayback(); return;
        case kAnimPause: SetPaused(true); return;
        case kAnimResume: SetPaused(false); return;
        case kAnimSetFrame:
            // SetFrame with no argument, or a default one, leaves the frame alone.
            if (x.ArgCount() == 0 || x.ArgIsDefault(0)) return;
            JumpTo(x.ArgInt(0));
            return;
        case kAnimGetFrame: ResultInt(x, m_reader ? FrameTimer().Frame() : 0); return;
        case kAnimIsPlaying: ResultInt(x, IsPlaying() ? 1 : 0); return;
        case kAnimIsPaused: ResultInt(x, IsPaused() ? 1 : 0); return;
        case kAnimGetNFrames: ResultInt(x, m_reader ? m_reader->FrameCount() : 0); return;
        case kAnimNextFrame: JumpTo(FrameTimer().Frame() + 1); return;
        case kAnimPrevFrame: JumpTo(FrameTimer().Frame() - 1); return;
        // An omitted speed factor sets 100.
        case kAnimSetSpeedFactor: FrameTimer().SetSpeedFactor(IntArg(0, 100)); return;
        case kAnimGetSpeedFactor: ResultInt(x, FrameTimer().SpeedFactor()); return;
        // Unknown member codes are ignored and leave no result.
        default: return;
    }
}

// The first entry names the class. Codes 0x1 to 0x25 are the common child-window members, the
// Animation members follow, and the constants run from 0x34 to 0x3F.
constexpr MemberEntry kAnimationTable[] = {
    {kClassAnimation, "Animation", 0, 0},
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
    {kAnimPlay, "Play", 0, 0},
    {kAnimStop, "Stop", 0, 0},
    {kAnimPause, "Pause", 0, 0},
    {kAnimSetFrame, "SetFrame", 0, 0},
    {kAnimGetFrame, "GetFrame", 0, 0},
    {kAnimResume, "Resume", 0, 0},
    {kAnimIsPlaying, "IsPlaying", 0, 0},
    {kAnimIsPaused, "IsPaused", 0, 0},
    {kAnimGetNFrames, "GetNFrames", 0, 0},
    {kAnimNextFrame, "NextFrame", 0, 0},
    {kAnimPrevFrame, "PrevFrame", 0, 0},
    {kAnimSetSpeedFactor, "SetSpeedFactor", 0, 0},
    {kAnimGetSpeedFactor, "GetSpeedFactor", 0, 0},
    {0x34, "NOBORDER", 0, kMemberConstant},
    {0x35, "STATICEDGE", 0, kMemberConstant},
    {0x36, "TABSTOP", 0, kMemberConstant},
    {0x37, "VSCROLL", 0, kMemberConstant},
    {0x38, "HSCROLL", 0, kMemberConstant},
    {0x39, "HIDDEN", 0, kMemberConstant},
    {0x3A, "BORDER", 0, kMemberConstant},
    {0x3B, "OKF_SHIFT", 0, kMemberConstant},
    {0x3C, "OKF_CONTROL", 0, kMemberConstant},
    {0x3D, "OKF_ALT", 0, kMemberConstant},
    {0x3E, "REVERSE", 0, kMemberConstant},
    {0x3F, "LOOP_INFINITE", 0, kMemberConstant},
};
// Holds one value per constant entry, in table order from NOBORDER to LOOP_INFINITE. REVERSE
// carries the option tag with bit 1, and LOOP_INFINITE is -1.
constexpr ConstantFn kAnimationConstants[] = {
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>, ConstantInt<static_cast<int32_t>(0xDEB10002u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>, ConstantInt<static_cast<int32_t>(0xDEB00003u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>, ConstantInt<static_cast<int32_t>(0xDEB20005u)>,
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>, ConstantInt<1>, ConstantInt<2>, ConstantInt<4>,
    ConstantInt<static_cast<int32_t>(kOptionTag | 1)>, ConstantInt<-1>,
};

}  // namespace

extern const ClassDefinition kAnimationClass = {
    kClassAnimation, kAnimationTable, std::size(kAnimationTable), 0x33, kAnimationConstants,
    std::size(kAnimationConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIAnimation(x, d); },
};

}  // namespace kestrel
