// Display: the singleton of the screen (class code 57): the mouse cursor on the screen, the
// display interfaces with their devices, drivers and screen modes, and vertical sync. This
// runtime draws every picture in software and presents it through the window system; that is
// the one interface it has (SOFTWARE).
#pragma once
#include <cstdint>

#include "lang/object.h"

namespace kestrel {

class CIDisplay final : public CIBaseClassImpl {
public:
    CIDisplay(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }

private:
    // The descriptor index (0 DIRECT3D, 1 SOFTWARE_DIRECTDRAW, 2 OPENGL, 3 SOFTWARE) of an
    // interface argument (absent: the one in use); -1 for a value that names none.
    int InterfaceArgument(int i) const;
    void ShowCursor(bool show);

    int m_interface = 3;  // SOFTWARE
};

}  // namespace kestrel
