// Solid and gradient brushes: colours of rows of a shape, and painting rectangles.
#include "graphics/brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/shape_painter.h"

namespace kestrel {

void cBrush::PaintRect(cBitmap& bitmap, const cRect& rect, bool transparent, int mode, uint32_t parameter) const {
    // Only the clipped part is covered, but the full rect is passed as the extent, so a gradient
    // keeps its layout when the rectangle is clipped.
    cCoverage coverage = cCoverage::Solid(rect.Intersect(bitmap.GetClip()));
    cShapePainter(bitmap, transparent, mode, parameter).Paint(coverage, *this, rect);
}

// Every pixel gets the same colour, whatever its position.
void cSolidBrush::RowColors(const cRect&, int, int, int count, bool, uint32_t* out) const {
    std::fill_n(out, count, m_color);
}

// Example: 0xFFFFFF against 0x000008 gives channel differences 255, 255 and 247, so 255 bands.
int cGradientBrush::BandCount() const {
    int n = 1;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (m_first >> shift) & 0xFF, b = (m_second >> shift) & 0xFF;
        n = std::max(n, std::abs(b - a));
    }
    return n;
}

uint32_t cGradientBrush::BandColor(int band, bool transparent) const {
    const int n = BandCount();
    int channel[3];
    for (int k = 0; k < 3; ++k) {
        const int a = (m_first >> (8 * k)) & 0xFF, b = (m_second >> (8 * k)) & 0xFF;
        const double step = static_cast<double>(b - a) / n;
        // Band 1 is exactly the first colour. Later bands step toward the second colour, truncated
        // toward zero; with a = 0, b = 255 and n = 255, band 255 gives 254.
        channel[k] = std::clamp(static_cast<int>(a + step * (band - 1)), 0, 255);
    }
    // In transparent drawing, a band colour with every channel below 8 has its largest channel
    // raised to 8, keeping it away from 0. When all channels are equal, the low byte is raised.
    if (transparent && channel[0] < 8 && channel[1] < 8 && channel[2] < 8) {
        int largest = 0;
        for (int k = 1; k < 3; ++k) {
            if (channel[k] > channel[largest]) largest = k;
        }
        channel[largest] = 8;
    }
    return static_cast<uint32_t>(channel[0] | (channel[1] << 8) | (channel[2] << 16));
}

// Band i (from 1) ends at i × (extent / n) along the axis.
int cGradientBrush::BandAt(int position, int extent) const {
    const int n = BandCount();
    // With n = 4 and an extent of 100, each band is 25 wide, so position 30 falls in band 2. The
    // clamp keeps positions outside the extent in bands 1 to n.
    if (extent <= 0) return 1;
    const double width = static_cast<double>(extent) / n;
    const int band = static_cast<int>(std::floor(position / width)) + 1;
    return std::clamp(band, 1, n);
}

void cGradientBrush::RowColors(const cRect& extent, int y, int x, int count, bool transparent, uint32_t* out) const {
    switch (m_direction) {
        case 1:
        case 3: {
            // Vertical gradients give the whole row one colour. Direction 3 counts positions
            // upward from the bottom edge.
            const int pos = m_direction == 1 ? y - extent.y : extent.Bottom() - 1 - y;
            std::fill_n(out, count, BandColor(BandAt(pos, extent.h), transparent));
            return;
        }
        default: {
            // The colour is recomputed only when the band changes, because BandColor calls
            // BandCount each time.
            int lastBand = -1;
            uint32_t color = 0;
            for (int i = 0; i < count; ++i) {
                const int px = x + i;
                // Direction 2 counts from the right edge; 0 and any unknown value count from the
                // left edge.
                const int pos = m_direction == 2 ? extent.Right() - 1 - px : px - extent.x;
                const int band = BandAt(pos, extent.w);
                if (band != lastBand) {
                    color = BandColor(band, transparent);
                    lastBand = band;
                }
                out[i] = color;
            }
        }
    }
}

}  // namespace kestrel
