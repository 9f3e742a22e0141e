// Lines, shapes and flood fill of cBitmap. Every shape is rasterised into a coverage mask first
// and painted once, so draw modes such as xor never touch a pixel twice; thin lines without
// anti-aliasing follow the classic integer line walk and include both end points.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/blit_ops.h"
#include "graphics/brush.h"
#include "graphics/shape_painter.h"

namespace kestrel {
namespace {

// Walks the pixels of a line with the integer error term of the classic line algorithm. dy is kept
// negative, and each step moves in x, in y, or in both, so every visited pixel touches the
// previous one. Example: (0,0) to (3,1) has dx 3, dy -1 and err 2, and visits (0,0), (1,0), (2,1)
// and (3,1).
template <class Visit>
void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1, stepY = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        visit(x1, y1);
        // The end point is visited before this check, so both ends are included. A zero-length
        // line visits its single point once.
        if (x1 == x2 && y1 == y2) return;
        // e2 is twice the error, so comparing it with dy and dx decides each axis step without
        // fractions. Both tests may pass, which gives a diagonal step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += stepY;
        }
    }
}

// Builds the box around a line's end points, padded on every side by half the pen size plus two
// pixels so thick or anti-aliased edges fit; a negative size pads as size 0. Edges are computed in
// 64 bits so coordinates near the int limits do not overflow. Example: (10,10)-(20,12) with size 5
// gives pad 4 and edges 6,6 to 25,17.
cRect LineBounds(int x1, int y1, int x2, int y2, int size) {
    const int64_t pad = std::max(size, 0) / 2 + 2;
    return cRect::FromEdges(int64_t{std::min(x1, x2)} - pad, int64_t{std::min(y1, y2)} - pad,
                            int64_t{std::max(x1, x2)} + pad + 1, int64_t{std::max(y1, y2)} + pad + 1);
}

// A thin line reaching far outside the clip is first cut to the clip (widened by a margin), so
// that the walk costs the visible length; lines near the clip are walked whole, pixel-exact.
bool CutLine(const cRect& clip, int& x1, int& y1, int& x2, int& y2) {
    // Cut end points are rounded to whole pixels, and the margin keeps that rounding outside the
    // visible area. A line with both ends inside the widened rectangle is left untouched.
    constexpr int64_t kMargin = 64;
    const double l = clip.x - kMargin, t = clip.y - kMargin;
    const double r = clip.x + int64_t{clip.w} + kMargin, b = clip.y + int64_t{clip.h} + kMargin;
    auto inside = [&](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
    if (inside(x1, y1) && inside(x2, y2)) return true;
    // Liang-Barsky on the widened rectangle.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double t0 = 0, t1 = 1;
    // Each pair (p, q) states p*u <= q for one edge of the widened rectangle, where u runs from 0
    // at the start point to 1 at the end point.
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - l, r - x1, y1 - t, b - y1};
    for (int i = 0; i < 4; ++i) {
        // A line parallel to an edge (p is 0) lies wholly outside when its q is negative;
        // otherwise that edge does not limit it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double u = q[i] / p[i];
        // A negative p means the line enters across that edge, so the entry parameter t0 rises. A
        // positive p means it leaves, so the exit parameter t1 falls.
        if (p[i] < 0) {
            t0 = std::max(t0, u);
        } else {
            t1 = std::min(t1, u);
        }
    }
    // An entry after the exit leaves no part inside. Example: clip 0,0,100,100 widens to -64..164,
    // and the line (-1000,50)-(50,50) gives t0 = 936/1050 and t1 = 1, so its start becomes
    // (-64,50).
    if (t0 > t1) return false;
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
    x1 = static_cast<int>(std::lround(ax));
    y1 = static_cast<int>(std::lround(ay));
    x2 = static_cast<int>(std::lround(bx));
    y2 = static_cast<int>(std::lround(by));
    return true;
}

// A line as a coverage mask: thin lines without anti-aliasing pixel by pixel, the others as a
// thick segment between pixel centres.
cCoverage LineCoverage(const cBitmap& bm, int x1, int y1, int x2, int y2, int size, bool antiAlias) {
    // The box comes from the uncut end points. Intersected with the clip below, it limits the mask
    // to visible pixels.
    const cRect bounds = LineBounds(x1, y1, x2, y2, size);
    if (size <= 1 && !antiAlias) {
        // A line that misses the widened clip yields an empty coverage.
        if (!CutLine(bm.GetClip(), x1, y1, x2, y2)) return cCoverage{};
        cCoverage c;
        c.box = bounds.Intersect(bm.GetClip());
        // Allocates one zeroed byte per pixel of the box. A negative width or height from an empty
        // intersection counts as zero.
        c.alpha.assign(static_cast<size_t>(std::max(0, c.box.w)) * std::max(0, c.box.h), 0);
        WalkLine(x1, y1, x2, y2, [&c](int x, int y) { c.Set(x, y); });
        return c;
    }
    // Coordinates are shifted by 0.5 so the segment runs between pixel centres. A size below 1 is
    // drawn as 1.
    return cCoverage::Rasterize(bounds, bm.GetClip(), antiAlias,
                                shapes::ThickSegment(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5, std::max(1, size)));
}

// Maps integer points to their pixel centres, matching the 0.5 shift used for thick segments.
std::vector<std::pair<double, double>> Centres(std::span<const cPoint> points) {
    std::vector<std::pair<double, double>> out;
    out.reserve(points.size());
    for (const cPoint& p : points) out.emplace_back(p.x + 0.5, p.y + 0.5);
    return out;
}

// Finds the smallest box holding every point, grown by pad on each side. The far edges are one
// past the largest coordinates, so those pixels are inside. Example: (1,2) and (4,0) with pad 0
// give edges 1,0 to 5,3.
cRect PointsBounds(std::span<const cPoint> points, int pad) {
    if (points.empty()) return cRect{};
    int64_t l = points[0].x, t = points[0].y, r = l, b = t;
    for (const cPoint& p : points) {
        l = std::min<int64_t>(l, p.x);
        t = std::min<int64_t>(t, p.y);
        r = std::max<int64_t>(r, p.x);
        b = std::max<int64_t>(b, p.y);
    }
    return cRect::FromEdges(l - pad, t - pad, r + 1 + pad, b + 1 + pad);
}

// The three shapes behind one interface: their inside, and a ring of `size` pixels along the edge.
struct Shape {
    cRect bounds;
    cSpanSource inside;
    // The ring is built on demand because its width is known only when DrawShape is called.
    std::function<cSpanSource(int size)> outline;
};

Shape EllipseShape(const cRect& r) {
    Shape s;
    s.bounds = r;
    s.inside = shapes::Ellipse(r.x, r.y, r.w, r.h);
    // The ring is the full ellipse minus one inset by size on every side. Example: r = 0,0,20,10
    // with size 3 gives an inner ellipse of 3,3,14,4.
    s.outline = [r](int size) {
        return shapes::Difference(shapes::Ellipse(r.x, r.y, r.w, r.h),
                                  shapes::Ellipse(r.x + size, r.y + size, r.w - 2.0 * size, r.h - 2.0 * size));
    };
    return s;
}

Shape RectangleShape(const cRect& r) {
    Shape s;
    s.bounds = r;
    s.inside = shapes::Rectangle(r.x, r.y, r.w, r.h);
    // Builds the ring as for the ellipse, using rectangles: the full rectangle minus one inset by
    // size on each side.
    s.outline = [r](int size) {
        return shapes::Difference(shapes::Rectangle(r.x, r.y, r.w, r.h),
                                  shapes::Rectangle(r.x + size, r.y + size, r.w - 2.0 * size, r.h - 2.0 * size));
    };
    return s;
}

Shape PolygonShape(std::span<const cPoint> points) {
    Shape s;
    // The lambda keeps its own copy of the points, so the Shape does not depend on the caller's
    // span once built.
    std::vector<cPoint> pts(points.begin(), points.end());
    s.bounds = PointsBounds(points, 0);
    s.inside = shapes::Polygon(Centres(points));
    s.outline = [pts](int size) {
        std::vector<cSpanSource> edges;
        for (size_t i = 0; i < pts.size(); ++i) {
            const cPoint& a = pts[i];
            // The modulo closes the polygon with an edge from the last point back to the first. A
            // single point gives one segment from the point to itself.
            const cPoint& b = pts[(i + 1) % pts.size()];
            edges.push_back(shapes::ThickSegment(a.x + 0.5, a.y + 0.5, b.x + 0.5, b.y + 0.5, size));
        }
        return shapes::Union(std::move(edges));
    };
    return s;
}

// Widens a rectangle by the same amount on all four sides, with edges computed in 64 bits.
cRect Grow(const cRect& r, int by) {
    return cRect::FromEdges(int64_t{r.x} - by, int64_t{r.y} - by, int64_t{r.x} + r.w + by, int64_t{r.y} + r.h + by);
}

// Fill and outline of a shape, each pixel painted once: the fill's mask loses what the outline covers.
void DrawShape(cBitmap& bm, const Shape& shape, const cBrush* fill, int size, const cBrush* pen, uint32_t fillColor,
               uint32_t penColor, bool antiAlias, bool transparent, int mode, uint32_t parameter) {
    if (shape.bounds.Empty()) return;
    // The ring area grows by the pen size, and by at least two pixels, so segment ends and
    // anti-aliased fringes that stick out past the shape's bounds are kept.
    const int pad = std::max(2, size);
    // 0xFFFFFFFF means no colour. Callers mask real colours to 24 bits, so even black (0) counts
    // as a pen colour.
    const bool hasOutline = size > 0 && (pen != nullptr || penColor != 0xFFFFFFFF);
    cCoverage ring;
    // The ring is rasterised before the fill because the fill's mask is cut by it.
    if (hasOutline) ring = cCoverage::Rasterize(Grow(shape.bounds, pad), bm.GetClip(), antiAlias, shape.outline(size));
    cShapePainter painter(bm, transparent, mode, parameter);
    if (fill != nullptr || fillColor != 0xFFFFFFFF) {
        // The fill area grows by one pixel to take in anti-aliased edge pixels.
        cCoverage inside = cCoverage::Rasterize(Grow(shape.bounds, 1), bm.GetClip(), antiAlias, shape.inside);
        // Without this step, pixels under both fill and outline would be painted twice, which an
        // xor or add mode would show.
        if (hasOutline) inside.Subtract(ring);
        if (fill != nullptr) {
            // The brush is placed by the shape's bounds, so its pattern moves with the shape.
            painter.Paint(inside, *fill, shape.bounds);
        } else {
            painter.Paint(inside, fillColor);
        }
    }
    if (!hasOutline) return;
    if (pen != nullptr) {
        painter.Paint(ring, *pen, shape.bounds);
    } else {
        painter.Paint(ring, penColor);
    }
}

// Holds the no-colour value that DrawShape tests fill and pen colours against.
constexpr uint32_t kNone = 0xFFFFFFFF;

}  // namespace

// ---- lines ----

void cBitmap::SolidLine(int x1, int y1, int x2, int y2, int size, uint32_t color) {
    // Thin lines skip the mask and write pixel values directly during the walk. The colour is
    // converted once, before the walk.
    if (size <= 1) {
        const uint32_t pixel = ColorToPixel(color);
        // Unlock is reached only when the cut kept part of the line and Lock succeeded.
        if (!CutLine(m_clip, x1, y1, x2, y2) || Lock() == nullptr) return;
        WalkLine(x1, y1, x2, y2, [&](int x, int y) { SetPixelValue(x, y, pixel); });
        Unlock();
        return;
    }
    // Thick lines go through a coverage mask, painted opaquely in copy mode.
    cCoverage c = LineCoverage(*this, x1, y1, x2, y2, size, false);
    cShapePainter(*this, false, kModeCopy, 0).Paint(c, color);
}

void cBitmap::BrushLine(int x1, int y1, int x2, int y2, int size, cBrush& brush, bool antiAlias, bool transparent,
                        int mode, uint32_t parameter) {
    cCoverage c = LineCoverage(*this, x1, y1, x2, y2, size, antiAlias);
    // The brush is placed by the inclusive box of the end points. Example: (5,8)-(2,3) gives x 2,
    // y 3, width 4 and height 6.
    const cRect extent{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
    cShapePainter(*this, transparent, mode, parameter).Paint(c, brush, extent);
}

// ---- shapes ----

void cBitmap::EllipseOutline(const cRect& r, int size, uint32_t color) {
    // Draws the outline only, with no fill colour and no brushes. The colour is masked to 24 bits,
    // so it can never equal the no-colour value.
    DrawShape(*this, EllipseShape(r), nullptr, size, nullptr, kNone, color & 0xFFFFFF, false, false, kModeCopy, 0);
}
void cBitmap::RectangleOutline(const cRect& r, int size, uint32_t color) {
    DrawShape(*this, RectangleShape(r), nullptr, size, nullptr, kNone, color & 0xFFFFFF, false, false, kModeCopy, 0);
}
void cBitmap::PolygonOutline(std::span<const cPoint> points, int size, uint32_t color) {
    if (points.empty()) return;
    DrawShape(*this, PolygonShape(points), nullptr, size, nullptr, kNone, color & 0xFFFFFF, false, false, kModeCopy, 0);
}

void cBitmap::EllipseFilled(const cRect& r, uint32_t fillColor, int size, uint32_t color, bool outline) {
    // When outline is false the pen size becomes 0, so DrawShape paints the fill alone.
    DrawShape(*this, EllipseShape(r), nullptr, outline ? size : 0, nullptr, fillColor & 0xFFFFFF, color & 0xFFFFFF, false,
              false, kModeCopy, 0);
}
void cBitmap::RectangleFilled(const cRect& r, uint32_t fillColor, int size, uint32_t color, bool outline) {
    DrawShape(*this, RectangleShape(r), nullptr, outline ? size : 0, nullptr, fillColor & 0xFFFFFF, color & 0xFFFFFF,
              false, false, kModeCopy, 0);
}
void cBitmap::PolygonFilled(std::span<const cPoint> points, uint32_t fillColor, int size, uint32_t color, bool outline) {
    if (points.empty()) return;
    DrawShape(*this, PolygonShape(points), nullptr, outline ? size : 0, nullptr, fillColor & 0xFFFFFF, color & 0xFFFFFF,
              false, false, kModeCopy, 0);
}

void cBitmap::EllipseBrush(const cRect& r, cBrush& brush, bool antiAlias, bool transparent, int mode, uint32_t parameter) {
    // Paints the brush fill only: size 0 and no pen colour leave no outline.
    DrawShape(*this, EllipseShape(r), &brush, 0, nullptr, kNone, kNone, antiAlias, transparent, mode, parameter);
}
void cBitmap::RectangleBrush(const cRect& r, cBrush& brush, bool antiAlias, bool transparent, int mode,
                             uint32_t parameter) {
    DrawShape(*this, RectangleShape(r), &brush, 0, nullptr, kNone, kNone, antiAlias, transparent, mode, parameter);
}
void cBitmap::PolygonBrush(std::span<const cPoint> points, cBrush& brush, bool antiAlias, bool transparent, int mode,
                           uint32_t parameter) {
    if (points.empty()) return;
    DrawShape(*this, PolygonShape(points), &brush, 0, nullptr, kNone, kNone, antiAlias, transparent, mode, parameter);
}

void cBitmap::EllipseBrushOutline(const cRect& r, cBrush* fill, int size, cBrush& pen, bool antiAlias, bool transparent,
                                  int mode, uint32_t parameter) {
    // A null fill brush together with the no-colour fill value draws the outline alone.
    DrawShape(*this, EllipseShape(r), fill, size, &pen, kNone, kNone, antiAlias, transparent, mode, parameter);
}
void cBitmap::RectangleBrushOutline(const cRect& r, cBrush* fill, int size, cBrush& pen, bool antiAlias,
                                    bool transparent, int mode, uint32_t parameter) {
    DrawShape(*this, RectangleShape(r), fill, size, &pen, kNone, kNone, antiAlias, transparent, mode, parameter);
}
void cBitmap::PolygonBrushOutline(std::span<const cPoint> points, cBrush* fill, int size, cBrush& pen, bool antiAlias,
                                  bool transparent, int mode, uint32_t parameter) {
    if (points.empty()) return;
    DrawShape(*this, PolygonShape(points), fill, size, &pen, kNone, kNone, antiAlias, transparent, mode, parameter);
}

// ---- flood fill ----

void cBitmap::FloodFill(int x, int y, uint32_t color, uint32_t boundary, int tolerance, int fillType, int mode,
                        uint32_t parameter) {
    const cRect clip = m_clip;
    // Nothing has been locked when the seed lies outside the clip, so returning here needs no
    // Unlock.
    if (!clip.Contains(x, y) || Lock() == nullptr) return;
    const uint32_t seed = GetPixelValue(x, y);
    // The RGB forms of the seed and boundary are computed once, for the tolerance test.
    const uint32_t seedRgb = PixelToRgb(m_depth, seed, m_palette.get());
    const uint32_t boundaryPixel = ColorToPixel(boundary);
    const uint32_t boundaryRgb = PixelToRgb(m_depth, boundaryPixel, m_palette.get());
    // An exact raw match counts at once. Otherwise, with a positive tolerance, each of the three
    // 8-bit channels must differ by at most tolerance. Example: with tolerance 10, 0x1A2028 is
    // near 0x102030 (differences 10, 0 and 8).
    auto near = [&](uint32_t pixel, uint32_t target, uint32_t targetRgb) {
        if (pixel == target) return true;
        if (tolerance <= 0) return false;
        const uint32_t rgb = PixelToRgb(m_depth, pixel, m_palette.get());
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((targetRgb >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    };
    auto inside = [&](uint32_t pixel) {
        // fillType 0 fills every pixel not near the boundary colour. Any other value fills the
        // pixels near the seed's colour.
        return fillType == 0 ? !near(pixel, boundaryPixel, boundaryRgb) : near(pixel, seed, seedRgb);
    };

    // Scan-line fill over a mask of visited pixels, so that a fill colour within the tolerance
    // cannot make the walk loop; the mask is painted in one pass at the end.
    cCoverage filled;
    filled.box = clip;
    // The mask covers the whole clip, one zeroed byte per pixel.
    filled.alpha.assign(static_cast<size_t>(clip.w) * clip.h, 0);
    std::vector<cPoint> stack{{x, y}};
    while (!stack.empty()) {
        const cPoint p = stack.back();
        stack.pop_back();
        uint8_t* mark = filled.Row(p.y);
        // Another span may have filled a stacked point since it was pushed, so each point is
        // checked again here.
        if (mark[p.x - clip.x] != 0 || !inside(GetPixelValue(p.x, p.y))) continue;
        // The span widens left and right while the pixels stay inside the clip, unmarked and
        // inside the region.
        int l = p.x, r = p.x;
        while (l > clip.x && mark[l - 1 - clip.x] == 0 && inside(GetPixelValue(l - 1, p.y))) --l;
        while (r + 1 < clip.Right() && mark[r + 1 - clip.x] == 0 && inside(GetPixelValue(r + 1, p.y))) ++r;
        std::fill(mark + (l - clip.x), mark + (r - clip.x) + 1, 255);
        // For the rows above and below, one point is pushed for the start of each run of unmarked
        // inside pixels under the span. Example: candidates at x 3, 4 and 7 push 3 and 7.
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < clip.y || ny >= clip.Bottom()) continue;
            const uint8_t* next = filled.Row(ny);
            bool open = false;
            for (int i = l; i <= r; ++i) {
                const bool candidate = next[i - clip.x] == 0 && inside(GetPixelValue(i, ny));
                if (candidate && !open) stack.push_back({i, ny});
                open = candidate;
            }
        }
    }
    // All reads are done on the unchanged pixels. The mask is then painted once with the draw
    // mode, so the fill colour cannot change which pixels were found.
    Unlock();
    cShapePainter(*this, false, mode, parameter).Paint(filled, color);
}

}  // namespace kestrel
