// CIMediaView: what Animation and Video share on top of the child-window base: a picture of
// their own (a 32-bit frame bitmap) shown either in a window of the host (a child of the parent
// Window, or a top-level window without one) or copied into a target Surface, which the object
// then depends on.
#pragma once
#include <vector>

#include "classes/graphics/surface_class.h"
#include "classes/windows/child_window.h"
#include "graphics/bitmap_ref.h"
#include "platform/window_system.h"

namespace kestrel {

class CIMediaView : public CIChildWindow, public IWindowListener {
public:
    CIMediaView(CInterpretor& x, ClassDescriptor& d) : CIChildWindow(x, d) {}

    bool DependsOn(CIBaseClassImpl* object) override;
    void Destroy(uint32_t flags) override;
    bool OnWindowEvent(INativeWindow& window, const WindowEvent& event) override;

protected:
    // Parses the common arguments (x and y defaulting to `defaultXY`); extras go to the list.
    // With `numbers`, every number whose high half is the option tag 0xABCD goes there, wherever
    // it stands, and never takes the place of x, y, width or height; so do numbers beyond those
    // four (the caller checks them). Without it the common parser's rule holds: the first four
    // numbers are the place and size, the others extras.
    void ParseViewArguments(int defaultXY, std::vector<const CValue*>& extras,
                            std::vector<uint32_t>* numbers = nullptr);
    void SetTarget(CISurface* surface);
    CISurface* Target() const { return static_cast<CISurface*>(m_targetRef.Object()); }
    bool SurfaceMode() const { return m_surfaceMode; }
    // Makes the host window (child of the parent, or top-level) at the stored place and size.
    void CreateWindowView(bool topLevel);
    // Shows the frame bitmap: copied into the target surface's top-left corner (limited to its
    // size), or presented in the window.
    void ShowPicture();
    // Invokes a common member, the window ones only when there is a window.
    void InvokeCommonMember(uint32_t member);

    cBitmapRef m_picture;  // 32-bit

private:
    void RouteTaggedNumbers(std::vector<const CValue*>& extras, std::vector<uint32_t>& numbers);

    CValue m_targetRef;
    bool m_surfaceMode = false;
    bool m_ownWindow = false;
};

}  // namespace kestrel
