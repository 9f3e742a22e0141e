// The mix-ins that visual classes add to CIBaseClassImpl: the redraw request (CIRefresh), the
// font a visual object draws text with (CIFontContainer) and the hook for raw window messages
// (CIBaseMessages).
#pragma once
#include <cstdint>
#include <vector>

#include "lang/interpreter.h"
#include "lang/value.h"

namespace kestrel {

// A redraw request. Construction enters the object in the interpreter's refresh list (at the
// head or the tail) with its flag and the interpreter's refresh-pending flag set; the run loop
// then calls Redraw() of every object whose flag is set.
class CIRefresh : public IRefresh {
public:
    explicit CIRefresh(CInterpretor& interpreter, bool atHead = false);
    ~CIRefresh() override;
    CIRefresh(const CIRefresh&) = delete;
    CIRefresh& operator=(const CIRefresh&) = delete;

    void ClearRefresh() { m_needsRefresh = false; }
    // Sets the flag and the interpreter's refresh-pending flag; returns 1.
    int RequestRedraw();
    bool NeedsRefresh() const { return m_needsRefresh; }

    // The run loop's side: the flag is cleared, then the class redraws.
    bool WantsRefresh() override { return m_needsRefresh; }
    void Refresh() override {
        m_needsRefresh = false;
        Redraw();
    }

protected:
    virtual void Redraw() = 0;

private:
    CInterpretor& m_refreshOwner;
    bool m_needsRefresh = true;
};

// What a Font object offers the shared-font machinery (the Font class implements it).
class IFontObject {
public:
    virtual ~IFontObject() = default;
    // Turns a new, unregistered font into the system's GUI font and registers it.
    virtual void MakeGuiFont() = 0;
};

// The font a visual object draws text with. A container starts with the interpreter's default
// font (made on first need) and keeps a reference on its font; when a font is deleted, every
// container holding it receives the default font instead.
class CIFontContainer {
public:
    explicit CIFontContainer(CInterpretor& interpreter);
    virtual ~CIFontContainer();
    CIFontContainer(const CIFontContainer&) = delete;
    CIFontContainer& operator=(const CIFontContainer&) = delete;

    // The font object, or null when the program has no Font class.
    CIBaseClassImpl* FontObject() const { return m_font.Object(); }
    void SetFontObject(CIBaseClassImpl* font);
    // Switches to the system's GUI font (controls start with it).
    void UseGuiFont();
    // A font is being deleted: a container holding it takes the default font.
    virtual void FontDeleted(CIBaseClassImpl* font);

    // The interpreter's shared fonts, made when first asked for (null without a Font class).
    static CIBaseClassImpl* DefaultFont(CInterpretor& interpreter);
    static CIBaseClassImpl* GuiFont(CInterpretor& interpreter);
    // Called by the Font class when a font is deleted: every container holding it moves to the
    // default font.
    static void NotifyFontDeleted(CInterpretor& interpreter, CIBaseClassImpl* font);

protected:
    CInterpretor& m_fontOwner;

private:
    CValue m_font;  // the reference on the font
};

// A hook for raw window messages: construction appends the object to the interpreter's list of
// hooks, which the window back end offers every message.
class CIBaseMessages {
public:
    explicit CIBaseMessages(CInterpretor& interpreter);
    virtual ~CIBaseMessages();
    CIBaseMessages(const CIBaseMessages&) = delete;
    CIBaseMessages& operator=(const CIBaseMessages&) = delete;

    // A message of a window: its code and two parameters; true when the hook handled it.
    virtual bool HandleMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The hooks of an interpreter, in the order they were made.
    static const std::vector<CIBaseMessages*>& Hooks(CInterpretor& interpreter);

private:
    CInterpretor& m_hookOwner;
};

}  // namespace kestrel
