/*
 * Exposes a scripted Sprite class that places an image on a surface's sprite stage, where the
 * stage draws it during its cycle. Construct picks the owning surface, and Set, through
 * SetImageValue, chooses the image: a locked picture-bank element, a decoded animation driven by
 * the frame timer, a still decoded from a file or bank item, or another surface's live pixels.
 * Each state change sets transform flags, recomputes the box and calls MarkChanged so the stage
 * redraws at its next cycle. Bank elements stay locked until Committed confirms that the new
 * element has been drawn.
 */
#include "classes/graphics/sprite_class.h"

#include <algorithm>
#include <cmath>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/graphics/surface_class.h"
#include "graphics/image_codec.h"
#include "graphics/pixel_format.h"
#include "lang/interpreter.h"
#include "pack/bank.h"
#include "pack/element.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"

namespace kestrel {

// Member ids start at 1. Methods run up to kSpriteSplit, and the constant members follow it in the
// same order as their table entries.
enum SpriteMember : uint32_t {
    kSet = 1, kGetX, kGetY, kGetLeft, kGetTop, kGetRight, kGetBottom, kSetCollision, kSetDrawEffect, kShow, kHide,
    kIsPointIn, kIsColliding, kGetFirstCollidingSprite, kGetNextCollidingSprite, kSetTransparent, kSetAntiAliasing,
    kSetLayer, kGetLayer, kMoveToBack, kMoveToFront, kMoveBackward, kMoveForward, kMoveBefore, kMoveAfter, kIsIn,
    kIsOut, kIsLeaving, kIsEntering, kSetScale, kGetScaleX, kGetScaleY, kSetAngle, kGetAngle, kSetHotSpot,
    kGetHotSpotX, kGetHotSpotY, kGetWidth, kGetHeight, kSetClipRect, kIsVisible, kPlay, kStop, kPause, kSetFrame,
    kGetFrame, kResume, kIsPlaying, kIsPaused, kGetNFrames, kNextFrame, kPrevFrame, kSetSpeedFactor,
    kGetSpeedFactor, kSetPrivateData, kGetPrivateData, kSpriteSplit,
    kCmNone = kSpriteSplit + 1, kCmBox, kCmFine, kDeNone, kDeSemiTransp, kDeInverted, kDeXor, kDeAnd, kDeOr, kDeAdd,
    kReverse, kLoopInfinite,
};
// Pins the last method id so that the table, the dispatch in Invoke and the first constant id stay
// in step. Adding or removing a member fails the build here until this value is updated.
static_assert(kSpriteSplit == 57);

// Builds one table entry from a member name: its enum id, the same name as text, and zero for both
// remaining fields.
#define KESTREL_SPRITE_MEMBER(name) {k##name, #name, 0, 0}
// The first entry names the class. Methods follow in enum order, then the twelve constants flagged
// kMemberConstant with their script names.
constexpr MemberEntry kSpriteTable[] = {
    {kClassSprite, "Sprite", 0, 0},
    KESTREL_SPRITE_MEMBER(Set), KESTREL_SPRITE_MEMBER(GetX), KESTREL_SPRITE_MEMBER(GetY),
    KESTREL_SPRITE_MEMBER(GetLeft), KESTREL_SPRITE_MEMBER(GetTop), KESTREL_SPRITE_MEMBER(GetRight),
    KESTREL_SPRITE_MEMBER(GetBottom), KESTREL_SPRITE_MEMBER(SetCollision), KESTREL_SPRITE_MEMBER(SetDrawEffect),
    KESTREL_SPRITE_MEMBER(Show), KESTREL_SPRITE_MEMBER(Hide), KESTREL_SPRITE_MEMBER(IsPointIn),
    KESTREL_SPRITE_MEMBER(IsColliding), KESTREL_SPRITE_MEMBER(GetFirstCollidingSprite),
    KESTREL_SPRITE_MEMBER(GetNextCollidingSprite), KESTREL_SPRITE_MEMBER(SetTransparent),
    KESTREL_SPRITE_MEMBER(SetAntiAliasing), KESTREL_SPRITE_MEMBER(SetLayer), KESTREL_SPRITE_MEMBER(GetLayer),
    KESTREL_SPRITE_MEMBER(MoveToBack), KESTREL_SPRITE_MEMBER(MoveToFront), KESTREL_SPRITE_MEMBER(MoveBackward),
    KESTREL_SPRITE_MEMBER(MoveForward), KESTREL_SPRITE_MEMBER(MoveBefore), KESTREL_SPRITE_MEMBER(MoveAfter),
    KESTREL_SPRITE_MEMBER(IsIn), KESTREL_SPRITE_MEMBER(IsOut), KESTREL_SPRITE_MEMBER(IsLeaving),
    KESTREL_SPRITE_MEMBER(IsEntering), KESTREL_SPRITE_MEMBER(SetScale), KESTREL_SPRITE_MEMBER(GetScaleX),
    KESTREL_SPRITE_MEMBER(GetScaleY), KESTREL_SPRITE_MEMBER(SetAngle), KESTREL_SPRITE_MEMBER(GetAngle),
    KESTREL_SPRITE_MEMBER(SetHotSpot), KESTREL_SPRITE_MEMBER(GetHotSpotX), KESTREL_SPRITE_MEMBER(GetHotSpotY),
    KESTREL_SPRITE_MEMBER(GetWidth), KESTREL_SPRITE_MEMBER(GetHeight), KESTREL_SPRITE_MEMBER(SetClipRect),
    KESTREL_SPRITE_MEMBER(IsVisible), KESTREL_SPRITE_MEMBER(Play), KESTREL_SPRITE_MEMBER(Stop),
    KESTREL_SPRITE_MEMBER(Pause), KESTREL_SPRITE_MEMBER(SetFrame), KESTREL_SPRITE_MEMBER(GetFrame),
    KESTREL_SPRITE_MEMBER(Resume), KESTREL_SPRITE_MEMBER(IsPlaying), KESTREL_SPRITE_MEMBER(IsPaused),
    KESTREL_SPRITE_MEMBER(GetNFrames), KESTREL_SPRITE_MEMBER(NextFrame), KESTREL_SPRITE_MEMBER(PrevFrame),
    KESTREL_SPRITE_MEMBER(SetSpeedFactor), KESTREL_SPRITE_MEMBER(GetSpeedFactor),
    KESTREL_SPRITE_MEMBER(SetPrivateData), KESTREL_SPRITE_MEMBER(GetPrivateData),
    {kCmNone, "CMNONE", 0, kMemberConstant},
    {kCmBox, "CMBOX", 0, kMemberConstant},
    {kCmFine, "CMFINE", 0, kMemberConstant},
    {kDeNone, "DENONE", 0, kMemberConstant},
    {kDeSemiTransp, "DESEMITRANSP", 0, kMemberConstant},
    {kDeInverted, "DEINVERTED", 0, kMemberConstant},
    {kDeXor, "DEXOR", 0, kMemberConstant},
    {kDeAnd, "DEAND", 0, kMemberConstant},
    {kDeOr, "DEOR", 0, kMemberConstant},
    {kDeAdd, "DEADD", 0, kMemberConstant},
    {kReverse, "REVERSE", 0, kMemberConstant},
    {kLoopInfinite, "LOOP_INFINITE", 0, kMemberConstant},
};
#undef KESTREL_SPRITE_MEMBER

// High-half marker of option words. MemberPlay accepts an option argument only when its high 16
// bits equal this value.
constexpr uint32_t kOptionTag = 0xABCD0000u;
// One value per constant entry of the table, twelve each. CMNONE..CMFINE are 2..4, matching the
// SetCollision branches, and the draw effects follow. REVERSE is the option tag with bit 1, and
// LOOP_INFINITE is -1, the lowest loop count MemberPlay keeps.
constexpr ConstantFn kSpriteConstants[] = {
    ConstantInt<2>, ConstantInt<3>, ConstantInt<4>, ConstantInt<0>, ConstantInt<1>, ConstantInt<2>,
    ConstantInt<3>, ConstantInt<4>, ConstantInt<5>, ConstantInt<9>, ConstantInt<static_cast<int32_t>(kOptionTag | 1)>,
    ConstantInt<-1>,
};

// Registers the class: its id, member table, split point, constant values, and a factory that
// allocates a CISprite for each script object.
extern const ClassDefinition kSpriteClass = {
    kClassSprite, kSpriteTable, std::size(kSpriteTable), kSpriteSplit, kSpriteConstants,
    std::size(kSpriteConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISprite(x, d); },
};

namespace {

constexpr int kErrNotFound = 34;
constexpr int kErrNoOwner = 39;
constexpr int kErrOwner = 47;


// The surface a Sprite goes on: a Surface, or the drawing surface of a Window (error 47).
CISurface* OwnerSurface(CInterpretor& x, const CValue& v) {
    // A Surface argument is used directly. A Window argument goes through the lookup of the
    // surface whose owner is that window.
    if (v.IsObjectOfClass(kClassSurface)) return static_cast<CISurface*>(v.Object());
    if (v.IsObjectOfClass(kClassWindow)) {
        if (CISurface* s = SurfaceOfWindowObject(x, v.Object())) return s;
    }
    // Raise does not return here, so a non-surface object, or a window with no surface, stops
    // construction with error 47.
    Raise(kErrOwner);
}

// The main window's surface: the oldest window that has one (error 39 when there is none).
CISurface* MainSurface(CInterpretor& x) {
    // The loop overwrites found on every match, so the last window in the class walk that has a
    // surface wins.
    CISurface* found = nullptr;
    for (CIBaseClassImpl* o = x.FirstObject(kClassWindow); o != nullptr; o = o->m_nextInClass) {
        if (CISurface* s = SurfaceOfWindowObject(x, o)) found = s;
    }
    if (found == nullptr) Raise(kErrNoOwner);
    return found;
}

int NormalisedAngle(int64_t a) {
    // Adds the smallest multiple of 360 that makes a negative angle non-negative. For -30,
    // (359+30)/360 = 1, giving 330. For -360 the result is 0, and for -361 it is 359.
    if (a < 0) a += ((359 - a) / 360) * 360;
    // Positive angles only need the remainder: 725 gives 5.
    return static_cast<int>(a % 360);
}

}  // namespace

CISprite::CISprite(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d), CAnimatedObject(x) {}

// Leaves the source surface's dependent list so that it never calls back into a deleted sprite.
CISprite::~CISprite() { DropSource(); }

int CISprite::IntArg(int i, int fallback) const {
    CInterpretor& x = *m_interpreter;
    // Both a missing trailing argument and an explicitly defaulted one yield the fallback.
    if (i >= x.ArgCount() || x.ArgIsDefault(i)) return fallback;
    return x.ArgInt(i);
}

CISprite* CISprite::SpriteArg(int i) const {
    CInterpretor& x = *m_interpreter;
    // Raises the argument-type error both for a missing argument and for an object of another
    // class.
    if (i >= x.ArgCount() || !x.Arg(i).IsObjectOfClass(kClassSprite)) Raise(kErrArgumentType);
    return static_cast<CISprite*>(x.Arg(i).Object());
}

void CISprite::Construct() {
    CInterpretor& x = *m_interpreter;
    const int n = x.ArgCount();
    // An object first argument is the owner. Any other type starts the coordinates.
    const bool owner = n > 0 && x.Arg(0).Type() == VALUE_OBJECT;
    // The owner is resolved before the count check, so a bad owner raises 47 ahead of a count
    // error.
    if (owner) m_surface = OwnerSurface(x, x.Arg(0));
    // Accepted forms are (), (owner), (x, y, image), (owner, x, y) and (owner, x, y, image). Two
    // arguments, more than four, four without an owner, and a lone non-object are rejected.
    if (n == 2 || n > 4 || (n == 4 && !owner) || (n == 1 && !owner)) Raise(kErrArgumentCount);
    // Without an owner the sprite goes on the main window's surface, raising 39 when there is
    // none.
    if (!owner) m_surface = MainSurface(x);
    // The object is registered before Set runs, so a Set that raises still leaves a registered
    // object to destroy.
    Register();
    // With three or more arguments the sprite is placed at once. For example, (win, 10, 20, "pic")
    // reads x, y and image from arguments 1 to 3.
    if (n >= 3) MemberSet(owner ? 1 : 0);
}

void CISprite::Destroy(uint32_t flags) {
    // Playback stops first so the frame timer cannot call FrameChanged while the image is being
    // torn down.
    StopPlayback();
    if (cSpriteStage* stage = Stage()) stage->Remove(*this);  // its image leaves the surface
    DropSource();
    ReleaseImage();
    // Each distinct locked element holds one lock. The current one is unlocked here, and the
    // previous one only when it differs, so a shared element is never unlocked twice.
    if (m_element != nullptr && m_element->Bank() != nullptr) m_element->Bank()->UnlockElement(m_element->Number());
    if (m_prevElement != nullptr && m_prevElement != m_element && m_prevElement->Bank() != nullptr)
        m_prevElement->Bank()->UnlockElement(m_prevElement->Number());
    // Pointers are cleared so that later callbacks such as SourceGone or Committed find nothing to
    // release.
    m_element = m_prevElement = nullptr;
    image = prevImage = nullptr;
    m_surface = nullptr;
    // Drops any script value stored through SetPrivateData.
    m_private = CValue();
    CIBaseClassImpl::Destroy(flags);
}

// The interpreter deletes the sprite along with its owning surface. The source surface it shows is
// not a dependency.
bool CISprite::DependsOn(CIBaseClassImpl* object) { return object != nullptr && object == m_surface; }

void CISprite::SurfaceGone() {
    // CISurface::ReleaseSprites loops while its stage has a first sprite, so this detach must take
    // the sprite off that stage for the loop to end.
    if (cSpriteStage* stage = Stage()) stage->Detach(*this);
    m_surface = nullptr;
}

void CISprite::SourceGone(CISurface* source) {
    // A sprite registers with only one source at a time, so a call about any other surface is
    // ignored.
    if (source != m_source) return;
    m_source = nullptr;
    // image pointed into the dying surface's pixel reference, so it and the drawn copy are cleared
    // before the stage can touch them.
    image = nullptr;
    prevImage = nullptr;
    flags |= kSpriteTransformStale;
    ComputeBox();
    MarkChanged();
}

void CISprite::SourceRefreshed() {
    // Only sprites that show a surface and sit on a stage need redrawing. CISurface::RunRefresh
    // calls this after each refresh of the source.
    if (m_source == nullptr || !InList()) return;
    flags |= kSpriteSourceChanged | kSpriteTransformStale;
    ComputeBox();
    MarkChanged();
}

void CISprite::MarkChanged() {
    // A sprite that is off any stage has nothing to mark.
    if (cSpriteStage* stage = Stage()) stage->Mark(*this);
}

void CISprite::Committed() {
    // The element shown at the last cycle is unlocked only once a newer one has been drawn. This
    // keeps its bitmap valid while the stage may still erase or redraw it.
    if (m_prevElement != nullptr && m_prevElement != m_element && m_prevElement->Bank() != nullptr)
        m_prevElement->Bank()->UnlockElement(m_prevElement->Number());
    m_prevElement = m_element;
}

void CISprite::DropSource() {
    // Leaves the source's dependent list so that refresh and destruction notices stop.
    if (m_source != nullptr) m_source->RemoveDependentSprite(this);
    m_source = nullptr;
}

void CISprite::ReleaseImage() {
    // Playback stops before the reader is freed, because the timer's delay callback refers to that
    // reader. image is left untouched, so callers must point it elsewhere afterwards.
    StopPlayback();
    m_reader.reset();
    m_frame = cBitmapRef();
    m_fileImage = cBitmapRef();
}

bool CISprite::AttachAnimation(std::unique_ptr<cImageReader> reader) {
    // Rejects a reader that is missing, closed or frameless, leaving the current image in place.
    if (!reader || !reader->IsOpen() || reader->FrameCount() < 1) return false;
    // Frames use the surface's depth so the stage draws them without conversion. With no surface,
    // 32 bits is used.
    const int depth = m_surface != nullptr ? m_surface->Depth() : 32;
    cBitmapRef frame;
    if (!frame.Create(cPixelFormat::Find(0, kBackEndMemory, depth), reader->Width(), reader->Height())) return false;
    // An 8-bit frame shares the surface's palette so that decoded indices mean the same colours.
    if (depth == 8 && m_surface != nullptr && m_surface->Pixels()->Palette())
        frame->SetPalette(*m_surface->Pixels()->Palette());
    frame->FillRectValue(0, 0, frame->Width(), frame->Height(), 0);
    // Frame 0 is decoded before anything is released, so any failure up to here keeps the old
    // image.
    if (reader->Decode(*frame, 0) != kImageOk) return false;
    ReleaseImage();
    m_reader = std::move(reader);
    m_frame = std::move(frame);
    cFrameTimer& timer = FrameTimer();
    timer.SetFrameCount(m_reader->FrameCount());
    const cImageReader* r = m_reader.get();
    // Each frame delay is at least 1, so a zero delay in the file cannot stall the timer. The
    // lambda holds a raw pointer to the reader owned by m_reader.
    timer.SetDelays([r](int) { return static_cast<uint32_t>(std::max(1, r->FrameDelay())); });
    // The file's loop count is stored one lower. A count of 0 becomes -1, the same value as
    // LOOP_INFINITE.
    m_loops = m_reader->LoopCount() - 1;
    m_loopFrame = 0;
    // Options from an earlier Play, such as REVERSE, are cleared for the new animation.
    m_options = 0;
    timer.SetFrame(0, NowMs());
    image = &m_frame;
    return true;
}

void CISprite::ShowFrame(int frame) {
    if (!m_reader) return;
    cFrameTimer& timer = FrameTimer();
    // The timer receives the requested number, and the decode below uses timer.Frame(), so the
    // frame drawn is whatever the timer settled on. NextFrame and PrevFrame pass numbers one past
    // the current frame.
    timer.SetFrame(frame, NowMs());
    // The frame is cleared to value 0 before every decode, as in AttachAnimation.
    m_frame->FillRectValue(0, 0, m_frame->Width(), m_frame->Height(), 0);
    m_reader->Decode(*m_frame, timer.Frame());
    flags |= kSpriteTransformStale;
    MarkChanged();
}

// Timer callback for a frame advance. Unlike ShowFrame, it also sets kSpriteSourceChanged, and the
// ended flag is ignored.
void CISprite::FrameChanged(bool) {
    if (!m_reader) return;
    m_frame->FillRectValue(0, 0, m_frame->Width(), m_frame->Height(), 0);
    m_reader->Decode(*m_frame, FrameTimer().Frame());
    flags |= kSpriteSourceChanged | kSpriteTransformStale;
    MarkChanged();
}

// (x, y, image) from argument `first` on.
void CISprite::MemberSet(int first) {
    CInterpretor& x = *m_interpreter;
    // An omitted coordinate keeps the current position, so Set(, , "pic") changes only the image.
    const int nx = IntArg(first, this->x), ny = IntArg(first + 1, this->y);
    const bool haveImage = first + 2 < x.ArgCount() && !x.ArgIsDefault(first + 2);
    if (haveImage) {
        // The value is copied before the call, since it is held while the image is loaded.
        const CValue imageValue = x.Arg(first + 2);
        SetImageValue(&imageValue, nx, ny);
        return;
    }
    SetImageValue(nullptr, nx, ny);
}

void CISprite::SetImageValue(const CValue* given, int nx, int ny) {
    CInterpretor& x = *m_interpreter;
    bool changed = false;
    // The current hotspot is the default, so keeping the image also keeps the hotspot.
    int hx = hotX, hy = hotY;
    if (given == nullptr) {
        // The current image is kept.
    } else if (const CValue& value = *given; value.Type() == VALUE_OBJECT) {
        // The only object accepted as an image is a Surface. Windows are not looked up here,
        // unlike the owner argument.
        if (!value.IsObjectOfClass(kClassSurface)) Raise(kErrArgumentType);
        auto* source = static_cast<CISurface*>(value.Object());
        DropSource();
        ReleaseImage();
        // Registration makes the source call SourceRefreshed after its refreshes and SourceGone on
        // destruction.
        source->AddDependentSprite(this);
        m_source = source;
        // image points at the surface's own pixel reference rather than a copy, so drawing on that
        // surface shows up in the sprite.
        image = &source->Pixels();
        changed = true;
    } else {
        char scratch[64];
        // Numbers are turned into text with the scratch buffer, so that a number can also name a
        // file.
        const std::string name = value.Type() == VALUE_STRING ? std::string(value.StringData()) : value.GetText(scratch);
        CPackReader* reader = x.Reader();
        // A number is an element number of the picture bank, then of the animation bank.
        const bool byNumber = value.Type() == VALUE_INTEGER || value.Type() == VALUE_FLOAT;
        CImageElement* element =
            byNumber ? PictureElementByNumber(x, value.GetInt()) : FindPictureElement(x, name.c_str());
        if (element != nullptr) {
            // The same element at the same position is a no-op that returns before anything is
            // touched, hotspot included.
            if (element == m_element && nx == this->x && ny == this->y) return;
            if (element != m_element) {
                // Locking comes before any release, so an element that cannot be locked raises 34
                // with the old image intact.
                if (element->Bank() == nullptr || !element->Bank()->LockElement(element->Number())) Raise(kErrNotFound);
                // An element never drawn is let go at once; a drawn one when the cycle commits.
                if (m_element != nullptr && m_element != m_prevElement && m_element->Bank() != nullptr)
                    m_element->Bank()->UnlockElement(m_element->Number());
                m_element = element;
            }
            DropSource();
            ReleaseImage();
            image = &element->Bitmap();
            // Bank pictures bring their own hotspot.
            hx = element->HotSpotX();
            hy = element->HotSpotY();
        } else {
            CElement* animation = nullptr;
            if (reader != nullptr) {
                // The animation bank is searched only when a pack reader exists. Without one, only
                // files are tried.
                animation = byNumber ? reader->ElementByNumber(value.GetInt(), kBankAnimations)
                                     : reader->FindElement(name.c_str(), kBankAnimations);
            }
            // A found element that is not an animation is treated as not found and falls through
            // to the file lookup.
            auto* anim = dynamic_cast<CAnimElement*>(animation);
            std::unique_ptr<cImageReader> decoder = std::make_unique<cImageReader>(ImageCodecsOf(x));
            std::unique_ptr<CStream> stream;
            if (anim != nullptr) {
                stream = anim->OpenStream(0);
            } else {
                stream = OpenImageFile(x, name.c_str());  // a file or binary item
            }
            // Both a missing stream and an undecodable stream raise 34 with nothing changed yet.
            if (!stream || decoder->Open(std::move(stream)) != kImageOk) Raise(kErrNotFound);
            // Any bank animation, even with a single frame, and any multi-frame file become an
            // animation. Only a single-frame file becomes a still.
            if (decoder->FrameCount() > 1 || anim != nullptr) {
                if (!AttachAnimation(std::move(decoder))) Raise(kErrNotFound);
            } else {
                cBitmapRef still;
                const int depth = m_surface != nullptr ? m_surface->Depth() : 32;
                if (!still.Create(cPixelFormat::Find(1, kBackEndMemory, depth), decoder->Width(), decoder->Height()))
                    Raise(kErrNotFound);
                if (depth == 8 && m_surface != nullptr && m_surface->Pixels()->Palette())
                    still->SetPalette(*m_surface->Pixels()->Palette());
                if (decoder->Decode(*still, 0) != kImageOk) Raise(kErrNotFound);
                // The old image is released only after the still decodes, so failures keep it.
                ReleaseImage();
                m_fileImage = std::move(still);
                image = &m_fileImage;
            }
            DropSource();
            // Animations use their reference point as hotspot. File images get (0, 0).
            hx = anim != nullptr ? anim->ReferenceX() : 0;
            hy = anim != nullptr ? anim->ReferenceY() : 0;
        }
        // Moving away from a bank element unlocks it, unless it is still the drawn one, which
        // Committed releases.
        if (element == nullptr && m_element != nullptr && m_element != m_prevElement && m_element->Bank() != nullptr)
            m_element->Bank()->UnlockElement(m_element->Number());
        if (element == nullptr) m_element = nullptr;
        changed = true;
    }
    this->x = nx;
    this->y = ny;
    hotX = hx;
    hotY = hy;
    // A sprite already on a stage only moves. The transform is rebuilt only when the image
    // changed.
    if (InList()) {
        if (changed) flags |= kSpriteTransformStale;
        ComputeBox();
        MarkChanged();
        return;
    }
    // First placement needs a surface. A sprite whose surface was destroyed raises 34 here.
    if (m_surface == nullptr) Raise(kErrNotFound);
    // The previous state equals the new one, and oldBox equals box, so the first cycle has no old
    // position to erase. IsLeaving and IsEntering both give 0 until it moves.
    prevX = nx;
    prevY = ny;
    prevHotX = hx;
    prevHotY = hy;
    prevImage = image;
    flags |= kSpriteTransformStale;
    ComputeBox();
    oldBox = box;
    if (!m_surface->Sprites().Insert(*this)) Raise(kErrNotFound);
    // A new sprite appears at the next cycle.
    MarkChanged();
}

void CISprite::MemberSetDrawEffect() {
    CInterpretor& x = *m_interpreter;
    // An omitted or unknown mode falls to the default branch, plain copy.
    int mode = IntArg(0, 0);
    uint32_t param = parameter;
    switch (mode) {
        case kModeBlend: {
            int p = IntArg(1, 0);
            // A level outside 0..255 counts as 255.
            if (p > 255 || p < 0) p = 255;
            // The 0..255 level is halved with rounding: 255 gives 128, 1 gives 1, and 0 gives 0,
            // which turns blending into plain copy.
            param = static_cast<uint32_t>((p + 1) >> 1);
            if (param == 0) mode = kModeCopy;
            break;
        }
        case kModeInvert:
        case kModeXor:
        case kModeAnd:
        case kModeOr:
        case kModeAdd: break;
        default: mode = kModeCopy;
    }
    (void)x;
    // Setting the same mode and parameter again marks nothing, so the sprite is not redrawn.
    if (static_cast<uint32_t>(mode) == (effect & kSpriteEffectMode) && param == parameter) return;
    // Only the mode bits change. The transparency and anti-alias bits kept in effect are
    // preserved.
    effect = (effect & ~kSpriteEffectMode) | static_cast<uint32_t>(mode);
    parameter = param;
    MarkChanged();
}

void CISprite::MemberSetScale() {
    CInterpretor& x = *m_interpreter;
    auto scaleArg = [&](int i, double fallback) {
        double v = i < x.ArgCount() && !x.ArgIsDefault(i) ? x.ArgDouble(i) : fallback;
        // The test !(v >= 0) is true for NaN as well as for negatives.
        if (!(v >= 0)) v = 0;  // negative (and not-a-number) values become 0
        // Scales are capped at one million. For example, SetScale(2) gives 2 by 2, and
        // SetScale(-1, 3) gives 0 by 3.
        return static_cast<float>(std::min(v, 1.0e6));
    };
    const float sx = scaleArg(0, 1.0);
    // An omitted y scale copies x, so one argument scales uniformly.
    const float sy = scaleArg(1, sx);
    if (sx == scaleX && sy == scaleY) return;
    scaleX = sx;
    scaleY = sy;
    flags |= kSpriteTransformStale;
    ComputeBox();
    MarkChanged();
}

void CISprite::MemberSetAngle() {
    CInterpretor& x = *m_interpreter;
    int64_t a = 0;
    if (x.ArgCount() > 0 && !x.ArgIsDefault(0)) {
        const double d = x.ArgDouble(0);
        // Infinite and NaN angles become 0. Finite ones are clamped to ±1e15 so that the cast to
        // int64 stays defined, then truncated toward zero: -30.5 gives -30, which normalises to
        // 330.
        a = std::isfinite(d) ? static_cast<int64_t>(std::clamp(d, -1.0e15, 1.0e15)) : 0;
    }
    const int na = NormalisedAngle(a);
    // An omitted filter keeps the current one.
    const int nf = IntArg(1, filter);
    if (na == angle && nf == filter) return;
    angle = na;
    filter = nf;
    flags |= kSpriteTransformStale;
    ComputeBox();
    MarkChanged();
}

void CISprite::MemberPlay() {
    CInterpretor& x = *m_interpreter;
    // Playback stops before the arguments are read. An argument error leaves the animation
    // stopped.
    StopPlayback();
    int loops = IntArg(0, m_loops);
    int loopFrame = IntArg(1, m_loopFrame);
    uint32_t options = m_options;
    for (int i = 2; i < x.ArgCount(); ++i) {
        if (x.ArgIsDefault(i)) continue;
        const uint32_t v = static_cast<uint32_t>(x.ArgInt(i));
        // Each extra argument must be a number carrying the option tag. REVERSE passes, while a
        // plain 1 raises the argument-type error.
        if (!ArgIsNumber(x, i) || (v & 0xFFFF0000u) != kOptionTag) Raise(kErrArgumentType);
        // Option bits are added to those already stored, and none are cleared here.
        options |= v & 0xFFFF;
    }
    // Without an animation, Play still validates its arguments and then does nothing.
    if (!m_reader) return;
    // The loop frame is clamped to the frames that exist. With 10 frames, a request for 15 gives
    // 9.
    loopFrame = std::clamp(loopFrame, 0, std::max(0, m_reader->FrameCount() - 1));
    if (loops < -1) loops = -1;
    StartPlayback(loops, loopFrame, options);
    // Redraws the frame the timer started on.
    ShowFrame(FrameTimer().Frame());
}

cBox CISprite::RectArgs() const {
    // Without a surface the default right and bottom edges are 0.
    const int w = m_surface != nullptr ? m_surface->Width() : 0, h = m_surface != nullptr ? m_surface->Height() : 0;
    // The arguments are edges, not sizes: (x1, y1, x2, y2).
    return cBox{IntArg(0, 0), IntArg(1, 0), IntArg(2, w), IntArg(3, h)};
}

void CISprite::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kSet: MemberSet(0); return;
        case kGetX: ResultInt(x, this->x); return;
        case kGetY: ResultInt(x, this->y); return;
        // Left, top, right and bottom read the computed box, which includes hotspot, scale and
        // angle, not the raw x and y.
        case kGetLeft: ResultInt(x, box.left); return;
        case kGetTop: ResultInt(x, box.top); return;
        case kGetRight: ResultInt(x, box.right); return;
        case kGetBottom: ResultInt(x, box.bottom); return;
        case kSetCollision: {
            // An omitted mode is none of the named ones: like CMFINE, it enables fine collision.
            const int mode = IntArg(0, 4);
            if (mode == 0 || mode == 2) {
                flags &= ~kSpriteCollision;
            } else if (mode == 1) {
                flags |= kSpriteCollision;
            } else if (mode == 3) {
                flags |= kSpriteCollision | kSpriteBoxCollision;
            } else {
                flags = (flags | kSpriteCollision) & ~kSpriteBoxCollision;
            }
            return;
        }
        case kSetDrawEffect: MemberSetDrawEffect(); return;
        case kShow:
            if (flags & (kSpriteHidden | kSpriteOffScreen)) {
                // Show clears both the hidden and off-screen flags and sets kSpriteShown. Marking
                // happens only when one of those flags was set.
                flags = (flags & ~(kSpriteHidden | kSpriteOffScreen)) | kSpriteShown;
                MarkChanged();
            }
            return;
        case kHide:
            if (Visible()) {
                // Hide also clears the pending-draw and shown flags, so the stage does not draw
                // the sprite at its next cycle.
                flags = (flags | kSpriteHidden) & ~(kSpriteOffScreen | kSpriteToDraw | kSpriteShown);
                MarkChanged();
            }
            return;
        case kIsPointIn: {
            // Both coordinates are required. There is no default to the sprite's position.
            if (x.ArgCount() < 2 || x.ArgIsDefault(0) || x.ArgIsDefault(1)) Raise(kErrArgumentType);
            const int px = x.ArgInt(0), py = x.ArgInt(1);
            // The box is half-open. For a box 10..20, x = 20 is outside.
            bool in = px >= box.left && px < box.right && py >= box.top && py < box.bottom;
            // With transparency, a point inside the box counts only where the drawn image has a
            // non-zero pixel value. A stale transform is rebuilt first, so the test matches what
            // will be drawn.
            if (in && (effect & kSpriteTransparent) && HasImage()) {
                if (flags & kSpriteTransformStale) RebuildTransformed();
                const cBitmap* drawn = DrawnImage();
                in = drawn != nullptr && drawn->GetPixelValue(px - box.left, py - box.top) != 0;
            }
            ResultInt(x, in ? 1 : 0);
            return;
        }
        case kIsColliding: {
            CISprite* other = SpriteArg(0);
            ResultInt(x, cSpriteStage::Colliding(*this, *other) ? 1 : 0);
            return;
        }
        case kGetFirstCollidingSprite:
        case kGetNextCollidingSprite: {
            // GetNextCollidingSprite resumes after the given sprite. GetFirst starts from the
            // beginning of the stage.
            const cSprite* after = member == kGetNextCollidingSprite ? SpriteArg(0) : nullptr;
            cSprite* hit = Stage() != nullptr ? Stage()->FirstColliding(*this, after) : nullptr;
            // A sprite that is not a script Sprite, or no hit at all, yields a null object.
            x.Result().SetObject(dynamic_cast<CISprite*>(hit));
            return;
        }
        case kSetTransparent:
        case kSetAntiAliasing: {
            const uint32_t bit = member == kSetTransparent ? kSpriteTransparent : kSpriteAntiAlias;
            // An omitted flag turns the bit on.
            const uint32_t next = IntArg(0, 1) != 0 ? (effect | bit) : (effect & ~bit);
            if (next != effect) {
                effect = next;
                MarkChanged();
            }
            return;
        }
        case kSetLayer:
            // A missing layer number or a sprite off any stage leaves the layer unchanged.
            if (x.ArgCount() > 0 && !x.ArgIsDefault(0) && Stage() != nullptr) Stage()->SetLayer(*this, x.ArgInt(0));
            return;
        case kGetLayer: ResultInt(x, layer); return;
        case kMoveToBack:
            if (Stage()) Stage()->MoveToBack(*this);
            return;
        case kMoveToFront:
            if (Stage()) Stage()->MoveToFront(*this);
            return;
        case kMoveBackward:
            if (Stage()) Stage()->MoveBackward(*this);
            return;
        case kMoveForward:
            if (Stage()) Stage()->MoveForward(*this);
            return;
        case kMoveBefore:
        case kMoveAfter: {
            CISprite* other = SpriteArg(0);
            // The other sprite is checked for type even when this sprite has no stage.
            if (Stage()) Stage()->MoveNextTo(*this, *other, member == kMoveBefore);
            return;
        }
        // IsIn needs the whole box inside the rectangle. IsOut needs no overlap at all.
        case kIsIn: ResultInt(x, RectArgs().Contains(box) ? 1 : 0); return;
        case kIsOut: ResultInt(x, RectArgs().Overlaps(box) ? 0 : 1); return;
        case kIsLeaving: {
            const cBox r = RectArgs();
            // Leaving means the old box overlapped the rectangle and the current box does not.
            // Entering is the reverse.
            ResultInt(x, r.Overlaps(oldBox) && !r.Overlaps(box) ? 1 : 0);
            return;
        }
        case kIsEntering: {
            const cBox r = RectArgs();
            ResultInt(x, !r.Overlaps(oldBox) && r.Overlaps(box) ? 1 : 0);
            return;
        }
        case kSetScale: MemberSetScale(); return;
        case kGetScaleX: ResultFloat(x, scaleX); return;
        case kGetScaleY: ResultFloat(x, scaleY); return;
        case kSetAngle: MemberSetAngle(); return;
        case kGetAngle: ResultInt(x, angle); return;
        case kSetHotSpot: {
            const int hx = IntArg(0, hotX), hy = IntArg(1, hotY);
            if (hx == hotX && hy == hotY) return;
            hotX = hx;
            hotY = hy;
            // Only the box is recomputed. The transformed image does not change, so the stale flag
            // is left as it is.
            ComputeBox();
            MarkChanged();
            return;
        }
        case kGetHotSpotX: ResultInt(x, hotX); return;
        case kGetHotSpotY: ResultInt(x, hotY); return;
        // These report the image's own size, not the scaled box.
        case kGetWidth: ResultInt(x, ImageWidth()); return;
        case kGetHeight: ResultInt(x, ImageHeight()); return;
        case kSetClipRect: {
            cBox r = RectArgs();
            const int w = m_surface != nullptr ? m_surface->Width() : 0, h = m_surface != nullptr ? m_surface->Height() : 0;
            // Equality with the whole surface is tested before swapping, so (0, 0, w, h) clears
            // the clip and gives an empty box.
            if (r == cBox{0, 0, w, h}) r = cBox{};  // the whole surface: no clip
            // Reversed edges are swapped. (100, 50, 10, 20) becomes left 10, top 20, right 100,
            // bottom 50.
            if (r.right < r.left) std::swap(r.left, r.right);
            if (r.bottom < r.top) std::swap(r.top, r.bottom);
            if (r == clip) return;
            clip = r;
            MarkChanged();
            return;
        }
        case kIsVisible: ResultInt(x, Visible() ? 1 : 0); return;
        case kPlay: MemberPlay(); return;
        case kStop: StopPlayback(); return;
        case kPause: SetPaused(true); return;
        case kResume: SetPaused(false); return;
        case kSetFrame:
            // Frame members act only on animations. Stills and surface images ignore them, and the
            // getters report 0.
            if (m_reader) ShowFrame(IntArg(0, 0));
            return;
        case kGetFrame: ResultInt(x, m_reader ? FrameTimer().Frame() : 0); return;
        case kIsPlaying: ResultInt(x, IsPlaying() ? 1 : 0); return;
        case kIsPaused: ResultInt(x, IsPaused() ? 1 : 0); return;
        case kGetNFrames: ResultInt(x, m_reader ? m_reader->FrameCount() : 0); return;
        case kNextFrame:
            if (m_reader) ShowFrame(FrameTimer().Frame() + 1);
            return;
        case kPrevFrame:
            if (m_reader) ShowFrame(FrameTimer().Frame() - 1);
            return;
        // An omitted factor resets the speed to 100.
        case kSetSpeedFactor: FrameTimer().SetSpeedFactor(IntArg(0, 100)); return;
        case kGetSpeedFactor: ResultInt(x, FrameTimer().SpeedFactor()); return;
        // Any script value can be stored. Calling with no argument clears it.
        case kSetPrivateData: m_private = x.ArgCount() > 0 ? x.Arg(0) : CValue(); return;
        case kGetPrivateData: x.Result() = m_private; return;
        default: return;
    }
}

}  // namespace kestrel
