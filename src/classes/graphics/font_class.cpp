/*
 * Implements the script Font class: a FontDescription filled in by construction arguments, a font
 * dialog result or SetFaceAndHeight, plus the IFont the interpreter's text renderer makes from it.
 * Register makes the renderer font before the base registration, and RendererFont makes one lazily
 * for a Font that never went through it. Weight and style constants share one integer space with
 * heights, told apart by their top two bits, which ApplyArgument decodes and GetWeight puts back.
 * Destroy calls the font container notification before it releases the renderer font.
 */
#include "classes/graphics/font_class.h"

#include <cmath>
#include <string>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "lang/interpreter.h"
#include "platform/platform.h"
#include "graphics/text_renderer.h"

namespace kestrel {

// kFontSplit separates the method ids from the constant ids, and each constant id after it takes
// its value from kFontConstants in the same order, THIN first.
enum FontMember : uint32_t {
    kGetFaceName = 1, kGetHeight, kGetWeight, kIsItalic, kIsUnderline, kIsStrikeOut, kFontSplit,
    kThin = kFontSplit + 1, kExtraLight, kLight, kNormal, kMedium, kSemiBold, kBold, kExtraBold, kHeavy,
    kItalic, kUnderline, kStrikeOut, kFixedPitch, kVariablePitch,
};

constexpr MemberEntry kFontTable[] = {
    {kClassFont, "Font", 0, 0},
    {kGetFaceName, "GetFaceName", 0, 0},
    {kGetHeight, "GetHeight", 0, 0},
    {kGetWeight, "GetWeight", 0, 0},
    {kIsItalic, "IsItalic", 0, 0},
    {kIsUnderline, "IsUnderline", 0, 0},
    {kIsStrikeOut, "IsStrikeOut", 0, 0},
    {kThin, "THIN", 0, kMemberConstant},
    {kExtraLight, "EXTRALIGHT", 0, kMemberConstant},
    {kLight, "LIGHT", 0, kMemberConstant},
    {kNormal, "NORMAL", 0, kMemberConstant},
    {kMedium, "MEDIUM", 0, kMemberConstant},
    {kSemiBold, "SEMIBOLD", 0, kMemberConstant},
    {kBold, "BOLD", 0, kMemberConstant},
    {kExtraBold, "EXTRABOLD", 0, kMemberConstant},
    {kHeavy, "HEAVY", 0, kMemberConstant},
    {kItalic, "ITALIC", 0, kMemberConstant},
    {kUnderline, "UNDERLINE", 0, kMemberConstant},
    {kStrikeOut, "STRIKEOUT", 0, kMemberConstant},
    {kFixedPitch, "FIXEDPITCH", 0, kMemberConstant},
    {kVariablePitch, "VARIABLEPITCH", 0, kMemberConstant},
};

// Weights carry the tag 0x80000000, styles 0xC0000000.
constexpr int32_t Tagged(uint32_t v) { return static_cast<int32_t>(v); }
// The order must match the constant ids THIN through VARIABLEPITCH; each style constant sets one
// low bit, and ApplyArgument's case 3 tests those bits in turn (0x1 italic, 0x2 underline, 0x4
// strike-out, 0x8 and 0x10 pitch).
constexpr ConstantFn kFontConstants[] = {
    ConstantInt<Tagged(0x80000064)>, ConstantInt<Tagged(0x800000C8)>, ConstantInt<Tagged(0x8000012C)>,
    ConstantInt<Tagged(0x80000190)>, ConstantInt<Tagged(0x800001F4)>, ConstantInt<Tagged(0x80000258)>,
    ConstantInt<Tagged(0x800002BC)>, ConstantInt<Tagged(0x80000320)>, ConstantInt<Tagged(0x80000384)>,
    ConstantInt<Tagged(0xC0000001)>, ConstantInt<Tagged(0xC0000002)>, ConstantInt<Tagged(0xC0000004)>,
    ConstantInt<Tagged(0xC0000008)>, ConstantInt<Tagged(0xC0000010)>,
};

extern const ClassDefinition kFontClass = {
    kClassFont, kFontTable, std::size(kFontTable), kFontSplit, kFontConstants, std::size(kFontConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIFont(x, d); },
};

namespace {

// Device resolution the measure scales by, in dots per inch (what a screen context reports at
// the normal font size).
constexpr int kLogPixels = 96;

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    // Widening to 64 bits keeps a × b from overflowing. Adding or subtracting c/2 before the
    // truncating division rounds halves away from zero: 13 × 96 / 72 gives 1248 + 36 = 1284, and
    // 1284 / 72 = 17.
    const int64_t p = int64_t{a} * b;
    const int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(q);
}

// The renderer kept for an interpreter without windows.
struct NullRendererState {
    NullTextRenderer renderer;
};

}  // namespace

// The host is asked for windows first. With no host, or no windows after that, one
// NullRendererState is made per interpreter and stored as an extension under a fixed name, so the
// interpreter owns it and later calls return the same renderer.
ITextRenderer& TextRendererOf(CInterpretor& x) {
    Platform* host = x.Host();
    if (host != nullptr) host->NeedWindows();
    if (host != nullptr && host->windows) return host->windows->TextRenderer();
    static const std::string kName = "null text renderer";
    auto* state = static_cast<NullRendererState*>(x.Extension(kName));
    if (state == nullptr) {
        auto made = std::make_unique<NullRendererState>();
        state = made.get();
        x.SetExtension(kName, std::move(made));
    }
    return state->renderer;
}

// The height is stored negated like every height in this class, so GetHeight on this description
// returns 11.
FontDescription GuiFontDescription() {
    FontDescription d;
    d.height = -11;
    d.weight = 400;
    d.charSet = 1;
    d.quality = 0;
    d.pitchAndFamily = 0;
    d.face = "MS Shell Dlg";
    return d;
}

// substr clamps the count, so a shorter face is returned whole.
std::string FaceName(std::string_view face) { return std::string(face.substr(0, 31)); }

CIFont::~CIFont() = default;

void CIFont::MakeRendererFont() {
    m_font = TextRendererOf(*m_interpreter).MakeFont(m_description);
    m_ownsFont = true;
}

uint32_t CIFont::Register() {
    MakeRendererFont();
    return CIBaseClassImpl::Register();
}

// Calls the base Register directly, because CIFont::Register would make the renderer font a second
// time and mark it as owned.
void CIFont::MakeGuiFont() {
    m_description = GuiFontDescription();
    m_font = TextRendererOf(*m_interpreter).MakeFont(m_description);
    m_ownsFont = false;  // the system's font: not ours to delete
    CIBaseClassImpl::Register();
}

// Covers a Font made only through its create function, which never passed through
// CIFont::Register.
const IFont& CIFont::RendererFont() {
    if (!m_font) MakeRendererFont();
    return *m_font;
}

// When Alive() is true only the renderer font is remade; otherwise Register makes the font while
// it registers the object.
void CIFont::SetDescription(const FontDescription& description) {
    m_description = description;
    m_description.face = FaceName(m_description.face);
    if (Alive()) {
        MakeRendererFont();
    } else {
        Register();
    }
}

void CIFont::SetFaceAndHeight(std::string_view face, int height) {
    m_description.face = FaceName(face);
    // Callers pass a positive height; it is stored negated.
    m_description.height = -height;
    if (Alive()) {
        MakeRendererFont();
    } else {
        Register();
    }
}

// Both extents are scaled by 96/72 with rounding, so a renderer height of 12 becomes 16.
void CIFont::Measure(std::string_view text, int& width, int& height) {
    int w = 0, h = 0;
    RendererFont().Measure(text, w, h);
    height = MulDiv(h, kLogPixels, 72);
    width = MulDiv(w, kLogPixels, 72);
}

// One construction argument: a text is the face; a number is a height, style bits or a weight
// by its top two bits.
void CIFont::ApplyArgument(const CValue& v) {
    if (v.Type() == VALUE_STRING) {
        m_description.face = FaceName(v.StringData());
        return;
    }
    // The top two bits choose the meaning: 00 is a height, 11 a set of style bits, and 01 or 10 a
    // weight with the tag masked off. For example, 14 sets the height to -14.
    const uint32_t n = static_cast<uint32_t>(v.GetInt());
    switch (n >> 30) {
        case 0: m_description.height = -static_cast<int32_t>(n); return;
        case 3:
            if (n & 0x1) m_description.italic = 1;
            if (n & 0x2) m_description.underline = 1;
            if (n & 0x4) m_description.strikeOut = 1;
            // Each pitch bit sets its own flag and clears the other, so when 0x8 and 0x10 come in
            // one value the variable pitch wins, being applied second.
            if (n & 0x8) m_description.pitchAndFamily = static_cast<uint8_t>((m_description.pitchAndFamily | 1) & ~2);
            if (n & 0x10) m_description.pitchAndFamily = static_cast<uint8_t>((m_description.pitchAndFamily | 2) & ~1);
            if (n & 0x20) m_description.quality = 4;
            return;
        default: m_description.weight = static_cast<int32_t>(n & 0x3FFFFFFF); return;
    }
}

void CIFont::Construct() {
    CInterpretor& x = *m_interpreter;
    int first = 0;
    // A Font given first is copied as the starting description. The remaining arguments override
    // it in order, and a later one wins over an earlier one of the same kind.
    if (x.ArgCount() > 0 && x.Arg(0).IsObjectOfClass(kClassFont)) {
        m_description = static_cast<CIFont*>(x.Arg(0).Object())->m_description;
        first = 1;
    }
    for (int i = first; i < x.ArgCount(); ++i) {
        if (x.ArgIsDefault(i)) continue;  // omitted: the default stays
        ApplyArgument(x.Arg(i));
    }
    Register();
}

void CIFont::Destroy(uint32_t flags) {
    // Called while this Font and its renderer font still exist, before m_font is reset and the
    // base Destroy runs.
    CIFontContainer::NotifyFontDeleted(*m_interpreter, this);
    m_font.reset();
    CIBaseClassImpl::Destroy(flags);
}

void CIFont::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kGetFaceName: ResultText(x, m_description.face); return;
        case kGetHeight: ResultInt(x, -m_description.height); return;
        // The tag is ORed back on, so the result compares equal to the weight constant the font
        // was set from.
        case kGetWeight: ResultInt(x, static_cast<int32_t>(static_cast<uint32_t>(m_description.weight) | 0x80000000u)); return;
        case kIsItalic: ResultInt(x, m_description.italic != 0); return;
        case kIsUnderline: ResultInt(x, m_description.underline != 0); return;
        case kIsStrikeOut: ResultInt(x, m_description.strikeOut != 0); return;
        default: return;
    }
}

// Construct is skipped, so the description keeps its defaults; Register then makes the renderer
// font.
CIFont* CIFont::MakeDefault(CInterpretor& x) {
    ClassDescriptor* d = x.Descriptor(kClassFont);
    if (d == nullptr || d->create == nullptr) return nullptr;
    auto* font = static_cast<CIFont*>(d->create(x, *d));
    font->Register();
    return font;
}

CIFont* CIFont::FromArguments(CInterpretor& x) {
    // A Font argument is returned as the same object, not a copy.
    if (x.ArgCount() > 0 && x.Arg(0).IsObjectOfClass(kClassFont)) return static_cast<CIFont*>(x.Arg(0).Object());
    ClassDescriptor* d = x.Descriptor(kClassFont);
    if (d == nullptr || d->create == nullptr) return nullptr;
    std::string face;
    bool haveFace = false;
    int32_t height = kDefaultInt;
    // Only arguments 0 and 1 are read, in either order. When both are texts or both numbers the
    // second wins, and a height equal to kDefaultInt counts as omitted.
    for (int i = 0; i < 2; ++i) {
        const CValue& v = x.Arg(i);
        if (v.IsDefault()) continue;  // a lone number sets the height; it is not reset by the omitted one
        if (v.Type() == VALUE_STRING) {
            face = v.StringData();
            haveFace = true;
        } else {
            height = v.GetInt();
        }
    }
    if (!haveFace) face = "Arial";
    if (height == kDefaultInt) height = 16;
    auto* font = static_cast<CIFont*>(d->create(x, *d));
    // SetFaceAndHeight negates the height and registers the new font.
    font->SetFaceAndHeight(face, height);
    return font;
}

}  // namespace kestrel
