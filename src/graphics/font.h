// Fonts of the platform's text renderer: a description in the logical-font form scripts and
// Font objects use, and the font the renderer makes from it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// A logical font. The height is a character height in pixels when negative (the form Font
// objects store), a cell height when positive; the face holds at most 31 characters.
struct FontDescription {
    int32_t height = -16;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 1;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 3;
    uint8_t pitchAndFamily = 2;
    std::string face = "Arial";

    bool operator==(const FontDescription&) const = default;
};

// What tagged text needs to know of a font. The sub- and superscript values are those of the
// font's outline metrics; `hasOutlineMetrics` is false when the renderer cannot give them.
struct FontMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    bool hasOutlineMetrics = false;
    int subscriptHeight = 0;
    int subscriptOffset = 0;    // downwards
    int superscriptHeight = 0;
    int superscriptOffset = 0;  // upwards
};

// A font made by the text renderer. Texts are bytes in the Windows Latin-1 code page.
class IFont {
public:
    virtual ~IFont() = default;
    virtual const FontDescription& Description() const = 0;
    virtual FontMetrics Metrics() const = 0;
    // The extent of a single line of text: its advance width and the font's height.
    virtual void Measure(std::string_view text, int& width, int& height) const = 0;
};

}  // namespace kestrel
