// cBitmapRef: the owning handle through which surfaces, sprites and image elements hold their
// bitmaps. It never holds null: a failed creation leaves it on the shared empty bitmap with the
// error word set. Coordinates given through the handle have its origin subtracted.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/bitmap.h"
#include "graphics/pixel_format.h"

namespace kestrel {

class cBitmapRef {
public:
    static constexpr uint32_t kCreateFailed = 0x40000000;

    cBitmapRef() = default;
    explicit cBitmapRef(std::unique_ptr<cBitmap> bitmap);
    cBitmapRef(cBitmapRef&&) noexcept = default;
    cBitmapRef& operator=(cBitmapRef&&) noexcept = default;

    // Makes a bitmap of a format; on failure the handle holds the empty bitmap and the error word.
    bool Create(const cPixelFormat& format, int width, int height);
    bool Create(int depth, int width, int height, int storageKind = 1);
    // Takes over a bitmap (null: the empty bitmap, with the error word set).
    void Reset(std::unique_ptr<cBitmap> bitmap);
    // Gives up the owned bitmap (null for the empty one); the handle is left empty.
    std::unique_ptr<cBitmap> Release();

    cBitmap* Get() const { return m_owned ? m_owned.get() : &EmptyBitmap(); }
    cBitmap* operator->() const { return Get(); }
    cBitmap& operator*() const { return *Get(); }
    bool IsEmpty() const { return !m_owned; }
    uint32_t Error() const { return m_error; }

    int OriginX() const { return m_originX; }
    int OriginY() const { return m_originY; }
    void SetOrigin(int x, int y) {
        m_originX = x;
        m_originY = y;
    }

    // Drawing through the handle's coordinates (origin subtracted).
    void SetPixel(int x, int y, uint32_t color) { Get()->SetPixel(x - m_originX, y - m_originY, color); }
    uint32_t GetPixelColor(int x, int y) const { return Get()->GetPixelColor(x - m_originX, y - m_originY); }
    void FillRect(int x, int y, int w, int h, uint32_t color) {
        Get()->FillRect(x - m_originX, y - m_originY, w, h, color);
    }
    void SolidLine(int x1, int y1, int x2, int y2, int size, uint32_t color) {
        Get()->SolidLine(x1 - m_originX, y1 - m_originY, x2 - m_originX, y2 - m_originY, size, color);
    }
    // Blits from this handle's bitmap at (sx, sy) to the destination handle at (dx, dy).
    void Copy(cBitmapRef& dest, int dx, int dy, int sx, int sy, int w, int h, bool transparent = false,
              int mode = kModeCopy, uint32_t parameter = 0, bool antiAlias = false) const {
        Get()->Copy(*dest, dx - dest.m_originX, dy - dest.m_originY, sx - m_originX, sy - m_originY, w, h, transparent,
                    mode, parameter, antiAlias);
    }

    // The shared empty bitmap: no pixels, an empty clip; every operation on it does nothing.
    static cBitmap& EmptyBitmap();

private:
    std::unique_ptr<cBitmap> m_owned;
    int m_originX = 0;
    int m_originY = 0;
    uint32_t m_error = 0;
};

}  // namespace kestrel
