// The pixel-format factories, one table per storage kind.
#include "graphics/pixel_format.h"

#include <algorithm>

#include "graphics/pixel.h"

namespace kestrel {

int cPixelFormat::BytesPerPixel() const { return kestrel::BytesPerPixel(m_depth); }

std::unique_ptr<cBitmap> cPixelFormat::Create(int width, int height) const {
    auto bitmap = std::make_unique<cBitmap>(std::max(1, width), std::max(1, height), m_depth, m_storageKind);
    if (bitmap->Width() == 0) return nullptr;
    return bitmap;
}

const cPixelFormat& cPixelFormat::Find(int storageKind, int backEnd, int depth, bool* exact) {
    // All three kinds keep their pixels in plain memory; text reaches every kind through the
    // platform's text renderer, so kinds 1 and 2 differ only in name.
    static constexpr cPixelFormat kTables[3][5] = {
        {{8, 0}, {15, 0}, {16, 0}, {24, 0}, {32, 0}},
        {{8, 1}, {15, 1}, {16, 1}, {24, 1}, {32, 1}},
        {{8, 2}, {15, 2}, {16, 2}, {24, 2}, {32, 2}},
    };
    const int rounded = RoundDepth(depth, exact);
    const int column = rounded == 8 ? 0 : rounded == 15 ? 1 : rounded == 16 ? 2 : rounded == 24 ? 3 : 4;
    int kind = storageKind >= 0 && storageKind <= 2 ? storageKind : 1;
    if (backEnd != kBackEndMemory) kind = 2;  // no video-memory factory: the kind-2 one serves
    return kTables[kind][column];
}

}  // namespace kestrel
