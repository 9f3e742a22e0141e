// The text renderer the raster library calls to draw text into a bitmap: the window back end
// supplies one with real fonts; headless runs and tests use the null renderer, which draws
// nothing.
#pragma once
#include <cstdint>
#include <string_view>

#include "graphics/rect.h"

namespace kestrel {

class cBitmap;
class IFont;  // a font of the platform's text renderer

// How a run of text is drawn: colour 0x00BBGGRR, font (null: the renderer's default), draw
// mode and parameter as for blits, and anti-aliasing.
struct cTextStyle {
    uint32_t color = 0;
    const IFont* font = nullptr;
    int mode = 0;
    uint32_t parameter = 0;
    bool antiAlias = false;
    bool transparent = true;
};

class ITextRenderer {
public:
    virtual ~ITextRenderer() = default;
    // Draws a single line of text with its top-left corner at (x, y); the width drawn.
    virtual int DrawTextRun(cBitmap& target, std::string_view text, int x, int y, const cTextStyle& style) = 0;
    // The rectangle text formatter: `format` holds the formatting flags (alignment, word
    // breaks, clipping, measuring only); `rect` may be updated to the rectangle used. The
    // result is the height of the text drawn.
    virtual int DrawFormattedText(cBitmap& target, std::string_view text, cRect& rect, uint32_t format,
                                  const cTextStyle& style, uint32_t value) = 0;
};

// Draws nothing and measures nothing: text in headless runs.
class NullTextRenderer final : public ITextRenderer {
public:
    int DrawTextRun(cBitmap&, std::string_view, int, int, const cTextStyle&) override { return 0; }
    int DrawFormattedText(cBitmap&, std::string_view, cRect&, uint32_t, const cTextStyle&, uint32_t) override {
        return 0;
    }
};

}  // namespace kestrel
