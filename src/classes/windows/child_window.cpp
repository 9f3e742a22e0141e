/*
 * Implements what all child windows share: parsing constructor arguments into position, size,
 * parent, caption and style words; holding requested show, z-order, geometry and style changes
 * until Redraw applies them to the native window; and answering the common script members.
 * ParseArguments fills the fields before any native window exists. SetNative then attaches a
 * native window and marks the object as existing. RequireWindow raises error 112 when an operation
 * comes before that, or after LoseNative or Destroy. Redraw consumes and clears all deferred
 * requests in one pass, and numeric attribute codes are looked up in up to two tables keyed by
 * their top twelve bits.
 */
#include "classes/windows/child_window.h"

#include <algorithm>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/windows/window_class.h"
#include "graphics/pixel.h"
#include "classes/graphics/font_class.h"

namespace kestrel {

namespace {
constexpr int kErrWindowGone = 112;
constexpr int kErrTooManyExtras = 13;
}  // namespace

// The child window's own attribute table. A script number with the tag 0xDEB00000 picks one of its
// seven entries by index and ORs that entry into a style word.
const uint32_t kChildAttributeTable[7] = {0x2, 0x10000, 0x20000, 0x200000, 0x100000, 0x1, 0x800000};

CIChildWindow::CIChildWindow(CInterpretor& x, ClassDescriptor& d)
    : CIBaseClassImpl(&x, &d), CIRefresh(x), CIFontContainer(x) {
    ClearRefresh();  // nothing to apply before the window exists
    // This takes the first of the two table slots, so a derived class can add one more table; any
    // AddAttributeTable call after that is dropped.
    AddAttributeTable(kChildAttributeTable, 0xDEB00000, 7);
}

CIChildWindow::~CIChildWindow() = default;

void CIChildWindow::AddAttributeTable(const uint32_t* values, uint32_t tag, uint32_t length) {
    // At most two tables are kept, and extra calls are ignored without raising.
    if (m_tableCount >= 2) return;
    m_tables[m_tableCount++] = AttributeTable{values, tag, length};
}

void CIChildWindow::SetNative(std::unique_ptr<INativeWindow> native) {
    m_native = std::move(native);
    // Existence and association both follow whether a native window was given, so passing null
    // leaves the object in the no-window state.
    m_exists = m_native != nullptr;
    m_associated = m_exists;
}

void CIChildWindow::LoseNative() {
    // Unlike Destroy, this only drops the native window; the script object keeps its stored
    // fields, and later operations raise through RequireWindow.
    m_native.reset();
    m_exists = false;
    m_associated = false;
}

void CIChildWindow::RequireWindow() const {
    if (!m_exists) Raise(kErrWindowGone);
}

bool CIChildWindow::DependsOn(CIBaseClassImpl* object) {
    // Dependence is reported only on the parent window, and only the first time, because m_mark
    // makes any later call return false.
    if (object == nullptr || object != m_parentRef.Object()) return false;
    if (m_mark != 0) return false;
    m_mark = 1;
    return true;
}

void CIChildWindow::Destroy(uint32_t flags) {
    // The native window is dropped before the base class tears down the object.
    m_native.reset();
    m_exists = false;
    CIBaseClassImpl::Destroy(flags);
}

// ---- the common argument parser ----

void CIChildWindow::ParseArguments(uint32_t mask, std::vector<const CValue*>* extras) {
    CInterpretor& x = *m_interpreter;
    int32_t* slots[4];
    int slotCount = 0;
    const uint32_t order[4] = {kParseX, kParseY, kParseWidth, kParseHeight};
    int32_t* const fields[4] = {&m_x, &m_y, &m_width, &m_height};
    // Integer slots fill in x, y, width, height order, or in width, height, x, y order when
    // kParseSizeFirst is set; only the fields whose bit is in mask get a slot. For example, with
    // all four bits and size-first, the arguments 200, 100, 10, 20 give width 200, height 100, x
    // 10 and y 20.
    const int start = (mask & kParseSizeFirst) != 0 ? 2 : 0;
    for (int k = 0; k < 4; ++k) {
        const int i = (start + k) % 4;
        if ((mask & order[i]) != 0) slots[slotCount++] = fields[i];
    }
    int nextSlot = 0;
    bool parentGiven = false;
    bool captionGiven = false;
    // Anything the mask does not claim becomes an extra for the subclass. Without an extras vector
    // that is an argument error, and an eighth extra raises error 13.
    auto addExtra = [&](const CValue& v) {
        if (extras == nullptr) Raise(kErrArgumentType);
        if (extras->size() >= 7) Raise(kErrTooManyExtras);
        extras->push_back(&v);
    };
    for (int i = 0; i < x.ArgCount(); ++i) {
        const CValue& v = x.Arg(i);
        // Omitted arguments are skipped and take no slot, so the next integer fills the slot they
        // would have had.
        if (v.IsDefault()) continue;
        switch (v.Type()) {
            case VALUE_OBJECT: {
                CIBaseClassImpl* o = v.Object();
                // Only a Window object can be the parent, and a second one is an argument error;
                // other objects go to the extras.
                if ((mask & kParseParent) != 0 && o->ClassCode() == kClassWindow) {
                    if (parentGiven) Raise(kErrArgumentType);
                    parentGiven = true;
                    m_parent = static_cast<CIWindow*>(o);
                    m_parentRef.SetObject(o);
                    continue;
                }
                addExtra(v);
                continue;
            }
            case VALUE_STRING:
                // The first string becomes the caption, and later strings become extras.
                if ((mask & kParseCaption) != 0 && !captionGiven) {
                    captionGiven = true;
                    m_caption.assign(v.StringData(), v.StringLength());
                    m_hasCaption = true;
                    continue;
                }
                addExtra(v);
                continue;
            case VALUE_INTEGER:
            case VALUE_FLOAT: {
                // Floats are also read through GetInt, so a float can serve as an attribute code
                // or as a coordinate.
                const auto value = static_cast<uint32_t>(v.GetInt());
                const AttributeTable* table = nullptr;
                for (int t = 0; t < m_tableCount; ++t) {
                    // If two tables shared a tag, the later one would win.
                    if ((value & 0xFFF00000u) == m_tables[t].tag) table = &m_tables[t];
                }
                if (table != nullptr) {
                    // For example, 0xDEB10003 matches the child table, index 3 is within its 7
                    // entries, and group 1 ORs entry 3 into m_exStyle. Group 0 targets m_style,
                    // group 2 m_kind and group 3 m_extraStyle.
                    const uint32_t index = value & 0xFFFF;
                    if (index >= table->length) Raise(kErrArgumentType);
                    const uint32_t group = (value & 0xF0000) >> 16;
                    // Groups 0 and 1 share one mask bit, and groups above 3 are always refused,
                    // which keeps words[group] in range.
                    const bool accepted = group <= 1   ? (mask & kParseGroups01) != 0
                                          : group == 2 ? (mask & kParseGroup2) != 0
                                          : group == 3 ? (mask & kParseGroup3) != 0
                                                       : false;
                    if (!accepted) Raise(kErrArgumentType);
                    uint32_t* words[4] = {&m_style, &m_exStyle, &m_kind, &m_extraStyle};
                    *words[group] |= table->values[index];
                    continue;
                }
                // A number without a known tag is a coordinate while slots remain, and an extra
                // after that.
                if (nextSlot < slotCount) {
                    *slots[nextSlot++] = static_cast<int32_t>(value);
                    continue;
                }
                addExtra(v);
                continue;
            }
            default: addExtra(v); continue;
        }
    }
    // With no Window among the arguments, kParseCurrentWindowParent takes the interpreter's
    // current window, which must itself be a Window.
    if (!parentGiven && (mask & kParseCurrentWindowParent) != 0) {
        CIBaseClassImpl* current = x.CurrentWindow();
        if (current == nullptr || current->ClassCode() != kClassWindow) Raise(kErrNoCurrentWindow);
        m_parent = static_cast<CIWindow*>(current);
        m_parentRef.SetObject(current);
    }
}

// ---- deferred changes ----

void CIChildWindow::RequestShowCommand(int command) {
    // Commands outside 0..11 are ignored; only Redraw and ClearShowCommands read the flag array.
    if (command < 0 || command >= 12) return;
    m_showCommands[command] = true;
    m_pendingShow = true;
    RequestRedraw();
}

void CIChildWindow::ClearShowCommands(int from, int to) {
    // The range is clamped to 0..11, and m_pendingShow is recomputed so that it stays true only
    // while some command is still set.
    for (int c = std::max(0, from); c <= std::min(11, to); ++c) m_showCommands[c] = false;
    m_pendingShow = std::any_of(std::begin(m_showCommands), std::end(m_showCommands), [](bool b) { return b; });
}

void CIChildWindow::ApplyGeometryNow() {
    // Negative sizes are sent as 0, and ClientX and ClientY give the position.
    if (m_native) m_native->SetClientRect(ClientX(), ClientY(), std::max(0, m_width), std::max(0, m_height));
}

void CIChildWindow::Redraw() {
    if (m_native) {
        // Pending show commands run in index order, not in the order they were requested.
        for (int command = 0; command < 12; ++command) {
            if (m_showCommands[command]) m_native->Show(command);
        }
        // Z-order values 2 and 3 apply on their own. Values 0 and 1 (to front, to back) apply only
        // through the position flags, and only when kPosNoZOrder is clear.
        if (m_zOrder == 2 || m_zOrder == 3) m_native->SetZOrder(m_zOrder);
        if (m_posFlags != kPosNothing) {
            // Geometry is sent unless both moving and sizing are suppressed.
            if ((m_posFlags & (kPosNoMove | kPosNoSize)) != (kPosNoMove | kPosNoSize)) ApplyGeometryNow();
            if ((m_posFlags & kPosNoZOrder) == 0 && (m_zOrder == 0 || m_zOrder == 1)) m_native->SetZOrder(m_zOrder);
        }
        // The style is resent without kWsVisible, so a restyle does not change visibility;
        // visibility stays with the show commands.
        if (m_styleChanged) m_native->SetStyle(m_style & ~kWsVisible, m_exStyle);
    }
    // All pending state is cleared even when there is no native window.
    std::fill(std::begin(m_showCommands), std::end(m_showCommands), false);
    m_pendingShow = false;
    m_posFlags = kPosNothing;
    m_zOrder = -1;
    m_styleChanged = false;
}

// ---- the operations ----

void CIChildWindow::SetFontObject(CIBaseClassImpl* font) { CIFontContainer::SetFontObject(font); }

void CIChildWindow::ApplySize(int width, int height, bool now) {
    RequireWindow();
    // Negative sizes are stored as 0.
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    if (now) {
        ApplyGeometryNow();
        return;
    }
    // On the deferred path, a restore is queued ahead of the resize when the window is maximized.
    if (m_native && m_native->IsMaximized()) RequestShowCommand(kSwRestore);
    RequestSize();
}

int CIChildWindow::GetXMouseValue() {
    RequireWindow();
    int mx = 0, my = 0;
    // The native window reports both coordinates; only x is kept, and GetYMouseValue below keeps
    // only y.
    if (m_native) m_native->MousePosition(mx, my);
    return mx;
}

int CIChildWindow::GetYMouseValue() {
    RequireWindow();
    int mx = 0, my = 0;
    if (m_native) m_native->MousePosition(mx, my);
    return my;
}

int CIChildWindow::ClientToScreenX(int value) {
    RequireWindow();
    // Only x is converted: y goes in as 0 and is discarded. The Y versions below do the reverse.
    int px = value, py = 0;
    if (m_native) m_native->ClientToScreen(px, py);
    return px;
}

int CIChildWindow::ScreenToClientX(int value) {
    RequireWindow();
    int px = value, py = 0;
    if (m_native) m_native->ScreenToClient(px, py);
    return px;
}

int CIChildWindow::ClientToScreenY(int value) {
    RequireWindow();
    int px = 0, py = value;
    if (m_native) m_native->ClientToScreen(px, py);
    return py;
}

int CIChildWindow::ScreenToClientY(int value) {
    RequireWindow();
    int px = 0, py = value;
    if (m_native) m_native->ScreenToClient(px, py);
    return py;
}

uint32_t CIChildWindow::ColorFromArguments(uint32_t current) const {
    const CInterpretor& x = *m_interpreter;
    // Three or more arguments set red, green and blue, one byte each, with argument i going into
    // byte i (red lowest). For example, current 0x00AABBCC with the arguments 0x10, omitted, 0x30
    // gives 0x0030BB10.
    if (x.ArgCount() >= 3) {
        // Red, green and blue; an absent one keeps its value.
        uint32_t c = current;
        for (int i = 0; i < 3; ++i) {
            if (x.ArgIsDefault(i)) continue;
            const uint32_t component = static_cast<uint32_t>(x.ArgInt(i)) & 0xFF;
            c = (c & ~(0xFFu << (8 * i))) | (component << (8 * i));
        }
        return c;
    }
    // A single argument is a packed colour: only its low 24 bits are kept, and they pass through
    // SwapRedBlue. GetColor and GetBackColor pass the stored value through the same function.
    if (x.ArgIsDefault(0)) return current;
    return SwapRedBlue(static_cast<uint32_t>(x.ArgInt(0)) & 0xFFFFFF);
}

// ---- the common members ----

void CIChildWindow::InvokeCommon(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // An omitted or zero flag argument selects the deferred path of a member.
    auto absentOrZero = [&](int i) { return x.ArgIsDefault(i) || x.ArgInt(i) == 0; };
    switch (member) {
        case kChildGetX: ResultInt(x, GetXValue()); return;
        case kChildGetY: ResultInt(x, GetYValue()); return;
        case kChildGetWidth: ResultInt(x, GetWidthValue()); return;
        case kChildGetHeight: ResultInt(x, GetHeightValue()); return;
        case kChildShow: {
            RequireWindow();
            // A deferred show cancels a pending hide. An argument of 1 shows the window at once,
            // and any other non-zero value raises.
            if (absentOrZero(0)) {
                ClearShowCommands(kSwHide, kSwHide);
                RequestShowCommand(kSwShow);
                return;
            }
            if (x.ArgInt(0) != 1) Raise(kErrArgumentType);
            if (m_native) m_native->Show(kSwShow);
            RequestRedraw();
            return;
        }
        case kChildHide:
            RequireWindow();
            if (absentOrZero(0)) {
                // A show asked for earlier in the same batch does not win over the hide.
                ClearShowCommands(1, 11);
                RequestShowCommand(kSwHide);
                return;
            }
            if (m_native) m_native->Show(kSwHide);
            return;
        case kChildIsVisible: ResultInt(x, m_native && m_native->IsVisible() ? 1 : 0); return;
        case kChildSetPosition: {
            RequireWindow();
            // Omitted coordinates keep their values. A non-zero third argument moves the window
            // now; otherwise the move waits for Redraw.
            if (!x.ArgIsDefault(0)) m_x = x.ArgInt(0);
            if (!x.ArgIsDefault(1)) m_y = x.ArgInt(1);
            if (!absentOrZero(2)) {
                ApplyGeometryNow();
            } else {
                RequestMove();
            }
            return;
        }
        case kChildSetSize:
            // An omitted width or height keeps the current value, and ApplySize raises when no
            // window exists.
            ApplySize(x.ArgIsDefault(0) ? m_width : x.ArgInt(0), x.ArgIsDefault(1) ? m_height : x.ArgInt(1),
                      !absentOrZero(2));
            return;
        case kChildToBack: RequireWindow(); RequestZOrder(1); return;
        case kChildToFront: RequireWindow(); RequestZOrder(0); return;
        case kChildSetTopMost:
            RequireWindow();
            // Only a window without a parent can be made topmost; for any other window the call
            // does nothing.
            if (m_parent == nullptr) RequestZOrder(2);
            return;
        case kChildEnable:
        case kChildDisable: {
            RequireWindow();
            const bool enable = member == kChildEnable;
            // The disabled bit is also kept in m_style, so HasAttribute and later style updates
            // agree with the native state.
            m_style = enable ? (m_style & ~kWsDisabled) : (m_style | kWsDisabled);
            if (m_native) m_native->SetEnabled(enable);
            return;
        }
        case kChildIsEnabled: ResultInt(x, m_native && m_native->IsEnabled() ? 1 : 0); return;
        case kChildSetText:
            RequireWindow();
            // An omitted text leaves the caption unchanged.
            if (x.ArgCount() == 0 || x.ArgIsDefault(0)) return;
            m_caption = x.ArgText(0);
            m_hasCaption = true;
            if (m_native) m_native->SetTitle(m_caption);
            return;
        // The text is read from the native window when there is one, otherwise from the stored
        // caption.
        case kChildGetText: ResultText(x, m_native ? m_native->Title() : m_caption); return;
        case kChildGetXMouse: ResultInt(x, GetXMouseValue()); return;
        case kChildGetYMouse: ResultInt(x, GetYMouseValue()); return;
        case kChildSetColor:
            // The current colour is the starting point, so omitted components keep their values.
            SetTextColorValue(ColorFromArguments(m_textColor));
            RequestRedraw();
            return;
        case kChildSetBackColor:
            SetBackColorValue(ColorFromArguments(m_backColor));
            RequestRedraw();
            return;
        case kChildGetColor: ResultInt(x, static_cast<int32_t>(SwapRedBlue(m_textColor))); return;
        case kChildGetBackColor: ResultInt(x, static_cast<int32_t>(SwapRedBlue(m_backColor))); return;
        case kChildSetFont:
            // Nothing changes when the arguments give no font.
            if (CIBaseClassImpl* font = CIFont::FromArguments(x)) SetFontObject(font);
            return;
        case kChildGetFont: x.Result().SetObject(FontObject()); return;
        case kChildGetParentWindow: x.Result().SetObject(m_parentRef.Object()); return;
        case kChildHasAttribute: {
            const auto value = static_cast<uint32_t>(x.ArgInt(0));
            // Codes are decoded with the same tag, index and group rules as in ParseArguments, but
            // an unknown or out-of-range code answers 0 instead of raising. The answer is 1 only
            // when every bit of a non-zero entry is set in the chosen word.
            const uint32_t group = (value & 0xF0000) >> 16;
            const uint32_t words[4] = {m_style, m_exStyle, m_kind, m_extraStyle};
            for (int t = 0; t < m_tableCount; ++t) {
                const AttributeTable& table = m_tables[t];
                if ((value & 0xFFF00000u) != table.tag || (value & 0xFFFF) >= table.length || group > 3) continue;
                const uint32_t bits = table.values[value & 0xFFFF];
                ResultInt(x, bits != 0 && (words[group] & bits) == bits ? 1 : 0);
                return;
            }
            ResultInt(x, 0);
            return;
        }
        case kChildSetPrivateData: m_privateData.Assign(x.Arg(0)); return;
        case kChildGetPrivateData: x.Result().CopyFrom(m_privateData); return;
        case kChildGetXScreen:
        case kChildGetYScreen:
        case kChildGetXWindow:
        case kChildGetYWindow: {
            // The coordinate is required, and the conversions also raise when the window is gone.
            if (x.ArgIsDefault(0)) Raise(kErrArgumentType);
            const int v = x.ArgInt(0);
            const int r = member == kChildGetXScreen   ? ClientToScreenX(v)
                          : member == kChildGetYScreen ? ClientToScreenY(v)
                          : member == kChildGetXWindow ? ScreenToClientX(v)
                                                       : ScreenToClientY(v);
            ResultInt(x, r);
            return;
        }
        case kChildSetFocus:
            RequireWindow();
            if (m_native) m_native->SetFocus();
            return;
        case kChildHasFocus: ResultInt(x, m_native && m_native->HasFocus() ? 1 : 0); return;
        case kChildOnKeyDown: m_onKeyDown = x.TakeHandlerAssignment(); return;
        case kChildOnKeyUp: m_onKeyUp = x.TakeHandlerAssignment(); return;
        default: return;
    }
}

}  // namespace kestrel
