/*
 * Implements the scripted Surface class: an off-screen bitmap that scripts draw on with pen, fill,
 * draw-mode and font state, which can host a sprite stage and be attached to a window owner. Each
 * drawing member first computes the rectangle it will touch and calls Announce. Announce records a
 * dirty rectangle when there is an owner, erases sprites behind it when auto-back is on, and
 * requests a refresh. The member then draws into m_pixels. RunRefresh runs the sprite cycle,
 * presents the dirty list to the window, empties the list and notifies sprites that show this
 * surface. Free functions near the construction section give the sprite code the same image and
 * window lookups.
 */
#include "classes/graphics/surface_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "graphics/image_codec.h"
#include "graphics/image_decode.h"
#include "graphics/pixel.h"
#include "graphics/pixel_format.h"
#include "classes/graphics/font_class.h"
#include "classes/graphics/point_array_class.h"
#include "classes/graphics/sprite_class.h"
#include "classes/graphics/tagged_text.h"
#include "io/stream.h"
#include "lang/interpreter.h"
#include "pack/bank.h"
#include "pack/element.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"
#include "graphics/text_renderer.h"

namespace kestrel {

// Method ids start at 1 and end at kSurfaceSplit. Constant ids follow in table order.
enum SurfaceMember : uint32_t {
    kWrite = 1, kWriteLn, kMoveTo, kLine, kLineTo, kEllipse, kRectangle, kDrawPolygon, kSetPenColor, kSetFillColor,
    kSetFillGradientColor, kSetFillGradientDir, kSetPenGradientColor, kSetPenGradientDir, kSetPenSize, kSetFont,
    kSetAntiAlias, kSetDrawMode, kSetTransparentMode, kFill, kRotate, kDrawText, kSetPixel, kGetDepth,
    kGetPixelWidth, kGetPixelHeight, kLoadImage, kSaveImage, kGetPixel, kGetPixelIndex, kCopy, kStretch, kScroll,
    kReverseX, kReverseY, kReplaceColor, kClear, kGetXPos, kGetYPos, kClearSprites, kUpdateSprites, kDrawSprites,
    kScrollSprites, kGetFirstSprite, kGetLastSprite, kGetNextSprite, kGetPrevSprite, kDeleteSprites, kSetAutoBack,
    kSetAutoRefresh, kRefresh, kCaptureScreen, kCaptureWindow, kSetBackgroundColor, kGetBackgroundColor,
    kIsAutoBack, kIsAutoRefresh, kEraseRect, kSetWrapping, kIsWrapping, kGetFont, kLock, kUnlock,
    kGetStringWidth, kGetStringHeight, kSurfaceSplit,
    kCopyAll = kSurfaceSplit + 1, kBlending, kInvert, kXor, kAnd, kOr, kAdd, kUseImageDepth, kUseImagePalette,
    kAutoSize, kBmp, kJpeg, kPng, kRed, kGreen, kBlue, kWhite, kBlack, kLightGray, kDarkGray,
};
// Pins the last method id so that the table, Invoke and the constants stay aligned.
static_assert(kSurfaceSplit == 0x42);

#define KESTREL_SURFACE_MEMBER(name) {k##name, #name, 0, 0}
// The first entry names the class. Methods follow in enum order, then twenty constant entries.
constexpr MemberEntry kSurfaceTable[] = {
    {kClassSurface, "Surface", 0, 0},
    KESTREL_SURFACE_MEMBER(Write), KESTREL_SURFACE_MEMBER(WriteLn), KESTREL_SURFACE_MEMBER(MoveTo),
    KESTREL_SURFACE_MEMBER(Line), KESTREL_SURFACE_MEMBER(LineTo), KESTREL_SURFACE_MEMBER(Ellipse),
    KESTREL_SURFACE_MEMBER(Rectangle), KESTREL_SURFACE_MEMBER(DrawPolygon), KESTREL_SURFACE_MEMBER(SetPenColor),
    KESTREL_SURFACE_MEMBER(SetFillColor), KESTREL_SURFACE_MEMBER(SetFillGradientColor),
    KESTREL_SURFACE_MEMBER(SetFillGradientDir), KESTREL_SURFACE_MEMBER(SetPenGradientColor),
    KESTREL_SURFACE_MEMBER(SetPenGradientDir), KESTREL_SURFACE_MEMBER(SetPenSize), KESTREL_SURFACE_MEMBER(SetFont),
    KESTREL_SURFACE_MEMBER(SetAntiAlias), KESTREL_SURFACE_MEMBER(SetDrawMode),
    KESTREL_SURFACE_MEMBER(SetTransparentMode), KESTREL_SURFACE_MEMBER(Fill), KESTREL_SURFACE_MEMBER(Rotate),
    KESTREL_SURFACE_MEMBER(DrawText), KESTREL_SURFACE_MEMBER(SetPixel), KESTREL_SURFACE_MEMBER(GetDepth),
    KESTREL_SURFACE_MEMBER(GetPixelWidth), KESTREL_SURFACE_MEMBER(GetPixelHeight), KESTREL_SURFACE_MEMBER(LoadImage),
    KESTREL_SURFACE_MEMBER(SaveImage), KESTREL_SURFACE_MEMBER(GetPixel), KESTREL_SURFACE_MEMBER(GetPixelIndex),
    KESTREL_SURFACE_MEMBER(Copy), KESTREL_SURFACE_MEMBER(Stretch), KESTREL_SURFACE_MEMBER(Scroll),
    KESTREL_SURFACE_MEMBER(ReverseX), KESTREL_SURFACE_MEMBER(ReverseY), KESTREL_SURFACE_MEMBER(ReplaceColor),
    KESTREL_SURFACE_MEMBER(Clear), KESTREL_SURFACE_MEMBER(GetXPos), KESTREL_SURFACE_MEMBER(GetYPos),
    KESTREL_SURFACE_MEMBER(ClearSprites), KESTREL_SURFACE_MEMBER(UpdateSprites), KESTREL_SURFACE_MEMBER(DrawSprites),
    KESTREL_SURFACE_MEMBER(ScrollSprites), KESTREL_SURFACE_MEMBER(GetFirstSprite),
    KESTREL_SURFACE_MEMBER(GetLastSprite), KESTREL_SURFACE_MEMBER(GetNextSprite),
    KESTREL_SURFACE_MEMBER(GetPrevSprite), KESTREL_SURFACE_MEMBER(DeleteSprites), KESTREL_SURFACE_MEMBER(SetAutoBack),
    KESTREL_SURFACE_MEMBER(SetAutoRefresh), KESTREL_SURFACE_MEMBER(Refresh), KESTREL_SURFACE_MEMBER(CaptureScreen),
    KESTREL_SURFACE_MEMBER(CaptureWindow), KESTREL_SURFACE_MEMBER(SetBackgroundColor),
    KESTREL_SURFACE_MEMBER(GetBackgroundColor), KESTREL_SURFACE_MEMBER(IsAutoBack),
    KESTREL_SURFACE_MEMBER(IsAutoRefresh), KESTREL_SURFACE_MEMBER(EraseRect), KESTREL_SURFACE_MEMBER(SetWrapping),
    KESTREL_SURFACE_MEMBER(IsWrapping), KESTREL_SURFACE_MEMBER(GetFont), KESTREL_SURFACE_MEMBER(Lock),
    KESTREL_SURFACE_MEMBER(Unlock), KESTREL_SURFACE_MEMBER(GetStringWidth), KESTREL_SURFACE_MEMBER(GetStringHeight),
    {kCopyAll, "COPYALL", 9, kMemberConstant},
    {kBlending, "BLENDING", 9, kMemberConstant},
    {kInvert, "INVERT", 9, kMemberConstant},
    {kXor, "XOR", 9, kMemberConstant},
    {kAnd, "AND", 9, kMemberConstant},
    {kOr, "OR", 9, kMemberConstant},
    {kAdd, "ADD", 9, kMemberConstant},
    {kUseImageDepth, "USEIMAGEDEPTH", 0, kMemberConstant},
    {kUseImagePalette, "USEIMAGEPALETTE", 0, kMemberConstant},
    {kAutoSize, "AUTOSIZE", 0, kMemberConstant},
    {kBmp, "BMP", 0, kMemberConstant},
    {kJpeg, "JPEG", 0, kMemberConstant},
    {kPng, "PNG", 0, kMemberConstant},
    {kRed, "RED", 0, kMemberConstant},
    {kGreen, "GREEN", 0, kMemberConstant},
    {kBlue, "BLUE", 0, kMemberConstant},
    {kWhite, "WHITE", 0, kMemberConstant},
    {kBlack, "BLACK", 0, kMemberConstant},
    {kLightGray, "LIGHTGRAY", 0, kMemberConstant},
    {kDarkGray, "DARKGRAY", 0, kMemberConstant},
};
#undef KESTREL_SURFACE_MEMBER

// Option words: the high half 0xABCD marks them, the low half holds the bit.
constexpr uint32_t kOptionTag = 0xABCD0000u;
// Low-half option bits. Construct and MemberLoadImage collect them from any argument that IsOption
// accepts.
constexpr uint32_t kOptionUseImageDepth = 0x10;
constexpr uint32_t kOptionUseImagePalette = 0x20;
constexpr uint32_t kOptionAutoSize = 0x40;

// Reinterprets an unsigned word as int32 for the ConstantInt template, so tagged words above
// INT32_MAX keep their bits.
constexpr int32_t Word(uint32_t v) { return static_cast<int32_t>(v); }
// The first seven values, 0..5 and 9, are the draw modes accepted by SetDrawMode. The colours are
// given as 0xRRGGBB; ColorArg and SetPenColorRgb swap red and blue for storage.
constexpr ConstantFn kSurfaceConstants[] = {
    ConstantInt<0>, ConstantInt<1>, ConstantInt<2>, ConstantInt<3>, ConstantInt<4>, ConstantInt<5>, ConstantInt<9>,
    ConstantInt<Word(kOptionTag | kOptionUseImageDepth)>, ConstantInt<Word(kOptionTag | kOptionUseImagePalette)>,
    ConstantInt<Word(kOptionTag | kOptionAutoSize)>, ConstantInt<Word(kFormatBmp)>, ConstantInt<Word(kFormatJpeg)>,
    ConstantInt<Word(kFormatPng)>, ConstantInt<0xFF0000>, ConstantInt<0x00FF00>, ConstantInt<0x0000FF>,
    ConstantInt<0xFFFFFF>, ConstantInt<0>, ConstantInt<0xC0C0C0>, ConstantInt<0x808080>,
};

// Registers the class with its table, split, constants and a factory that allocates a CISurface.
extern const ClassDefinition kSurfaceClass = {
    kClassSurface, kSurfaceTable, std::size(kSurfaceTable), kSurfaceSplit, kSurfaceConstants,
    std::size(kSurfaceConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISurface(x, d); },
};

namespace {

constexpr int kErrImage = 9;
constexpr int kErrNumbers = 13;
constexpr int kErrPolygonCoordinate = 22;
constexpr int kErrDepth = 23;
constexpr int kErrDrawMode = 24;
constexpr int kErrNotPaletted = 28;
constexpr int kErrEmptyName = 29;
constexpr int kErrAutoBack = 36;
constexpr int kErrAutoRefresh = 37;
constexpr int kErrPolygonClass = 53;
constexpr int kErrPolygonArray = 57;
constexpr int kErrMemory = 15;

// Maximum number of separate dirty rectangles. Beyond it, AddDirtyRect merges them into one
// bounding box.
constexpr size_t kDirtyLimit = 1024;


// The only depths accepted; anything else is rejected as error 23 or error 9.
bool ValidDepth(int depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

bool IsOption(const CValue& v) {
    // A number is an option only when its high 16 bits are the tag. USEIMAGEDEPTH passes, while a
    // bare 0x10 is read as an ordinary number.
    return (v.Type() == VALUE_INTEGER || v.Type() == VALUE_FLOAT) &&
           (static_cast<uint32_t>(v.GetInt()) & 0xFFFF0000u) == kOptionTag;
}

// The decode options of image loading: convert to the surface's depth and palette unless told
// to keep the image's.
uint32_t DecodeOptions(uint32_t options) {
    // By default the decoded image is converted to the surface's depth and palette. Each option
    // removes one of those conversions.
    uint32_t decode = kDecodeToDestDepth | kDecodeToDestPalette;
    if (options & kOptionUseImageDepth) decode &= ~kDecodeToDestDepth;
    if (options & kOptionUseImagePalette) decode &= ~kDecodeToDestPalette;
    return decode;
}

const cImageCodecRegistry& CodecsOf(CInterpretor& x) {
    // A pack reader supplies its own codec registry.
    if (CPackReader* reader = x.Reader()) return reader->ImageCodecs();
    static const std::string kName = "surface image codecs";
    // Without a pack, one registry per interpreter is created on first use and kept as an
    // interpreter extension under a fixed name. Later calls find the same one, and the interpreter
    // owns it.
    auto* codecs = static_cast<cImageCodecRegistry*>(x.Extension(kName));
    if (codecs == nullptr) {
        auto made = std::make_unique<cImageCodecRegistry>();
        codecs = made.get();
        x.SetExtension(kName, std::move(made));
    }
    return *codecs;
}

PaletteRef ApplicationPalette(CInterpretor& x) {
    CPackReader* reader = x.Reader();
    // 8-bit surfaces take the pack's palette when it has one, otherwise a default palette.
    if (reader != nullptr && reader->Palette()) return reader->Palette();
    return cPalette::CreateDefault();
}

// An image element of the picture bank, loaded; null when it is none or cannot be loaded.
CImageElement* LoadedPicture(CElement* found) {
    auto* element = dynamic_cast<CImageElement*>(found);
    if (element == nullptr) return nullptr;
    // Elements are loaded on demand. An element with no bank, or one whose load fails, counts as
    // absent.
    if (!element->IsLoaded() && (element->Bank() == nullptr || !element->Bank()->LoadElement(element->Number(), 0)))
        return nullptr;
    // A loaded but empty bitmap also counts as absent, so callers fall back to files.
    return element->Bitmap().IsEmpty() ? nullptr : element;
}

// An image element of the application's picture bank by name, loaded; null when there is none.
CImageElement* PictureElement(CInterpretor& x, const char* name) {
    CPackReader* reader = x.Reader();
    return reader != nullptr ? LoadedPicture(reader->FindElement(name, kBankPictures)) : nullptr;
}

// A stream over a file or a bank item of that name; null when neither exists.
std::unique_ptr<CStream> OpenImageStream(CInterpretor& x, const char* name) {
    // With a pack reader, only its binary bank is searched, and no file is opened. Without one,
    // the name is opened as a file.
    if (CPackReader* reader = x.Reader()) return reader->OpenElementStream(name, kBankBinary, 0);
    auto stream = std::make_unique<CFileStream>();
    if (stream->Open(name) != kOk) return nullptr;
    return stream;
}

// The Surface of a Window object: the surface whose owner it is.
CISurface* SurfaceOfWindow(CInterpretor& x, CIBaseClassImpl* window) {
    // Linear walk over all surfaces, matching the window by owner object.
    for (CIBaseClassImpl* o = x.FirstObject(kClassSurface); o != nullptr; o = o->m_nextInClass) {
        auto* s = static_cast<CISurface*>(o);
        if (s->Owner() != nullptr && s->Owner()->OwnerObject() == window) return s;
    }
    return nullptr;
}

// Edges of a rectangle that a pen of `size` touches around the points (and a pixel more with
// anti-aliasing).
struct Edges {
    // 64-bit edges so that pen padding added to large coordinates cannot overflow before Clamp32.
    int64_t left, top, right, bottom;
};
Edges PenEdges(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int size, bool antiAlias) {
    // Padding is half the pen size rounded up, and none for size 1, plus one pixel with
    // anti-aliasing. Right and bottom are exclusive, hence the extra +1. Example: (10, 10)–(20, 5)
    // with size 3 gives left 8, top 3, right 23, bottom 14.
    const int64_t half = (size > 1 ? (size + 1) / 2 : 0) + (antiAlias ? 1 : 0);
    return Edges{std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + 1 + half,
                 std::max(y1, y2) + 1 + half};
}

int Clamp32(int64_t v) {
    // Clamps to ±2^30 so that later int additions such as right+1 stay in range.
    return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

}  // namespace

// ---- construction and the window's side ----

CImageElement* FindPictureElement(CInterpretor& x, const char* name) { return PictureElement(x, name); }
// Looks up a picture-bank element by number, loaded, or null without a pack. Sprites and LoadImage
// use it for numeric image arguments.
CImageElement* PictureElementByNumber(CInterpretor& x, int number) {
    CPackReader* reader = x.Reader();
    return reader != nullptr ? LoadedPicture(reader->ElementByNumber(number, kBankPictures)) : nullptr;
}
// Exported wrappers so the sprite code uses the same codecs, file lookup and window lookup as
// surfaces.
const cImageCodecRegistry& ImageCodecsOf(CInterpretor& x) { return CodecsOf(x); }
std::unique_ptr<CStream> OpenImageFile(CInterpretor& x, const char* name) { return OpenImageStream(x, name); }
CISurface* SurfaceOfWindowObject(CInterpretor& x, CIBaseClassImpl* window) { return SurfaceOfWindow(x, window); }

// The sprite stage draws over m_pixels and reports through m_spriteHost. The text layout keeps a
// reference to this surface.
CISurface::CISurface(CInterpretor& x, ClassDescriptor& d)
    : CIBaseClassImpl(&x, &d),
      CIFontContainer(x),
      CIRefresh(x),
      m_sprites(std::make_unique<cSpriteStage>(m_pixels, &m_spriteHost)),
      m_text(std::make_unique<CTextLayout>(*this)) {}

CISurface::~CISurface() { ReleaseSprites(); }

void CISurface::ReleaseSprites() {
    // Sprites on this surface lose it; sprites showing it lose their image.
    while (cSprite* s = m_sprites->First()) {
        if (auto* sprite = dynamic_cast<CISprite*>(s)) {
            sprite->SurfaceGone();
        } else {
            m_sprites->Detach(*s);
        }
    }
    // A new host-less stage replaces the old one, so nothing left on the old stage can reach this
    // surface.
    m_sprites = std::make_unique<cSpriteStage>(m_pixels, nullptr);  // ghosts deleted
    std::vector<CISprite*> dependents;
    // The list is swapped out before notifying, so the callbacks cannot change it while it is
    // iterated and it ends empty.
    dependents.swap(m_dependents);
    for (CISprite* sprite : dependents) sprite->SourceGone(this);
}

bool CISurface::CreatePixels(int width, int height, int depth, uint32_t flags, bool raiseErrors) {
    // Depth 0 or an omitted depth means the screen's depth.
    if (depth == 0 || depth == kDefaultInt) depth = m_interpreter->ScreenDepth();
    if (!ValidDepth(depth)) {
        if (raiseErrors) Raise(kErrDepth);
        return false;
    }
    // Bit 8 of the flags selects the second storage kind, and bit 1 the video back end. Both are
    // passed to the format lookup unexplained.
    const int kind = (flags & 8) != 0 ? 2 : 1;
    const int backEnd = (flags & 1) != 0 ? kBackEndVideo : kBackEndMemory;
    // On failure, raiseErrors decides between error 15 and a false return. The flags are stored
    // only on success.
    if (!m_pixels.Create(cPixelFormat::Find(kind, backEnd, depth), width, height)) {
        if (raiseErrors) Raise(kErrMemory);
        return false;
    }
    m_flags = flags;
    if (depth == 8) m_pixels->SetPalette(*ApplicationPalette(*m_interpreter));
    // Size and depth are read back from the bitmap rather than taken from the arguments.
    m_width = m_pixels->Width();
    m_height = m_pixels->Height();
    m_depth = m_pixels->Depth();
    return true;
}

CISurface* CISurface::CreateForWindow(CInterpretor& x, int width, int height, int depth, uint32_t flags) {
    ClassDescriptor* d = x.Descriptor(kClassSurface);
    // Error 9 covers both a missing Surface class and, below, an invalid non-zero depth.
    if (d == nullptr) Raise(kErrImage);
    // A depth the raster library has no format for cannot be made (error 9), as a window
    // reports it; a missing one is the screen's.
    if (depth != 0 && !ValidDepth(depth)) Raise(kErrImage);
    auto* s = new CISurface(x, *d);
    try {
        // If pixel creation raises, the half-built object is destroyed and the error rethrown, so
        // it is never registered.
        s->CreatePixels(width, height, depth, flags, true);
    } catch (...) {
        s->Destroy(0);
        throw;
    }
    // Reset(true) applies the default state and fills the new pixels with the background.
    s->Reset(true);
    s->Register();
    return s;
}

void CISurface::AttachOwner(ISurfaceOwner* owner) { m_owner = owner; }

void CISurface::DetachOwner() {
    // Without an owner there is no window to present to, so pending dirty rectangles are dropped.
    // AddDirtyRect records nothing while the owner is null.
    m_owner = nullptr;
    m_dirty.clear();
}

void CISurface::ResizeForWindow(int width, int height) {
    // Sizes below 1 become 1.
    width = std::max(1, width);
    height = std::max(1, height);
    // An unchanged size returns before anything is reallocated or announced.
    if (width == m_width && height == m_height) return;
    std::unique_ptr<cBitmap> resized = m_pixels->CreateCompatible(width, height);
    if (!resized) return;  // no memory: the old image stays
    // The new bitmap is filled with the background, then the old image is copied to its top-left
    // corner, cropped to the smaller size. Going from 640x480 to 800x400 copies 640x400.
    resized->FillRect(0, 0, width, height, m_backgroundColor);
    m_pixels->Copy(*resized, 0, 0, 0, 0, std::min(width, m_width), std::min(height, m_height));
    // The new bitmap replaces the pixels held by the stage, which is why the stage's saved
    // background is reset.
    m_pixels.Reset(std::move(resized));
    m_sprites->ResetBackground();  // made again at the new size when the sprites need it
    m_width = width;
    m_height = height;
    // The pen is kept at most at the new right and bottom edges.
    m_penX = std::min(m_penX, m_width);
    m_penY = std::min(m_penY, m_height);
    // Old dirty rectangles are dropped, and AnnounceAll then records the whole new area.
    m_dirty.clear();
    AnnounceAll();
}

void CISurface::SetPenColorValue(uint32_t bgr) {
    // Takes the stored (red/blue swapped) form. The pen brush is dropped, so any gradient pen
    // returns to a plain colour.
    m_penColor = bgr & 0xFFFFFF;
    m_penBrush.reset();
    m_penKind = 0;
    RecomputePaint();
}

void CISurface::SetBackgroundColorValue(uint32_t bgr) { m_backgroundColor = bgr & 0xFFFFFF; }

void CISurface::FillWithBackground() {
    // Announced before filling. A locked surface makes the announce do nothing but is still
    // filled.
    AnnounceAll();
    m_pixels->FillRect(0, 0, m_width, m_height, m_backgroundColor);
}

void CISurface::PaintAll() {
    // Presents the whole bitmap at once, ignoring and keeping the dirty list. Without a window or
    // pixels it does nothing.
    INativeWindow* window = m_owner != nullptr ? m_owner->SurfaceWindow() : nullptr;
    if (window == nullptr || m_pixels.IsEmpty()) return;
    const cRect all = m_pixels->Bounds();
    window->Present(*m_pixels, &all, 1);
}

void CISurface::SetFontFromOwner(CIBaseClassImpl* font) {
    if (font != nullptr) SetFontObject(font);
}

void CISurface::Construct() {
    CInterpretor& x = *m_interpreter;
    uint32_t options = 0;
    std::string image;
    bool haveImage = false;
    int numbers[3] = {kDefaultInt, kDefaultInt, kDefaultInt};
    int count = 0;
    // Arguments may come in any order: option words, a string naming the image (the last string
    // wins), and up to three numbers for width, height and depth.
    for (int i = 0; i < x.ArgCount(); ++i) {
        const CValue& v = x.Arg(i);
        if (IsOption(v)) {
            options |= static_cast<uint32_t>(v.GetInt()) & 0xFFFF;
        } else if (v.Type() == VALUE_STRING) {
            image = v.StringData();
            haveImage = true;
        } else {
            // A fourth plain number raises error 13.
            if (count == 3) Raise(kErrNumbers);
            numbers[count++] = v.GetInt();
        }
    }
    if (haveImage) {
        // An empty image name raises error 29 before any lookup.
        if (image.empty()) Raise(kErrEmptyName);
        if (CImageElement* element = PictureElement(x, image.c_str())) {
            const cBitmap& source = *element->Bitmap();
            // A picture-bank image gives the surface that image's size and depth. Its palette and
            // pixels are then copied in, and the depth and palette options are ignored.
            CreatePixels(source.Width(), source.Height(), source.Depth(), options, true);
            if (source.Palette()) m_pixels->SetPalette(*source.Palette());
            const_cast<cBitmap&>(source).Copy(*m_pixels, 0, 0, 0, 0, source.Width(), source.Height());
        } else {
            // Otherwise a 32x32 surface at the default depth is made first, so decoding has a
            // target format. The decoded image then sets the real size, and undecodable input
            // raises error 9.
            CreatePixels(32, 32, kDefaultInt, options, true);
            std::unique_ptr<CStream> stream = OpenImageStream(x, image.c_str());
            if (!stream || !DecodeImage(CodecsOf(x), *stream, m_pixels, DecodeOptions(options))) Raise(kErrImage);
            m_width = m_pixels->Width();
            m_height = m_pixels->Height();
            m_depth = m_pixels->Depth();
        }
        // Reset(false) keeps the loaded pixels instead of filling them with the background.
        Reset(false);
    } else {
        // Without an image, the size defaults to 640x480. The numbers are ignored when an image is
        // given.
        const int width = numbers[0] == kDefaultInt ? 640 : numbers[0];
        const int height = numbers[1] == kDefaultInt ? 480 : numbers[1];
        CreatePixels(width, height, numbers[2], options, true);
        Reset(true);
    }
    Register();
}

void CISurface::Destroy(uint32_t flags) {
    // Brushes and owner are cleared first. ReleaseSprites then detaches and notifies every sprite
    // before the pixels they point to are freed.
    m_fillBrush.reset();
    m_penBrush.reset();
    m_owner = nullptr;
    ReleaseSprites();
    m_pixels = cBitmapRef();
    m_dirty.clear();
    CIBaseClassImpl::Destroy(flags);
}

// ---- the sprites' places (the sprite classes hook in here) ----

void CISurface::EraseSprites(int left, int top, int right, int bottom) {
    // Restores the background behind sprites inside the rectangle, so drawing there is not
    // overwritten when the sprites are redrawn.
    m_sprites->EraseBehind(cBox{left, top, right, bottom});
}

void CISurface::RunSpriteCycle() { m_sprites->RunCycle(); }

void CISurface::DeleteAllSprites() { m_sprites->RemoveAll(); }

void CISurface::MarkDependentSprites() {
    // A sprite may leave the list while it is told: walk a copy.
    const std::vector<CISprite*> dependents = m_dependents;
    for (CISprite* sprite : dependents) {
        if (std::find(m_dependents.begin(), m_dependents.end(), sprite) != m_dependents.end()) sprite->SourceRefreshed();
    }
}

void CISurface::AddDependentSprite(CISprite* sprite) {
    // Duplicates are ignored, so a sprite is notified once per refresh.
    if (std::find(m_dependents.begin(), m_dependents.end(), sprite) == m_dependents.end()) m_dependents.push_back(sprite);
}

void CISurface::RemoveDependentSprite(CISprite* sprite) {
    // Removes every occurrence of the sprite. Absent sprites are ignored.
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), sprite), m_dependents.end());
}

void CISurface::MemberSpriteWalk(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    cSprite* found = nullptr;
    if (member == kGetFirstSprite) {
        found = m_sprites->First();
    } else if (member == kGetLastSprite) {
        found = m_sprites->Last();
    } else {
        // Next and Prev require a Sprite argument, otherwise raising the argument-type error.
        if (x.ArgCount() < 1 || !x.Arg(0).IsObjectOfClass(kClassSprite)) Raise(kErrArgumentType);
        auto* from = static_cast<CISprite*>(x.Arg(0).Object());
        // A sprite from another surface, or from no surface, gives a null result rather than an
        // error.
        if (from->Stage() == m_sprites.get())
            found = member == kGetNextSprite ? m_sprites->Next(*from) : m_sprites->Prev(*from);
    }
    x.Result().SetObject(dynamic_cast<CISprite*>(found));
}

void CISurface::MemberManualSprites(uint32_t member) {
    // The manual sprite passes are allowed only with auto-back off (error 36). With auto-back on,
    // RunRefresh runs the cycle itself.
    if (m_autoBack) Raise(kErrAutoBack);
    if (member == kClearSprites) {
        const int cx = IntArg(0, 0), cy = IntArg(1, 0), w = IntArg(2, m_width), h = IntArg(3, m_height);
        // The rectangle defaults to the whole surface. Edges are computed in 64 bits, so x + w
        // cannot overflow.
        m_sprites->EraseBehind(cBox::FromEdges(cx, cy, int64_t{cx} + w, int64_t{cy} + h));
    } else if (member == kUpdateSprites) {
        m_sprites->UpdatePass();
    } else {
        // DrawSprites saves backgrounds, then draws. A refresh is requested only when the draw
        // pass reports that something was drawn.
        m_sprites->SavePass();
        if (m_sprites->DrawPass()) RequestRefresh();
    }
}

// ---- announcing and refreshing ----

void CISurface::AddDirtyRect(int left, int top, int right, int bottom) {
    if (m_owner == nullptr) return;
    // Reversed edges are swapped, and the rectangle is clipped to the surface. Nothing outside is
    // recorded.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    cRect r = cRect::FromEdges(left, top, right, bottom).Intersect(cRect{0, 0, m_width, m_height});
    if (r.Empty()) return;
    try {
        // Full capacity is reserved once, so later push_back calls do not reallocate. If that
        // allocation fails, the rectangle is dropped without an error.
        if (m_dirty.capacity() == 0) m_dirty.reserve(kDirtyLimit);
    } catch (const std::bad_alloc&) {
        return;  // no buffer: the rectangle is dropped and drawing goes on
    }
    auto overlaps = [](const cRect& a, const cRect& b) {
        // The overlap test is strict, so rectangles that only share an edge stay separate entries.
        return a.x < b.Right() && a.Right() > b.x && a.y < b.Bottom() && a.Bottom() > b.y;
    };
    auto unite = [](const cRect& a, const cRect& b) {
        return cRect::FromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.Right(), b.Right()),
                                std::max(a.Bottom(), b.Bottom()));
    };
    // Merging repeats, because a grown rectangle can overlap entries it missed before. Example:
    // with (0,0)–(10,10) stored, adding (5,5)–(20,20) removes the old entry and retries with
    // (0,0)–(20,20). When nothing overlaps any more, that rectangle is appended.
    for (;;) {
        auto s = std::find_if(m_dirty.begin(), m_dirty.end(), [&](const cRect& d) { return overlaps(r, d); });
        if (s != m_dirty.end()) {
            if (s->Intersect(r) == r) return;  // already covered
            // The overlapped entry is removed by moving the last entry into its slot, so list
            // order is not kept.
            r = unite(r, *s);
            *s = m_dirty.back();
            m_dirty.pop_back();
            continue;
        }
        if (m_dirty.size() < kDirtyLimit) {
            m_dirty.push_back(r);
            return;
        }
        // Full: the list becomes one box around everything, the new rectangle included.
        cRect box = r;
        for (const cRect& d : m_dirty) box = unite(box, d);
        // After collapsing to one box that contains r, the next pass finds r covered and returns.
        m_dirty.assign(1, box);
    }
}

void CISurface::Announce(int left, int top, int right, int bottom) {
    // A locked surface neither records, erases nor requests anything. MemberLock announces its
    // region beforehand instead.
    if (m_locked) return;
    AddDirtyRect(left, top, right, bottom);
    // With auto-back on, sprites over the rectangle are erased before the caller draws.
    if (m_autoBack) EraseSprites(left, top, right, bottom);
    RequestRefresh();
}

void CISurface::RequestRefresh() {
    m_refreshRequested = true;
    // With auto-refresh off, the request is only remembered, for the Refresh member or for turning
    // auto-refresh back on.
    if (m_autoRefresh) RequestRedraw();
}

// Refresh and Redraw both run the same pass.
void CISurface::Refresh() { RunRefresh(); }

void CISurface::Redraw() { RunRefresh(); }

void CISurface::RunRefresh() {
    m_refreshRequested = false;
    // The request flags are cleared first, so anything announced during the pass asks for a new
    // refresh.
    ClearRefresh();
    // The sprite cycle runs only when sprites changed and auto-back is on. In manual mode the
    // script runs its own passes.
    if (m_spritesChanged && m_autoBack) {
        RunSpriteCycle();
        m_spritesChanged = false;
    }
    INativeWindow* window = m_owner != nullptr ? m_owner->SurfaceWindow() : nullptr;
    if (window != nullptr && !m_pixels.IsEmpty() && !m_dirty.empty()) {
        // Only the dirty rectangles are presented, and only when a window and pixels exist. The
        // list is emptied either way.
        window->Present(*m_pixels, m_dirty.data(), m_dirty.size());
    }
    m_dirty.clear();
    // Sprites showing this surface are notified last, after its pixels have settled.
    MarkDependentSprites();
}

// ---- state ----

void CISurface::RecomputePaint() {
    // The fast path requires copy mode, no anti-aliasing, a plain pen and either no fill or a
    // solid fill.
    m_fastPath = m_drawMode == 0 && !m_antiAlias && (m_fillKind == 0 || m_fillKind == 4) && m_penKind == 0;
    // Bit 2 means a fill is set and bit 1 a pen brush. DrawShape fills when any bit is set.
    m_paintMask = (m_fillKind != 0 ? 2u : 0u) | (m_penKind != 0 ? 1u : 0u);
}

void CISurface::Reset(bool fill) {
    m_autoBack = true;
    m_autoRefresh = true;
    m_locked = false;
    // The whole surface is recorded as dirty even when it is not filled.
    AddDirtyRect(0, 0, m_width, m_height);
    SetFontObject(CIFontContainer::DefaultFont(*m_interpreter));
    m_transparent = false;
    m_drawMode = 0;
    m_drawParameter = 0;
    m_antiAlias = false;
    m_penX = 0;
    m_penY = 0;
    m_penSize = 1;
    m_fillKind = 0;
    m_penKind = 0;
    m_fillBrush.reset();
    m_penBrush.reset();
    RecomputePaint();
    // The pixel origin returns to (0, 0).
    m_pixels.SetOrigin(0, 0);
    // Reset removes every sprite from the stage.
    DeleteAllSprites();
    RequestRefresh();
    // fill is false when a loaded image must be kept.
    if (fill && !m_pixels.IsEmpty()) FillWithBackground();
}

ITextRenderer& CISurface::TextRenderer() const { return TextRendererOf(*m_interpreter); }

const IFont& CISurface::CurrentFont() {
    // A default font is installed when none is set.
    if (FontObject() == nullptr) SetFontObject(CIFontContainer::DefaultFont(*m_interpreter));
    if (auto* font = dynamic_cast<CIFont*>(FontObject())) return font->RendererFont();
    // A font object that is not a CIFont falls back to a renderer font built from an empty
    // description once and then reused.
    if (!m_fallbackFont) m_fallbackFont = TextRenderer().MakeFont(FontDescription{});
    return *m_fallbackFont;
}

FontDescription CISurface::CurrentFontDescription() {
    if (FontObject() == nullptr) SetFontObject(CIFontContainer::DefaultFont(*m_interpreter));
    if (auto* font = dynamic_cast<CIFont*>(FontObject())) return font->Description();
    return FontDescription{};
}

void CISurface::SetPenColorRgb(uint32_t rgb) {
    // A window's surface hands the colour, as 0xRRGGBB, to its owner. Only unowned surfaces store
    // it directly, red and blue swapped.
    if (m_owner != nullptr) {
        m_owner->OwnerSetPenColor(rgb & 0xFFFFFF);
        return;
    }
    SetPenColorValue(SwapRedBlue(rgb));
}

void CISurface::SetBackgroundColorRgb(uint32_t rgb) {
    if (m_owner != nullptr) {
        m_owner->OwnerSetBackgroundColor(rgb & 0xFFFFFF);
        return;
    }
    SetBackgroundColorValue(SwapRedBlue(rgb));
}

// ---- argument helpers ----

int CISurface::IntArg(int i, int fallback) const {
    const int v = m_interpreter->ArgInt(i);
    // The interpreter's kDefaultInt marks an omitted argument.
    return v == kDefaultInt ? fallback : v;
}

bool CISurface::FlagArg(int i) const {
    // An omitted flag means on.
    if (m_interpreter->ArgIsDefault(i)) return true;
    return m_interpreter->ArgInt(i) != 0;
}

uint32_t CISurface::ColorArg(int i, uint32_t fallbackRgb) const {
    const int v = m_interpreter->ArgInt(i);
    // The fallback is 0xRRGGBB like the argument, and both are swapped to the stored form.
    return SwapRedBlue(v == kDefaultInt ? fallbackRgb : static_cast<uint32_t>(v));
}

// ---- drawing ----

void CISurface::DrawLineTo(int x1, int y1, int x2, int y2) {
    const Edges e = PenEdges(x1, y1, x2, y2, m_penSize, m_antiAlias);
    // The rectangle is announced before drawing, padded for pen size and anti-aliasing and clamped
    // to int range.
    Announce(Clamp32(e.left), Clamp32(e.top), Clamp32(e.right), Clamp32(e.bottom));
    if (m_fastPath && !m_antiAlias) {
        m_pixels->SolidLine(x1, y1, x2, y2, m_penSize, m_penColor);
        return;
    }
    if (m_penBrush) {
        m_pixels->BrushLine(x1, y1, x2, y2, m_penSize, *m_penBrush, m_antiAlias, m_transparent, m_drawMode,
                            m_drawParameter);
        return;
    }
    // A temporary solid brush stands in when no pen brush exists, so the brush path always has
    // one.
    cSolidBrush pen(m_penColor);
    m_pixels->BrushLine(x1, y1, x2, y2, m_penSize, pen, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
}

// kind 0 ellipse, 1 rectangle, 2 polygon (points).
void CISurface::DrawShape(int kind, const cRect& r, const std::vector<cPoint>* points) {
    cBitmap& b = *m_pixels;
    // Ellipses and rectangles pass an empty point span.
    const std::span<const cPoint> pts = points != nullptr ? std::span<const cPoint>(*points) : std::span<const cPoint>();
    if (m_fastPath) {
        // On the fast path, a shape with fill is filled and outlined in one call. Without fill,
        // only the outline is drawn, and a pen size of 0 draws nothing.
        if (m_paintMask != 0) {
            const uint32_t fill = m_fillColor;
            if (kind == 0) b.EllipseFilled(r, fill, m_penSize, m_penColor, true);
            if (kind == 1) b.RectangleFilled(r, fill, m_penSize, m_penColor, true);
            if (kind == 2) b.PolygonFilled(pts, fill, m_penSize, m_penColor, true);
        } else if (m_penSize >= 1) {
            if (kind == 0) b.EllipseOutline(r, m_penSize, m_penColor);
            if (kind == 1) b.RectangleOutline(r, m_penSize, m_penColor);
            if (kind == 2) b.PolygonOutline(pts, m_penSize, m_penColor);
        }
        return;
    }
    // Off the fast path, a pen size below 1 draws fill only, and nothing at all without a fill
    // brush.
    if (m_penSize < 1) {
        if (!m_fillBrush) return;
        if (kind == 0) b.EllipseBrush(r, *m_fillBrush, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
        if (kind == 1) b.RectangleBrush(r, *m_fillBrush, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
        if (kind == 2) b.PolygonBrush(pts, *m_fillBrush, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
        return;
    }
    cSolidBrush plain(m_penColor);
    // The outline uses the pen brush when there is one, otherwise a plain brush of the pen colour.
    // The fill brush may be null, which leaves the inside untouched.
    cBrush& pen = m_penBrush ? static_cast<cBrush&>(*m_penBrush) : plain;
    cBrush* fill = m_fillBrush.get();
    if (kind == 0) b.EllipseBrushOutline(r, fill, m_penSize, pen, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
    if (kind == 1)
        b.RectangleBrushOutline(r, fill, m_penSize, pen, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
    if (kind == 2) b.PolygonBrushOutline(pts, fill, m_penSize, pen, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
}

void CISurface::MemberLine(bool fromPen) {
    int x1, y1, x2, y2;
    // LineTo(x, y) starts at the pen. Line(x1, y1, x2, y2) defaults its start to the pen and its
    // end to (0, 0).
    if (fromPen) {
        x1 = m_penX;
        y1 = m_penY;
        x2 = IntArg(0, 0);
        y2 = IntArg(1, 0);
    } else {
        x1 = IntArg(0, m_penX);
        y1 = IntArg(1, m_penY);
        x2 = IntArg(2, 0);
        y2 = IntArg(3, 0);
    }
    DrawLineTo(x1, y1, x2, y2);
    // The pen ends at the line's end point.
    m_penX = x2;
    m_penY = y2;
}

void CISurface::MemberShape(bool ellipse) {
    const int x1 = IntArg(0, m_penX), y1 = IntArg(1, m_penY), x2 = IntArg(2, 0), y2 = IntArg(3, 0);
    // The corners are sorted, so Rectangle(50, 40, 10, 20) covers left 10, top 20, right 50,
    // bottom 40.
    const int left = std::min(x1, x2), top = std::min(y1, y2), right = std::max(x1, x2), bottom = std::max(y1, y2);
    const cRect r = cRect::FromEdges(left, top, right, bottom);
    // The raw edges are announced with no pen padding, unlike lines and polygons.
    Announce(left, top, right, bottom);
    DrawShape(ellipse ? 0 : 1, r, nullptr);
    // The pen ends at the bottom-right corner.
    m_penX = right;
    m_penY = bottom;
}

void CISurface::MemberPolygon() {
    CInterpretor& x = *m_interpreter;
    std::vector<cPoint> points;
    auto coordinate = [&](const CValue& v) {
        // Coordinates must be numbers (error 22).
        if (v.Type() != VALUE_INTEGER && v.Type() != VALUE_FLOAT) Raise(kErrPolygonCoordinate);
        return v.GetInt();
    };
    try {
        // A single object argument must be a PointArray (error 53).
        if (x.ArgCount() == 1 && x.Arg(0).Type() == VALUE_OBJECT) {
            if (!x.Arg(0).IsObjectOfClass(kClassPointArray)) Raise(kErrPolygonClass);
            // The first two coordinates of each point (a one-dimensional array lies on y = 0).
            const auto* pa = static_cast<const CIPointArray*>(x.Arg(0).Object());
            auto whole = [](float v) {
                // Non-finite coordinates become 0, and others are clamped to ±1e9 before
                // truncation.
                return static_cast<int>(std::isfinite(v) ? std::clamp(v, -1.0e9f, 1.0e9f) : 0.0f);
            };
            points.reserve(pa->Count());
            for (uint32_t i = 0; i < pa->Count(); ++i)
                points.push_back(cPoint{whole(pa->Coord(i, 0)), pa->Dimension() > 1 ? whole(pa->Coord(i, 1)) : 0});
        } else if (x.ArgCount() == 1 && x.Arg(0).Type() == VALUE_ARRAY) {
            CArrayValue* a = x.Arg(0).Array();
            // A single array argument must be two-dimensional with at least two columns (error
            // 57). Column 0 is x and column 1 is y.
            if (a->Dimensions() != 2 || a->Size(1) < 2) Raise(kErrPolygonArray);
            const uint32_t n = a->Size(0);
            points.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                int32_t ix[2] = {static_cast<int32_t>(i), 0};
                CValue* vx = a->Existing(ix, 2);
                ix[1] = 1;
                CValue* vy = a->Existing(ix, 2);
                // A missing element in either column raises error 22.
                if (vx == nullptr || vy == nullptr) Raise(kErrPolygonCoordinate);
                points.push_back(cPoint{coordinate(*vx), coordinate(*vy)});
            }
        } else {
            // Otherwise the arguments are x, y pairs, and an odd last argument is ignored.
            for (int i = 0; i + 1 < x.ArgCount(); i += 2) points.push_back(cPoint{coordinate(x.Arg(i)), coordinate(x.Arg(i + 1))});
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory while collecting points becomes error 15.
        Raise(kErrMemory);
    }
    // No points means nothing is drawn or announced.
    if (points.empty()) return;
    // The bounding box is accumulated in 64 bits, then padded like a line.
    int64_t left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (const cPoint& p : points) {
        left = std::min<int64_t>(left, p.x);
        top = std::min<int64_t>(top, p.y);
        right = std::max<int64_t>(right, p.x);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    const Edges e = PenEdges(left, top, right, bottom, m_penSize, m_antiAlias);
    Announce(Clamp32(e.left), Clamp32(e.top), Clamp32(e.right), Clamp32(e.bottom));
    DrawShape(2, cRect::FromEdges(left, top, right, bottom), &points);
}

void CISurface::MemberSetPixel() {
    CInterpretor& x = *m_interpreter;
    const int n = x.ArgCount();
    // Four or more arguments do nothing.
    if (n >= 4) return;
    int px = m_penX, py = m_penY;
    bool ownColor = false;
    uint32_t color = m_penColor;
    // Forms are (): at the pen in pen colour; (c); (x, y); and (x, y, c). An explicit colour
    // always sets a single pixel.
    if (n == 1) {
        ownColor = true;
        color = ColorArg(0, 0);
    } else if (n >= 2) {
        px = IntArg(0, m_penX);
        py = IntArg(1, m_penY);
        if (n == 3) {
            ownColor = true;
            color = ColorArg(2, 0);
        }
    }
    if (ownColor) {
        Announce(px, py, px + 1, py + 1);
        m_pixels->SetPixel(px, py, color);
        // After a single pixel, the pen moves one step right.
        m_penX = px + 1;
        return;
    }
    if (!m_fastPath) {
        // A dot of the pen's size.
        const Edges e = PenEdges(px, py, px, py, m_penSize, m_antiAlias);
        Announce(Clamp32(e.left), Clamp32(e.top), Clamp32(e.right), Clamp32(e.bottom));
        cSolidBrush plain(m_penColor);
        cBrush& pen = m_penBrush ? static_cast<cBrush&>(*m_penBrush) : plain;
        m_pixels->BrushLine(px, py, px, py, m_penSize, pen, m_antiAlias, m_transparent, m_drawMode, m_drawParameter);
        if (m_penSize >= 2) {
            // For sizes of 2 and more, the pen moves by half the size on both axes: size 4 moves
            // it by (2, 2).
            m_penX = px + m_penSize / 2;
            m_penY = py + m_penSize / 2;
        } else {
            m_penX = px + 1;
            m_penY = py;
        }
        return;
    }
    Announce(px, py, px + 1, py + 1);
    m_pixels->SetPixel(px, py, m_penColor);
    m_penX = px + 1;
    m_penY = py;
}

void CISurface::MemberSetDrawMode() {
    const int mode = IntArg(0, 0);
    int parameter = IntArg(1, 0);
    // The unsigned cast makes negative modes fail the same test as modes above 9 (error 24).
    if (static_cast<uint32_t>(mode) > 9) Raise(kErrDrawMode);
    uint32_t stored = 0;
    if (mode == 1) {
        // The level is unsigned: a negative one is as far beyond 255 as a large one.
        if (parameter < 0 || parameter > 255) parameter = 255;
        // The blend level is halved with rounding: 255 gives 128 and 0 gives 0. Unlike sprites,
        // mode 1 is kept even at level 0.
        stored = static_cast<uint32_t>(parameter + 1) >> 1;
    } else if (mode == 6) {
        stored = static_cast<uint32_t>(parameter);  // tinting: weight and colour in one word
    }
    // An unchanged mode and parameter skip the fast-path recompute.
    if (mode == m_drawMode && stored == m_drawParameter) return;
    m_drawMode = mode;
    m_drawParameter = stored;
    RecomputePaint();
}

void CISurface::MemberFillGradient(bool pen, bool direction) {
    std::unique_ptr<cGradientBrush> made;
    cGradientBrush* brush = nullptr;
    if (pen) {
        // An existing pen brush is reused, so a colour or direction call keeps the other setting.
        if (!m_penBrush) m_penBrush = std::make_unique<cGradientBrush>();
        brush = m_penBrush.get();
        m_penKind = 5;
    } else {
        // A fill brush is reused only when it is already a gradient (kind 5). A solid fill brush
        // is replaced rather than treated as a gradient.
        if (m_fillKind != 5 || !m_fillBrush) m_fillBrush = std::make_unique<cGradientBrush>();
        brush = static_cast<cGradientBrush*>(m_fillBrush.get());
        m_fillKind = 5;
    }
    if (direction) {
        brush->SetDirection(IntArg(0, 0));
    } else {
        // Omitted colours keep the brush's current ones, swapped back to 0xRRGGBB so that ColorArg
        // swaps them again.
        brush->SetColors(ColorArg(0, SwapRedBlue(brush->First())), ColorArg(1, SwapRedBlue(brush->Second())));
    }
    RecomputePaint();
}

void CISurface::MemberFill() {
    const int px = IntArg(0, m_penX), py = IntArg(1, m_penY), tolerance = IntArg(2, 0);
    // A flood fill can spread anywhere, so the whole surface is announced.
    AnnounceAll();
    m_pixels->FloodFill(px, py, m_fillColor, 0, tolerance, 1, 0, 0);
}

void CISurface::MemberRotate() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgIsDefault(0)) return;
    const double angle = x.ArgDouble(0);
    // An omitted or non-finite angle leaves the surface unchanged.
    if (angle == kDefaultDouble || !std::isfinite(angle)) return;
    const int filter = IntArg(1, 0) != 0 ? kFilterBilinear : kFilterNearest;
    // The target is sized to the rotated bounds and filled with the background, so the corners the
    // image does not cover show the background.
    const cRect bounds = cBitmap::RotatedBounds(m_width, m_height, angle);
    std::unique_ptr<cBitmap> rotated = m_pixels->CreateCompatible(bounds.w, bounds.h);
    if (!rotated) return;
    rotated->FillRect(0, 0, rotated->Width(), rotated->Height(), m_backgroundColor);
    m_pixels->Rotate(*rotated, angle, filter);
    AnnounceAll();
    // An unowned surface takes the rotated size. The stage's background is reset and the new area
    // announced.
    if (m_owner == nullptr) {
        m_pixels.Reset(std::move(rotated));
        m_sprites->ResetBackground();
        m_width = m_pixels->Width();
        m_height = m_pixels->Height();
        AnnounceAll();
        return;
    }
    // A window's surface keeps its size: the rotated image is centred on the background.
    m_pixels->FillRect(0, 0, m_width, m_height, m_backgroundColor);
    // The result is centred, and a rotated image larger than the window is cropped from its
    // middle. For 100 wide rotated to 141, dx = (100-141)/2 = -20, which becomes source offset 20
    // at destination 0.
    int dx = (m_width - rotated->Width()) / 2, dy = (m_height - rotated->Height()) / 2, sx = 0, sy = 0;
    if (dx < 0) {
        sx = -dx;
        dx = 0;
    }
    if (dy < 0) {
        sy = -dy;
        dy = 0;
    }
    rotated->Copy(*m_pixels, dx, dy, sx, sy, rotated->Width() - sx, rotated->Height() - sy);
}

CISurface* CISurface::SourceSurface(int argument) {
    CInterpretor& x = *m_interpreter;
    const CValue& v = x.Arg(argument);
    // Accepts a Surface, or a Window through the surface it owns. Anything else raises the
    // argument-type error.
    if (v.IsObjectOfClass(kClassSurface)) return static_cast<CISurface*>(v.Object());
    if (v.IsObjectOfClass(kClassWindow)) {
        if (CISurface* s = SurfaceOfWindow(x, v.Object())) return s;
    }
    Raise(kErrArgumentType);
}

void CISurface::MemberCopy() {
    CInterpretor& x = *m_interpreter;
    CISurface* source = SourceSurface(0);
    const int n = x.ArgCount();
    const int srcW = source->m_width, srcH = source->m_height;
    int dx, dy, sx = 0, sy = 0, w = srcW, h = srcH;
    bool announceAll = false;
    // Forms are (src), centred; (src, dx, dy); (src, dx, dy, sx, sy), copying the rest of the
    // source; and (src, dx, dy, sx, sy, w, h). Any other count raises the count error.
    switch (n) {
        case 1:
            // Centring a 100x50 source on 640x480 gives dx 270, dy 215. A source larger than the
            // surface gives negative offsets, so everything is announced.
            dx = (m_width - srcW) / 2;
            dy = (m_height - srcH) / 2;
            announceAll = dx < 0 || dy < 0;
            break;
        case 3:
        case 5:
        case 7:
            dx = IntArg(1, m_penX);
            dy = IntArg(2, m_penY);
            if (n >= 5) {
                sx = IntArg(3, 0);
                sy = IntArg(4, 0);
                w = srcW - sx;
                h = srcH - sy;
            }
            if (n == 7) {
                w = IntArg(5, srcW);
                h = IntArg(6, srcH);
            }
            break;
        default: Raise(kErrArgumentCount);
    }
    // Nothing is copied when the destination starts past the surface, the source start lies
    // outside the source, or the size is empty.
    if (dx >= m_width || dy >= m_height || sx >= srcW || sy >= srcH || w < 1 || h < 1) return;
    if (announceAll) {
        AnnounceAll();
    } else {
        Announce(dx, dy, Clamp32(int64_t{dx} + w), Clamp32(int64_t{dy} + h));
    }
    // Copying from itself goes through a snapshot, so overlapping source and destination areas
    // read the original pixels.
    if (source == this) {
        // From itself: through a copy of its pixels.
        std::unique_ptr<cBitmap> snapshot = m_pixels->CreateCompatible(m_width, m_height);
        if (!snapshot) return;
        m_pixels->Copy(*snapshot, 0, 0, 0, 0, m_width, m_height);
        snapshot->Copy(*m_pixels, dx, dy, sx, sy, w, h, m_transparent, m_drawMode, m_drawParameter, m_antiAlias);
        return;
    }
    source->m_pixels->Copy(*m_pixels, dx, dy, sx, sy, w, h, m_transparent, m_drawMode, m_drawParameter, m_antiAlias);
}

void CISurface::MemberStretch() {
    CInterpretor& x = *m_interpreter;
    CISurface* source = SourceSurface(0);
    const int n = x.ArgCount();
    int dx = 0, dy = 0, dw = m_width, dh = m_height, sx = 0, sy = 0, sw = source->m_width, sh = source->m_height;
    int filterArg = -1;
    // Forms: 1 or 2 arguments stretch the whole source over the whole surface. 5 or 6 give the
    // destination rectangle, and 9 or 10 add the source rectangle. In the even forms, the last
    // argument selects bilinear filtering.
    switch (n) {
        case 1: break;
        case 2: filterArg = 1; break;
        case 5:
        case 6:
        case 9:
        case 10:
            dx = IntArg(1, m_penX);
            dy = IntArg(2, m_penY);
            dw = IntArg(3, m_width);
            dh = IntArg(4, m_height);
            if (n >= 9) {
                sx = IntArg(5, 0);
                sy = IntArg(6, 0);
                sw = IntArg(7, source->m_width);
                sh = IntArg(8, source->m_height);
            }
            if (n == 6) filterArg = 5;
            if (n == 10) filterArg = 9;
            break;
        default: Raise(kErrArgumentCount);
    }
    const int filter = filterArg >= 0 && IntArg(filterArg, 0) != 0 ? kFilterBilinear : kFilterNearest;
    // Widths and heights may be negative, so the announced edges are sorted after clamping.
    Announce(std::min(dx, Clamp32(int64_t{dx} + dw)), std::min(dy, Clamp32(int64_t{dy} + dh)),
             std::max(dx, Clamp32(int64_t{dx} + dw)), std::max(dy, Clamp32(int64_t{dy} + dh)));
    if (source == this) {
        std::unique_ptr<cBitmap> snapshot = m_pixels->CreateCompatible(m_width, m_height);
        if (!snapshot) return;
        m_pixels->Copy(*snapshot, 0, 0, 0, 0, m_width, m_height);
        snapshot->Stretch(*m_pixels, dx, dy, dw, dh, sx, sy, sw, sh, m_transparent, m_drawMode, m_drawParameter, filter);
        return;
    }
    source->m_pixels->Stretch(*m_pixels, dx, dy, dw, dh, sx, sy, sw, sh, m_transparent, m_drawMode, m_drawParameter,
                              filter);
}

void CISurface::MemberScroll() {
    int sx = IntArg(0, 0), sy = IntArg(1, 0), w = IntArg(2, m_width), h = IntArg(3, m_height);
    const int dx = IntArg(4, 0), dy = IntArg(5, 0);
    // A negative width or height moves the start back and flips the sign: sx 50, w -20 becomes sx
    // 30, w 20.
    if (w < 0) {
        sx += w;
        w = -w;
    }
    if (h < 0) {
        sy += h;
        h = -h;
    }
    const cRect bounds{0, 0, m_width, m_height};
    // Both the source and the shifted destination are clipped to the surface. The union of the two
    // is announced.
    const cRect src = cRect{sx, sy, w, h}.Intersect(bounds);
    const cRect dst = cRect::FromEdges(int64_t{src.x} + dx, int64_t{src.y} + dy, int64_t{src.Right()} + dx,
                                       int64_t{src.Bottom()} + dy)
                          .Intersect(bounds);
    if (src.Empty() || dst.Empty()) return;
    Announce(std::min(src.x, dst.x), std::min(src.y, dst.y), std::max(src.Right(), dst.Right()),
             std::max(src.Bottom(), dst.Bottom()));
    m_pixels->Scroll(dx, dy, src.x, src.y, src.w, src.h);
}

void CISurface::MemberEraseRect() {
    int ex = IntArg(0, 0), ey = IntArg(1, 0), w = IntArg(2, m_width), h = IntArg(3, m_height);
    // The rectangle is clipped to the surface and filled with the background.
    const cRect r = cRect{ex, ey, w, h}.Intersect(cRect{0, 0, m_width, m_height});
    if (r.Empty()) return;
    Announce(r.x, r.y, r.Right(), r.Bottom());
    m_pixels->FillRect(r.x, r.y, r.w, r.h, m_backgroundColor);
}

void CISurface::MemberLock() {
    // Locking needs auto-refresh off (error 37).
    if (m_autoRefresh) Raise(kErrAutoRefresh);
    const int lx = IntArg(0, 0), ly = IntArg(1, 0), w = IntArg(2, m_width), h = IntArg(3, m_height);
    const cRect r = cRect{lx, ly, w, h}.Intersect(cRect{0, 0, m_width, m_height});
    // The region is announced once before locking. Later Announce calls do nothing until Unlock.
    if (!r.Empty()) Announce(r.x, r.y, r.Right(), r.Bottom());
    m_locked = true;
}

void CISurface::MemberClear() {
    // The defaults are a white background and a black pen. Reset then fills the surface with the
    // background.
    const uint32_t background = ColorArg(0, 0xFFFFFF), pen = ColorArg(1, 0);
    m_backgroundColor = background;
    m_penColor = pen;
    Reset(true);
}

void CISurface::MemberSetFont() {
    if (CIFont* font = CIFont::FromArguments(*m_interpreter)) SetFontObject(font);
}

// An image to draw: a Binary holding an encoded image, an image element of the picture bank (by
// name or number) or a file or bank item decoded with the options. False when it cannot be decoded; errors 29 and 9
// for an empty or unknown name.
bool CISurface::LoadImageInto(cBitmapRef& target, const CValue& image, uint32_t options) {
    CInterpretor& x = *m_interpreter;
    // The decoded image starts in the surface's format so that the options can map onto it.
    if (!target.Create(cPixelFormat::Find(m_pixels->StorageKind(), kBackEndMemory, m_depth), 1, 1)) return false;
    if (m_pixels->Palette()) target->SetPalette(*m_pixels->Palette());
    // A Binary object is decoded from its bytes in memory, without any name lookup.
    if (image.IsObjectOfClass(kClassBinary)) {
        const std::vector<uint8_t>& data = static_cast<CIBinary*>(image.Object())->Data();
        CMemoryStream stream(data.data(), static_cast<uint32_t>(data.size()));
        return DecodeImage(CodecsOf(x), stream, target, DecodeOptions(options));
    }
    char scratch[64];
    const std::string name = image.Type() == VALUE_STRING ? std::string(image.StringData()) : image.GetText(scratch);
    if (name.empty()) Raise(kErrEmptyName);
    // A number is an element number of the picture bank.
    const bool byNumber = image.Type() == VALUE_INTEGER || image.Type() == VALUE_FLOAT;
    if (CImageElement* element =
            byNumber ? PictureElementByNumber(x, image.GetInt()) : PictureElement(x, name.c_str())) {
        // A bank picture is copied in its own format, so the depth and palette options do not
        // apply to it.
        const cBitmap& source = *element->Bitmap();
        std::unique_ptr<cBitmap> copy = source.CreateCompatible(source.Width(), source.Height());
        if (!copy) return false;
        const_cast<cBitmap&>(source).Copy(*copy, 0, 0, 0, 0, source.Width(), source.Height());
        target.Reset(std::move(copy));
        return true;
    }
    std::unique_ptr<CStream> stream = OpenImageStream(x, name.c_str());
    // A missing file or item raises error 9. An undecodable one only returns false.
    if (!stream) Raise(kErrImage);
    return DecodeImage(CodecsOf(x), *stream, target, DecodeOptions(options));
}

void CISurface::MemberLoadImage() {
    CInterpretor& x = *m_interpreter;
    uint32_t options = 0;
    std::vector<int> rest;
    // Option words may appear anywhere and are set aside. The remaining arguments are counted.
    for (int i = 0; i < x.ArgCount(); ++i) {
        if (IsOption(x.Arg(i))) {
            options |= static_cast<uint32_t>(x.Arg(i).GetInt()) & 0xFFFF;
        } else {
            rest.push_back(i);
        }
    }
    const size_t n = rest.size();
    if (n != 1 && n != 3 && n != 5 && n != 6) Raise(kErrArgumentCount);
    // Options apply only when the image is given alone. In the placed and stretched forms they are
    // discarded.
    if (n != 1) options = 0;  // options count only with the image alone
    auto arg = [&](size_t k, int fallback) { return IntArg(rest[k], fallback); };
    cBitmapRef image;
    if (!LoadImageInto(image, x.Arg(rest[0]), options)) return ResultInt(x, 0);
    const int iw = image->Width(), ih = image->Height();
    // AUTOSIZE on an unowned surface replaces the pixels with a bitmap of the image's size and
    // copies the image in plainly. Draw mode and transparency are ignored, and the result is 1.
    if (n == 1 && (options & kOptionAutoSize) && m_owner == nullptr) {
        std::unique_ptr<cBitmap> resized = m_pixels->CreateCompatible(iw, ih);
        if (!resized) return ResultInt(x, 0);
        m_pixels.Reset(std::move(resized));
        m_sprites->ResetBackground();
        m_width = m_pixels->Width();
        m_height = m_pixels->Height();
        AnnounceAll();
        image->Copy(*m_pixels, 0, 0, 0, 0, iw, ih);
        return ResultInt(x, 1);
    }
    if (n == 1) {
        // The image alone is centred. An image larger than the surface announces everything.
        const int dx = (m_width - iw) / 2, dy = (m_height - ih) / 2;
        if (dx < 0 || dy < 0) {
            AnnounceAll();
        } else {
            Announce(dx, dy, dx + iw, dy + ih);
        }
        image->Copy(*m_pixels, dx, dy, 0, 0, iw, ih, m_transparent, m_drawMode, m_drawParameter, m_antiAlias);
        return ResultInt(x, 1);
    }
    // Placed forms default to the pen position.
    const int dx = arg(1, m_penX), dy = arg(2, m_penY);
    if (n == 3) {
        Announce(dx, dy, Clamp32(int64_t{dx} + iw), Clamp32(int64_t{dy} + ih));
        image->Copy(*m_pixels, dx, dy, 0, 0, iw, ih, m_transparent, m_drawMode, m_drawParameter, m_antiAlias);
        return ResultInt(x, 1);
    }
    const int dw = arg(3, iw), dh = arg(4, ih);
    // With six arguments, the last one selects bilinear filtering for the stretch.
    const int filter = n == 6 && arg(5, 0) != 0 ? kFilterBilinear : kFilterNearest;
    Announce(std::min(dx, Clamp32(int64_t{dx} + dw)), std::min(dy, Clamp32(int64_t{dy} + dh)),
             std::max(dx, Clamp32(int64_t{dx} + dw)), std::max(dy, Clamp32(int64_t{dy} + dh)));
    image->Stretch(*m_pixels, dx, dy, dw, dh, 0, 0, iw, ih, m_transparent, m_drawMode, m_drawParameter, filter);
    ResultInt(x, 1);
}

void CISurface::MemberSaveImage() {
    CInterpretor& x = *m_interpreter;
    const std::string name = x.ArgIsDefault(0) ? std::string() : std::string(x.ArgText(0));
    if (name.empty()) Raise(kErrEmptyName);
    // BMP is the default format.
    const uint32_t format = x.ArgIsDefault(1) ? kFormatBmp : static_cast<uint32_t>(x.ArgInt(1));
    cImageReader writer(CodecsOf(x));
    // The palette is passed only for 8-bit surfaces.
    const cPalette* palette = m_depth == 8 && m_pixels->Palette() ? m_pixels->Palette().get() : nullptr;
    ResultInt(x, writer.Write(name, format, *m_pixels, palette) == kImageOk ? 1 : 0);
}

void CISurface::MemberCaptureScreen() {
    CInterpretor& x = *m_interpreter;
    Platform* host = x.Host();
    // Windows support is requested before the check below, so the capture can use it.
    if (host != nullptr) host->NeedWindows();
    const int sx = IntArg(0, 0), sy = IntArg(1, 0), w = IntArg(2, m_width), h = IntArg(3, m_height);
    if (host == nullptr || !host->windows || w < 1 || h < 1) return ResultInt(x, 0);
    cBitmap shot(w, h, 32);
    if (!shot.Valid() || !host->windows->CaptureScreen(shot, sx, sy)) return ResultInt(x, 0);
    // The announce is clipped to the surface, and the shot is copied to its top-left corner.
    Announce(0, 0, std::min(w, m_width), std::min(h, m_height));
    shot.Copy(*m_pixels, 0, 0, 0, 0, w, h);
    ResultInt(x, 1);
}

void CISurface::MemberCaptureWindow() {
    CInterpretor& x = *m_interpreter;
    const CValue& v = x.Arg(0);
    if (!v.IsObjectOfClass(kClassWindow)) Raise(kErrArgumentType);
    auto* owner = dynamic_cast<ISurfaceOwner*>(v.Object());
    INativeWindow* window = owner != nullptr ? owner->SurfaceWindow() : nullptr;
    std::vector<uint32_t> grabbed;
    int w = 0, h = 0;
    // A grab smaller than w times h pixels, or an empty one, returns 0 without drawing.
    if (window == nullptr || !window->Grab(grabbed, w, h) || w < 1 || h < 1 ||
        grabbed.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return ResultInt(x, 0);
    // The grab is 0x00RRGGBB rows: a 32-bit bitmap over it converts into any depth.
    cBitmap shot(reinterpret_cast<uint8_t*>(grabbed.data()), w, h, 32, w * 4);
    const int dx = IntArg(1, 0), dy = IntArg(2, 0);
    Announce(dx, dy, Clamp32(int64_t{dx} + w), Clamp32(int64_t{dy} + h));
    shot.Copy(*m_pixels, dx, dy, 0, 0, w, h);
    ResultInt(x, 1);
}

void CISurface::ErasePixelForRead(int px, int py) {
    // With auto-back on and no lock, sprites over the pixel are erased before the read, so the
    // read sees the surface rather than a sprite drawn on it.
    if (!m_locked && m_autoBack) EraseSprites(px, py, px + 1, py + 1);
}

void CISurface::MemberWrite(bool newLine) {
    CInterpretor& x = *m_interpreter;
    // The pen colour is saved and restored, since the layout may change it while writing.
    const uint32_t pen = m_penColor;
    if (!newLine) {
        std::string text;
        // Write joins all non-default arguments into one run of text.
        for (int i = 0; i < x.ArgCount(); ++i) {
            if (!x.ArgIsDefault(i)) text += x.ArgText(i);
        }
        m_text->Write(text);
    } else if (x.ArgCount() == 0) {
        // WriteLn with no arguments writes only a line break.
        m_text->LineBreak();
    } else {
        for (int i = 0; i < x.ArgCount(); ++i) {
            // Each WriteLn argument gets its own line. Its written height is passed to the break,
            // and a default argument passes 0.
            const int height = x.ArgIsDefault(i) ? 0 : m_text->Write(x.ArgText(i));
            m_text->LineBreak(height);
        }
    }
    m_penColor = pen;
    m_text->EndOutput();
}

void CISurface::MemberDrawText() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() < 1 || x.Arg(0).Type() != VALUE_STRING) Raise(kErrArgumentType);
    const std::string text = x.Arg(0).StringData();
    const int tx = IntArg(1, m_penX), ty = IntArg(2, m_penY);
    // The box defaults to the area from the start point to the surface's right and bottom edges.
    const int w = IntArg(3, m_width - tx), h = IntArg(4, m_height - ty);
    const bool wrap = !x.ArgIsDefault(5) && x.ArgInt(5) != 0;
    const uint32_t value = x.ArgIsDefault(6) ? 0 : static_cast<uint32_t>(x.ArgInt(6));
    m_text->DrawText(text, tx, ty, w, h, wrap, value);
    m_text->EndOutput();
}

void CISurface::MemberStringExtent(bool height) {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() < 1 || x.Arg(0).Type() != VALUE_STRING) Raise(kErrArgumentType);
    // Makes sure a font object is set. A non-CIFont font is not measured, and both extents stay 0.
    CurrentFont();  // makes sure the container holds a font
    int w = 0, h = 0;
    if (auto* font = dynamic_cast<CIFont*>(FontObject())) font->Measure(x.Arg(0).StringData(), w, h);
    ResultInt(x, height ? h : w);
}

// ---- dispatch ----

void CISurface::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kWrite: MemberWrite(false); return;
        case kWriteLn: MemberWrite(true); return;
        case kMoveTo:
            // MoveTo moves only the pen. Omitted coordinates keep their current values.
            m_penX = IntArg(0, m_penX);
            m_penY = IntArg(1, m_penY);
            return;
        case kLine: MemberLine(false); return;
        case kLineTo: MemberLine(true); return;
        case kEllipse: MemberShape(true); return;
        case kRectangle: MemberShape(false); return;
        case kDrawPolygon: MemberPolygon(); return;
        // An omitted pen colour means black.
        case kSetPenColor: SetPenColorRgb(x.ArgIsDefault(0) ? 0 : static_cast<uint32_t>(x.ArgInt(0))); return;
        case kSetFillColor:
            // An omitted fill colour turns filling off. Any colour installs a solid fill brush.
            if (x.ArgIsDefault(0)) {
                m_fillBrush.reset();
                m_fillKind = 0;
            } else {
                m_fillColor = ColorArg(0, 0);
                m_fillBrush = std::make_unique<cSolidBrush>(m_fillColor);
                m_fillKind = 4;
            }
            RecomputePaint();
            return;
        case kSetFillGradientColor: MemberFillGradient(false, false); return;
        case kSetFillGradientDir: MemberFillGradient(false, true); return;
        case kSetPenGradientColor: MemberFillGradient(true, false); return;
        case kSetPenGradientDir: MemberFillGradient(true, true); return;
        // Negative pen sizes become 0. An omitted size means 1.
        case kSetPenSize: m_penSize = std::max(0, IntArg(0, 1)); return;
        case kSetFont: MemberSetFont(); return;
        case kSetAntiAlias:
            m_antiAlias = FlagArg(0);
            RecomputePaint();
            return;
        case kSetDrawMode: MemberSetDrawMode(); return;
        case kSetTransparentMode: m_transparent = FlagArg(0); return;
        case kFill: MemberFill(); return;
        case kRotate: MemberRotate(); return;
        case kDrawText: MemberDrawText(); return;
        case kSetPixel: MemberSetPixel(); return;
        case kGetDepth: ResultInt(x, m_depth); return;
        case kGetPixelWidth: ResultInt(x, m_width); return;
        case kGetPixelHeight: ResultInt(x, m_height); return;
        case kLoadImage: MemberLoadImage(); return;
        case kSaveImage: MemberSaveImage(); return;
        case kGetPixel: {
            const int px = IntArg(0, m_penX), py = IntArg(1, m_penY);
            ErasePixelForRead(px, py);
            // Pixels are returned as 0xRRGGBB.
            ResultInt(x, static_cast<int32_t>(SwapRedBlue(m_pixels->GetPixelColor(px, py))));
            return;
        }
        case kGetPixelIndex: {
            // Palette indices exist only on 8-bit surfaces (error 28).
            if (m_depth != 8) Raise(kErrNotPaletted);
            const int px = IntArg(0, m_penX), py = IntArg(1, m_penY);
            ErasePixelForRead(px, py);
            ResultInt(x, m_pixels->GetPixelIndex(px, py));
            return;
        }
        case kCopy: MemberCopy(); return;
        case kStretch: MemberStretch(); return;
        case kScroll: MemberScroll(); return;
        case kReverseX:
        case kReverseY:
            // Mirroring and colour replacement touch the whole surface, so everything is
            // announced.
            AnnounceAll();
            m_pixels->Mirror(member == kReverseX);
            return;
        case kReplaceColor:
            AnnounceAll();
            m_pixels->ReplaceColor(ColorArg(0, 0), ColorArg(1, 0));
            return;
        case kClear: MemberClear(); return;
        case kGetXPos: ResultInt(x, m_penX); return;
        case kGetYPos: ResultInt(x, m_penY); return;
        case kClearSprites:
        case kUpdateSprites:
        case kDrawSprites: MemberManualSprites(member); return;
        case kScrollSprites: {
            const int dx = IntArg(0, 0), dy = IntArg(1, 0);
            if (dx == 0 && dy == 0) return;
            const bool oneLayer = x.ArgCount() > 2 && !x.ArgIsDefault(2);
            // With a layer argument, only sprites of that layer scroll. Zero offsets return early.
            m_sprites->Scroll(dx, dy, oneLayer, oneLayer ? x.ArgInt(2) : 0);
            return;
        }
        case kDeleteSprites: DeleteAllSprites(); return;
        case kGetFirstSprite:
        case kGetLastSprite:
        case kGetNextSprite:
        case kGetPrevSprite: MemberSpriteWalk(member); return;
        case kSetAutoBack: m_autoBack = FlagArg(0); return;
        case kSetAutoRefresh:
            m_autoRefresh = FlagArg(0);
            // Turning auto-refresh back on with a pending request asks for a redraw at once.
            if (m_autoRefresh && m_refreshRequested) RequestRedraw();
            return;
        case kRefresh:
            // Refresh is manual only (error 37), and it runs only when something has asked for a
            // refresh.
            if (m_autoRefresh) Raise(kErrAutoRefresh);
            if (m_refreshRequested) RunRefresh();
            return;
        case kCaptureScreen: MemberCaptureScreen(); return;
        case kCaptureWindow: MemberCaptureWindow(); return;
        case kSetBackgroundColor:
            // An omitted background colour means white.
            SetBackgroundColorRgb(x.ArgIsDefault(0) ? 0xFFFFFF : static_cast<uint32_t>(x.ArgInt(0)));
            return;
        case kGetBackgroundColor: ResultInt(x, static_cast<int32_t>(SwapRedBlue(m_backgroundColor))); return;
        case kIsAutoBack: ResultInt(x, m_autoBack ? 1 : 0); return;
        case kIsAutoRefresh: ResultInt(x, m_autoRefresh ? 1 : 0); return;
        case kEraseRect: MemberEraseRect(); return;
        case kSetWrapping: m_wrapping = FlagArg(0); return;
        case kIsWrapping: ResultInt(x, m_wrapping ? 1 : 0); return;
        case kGetFont:
            // Makes sure a default font is installed before returning it.
            CurrentFont();
            x.Result().SetObject(FontObject());
            return;
        case kLock: MemberLock(); return;
        case kUnlock:
            m_locked = false;
            // Unlock requests a refresh, but rectangles drawn during the lock were never recorded,
            // since Announce ignored them.
            RequestRefresh();
            return;
        case kGetStringWidth: MemberStringExtent(false); return;
        case kGetStringHeight: MemberStringExtent(true); return;
        default: return;
    }
}

}  // namespace kestrel
