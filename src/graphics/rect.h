// Rectangles of the raster library: x, y, width, height in pixels, with the clipping helpers
// every drawing operation uses.
#pragma once
#include <algorithm>

namespace kestrel {

struct cRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }

    // The common part of two rectangles; empty (w or h 0) when they do not meet.
    cRect Intersect(const cRect& o) const {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
        if (r <= l || b <= t) return cRect{l, t, 0, 0};
        return cRect{l, t, r - l, b - t};
    }
    bool operator==(const cRect&) const = default;
};

}  // namespace kestrel
