// Rasterising shapes: a shape gives the horizontal intervals it covers on any line; the
// rasteriser turns them into a coverage mask (one byte per pixel, 255 = fully covered, with
// anti-aliasing from four sub-rows and exact horizontal coverage), and the painter lays a
// colour or a brush through a draw mode onto the covered pixels, each pixel once.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/rect.h"

namespace kestrel {

class cBrush;

struct cInterval {
    double a;  // first x covered
    double b;  // first x no longer covered
};

// Intervals covered on the horizontal line at height y (pixel centres sit at .5).
using cSpanSource = std::function<void(double y, std::vector<cInterval>& out)>;

class cCoverage {
public:
    cRect box;                   // pixels the mask covers (inside the clip)
    std::vector<uint8_t> alpha;  // box.w × box.h

    static cCoverage Solid(const cRect& box);
    // Rasterises a shape whose pixels lie within `bounds`, limited to `clip`.
    static cCoverage Rasterize(const cRect& bounds, const cRect& clip, bool antiAlias, const cSpanSource& shape);
    uint8_t* Row(int y) { return alpha.data() + static_cast<size_t>(y - box.y) * box.w; }
    // Takes away what another mask covers (the inside of a shape under its outline).
    void Subtract(const cCoverage& other);
    // Marks single pixels (thin lines drawn without anti-aliasing).
    void Set(int x, int y);
};

// Span sources of the basic shapes, in pixel units.
namespace shapes {
cSpanSource Rectangle(double x, double y, double w, double h);
cSpanSource Ellipse(double x, double y, double w, double h);
// Even-odd filling of a closed polygon.
cSpanSource Polygon(std::vector<std::pair<double, double>> points);
cSpanSource Disc(double cx, double cy, double radius);
// What `outer` covers and `inner` does not.
cSpanSource Difference(cSpanSource outer, cSpanSource inner);
// What any of the shapes covers.
cSpanSource Union(std::vector<cSpanSource> parts);
// A segment of a given width with round ends, between pixel centres.
cSpanSource ThickSegment(double x1, double y1, double x2, double y2, double width);
}  // namespace shapes

class cShapePainter {
public:
    cShapePainter(cBitmap& bitmap, bool transparent, int mode, uint32_t parameter)
        : m_bitmap(bitmap), m_transparent(transparent), m_mode(mode), m_parameter(parameter) {}
    // Paints a colour (0x00BBGGRR) over the covered pixels.
    void Paint(cCoverage& coverage, uint32_t color);
    // Paints a brush laid over `extent`.
    void Paint(cCoverage& coverage, const cBrush& brush, const cRect& extent);

private:
    void PaintRows(cCoverage& coverage, const std::function<void(int y, int x, int n, uint32_t* colors)>& source);

    cBitmap& m_bitmap;
    bool m_transparent;
    int m_mode;
    uint32_t m_parameter;
};

}  // namespace kestrel
