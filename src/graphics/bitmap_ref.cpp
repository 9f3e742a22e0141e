// The bitmap handle and the shared empty bitmap.
#include "graphics/bitmap_ref.h"

namespace kestrel {

cBitmapRef::cBitmapRef(std::unique_ptr<cBitmap> bitmap) { Reset(std::move(bitmap)); }

cBitmap& cBitmapRef::EmptyBitmap() {
    // Zero-sized, so it has no pixels to change and its clip stays empty.
    static cBitmap empty(0, 0, 32, 1);
    return empty;
}

void cBitmapRef::Reset(std::unique_ptr<cBitmap> bitmap) {
    if (bitmap && bitmap->Width() == 0) bitmap.reset();
    m_owned = std::move(bitmap);
    m_error = m_owned ? 0 : kCreateFailed;
}

bool cBitmapRef::Create(const cPixelFormat& format, int width, int height) {
    Reset(format.Create(width, height));
    return !IsEmpty();
}

bool cBitmapRef::Create(int depth, int width, int height, int storageKind) {
    return Create(cPixelFormat::Find(storageKind, kBackEndMemory, depth), width, height);
}

std::unique_ptr<cBitmap> cBitmapRef::Release() {
    m_error = 0;
    return std::move(m_owned);
}

}  // namespace kestrel
