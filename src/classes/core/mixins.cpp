/*
 * Keeps, per interpreter, the lists and shared fonts that the visual mix-ins use, in one
 * MixinState stored as an interpreter extension and made on first use. Font containers and message
 * hooks enlist themselves on construction and remove themselves on destruction. Redraw objects
 * enter the interpreter's own refresh list instead. The default and GUI fonts are made lazily
 * through the program's Font class, and a deleted font is swapped for the default font in every
 * container that holds it.
 */
#include "classes/core/mixins.h"

#include <algorithm>
#include <memory>

#include "classes/core/class_registry.h"

namespace kestrel {

namespace {

// What the mix-ins keep per interpreter.
struct MixinState {
    std::vector<CIFontContainer*> containers;
    std::vector<CIBaseMessages*> hooks;
    CValue defaultFont;
    CValue guiFont;
};

// Looks the state up under a fixed extension name and creates it on first call; the interpreter
// owns it through the unique_ptr, and the raw pointer is taken before the move.
MixinState& State(CInterpretor& x) {
    static const std::string kName = "visual mix-ins";
    if (auto* state = static_cast<MixinState*>(x.Extension(kName))) return *state;
    auto made = std::make_unique<MixinState>();
    MixinState* state = made.get();
    x.SetExtension(kName, std::move(made));
    return *state;
}

// A new Font object (registered), or null when the program has no Font class.
CIBaseClassImpl* MakeFont(CInterpretor& x, bool gui) {
    ClassDescriptor* d = x.Descriptor(kClassFont);
    if (d == nullptr || d->create == nullptr) return nullptr;
    CIBaseClassImpl* font = d->create(x, *d);
    auto* fontObject = dynamic_cast<IFontObject*>(font);
    // A GUI font goes through MakeGuiFont, which registers it itself; a plain font, or a Font
    // class without IFontObject, is only registered.
    if (gui && fontObject != nullptr) {
        fontObject->MakeGuiFont();
    } else {
        font->Register();
    }
    return font;
}

}  // namespace

// ---- CIRefresh ----

CIRefresh::CIRefresh(CInterpretor& interpreter, bool atHead) : m_refreshOwner(interpreter) {
    interpreter.AddRefresh(this, atHead);
    // The flag starts set, so the first refresh pass draws the new object.
    interpreter.RequestRefresh();
}

CIRefresh::~CIRefresh() { m_refreshOwner.RemoveRefresh(this); }

int CIRefresh::RequestRedraw() {
    m_needsRefresh = true;
    m_refreshOwner.RequestRefresh();
    return 1;
}

// ---- CIFontContainer ----

CIFontContainer::CIFontContainer(CInterpretor& interpreter) : m_fontOwner(interpreter) {
    // The default font is taken before the container enlists, so NotifyFontDeleted never sees a
    // container without a font.
    m_font.SetObject(DefaultFont(interpreter));
    State(interpreter).containers.push_back(this);
}

CIFontContainer::~CIFontContainer() {
    auto& containers = State(m_fontOwner).containers;
    // Erase-remove drops every entry of this container.
    containers.erase(std::remove(containers.begin(), containers.end(), this), containers.end());
}

void CIFontContainer::SetFontObject(CIBaseClassImpl* font) { m_font.SetObject(font); }

void CIFontContainer::UseGuiFont() { m_font.SetObject(GuiFont(m_fontOwner)); }

void CIFontContainer::FontDeleted(CIBaseClassImpl* font) {
    if (m_font.Object() == font) m_font.SetObject(DefaultFont(m_fontOwner));
}

CIBaseClassImpl* CIFontContainer::DefaultFont(CInterpretor& interpreter) {
    MixinState& state = State(interpreter);
    // The shared fonts are objects of the run: made again after a restart.
    if (state.defaultFont.Object() == nullptr) state.defaultFont.SetObject(MakeFont(interpreter, false));
    return state.defaultFont.Object();
}

CIBaseClassImpl* CIFontContainer::GuiFont(CInterpretor& interpreter) {
    MixinState& state = State(interpreter);
    if (state.guiFont.Object() == nullptr) state.guiFont.SetObject(MakeFont(interpreter, true));
    return state.guiFont.Object();
}

void CIFontContainer::NotifyFontDeleted(CInterpretor& interpreter, CIBaseClassImpl* font) {
    MixinState& state = State(interpreter);
    if (font == state.defaultFont.Object()) return;  // the default font is never replaced
    // A container may go away while another takes the default font: walk a copy.
    const std::vector<CIFontContainer*> containers = state.containers;
    for (CIFontContainer* c : containers) c->FontDeleted(font);
}

// ---- CIBaseMessages ----

CIBaseMessages::CIBaseMessages(CInterpretor& interpreter) : m_hookOwner(interpreter) {
    State(interpreter).hooks.push_back(this);
}

CIBaseMessages::~CIBaseMessages() {
    auto& hooks = State(m_hookOwner).hooks;
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
}

bool CIBaseMessages::HandleMessage(void*, uint32_t, uintptr_t, intptr_t) { return false; }

const std::vector<CIBaseMessages*>& CIBaseMessages::Hooks(CInterpretor& interpreter) { return State(interpreter).hooks; }

}  // namespace kestrel
