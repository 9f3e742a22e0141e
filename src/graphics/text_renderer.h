// The text renderer the raster library calls to draw text into a bitmap: the window back end
// supplies one with real fonts; headless runs and tests use the null renderer, which draws
// nothing.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "graphics/rect.h"
#include "graphics/font.h"
#include "graphics/text_format.h"

namespace kestrel {

class cBitmap;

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
    // A font for the description (the renderer picks the closest face it has); never null.
    virtual std::unique_ptr<IFont> MakeFont(const FontDescription& description) = 0;
    // Draws a single line of text with its top-left corner at (x, y); the width drawn.
    virtual int DrawTextRun(cBitmap& target, std::string_view text, int x, int y, const cTextStyle& style) = 0;
    // The rectangle text formatter: `format` holds the formatting flags (alignment, word
    // breaks, clipping, measuring only); `rect` may be updated to the rectangle used. The
    // result is the height of the text drawn.
    virtual int DrawFormattedText(cBitmap& target, std::string_view text, cRect& rect, uint32_t format,
                                  const cTextStyle& style, uint32_t value) = 0;
};

// A font of fixed metrics for the null renderer: every byte is half the height wide.
class FixedMetricsFont final : public IFont {
public:
    explicit FixedMetricsFont(FontDescription description) : m_description(std::move(description)) {}
    const FontDescription& Description() const override { return m_description; }
    FontMetrics Metrics() const override {
        const int h = Height();
        FontMetrics m;
        m.height = h;
        m.ascent = h - h / 5;
        m.descent = h / 5;
        m.hasOutlineMetrics = true;
        m.subscriptHeight = h * 3 / 5;
        m.subscriptOffset = h / 7;
        m.superscriptHeight = h * 3 / 5;
        m.superscriptOffset = h * 2 / 5;
        return m;
    }
    void Measure(std::string_view text, int& width, int& height) const override {
        height = Height();
        width = static_cast<int>(text.size()) * std::max(1, height / 2);
    }

private:
    int Height() const {
        const int h = std::abs(m_description.height);
        return h == 0 ? 16 : h;
    }
    FontDescription m_description;
};

// Draws nothing; measures with fixed metrics: text in runs without a window back end. The
// formatter computes rectangles (kDtCalcRect) as a real renderer would, with those metrics.
class NullTextRenderer final : public ITextRenderer {
public:
    std::unique_ptr<IFont> MakeFont(const FontDescription& description) override {
        return std::make_unique<FixedMetricsFont>(description);
    }
    int DrawTextRun(cBitmap&, std::string_view, int, int, const cTextStyle&) override { return 0; }
    int DrawFormattedText(cBitmap&, std::string_view text, cRect& rect, uint32_t format, const cTextStyle& style,
                          uint32_t) override {
        if (!(format & kDtCalcRect)) return 0;  // nothing is drawn
        const FixedMetricsFont fallback{FontDescription{}};
        const IFont& font = style.font != nullptr ? *style.font : fallback;
        const FormattedText layout = LayoutFormattedText(text, rect, format, font);
        rect = layout.bounds;
        return layout.height;
    }
};

}  // namespace kestrel
