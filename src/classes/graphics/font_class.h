// Font: the script's description of a typeface (face, height, weight, style) and the font the
// platform's text renderer makes from it. Surfaces and controls draw with the Font their font
// container holds; the interpreter's two shared fonts (the default Arial 16 and the system's GUI
// font) are Font objects too.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "classes/core/mixins.h"
#include "lang/object.h"
#include "graphics/font.h"

namespace kestrel {

class ITextRenderer;

// The renderer that draws and measures text for an interpreter: the window system's, or a null
// renderer of fixed metrics kept for runs without windows.
ITextRenderer& TextRendererOf(CInterpretor& x);

// What the system's GUI font is described as (the face the renderer maps to its UI font).
FontDescription GuiFontDescription();

class CIFont final : public CIBaseClassImpl, public IFontObject {
public:
    CIFont(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CIFont() override;

    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;
    // Makes the renderer's font from the description, then the base registration.
    uint32_t Register() override;
    void MakeGuiFont() override;

    const FontDescription& Description() const { return m_description; }
    // Copies a whole description (a font dialog's result) and makes the font again.
    void SetDescription(const FontDescription& description);
    // The face (cut to 31 characters) and a positive height; registers the font.
    void SetFaceAndHeight(std::string_view face, int height);
    // The renderer's font (made when first needed).
    const IFont& RendererFont();
    // The extent of a text as controls and surfaces measure it: the renderer's extent scaled by
    // the device's logical resolution over 72 (96 dots per inch here).
    void Measure(std::string_view text, int& width, int& height);

    // The font the SetFont members of surfaces and controls make from arguments 0 and 1: a Font
    // object as it is, else a new Font of that face (Arial) and height (16).
    static CIFont* FromArguments(CInterpretor& x);
    // A new, registered Font with the defaults (null when the program has no Font class).
    static CIFont* MakeDefault(CInterpretor& x);

private:
    void MakeRendererFont();
    void ApplyArgument(const CValue& v);

    FontDescription m_description;
    std::unique_ptr<IFont> m_font;
    bool m_ownsFont = false;
};

// A face name as a logical font keeps it: at most 31 characters.
std::string FaceName(std::string_view face);

}  // namespace kestrel
