// Shape rasterisation into coverage masks and painting of masks with colours and brushes.
#include "graphics/shape_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/blit_ops.h"
#include "graphics/brush.h"
#include "graphics/pixel.h"

namespace kestrel {
namespace {

// Sample lines per pixel row when anti-aliasing. Each line stands for a quarter of the row's
// height, so vertical coverage comes in steps of 1/4 while horizontal coverage is exact.
constexpr int kSubRows = 4;

// Sorts intervals by start, drops empty or reversed ones and joins those that overlap or touch, in
// place. For example, {3,5},{1,2},{2,4} becomes {1,5}. The rasteriser needs disjoint intervals so
// that no pixel is counted twice.
void Merge(std::vector<cInterval>& spans) {
    std::sort(spans.begin(), spans.end(), [](const cInterval& l, const cInterval& r) { return l.a < r.a; });
    size_t out = 0;
    for (const cInterval& s : spans) {
        if (s.b <= s.a) continue;
        if (out > 0 && s.a <= spans[out - 1].b) {
            spans[out - 1].b = std::max(spans[out - 1].b, s.b);
        } else {
            spans[out++] = s;
        }
    }
    spans.resize(out);
}

}  // namespace

// Makes a mask of 255 over the whole box. An empty box becomes the zero rectangle with no alpha
// bytes.
cCoverage cCoverage::Solid(const cRect& box) {
    cCoverage c;
    c.box = box.Empty() ? cRect{} : box;
    c.alpha.assign(static_cast<size_t>(c.box.w) * c.box.h, 255);
    return c;
}

// The mask covers bounds clipped to clip. Without anti-aliasing, each row samples the shape once
// at its centre and sets to 255 the pixels whose centres fall in an interval. With anti-aliasing,
// four sub-rows each add the exact overlap of every interval with every pixel, weighted 1/4, and
// the sum is scaled to 0..255.
cCoverage cCoverage::Rasterize(const cRect& bounds, const cRect& clip, bool antiAlias, const cSpanSource& shape) {
    cCoverage c;
    c.box = bounds.Intersect(clip);
    if (c.box.Empty()) {
        c.box = cRect{};
        return c;
    }
    c.alpha.assign(static_cast<size_t>(c.box.w) * c.box.h, 0);
    std::vector<cInterval> spans;
    std::vector<float> acc(static_cast<size_t>(c.box.w));
    const double left = c.box.x, right = c.box.Right();
    for (int y = c.box.y; y < c.box.Bottom(); ++y) {
        uint8_t* row = c.Row(y);
        if (!antiAlias) {
            spans.clear();
            shape(y + 0.5, spans);
            Merge(spans);
            for (const cInterval& s : spans) {
                // Pixels whose centres lie inside the interval.
                const int x0 = std::max(c.box.x, static_cast<int>(std::ceil(std::max(s.a, left - 1) - 0.5)));
                // Pixel x has its centre at x+0.5, so ceil(edge−0.5) is the first pixel whose
                // centre lies at or past an edge. For the interval 2.3..5.6 this gives 2 and 6,
                // filling pixels 2..5 (centres 2.5..5.5). Edges are held one pixel beyond the box
                // before the conversion to int, so far-off doubles stay in range.
                const int x1 = std::min(c.box.Right(), static_cast<int>(std::ceil(std::min(s.b, right + 1) - 0.5)));
                if (x1 > x0) std::memset(row + (x0 - c.box.x), 255, static_cast<size_t>(x1 - x0));
            }
            continue;
        }
        // acc holds each pixel's covered fraction summed over the sub-rows, from 0 to 1.
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int j = 0; j < kSubRows; ++j) {
            spans.clear();
            // The sub-rows sample at y+0.125, 0.375, 0.625 and 0.875.
            shape(y + (j + 0.5) / kSubRows, spans);
            Merge(spans);
            for (const cInterval& s : spans) {
                const double a = std::max(s.a, left), b = std::min(s.b, right);
                if (b <= a) continue;
                // xa..xb are the pixels the clipped interval touches, and cover is its length
                // inside [x, x+1). For example, 2.3..4.5 adds 0.7, 1 and 0.5 to pixels 2, 3 and 4,
                // each divided by four.
                const int xa = static_cast<int>(std::floor(a)), xb = static_cast<int>(std::ceil(b)) - 1;
                for (int x = xa; x <= xb && x < c.box.Right(); ++x) {
                    const double cover = std::min<double>(b, x + 1) - std::max<double>(a, x);
                    if (cover > 0) acc[static_cast<size_t>(x - c.box.x)] += static_cast<float>(cover / kSubRows);
                }
            }
        }
        // Adding 0.5 rounds the value, and the min keeps float error in the sum from passing 255.
        // A pixel fully covered in three of four sub-rows gives 0.75·255+0.5, which is 191.
        for (int i = 0; i < c.box.w; ++i) row[i] = static_cast<uint8_t>(std::min(255.0f, acc[static_cast<size_t>(i)] * 255.0f + 0.5f));
    }
    return c;
}

// Only the part both masks cover changes. There each alpha drops by the other mask's value and
// stops at 0: 200 minus 50 gives 150, and 200 minus 255 gives 0.
void cCoverage::Subtract(const cCoverage& other) {
    const cRect common = box.Intersect(other.box);
    for (int y = common.y; y < common.Bottom(); ++y) {
        uint8_t* p = Row(y) + (common.x - box.x);
        const uint8_t* q = other.alpha.data() + static_cast<size_t>(y - other.box.y) * other.box.w + (common.x - other.box.x);
        for (int i = 0; i < common.w; ++i) p[i] = static_cast<uint8_t>(p[i] > q[i] ? p[i] - q[i] : 0);
    }
}

// Points outside the mask box are ignored.
void cCoverage::Set(int x, int y) {
    if (box.Contains(x, y)) Row(y)[x - box.x] = 255;
}

namespace shapes {

// Covers [x, x+w) on lines with y ≤ yc < y+h, and nothing when w is not positive.
cSpanSource Rectangle(double x, double y, double w, double h) {
    return [=](double yc, std::vector<cInterval>& out) {
        if (yc >= y && yc < y + h && w > 0) out.push_back({x, x + w});
    };
}

// With t the line's offset from the centre measured in radii, the span is cx ± rx·√(1−t²). Lines
// at or beyond a radius, and ellipses with a non-positive radius, give nothing.
cSpanSource Ellipse(double x, double y, double w, double h) {
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    return [=](double yc, std::vector<cInterval>& out) {
        if (rx <= 0 || ry <= 0) return;
        const double t = (yc - cy) / ry;
        if (t <= -1 || t >= 1) return;
        const double half = rx * std::sqrt(1 - t * t);
        out.push_back({cx - half, cx + half});
    };
}

cSpanSource Disc(double cx, double cy, double radius) { return Ellipse(cx - radius, cy - radius, 2 * radius, 2 * radius); }

// Each edge crossing the line adds its crossing x, and the sorted crossings are paired for
// even-odd filling. The half-open test rejects horizontal edges, so the division never meets y1 ==
// y0.
cSpanSource Polygon(std::vector<std::pair<double, double>> points) {
    return [pts = std::move(points)](double yc, std::vector<cInterval>& out) {
        std::vector<double> xs;
        const size_t n = pts.size();
        for (size_t i = 0; i < n; ++i) {
            const auto& [x0, y0] = pts[i];
            const auto& [x1, y1] = pts[(i + 1) % n];
            if ((y0 <= yc && yc < y1) || (y1 <= yc && yc < y0)) xs.push_back(x0 + (yc - y0) * (x1 - x0) / (y1 - y0));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) out.push_back({xs[i], xs[i + 1]});
    };
}

// Both sides are merged first, so each outer interval can be cut by the sorted, disjoint inner
// ones in one pass. A cut past the remaining start emits the piece before it, then the start moves
// past the cut. For example, 0..10 minus 2..3 and 5..6 gives 0..2, 3..5 and 6..10.
cSpanSource Difference(cSpanSource outer, cSpanSource inner) {
    return [outer = std::move(outer), inner = std::move(inner)](double yc, std::vector<cInterval>& out) {
        std::vector<cInterval> a, b;
        outer(yc, a);
        inner(yc, b);
        Merge(a);
        Merge(b);
        for (cInterval s : a) {
            for (const cInterval& cut : b) {
                if (cut.b <= s.a || cut.a >= s.b) continue;
                if (cut.a > s.a) out.push_back({s.a, cut.a});
                s.a = std::max(s.a, cut.b);
            }
            if (s.b > s.a) out.push_back(s);
        }
    };
}

cSpanSource Union(std::vector<cSpanSource> parts) {
    return [parts = std::move(parts)](double yc, std::vector<cInterval>& out) {
        for (const cSpanSource& p : parts) p(yc, out);  // the rasteriser merges overlaps
    };
}

// Builds the segment from two end discs of radius width/2 and, when the ends differ, a rectangle
// along it. n is the unit normal scaled to the radius. For (0,0)–(10,0) with width 4, n is (0,2),
// so the rectangle spans y −2..2.
cSpanSource ThickSegment(double x1, double y1, double x2, double y2, double width) {
    const double r = width / 2;
    std::vector<cSpanSource> parts{Disc(x1, y1, r), Disc(x2, y2, r)};
    const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
    if (len > 0) {
        const double nx = -dy / len * r, ny = dx / len * r;
        parts.push_back(Polygon({{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}}));
    }
    return Union(std::move(parts));
}

}  // namespace shapes

// The colour is cut to its low 24 bits and given to every pixel of each covered run.
void cShapePainter::Paint(cCoverage& coverage, uint32_t color) {
    color &= 0xFFFFFF;
    PaintRows(coverage, [color](int, int, int n, uint32_t* colors) { std::fill_n(colors, n, color); });
}

// Colours come from the brush for the run's position within extent, and the brush is told whether
// the painter is transparent.
void cShapePainter::Paint(cCoverage& coverage, const cBrush& brush, const cRect& extent) {
    const bool transparent = m_transparent;
    PaintRows(coverage, [&brush, &extent, transparent](int y, int x, int n, uint32_t* colors) {
        brush.RowColors(extent, y, x, n, transparent, colors);
    });
}

// Locks the bitmap for the whole pass and returns without painting when locking fails. Each row is
// trimmed to its first and last covered pixel, and source fills colours for just that run. The
// colours are then turned into pixel values, reusing the previous conversion while the colour
// repeats, even across rows.
void cShapePainter::PaintRows(cCoverage& coverage, const std::function<void(int, int, int, uint32_t*)>& source) {
    if (coverage.box.Empty()) return;
    cBitmap& bm = m_bitmap;
    if (bm.Lock() == nullptr) return;
    const int bytes = bm.BytesPerPixel(), depth = bm.Depth();
    cRowContext ctx;
    // m_parameter supplies three settings: the level, capped at 128; the tint weight, from its top
    // byte; and the tint colour, from its low 24 bits.
    ctx.level = std::min<uint32_t>(m_parameter, 128);
    ctx.tintWeight = m_parameter >> 24;
    ctx.tintPixel = bm.ColorToPixel(m_parameter & 0xFFFFFF);
    ctx.srcPalette = ctx.dstPalette = bm.Palette().get();
    // Only on 8-bit bitmaps in blend, tint or add mode does the row op receive the bitmap's
    // inverse table.
    if (depth == 8 && (m_mode == kModeBlend || m_mode == kModeTint || m_mode == kModeAdd)) ctx.inverse = &bm.InverseTable();
    const RowOp op = FindRowOp(depth, m_mode, m_transparent);

    const cRect box = coverage.box;
    std::vector<uint32_t> colors(static_cast<size_t>(box.w));
    std::vector<uint8_t> pixels(static_cast<size_t>(box.w) * bytes);
    uint32_t lastColor = 0xFFFFFFFF, lastPixel = 0;
    for (int y = box.y; y < box.Bottom(); ++y) {
        const uint8_t* a = coverage.Row(y);
        int first = 0, last = box.w;
        while (first < last && a[first] == 0) ++first;
        while (last > first && a[last - 1] == 0) --last;
        if (first == last) continue;
        source(y, box.x + first, last - first, colors.data() + first);
        for (int i = first; i < last; ++i) {
            const uint32_t c = colors[static_cast<size_t>(i)];
            if (c != lastColor) {
                lastColor = c;
                lastPixel = bm.ColorToPixel(c);
            }
            // Each pixel value is stored at its run position, in the bitmap's bytes per pixel, so
            // the row op can read the value buffer and the bitmap row side by side.
            std::memcpy(pixels.data() + static_cast<size_t>(i) * bytes, &lastPixel, static_cast<size_t>(bytes));
        }
        uint8_t* row = bm.PixelAddress(box.x, y);
        for (int i = first; i < last;) {
            if (a[i] == 0) {
                ++i;
                continue;
            }
            // Fully covered pixels, and on 8-bit bitmaps pixels covered at least half (128), go
            // through the row op in runs. 8-bit pixels are never mixed partially.
            if (a[i] == 255 || depth == 8) {
                int j = i;
                while (j < last && (a[j] == 255 || (depth == 8 && a[j] >= 128))) ++j;
                if (j == i) {  // an 8-bit pixel covered less than half: left alone
                    ++i;
                    continue;
                }
                op(row + static_cast<size_t>(i) * bytes, pixels.data() + static_cast<size_t>(i) * bytes, j - i, ctx);
                i = j;
                continue;
            }
            // Partly covered: the full result mixed with the pixel underneath by the coverage.
            uint8_t* p = row + static_cast<size_t>(i) * bytes;
            // For partial coverage on deeper bitmaps, the op is applied to this one pixel. The old
            // and new values are then turned into RGB and mixed by the coverage, and nothing is
            // mixed when the op left the pixel unchanged.
            uint32_t before = 0, after = 0;
            std::memcpy(&before, p, static_cast<size_t>(bytes));
            op(p, pixels.data() + static_cast<size_t>(i) * bytes, 1, ctx);
            std::memcpy(&after, p, static_cast<size_t>(bytes));
            if (after != before) {
                const uint32_t d = PixelToRgb(depth, before, nullptr), r = PixelToRgb(depth, after, nullptr);
                // f turns 255 into 256 so that full coverage takes the new colour exactly; for
                // example, a = 128 gives f = 129, about half.
                const uint32_t f = a[i] + (a[i] >> 7);  // 0..256
                // Red and blue share one multiply because each product stays within the 16 bits
                // below the next channel. Green is mixed on its own.
                const uint32_t rb = ((d & 0xFF00FF) * (256 - f) + (r & 0xFF00FF) * f) >> 8;
                const uint32_t g = ((d & 0x00FF00) * (256 - f) + (r & 0x00FF00) * f) >> 8;
                uint32_t mixed = RgbToPixel(depth, (rb & 0xFF00FF) | (g & 0x00FF00), nullptr);
                // Keeps a non-zero pixel from turning into 0 through mixing.
                if (mixed == 0 && before != 0) mixed = 1;
                std::memcpy(p, &mixed, static_cast<size_t>(bytes));
            }
            ++i;
        }
    }
    // A single unlock matches the single lock at the start of the pass.
    bm.Unlock();
}

}  // namespace kestrel
