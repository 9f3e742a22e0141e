// Brushes that paint shapes and lines: one colour, or a two-colour gradient laid out in bands.
// A colour of 0 is stored as 0x000008 so that painting black never gives the transparent value.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/rect.h"

namespace kestrel {

class cBrush {
public:
    virtual ~cBrush() = default;
    // Colours (0x00BBGGRR) of `count` pixels of row y from column x, for a shape whose bounding
    // rectangle is `extent`.
    virtual void RowColors(const cRect& extent, int y, int x, int count, bool transparent, uint32_t* out) const = 0;
    // Paints a rectangle with the brush through a draw mode.
    virtual void PaintRect(cBitmap& bitmap, const cRect& rect, bool transparent, int mode, uint32_t parameter) const;

    static uint32_t VisibleColor(uint32_t color) { return (color & 0xFFFFFF) == 0 ? 0x000008 : color & 0xFFFFFF; }
};

class cSolidBrush final : public cBrush {
public:
    explicit cSolidBrush(uint32_t color) : m_color(VisibleColor(color)) {}
    uint32_t Color() const { return m_color; }
    void SetColor(uint32_t color) { m_color = VisibleColor(color); }
    void RowColors(const cRect& extent, int y, int x, int count, bool transparent, uint32_t* out) const override;

private:
    uint32_t m_color;
};

// Gradient directions: bands run across x from the left edge (0), down from the top (1), from
// the right edge (2) or up from the bottom (3); other values act as 0.
class cGradientBrush final : public cBrush {
public:
    cGradientBrush() : cGradientBrush(0xFFFFFF, 0, 0) {}
    cGradientBrush(uint32_t first, uint32_t second, int direction)
        : m_first(VisibleColor(first)), m_second(VisibleColor(second)), m_direction(direction) {}

    uint32_t First() const { return m_first; }
    uint32_t Second() const { return m_second; }
    int Direction() const { return m_direction; }
    void SetColors(uint32_t first, uint32_t second) {
        m_first = VisibleColor(first);
        m_second = VisibleColor(second);
    }
    void SetDirection(int direction) { m_direction = direction; }

    // The number of bands: the largest channel difference, at least 1.
    int BandCount() const;
    // The colour of band i (1 to BandCount()).
    uint32_t BandColor(int band, bool transparent) const;
    void RowColors(const cRect& extent, int y, int x, int count, bool transparent, uint32_t* out) const override;

private:
    int BandAt(int position, int extent) const;

    uint32_t m_first;
    uint32_t m_second;
    int m_direction;
};

}  // namespace kestrel
