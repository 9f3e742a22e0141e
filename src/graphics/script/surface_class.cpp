/*
 * Creates and holds a scripted drawing surface bound to an interpreter. CreateForWindow looks up
 * the surface class descriptor, builds the object, gives it pixels and only then registers it.
 * When the descriptor is missing or the pixels cannot be made, it raises instead, and in the
 * second case it first destroys the half-built object. RequestRefresh sets the refresh flag and
 * Refresh clears it, while the colour setters store BGR values as given.
 */
#include "graphics/script/surface_class.h"

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "graphics/script/tagged_text.h"
#include "lang/interpreter.h"
#include "platform/platform.h"
#include "platform/text_renderer.h"

namespace kestrel {

CISurface::CISurface(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d), CIFontContainer(x), CIRefresh(x) {}

CISurface::~CISurface() = default;

CISurface* CISurface::CreateForWindow(CInterpretor& x, int width, int height, int depth, uint32_t flags) {
    ClassDescriptor* d = x.Descriptor(kClassSurface);
    if (d == nullptr) Raise(9);
    auto* s = new CISurface(x, *d);
    if (!s->CreatePixels(width, height, depth, flags, true)) {
        s->Destroy(0);
        Raise(9);
    }
    s->Register();
    return s;
}

void CISurface::AttachOwner(ISurfaceOwner* owner) { m_owner = owner; }
void CISurface::DetachOwner() { m_owner = nullptr; }
void CISurface::ResizeForWindow(int, int) {}
void CISurface::SetPenColorValue(uint32_t bgr) { m_penColor = bgr; }
void CISurface::SetBackgroundColorValue(uint32_t bgr) { m_backgroundColor = bgr; }
void CISurface::FillWithBackground() {}
void CISurface::PaintAll() {}
void CISurface::SetFontFromOwner(CIBaseClassImpl* font) { SetFontObject(font); }
void CISurface::Construct() { Register(); }
void CISurface::Invoke(uint32_t) {}
void CISurface::Destroy(uint32_t flags) { CIBaseClassImpl::Destroy(flags); }
void CISurface::Refresh() { m_refreshRequested = false; }
void CISurface::Redraw() {}
void CISurface::AddDirtyRect(int, int, int, int) {}
void CISurface::Announce(int, int, int, int) {}
void CISurface::RequestRefresh() { m_refreshRequested = true; }

bool CISurface::CreatePixels(int width, int height, int depth, uint32_t, bool) {
    // A depth of 0 stands for the interpreter's screen depth. Width, height and depth are then
    // read back from the bitmap rather than taken from the arguments, so the fields describe what
    // was actually made.
    m_pixels.Create(depth == 0 ? m_interpreter->ScreenDepth() : depth, width, height);
    m_width = m_pixels->Width();
    m_height = m_pixels->Height();
    m_depth = m_pixels->Depth();
    return !m_pixels.IsEmpty();
}

}  // namespace kestrel
