// Rectangles of the raster library: x, y, width, height in pixels, with the clipping helpers
// every drawing operation uses.
#pragma once
#include <algorithm>
#include <cstdint>

namespace kestrel {

struct cRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const {
        return px >= x && py >= y && int64_t{px} < int64_t{x} + w && int64_t{py} < int64_t{y} + h;
    }

    // The common part of two rectangles; empty (w or h 0) when they do not meet. Worked out in
    // 64 bits, so rectangles near the ends of the integer range do not wrap.
    cRect Intersect(const cRect& o) const {
        const int64_t l = std::max<int64_t>(x, o.x), t = std::max<int64_t>(y, o.y);
        const int64_t r = std::min<int64_t>(int64_t{x} + w, int64_t{o.x} + o.w);
        const int64_t b = std::min<int64_t>(int64_t{y} + h, int64_t{o.y} + o.h);
        if (r <= l || b <= t) return cRect{static_cast<int>(l), static_cast<int>(t), 0, 0};
        return cRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
    }
    // A rectangle from 64-bit edges, kept within ±2^30 so that its own arithmetic cannot wrap.
    static cRect FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        constexpr int64_t kLimit = int64_t{1} << 30;
        left = std::clamp(left, -kLimit, kLimit);
        top = std::clamp(top, -kLimit, kLimit);
        right = std::clamp(right, -kLimit, kLimit);
        bottom = std::clamp(bottom, -kLimit, kLimit);
        return cRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max<int64_t>(0, right - left)),
                     static_cast<int>(std::max<int64_t>(0, bottom - top))};
    }
    bool operator==(const cRect&) const = default;
};

}  // namespace kestrel
