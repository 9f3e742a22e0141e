/*
 * Implements the behaviour all controls share. Construct parses the common arguments (with or
 * without a caption, by the class's traits), rejects leftover arguments unless the class overrides
 * TakeExtras, then makes the native control. CreateNative fills in defaults (position 10,10, a
 * size measured from the caption, then the class's size), builds the style and hands everything to
 * the platform's window system. Colour and font changes are stored in the base and passed straight
 * to the native control when it exists. Members 1 to 0x25 go to the common handler and the rest to
 * the class. Native key events become posted script events, and other native events reach
 * OnNotify.
 */
#include "classes/windows/control.h"

#include <algorithm>
#include <cctype>

#include "classes/graphics/font_class.h"
#include "classes/windows/window_class.h"
#include "graphics/text_renderer.h"
#include "platform/platform.h"

namespace kestrel {

namespace {
// Raised when the host has no window system or the window system returns no control.
constexpr int kErrCannotCreate = 8;
// Raised when the parent window or the native control is missing.
constexpr int kErrWindowGone = 112;
// The parser's masks: controls take x, y, width, height, a caption, a parent window and the
// attribute groups 0 to 2, with the current window as parent by default.
constexpr uint32_t kControlMask = 0x400005AF;
// kControlMask without kParseCaption (0x20): for classes without a caption, a string is not read
// as one.
constexpr uint32_t kControlMaskNoCaption = 0x4000058F;
}  // namespace

// Compares byte by byte after tolower (cast to unsigned char so bytes above 0x7F stay valid); when
// one text is a prefix of the other, the shorter sorts first, e.g. "ab" against "ABC" gives -1 and
// "abc" against "ABD" gives -1 at 'c' < 'd'.
int CompareItemText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The length test comes first, so substr never gets a shorter text; an empty prefix matches every
// text.
bool StartsWithItemText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && CompareItemText(text.substr(0, prefix.size()), prefix) == 0;
}

CIControl::CIControl(CInterpretor& x, ClassDescriptor& d, const ControlTraits& traits)
    : CIChildWindow(x, d), m_traits(traits) {
    // The class's own style constants are added as a second table, next to the child-window table.
    if (traits.table != nullptr) AddAttributeTable(traits.table, 0xAAD00000, traits.tableLength);
    UseGuiFont();
}

CIControl::~CIControl() = default;

// The default accepts no extra arguments: any one raises the argument-type error.
void CIControl::TakeExtras(const std::vector<const CValue*>& extras) {
    if (!extras.empty()) Raise(kErrArgumentType);
}

void CIControl::Construct() {
    std::vector<const CValue*> extras;
    ParseArguments(m_traits.caption ? kControlMask : kControlMaskNoCaption, &extras);
    TakeExtras(extras);
    // Register runs only if CreateNative did not raise, so a control whose native creation failed
    // is never registered.
    CreateNative(false);
    Register();
}

void CIControl::CreateForWindow(CIWindow& window, bool windowBar) {
    // The fields are not parsed here; the parent is set directly, and m_parentRef keeps its handle
    // for Destroy.
    m_parent = &window;
    m_parentRef.SetObject(&window);
    CreateNative(windowBar);
    Register();
}

void CIControl::AutoSize() {
    // The caption measured with the control's font (an "X" without caption).
    const std::string text = m_hasCaption && !m_caption.empty() ? m_caption : std::string("X");
    int w = 0, h = 0;
    FontDescription description = GuiFontDescription();
    if (CIBaseClassImpl* font = FontObject(); font != nullptr && font->ClassCode() == kClassFont) {
        description = static_cast<CIFont*>(font)->Description();
    }
    // If no font is made, w and h stay 0, so a push button would get 20 by 10. With text measuring
    // 40 by 13, a check box gets 70 by 15 and a button 60 by 23.
    if (std::unique_ptr<IFont> measured = TextRendererOf(X()).MakeFont(description)) measured->Measure(text, w, h);
    switch (m_traits.kind) {
        case ControlKind::kCheckBox:
        case ControlKind::kRadioButton:
            w += 30;
            // At least 12 high, whatever the measured text height.
            h = std::max(h + 2, 12);
            break;
        case ControlKind::kStaticText: w += 10; break;
        default:  // a push button: its text with the frame's margins
            w += 20;
            h += 10;
            break;
    }
    // Only a dimension the script left absent is filled; one given explicitly is kept.
    if (m_width == kAbsent) m_width = w;
    if (m_height == kAbsent) m_height = h;
}

void CIControl::CreateNative(bool windowBar) {
    CInterpretor& x = X();
    Platform* host = x.Host();
    IWindowSystem* system = host != nullptr ? host->windows.get() : nullptr;
    if (system == nullptr) Raise(kErrCannotCreate);
    if (m_x == kAbsent) m_x = 10;
    if (m_y == kAbsent) m_y = 10;
    // Measuring comes before the class defaults, which then apply only to a dimension still absent
    // (classes without autoSize).
    if (m_traits.autoSize && (m_width == kAbsent || m_height == kAbsent)) AutoSize();
    if (m_width == kAbsent) m_width = m_traits.width;
    if (m_height == kAbsent) m_height = m_traits.height;
    // A negative size from the script is clamped to 0.
    m_width = std::max(0, m_width);
    m_height = std::max(0, m_height);
    m_style |= m_traits.style | kWsChild;
    m_exStyle |= m_traits.exStyle;
    // HIDDEN keeps it invisible; NOBORDER takes the border away.
    if ((m_kind & kKindHidden) != 0) {
        m_style &= ~kWsVisible;
    } else {
        m_style |= kWsVisible;
    }
    if ((m_kind & kKindNoBorder) != 0) m_style &= ~kWsBorder;
    // Checked after the style is built, before anything is handed to the window system.
    if (m_parent == nullptr || m_parent->Native() == nullptr) Raise(kErrWindowGone);

    NativeControlParams params;
    params.kind = m_traits.kind;
    // The control is created invisible even when it will be shown; the show is queued at the end
    // instead.
    params.style = m_style & ~kWsVisible;
    params.exStyle = m_exStyle;
    params.parent = m_parent->Native();
    params.x = m_x;
    params.y = m_y;
    params.width = m_width;
    params.height = m_height;
    params.text = m_caption;
    params.windowBar = windowBar;
    std::unique_ptr<INativeControl> native = system->CreateControl(params, this);
    if (!native) Raise(kErrCannotCreate);
    SetNative(std::move(native));
    // The font can only be applied now, because ApplyFont does nothing while there is no native
    // control.
    ApplyFont();
    m_parent->AddChild(this);
    Created();
    // Shown at the next refresh, with the other changes of the batch.
    if ((m_style & kWsVisible) != 0) RequestShowCommand(kSwShow);
}

void CIControl::Destroy(uint32_t flags) {
    // m_parentRef reads 0 once the parent is gone, so a destroyed window is not asked to remove
    // its child.
    if (auto* parent = static_cast<CIWindow*>(m_parentRef.Object())) parent->RemoveChild(this);
    CIChildWindow::Destroy(flags);
}

INativeControl& CIControl::RequireControl() {
    // Checks the window first, then the native control, raising 112 in either case.
    RequireWindow();
    INativeControl* c = Control();
    if (c == nullptr) Raise(kErrWindowGone);
    return *c;
}

void CIControl::Invoke(uint32_t member) {
    // Member 0 and every number above 0x25 go to the class's own members.
    if (member >= 1 && member <= kChildLastMember) {
        InvokeCommon(member);
        return;
    }
    InvokeOwn(member);
}

// ---- colours and fonts ----

void CIControl::SetTextColorValue(uint32_t bgr) {
    CIChildWindow::SetTextColorValue(bgr);
    // Marked as set even without a native control; both colours are always sent together.
    m_colorsSet = true;
    if (INativeControl* c = Control()) c->SetColors(m_textColor, m_backColor);
}

void CIControl::SetBackColorValue(uint32_t bgr) {
    CIChildWindow::SetBackColorValue(bgr);
    m_colorsSet = true;
    if (INativeControl* c = Control()) c->SetColors(m_textColor, m_backColor);
}

void CIControl::SetFontObject(CIBaseClassImpl* font) {
    CIChildWindow::SetFontObject(font);
    ApplyFont();
}

void CIControl::ApplyFont() {
    INativeControl* c = Control();
    CIBaseClassImpl* font = FontObject();
    // A font object of another class is ignored, as in AutoSize.
    if (c == nullptr || font == nullptr || font->ClassCode() != kClassFont) return;
    c->SetFont(static_cast<CIFont*>(font)->Description());
}

// ---- events ----

void CIControl::Post(FunctionInfo* handler, std::initializer_list<CValue> args) {
    if (handler == nullptr) return;
    CValue self;
    self.SetObject(this);
    const CValue* pointers[8] = {&self};
    int count = 1;
    for (const CValue& a : args) {
        // The control fills slot 0, so at most 7 arguments are passed and any further ones are
        // dropped.
        if (count < 8) pointers[count++] = &a;
    }
    m_interpreter->PostEventCoalesced(handler, this, pointers, count);
}

void CIControl::OnNotify(ControlNotify, const WindowEvent&) {}

bool CIControl::OnWindowEvent(INativeWindow& window, const WindowEvent& e) {
    // Events of another window, or any event during shutdown, are left unhandled; every path
    // returns false.
    if (&window != Native() || m_interpreter->ShuttingDown()) return false;
    switch (e.kind) {
        case WindowEventKind::kKeyDown:
        case WindowEventKind::kKeyUp: {
            // Key events are appended, as the keyboard posts them.
            FunctionInfo* handler = e.kind == WindowEventKind::kKeyDown ? m_onKeyDown : m_onKeyUp;
            if (handler == nullptr) return false;
            CValue self, key, flags;
            self.SetObject(this);
            key.SetInt(static_cast<int32_t>(e.key));
            // Only the low three modifier bits reach the script.
            flags.SetInt(static_cast<int32_t>(e.modifiers & 7));
            const CValue* args[3] = {&self, &key, &flags};
            m_interpreter->PostEvent(handler, this, args, 3);
            return false;
        }
        case WindowEventKind::kFocusIn: OnNotify(ControlNotify::kSetFocus, e); return false;
        case WindowEventKind::kFocusOut: OnNotify(ControlNotify::kKillFocus, e); return false;
        // A notification's code travels in the event's key field.
        case WindowEventKind::kNotify: OnNotify(static_cast<ControlNotify>(e.key), e); return false;
        default: return false;
    }
}

}  // namespace kestrel
