/*
 * Shared base for the media views. It parses the construction arguments and either makes a native
 * window (a child of its parent Window, or top-level) or draws into a Surface target. In both
 * cases it shows m_picture in whichever one is in use. A subclass's Construct calls
 * ParseViewArguments, then SetTarget, then CreateWindowView only when no Surface is given. In
 * surface mode, the common members report the place and size the script gave.
 */
#include "classes/media/media_view.h"

#include <algorithm>
#include <iterator>

#include "classes/core/class_registry.h"
#include "classes/windows/window_class.h"
#include "graphics/bitmap.h"
#include "platform/platform.h"

namespace kestrel {

namespace {
constexpr int kErrArgumentType = 14;
constexpr uint32_t kOptionTag = 0xABCD0000u;
// x, y, width, height, a caption, a parent window and the attribute groups; without a parent the
// current window is taken when there is one (a Surface target needs none).
constexpr uint32_t kViewMask = 0x000005AF;
}  // namespace

void CIMediaView::ParseViewArguments(int defaultXY, std::vector<const CValue*>& extras,
                                     std::vector<uint32_t>* numbers) {
    ParseArguments(kViewMask, &extras);
    // Tagged option numbers are only sorted out when the caller asks for them.
    if (numbers != nullptr) RouteTaggedNumbers(extras, *numbers);
    bool surface = false;
    // Any Surface among the extras stops the current window from being taken as the parent.
    for (const CValue* v : extras) surface = surface || v->IsObjectOfClass(kClassSurface);
    if (m_parent == nullptr && !surface) {
        CIBaseClassImpl* current = m_interpreter->CurrentWindow();
        // The current window is adopted only when it is a CIWindow, and only when no parent was
        // given.
        if (auto* w = dynamic_cast<CIWindow*>(current)) {
            m_parent = w;
            m_parentRef.SetObject(w);
        }
    }
    if (m_x == kAbsent) m_x = defaultXY;
    if (m_y == kAbsent) m_y = defaultXY;
}

// Example: arguments 10, 20, REVERSE, 30 first fill x=10, y=20, width=REVERSE, height=30.
// Re-sorting gives x=10, y=20 and width=30, leaves the height absent, and moves the REVERSE value
// to numbers. The result depends on the parser filling the four fields in argument order.
void CIMediaView::RouteTaggedNumbers(std::vector<const CValue*>& extras, std::vector<uint32_t>& numbers) {
    // The common parser gave the first four numbers to the place and size and left the others
    // among the extras, in the order of the arguments: take them all again in that order.
    int32_t* const fields[4] = {&m_x, &m_y, &m_width, &m_height};
    std::vector<uint32_t> given;
    for (int32_t* f : fields) {
        if (*f != kAbsent) given.push_back(static_cast<uint32_t>(*f));
        *f = kAbsent;
    }
    std::erase_if(extras, [&](const CValue* v) {
        if (v->Type() != VALUE_INTEGER && v->Type() != VALUE_FLOAT) return false;
        // A float is taken through GetInt like an integer.
        given.push_back(static_cast<uint32_t>(v->GetInt()));
        return true;
    });
    size_t slot = 0;
    for (uint32_t value : given) {
        if ((value & 0xFFFF0000u) != kOptionTag && slot < std::size(fields)) {
            *fields[slot++] = static_cast<int32_t>(value);
        } else {
            numbers.push_back(value);
        }
    }
}

void CIMediaView::SetTarget(CISurface* surface) {
    m_targetRef.SetObject(surface);
    m_surfaceMode = surface != nullptr;
}

// The first match on the Surface target sets m_mark; while it stays set, a later match on the
// target returns false.
bool CIMediaView::DependsOn(CIBaseClassImpl* object) {
    if (object != nullptr && object == m_targetRef.Object()) {
        if (m_mark != 0) return false;
        m_mark = 1;
        return true;
    }
    return CIChildWindow::DependsOn(object);
}

void CIMediaView::Destroy(uint32_t flags) {
    // Only an embedded child window is taken off its parent's list, which matches the only case in
    // which CreateWindowView adds it.
    if (auto* parent = static_cast<CIWindow*>(m_parentRef.Object()); parent != nullptr && !m_surfaceMode && !m_ownWindow)
        parent->RemoveChild(this);
    m_targetRef.Release();
    m_picture = cBitmapRef();
    CIChildWindow::Destroy(flags);
}

void CIMediaView::CreateWindowView(bool topLevel) {
    CInterpretor& x = *m_interpreter;
    Platform* host = x.Host();
    if (host != nullptr) host->NeedWindows();
    IWindowSystem* system = host != nullptr ? host->windows.get() : nullptr;
    if (system == nullptr) Raise(kErrArgumentType);
    // Without a parent that has a native window, the view falls back to a window of its own.
    if (m_parent == nullptr || m_parent->Native() == nullptr) topLevel = true;
    m_ownWindow = topLevel;
    // Negative sizes become 0.
    m_width = std::max(0, m_width);
    m_height = std::max(0, m_height);
    if (topLevel) {
        m_style = (m_style & ~kWsChild) | kWsCaption | kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;
        system->FrameSizes(m_style, m_exStyle, false, m_frameLeft, m_frameTop, m_frameRight, m_frameBottom);
    } else {
        m_style = (m_style | kWsChild) & ~kWsBorder;
    }
    if ((m_kind & kKindHidden) != 0) {
        m_style &= ~kWsVisible;
    } else {
        m_style |= kWsVisible;
    }
    NativeWindowParams params;
    // The window is created hidden and shown afterwards through a show command if its style asks
    // to be visible.
    params.style = m_style & ~kWsVisible;
    params.exStyle = m_exStyle;
    params.parent = topLevel ? nullptr : m_parent->Native();
    params.x = ClientX();
    params.y = ClientY();
    params.width = m_width;
    params.height = m_height;
    params.title = m_caption;
    std::unique_ptr<INativeWindow> native = system->CreateNativeWindow(params, this);
    if (!native) Raise(kErrArgumentType);
    SetNative(std::move(native));
    if (!topLevel) m_parent->AddChild(this);
    if ((m_style & kWsVisible) != 0) RequestShowCommand(kSwShow);
}

bool CIMediaView::OnWindowEvent(INativeWindow& window, const WindowEvent& event) {
    (void)window;
    switch (event.kind) {
        case WindowEventKind::kDestroyed: LoseNative(); return true;
        case WindowEventKind::kCloseRequest: return true;  // the window of its own closes
        case WindowEventKind::kShown:
        case WindowEventKind::kResized: ShowPicture(); return false;
        default: return false;
    }
}

// A width of zero or less means there is no picture yet.
void CIMediaView::ShowPicture() {
    if (m_picture->Width() <= 0) return;
    if (m_surfaceMode) {
        CISurface* s = Target();
        if (s == nullptr) return;
        // Only the top-left overlap is copied: a 120x80 picture on a 100x100 surface copies
        // 100x80.
        const int w = std::min(m_picture->Width(), s->Width());
        const int h = std::min(m_picture->Height(), s->Height());
        if (w <= 0 || h <= 0) return;
        // The area is announced before the pixels are written, and a refresh is requested after.
        s->Announce(0, 0, w, h);
        m_picture->Copy(*s->Pixels(), 0, 0, 0, 0, w, h);
        s->RequestRefresh();
        return;
    }
    if (INativeWindow* w = Native()) {
        // The presented area is clipped to the view's size, with negative sizes counted as 0.
        const cRect r{0, 0, std::min(m_picture->Width(), std::max(0, m_width)), std::min(m_picture->Height(), std::max(0, m_height))};
        if (!r.Empty()) w->Present(*m_picture.Get(), &r, 1);
    }
}

void CIMediaView::InvokeCommonMember(uint32_t member) {
    if (m_surfaceMode) {
        // Without a window of its own: the place and size are what the script gave.
        CInterpretor& x = *m_interpreter;
        // GetX, GetY, GetWidth, GetHeight and GetText report stored values. The private-data,
        // attribute and key-handler members go on to the common handler, and every other member
        // gives 0, so IsVisible reports 0.
        switch (member) {
            case kChildGetX: x.Result().SetInt(m_x); return;
            case kChildGetY: x.Result().SetInt(m_y); return;
            case kChildGetWidth: x.Result().SetInt(m_width); return;
            case kChildGetHeight: x.Result().SetInt(m_height); return;
            case kChildGetText: x.Result().SetString(m_caption); return;
            case kChildSetPrivateData:
            case kChildGetPrivateData:
            case kChildHasAttribute:
            case kChildOnKeyDown:
            case kChildOnKeyUp: break;
            default: x.Result().SetInt(0); return;
        }
    }
    InvokeCommon(member);
}

}  // namespace kestrel
