// Pixel formats and their bitmap factories. Factories are kept in one table per storage kind
// (0: animation frames, 1: surfaces, 2: surfaces on request), indexed by depth, and chosen with
// a back end (2 asks for video-memory surfaces, which this runtime does not have: the kind-2
// factory serves instead).
#pragma once
#include <memory>

#include "graphics/bitmap.h"

namespace kestrel {

class cPixelFormat {
public:
    constexpr cPixelFormat(int depth, int storageKind) : m_depth(depth), m_storageKind(storageKind) {}

    int Depth() const { return m_depth; }
    int BytesPerPixel() const;
    int StorageKind() const { return m_storageKind; }
    // A bitmap of this format, width and height raised to at least 1; null when it cannot be made.
    std::unique_ptr<cBitmap> Create(int width, int height) const;

    // The factory for a storage kind, back end and depth (rounded up to one of the five);
    // *exact tells whether the depth was one of them. Never null.
    static const cPixelFormat& Find(int storageKind, int backEnd, int depth, bool* exact = nullptr);

private:
    int m_depth;
    int m_storageKind;
};

// Back ends of the factory choice.
enum BitmapBackEnd : int { kBackEndMemory = 0, kBackEndVideo = 2 };

}  // namespace kestrel
