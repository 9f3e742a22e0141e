// CIControl: what every control class shares on top of the child-window base: creation from
// the common arguments (defaults, automatic size, the class's style constants), the native
// control behind the platform's interface, colours and fonts handed to it, the key events and
// the notifications that arrive from it, and the place of the control in its window's child list.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "classes/core/class_util.h"
#include "classes/windows/child_window.h"
#include "classes/windows/control_members.h"
#include "platform/native_controls.h"

namespace kestrel {

// What a control class is made of.
struct ControlTraits {
    ControlKind kind;
    uint32_t style;        // the class's base style (WS_CHILD and WS_VISIBLE are added)
    uint32_t exStyle;
    const uint32_t* table;  // the class's own style constants by index (tag 0xAAD0), or null
    uint32_t tableLength;
    int width;              // default size (the size of an automatic-size class without caption)
    int height;
    bool autoSize;          // sized to its caption when no size is given
    bool caption;           // a string argument is the caption
};

class CIControl : public CIChildWindow, public IWindowListener {
public:
    CIControl(CInterpretor& x, ClassDescriptor& d, const ControlTraits& traits);
    ~CIControl() override;

    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;

    bool OnWindowEvent(INativeWindow& window, const WindowEvent& event) override;

    void SetTextColorValue(uint32_t bgr) override;
    void SetBackColorValue(uint32_t bgr) override;
    void SetFontObject(CIBaseClassImpl* font) override;

    INativeControl* Control() const { return static_cast<INativeControl*>(Native()); }
    ControlKind Kind() const { return m_traits.kind; }
    // Style bits given before the control is made (a window's vertical bar).
    void AddStyle(uint32_t bits) { m_style |= bits; }

    // Makes the native control now, for a control placed by the program rather than by New (a
    // window's own scroll bars): the fields must be set.
    void CreateForWindow(CIWindow& window, bool windowBar);

protected:
    // The arguments the common parser could not place (at most 7): error 14 unless the class
    // takes them.
    virtual void TakeExtras(const std::vector<const CValue*>& extras);
    // The class's own members (from 0x26).
    virtual void InvokeOwn(uint32_t member) = 0;
    // A notification of the native control.
    virtual void OnNotify(ControlNotify code, const WindowEvent& event);
    // Called once the native control exists (initial state of the class).
    virtual void Created() {}

    // Posts an event to a handler with the control first (coalesced, as controls do).
    void Post(FunctionInfo* handler, std::initializer_list<CValue> args = {});
    // The native control; error 112 when the window is gone.
    INativeControl& RequireControl();
    CInterpretor& X() const { return *m_interpreter; }

    static CValue Int(int32_t v) {
        CValue c;
        c.SetInt(v);
        return c;
    }
    static CValue Text(std::string_view s) {
        CValue c;
        c.SetString(s);
        return c;
    }

    ControlTraits m_traits;
    bool m_colorsSet = false;

private:
    void CreateNative(bool windowBar);
    void AutoSize();
    void ApplyFont();
};

// A scroll bar object for a window's own bar, along its right (vertical) or bottom edge.
CIBaseClassImpl* CreateWindowScrollBar(CInterpretor& x, CIWindow& window, bool vertical);

// Two texts compared as the list controls compare them: without regard to case.
int CompareItemText(std::string_view a, std::string_view b);
bool StartsWithItemText(std::string_view text, std::string_view prefix);

}  // namespace kestrel
