// cBitmap: a raster image of one of the five depths in memory, with everything the surfaces,
// sprites and codecs draw with: blits with draw modes, stretching, pixels, fills, lines, shapes,
// flood fill, scroll, mirror, rotation and pixel collision.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "graphics/draw_mode.h"
#include "graphics/palette.h"
#include "graphics/rect.h"

namespace kestrel {

class cBrush;
class cPixelFormat;
class ITextRenderer;
struct cTextStyle;  // graphics/text_renderer.h

// Stretch and rotation filters.
enum Filter : int { kFilterNearest = 0, kFilterBilinear = 1 };

struct cPoint {
    int x = 0;
    int y = 0;
};

class cBitmap {
public:
    // A bitmap that owns zeroed memory for width × height pixels of a depth (one of the five).
    // Check Valid(): the memory may not be available.
    cBitmap(int width, int height, int depth, int storageKind = 1);
    // A bitmap over memory somebody else owns (a window's pixels): the pitch may be negative
    // for bottom-up rows.
    cBitmap(uint8_t* pixels, int width, int height, int depth, int pitch, int storageKind = 1);
    virtual ~cBitmap();
    cBitmap(const cBitmap&) = delete;
    cBitmap& operator=(const cBitmap&) = delete;

    // ---- the virtual operations, in their fixed order ----
    // A new bitmap of the same format (null when memory is short).
    virtual std::unique_ptr<cBitmap> CreateCompatible(int width, int height) const;
    virtual int StorageKind() const { return m_storageKind; }
    // Makes the pixel pointer valid; null when that fails (operations then do nothing).
    virtual uint8_t* Lock() const;
    virtual void Unlock() const;
    virtual cRect GetClip() const { return m_clip; }
    // The clip is kept inside the bitmap.
    virtual void SetClip(const cRect& clip);
    virtual void SetPixel(int x, int y, uint32_t color);
    // Blits w × h pixels from (sx, sy) of this bitmap to (dx, dy) of the destination, clipped to
    // both bitmaps and to the destination's clip. Pixels are converted when the depths differ.
    virtual void Copy(cBitmap& dest, int dx, int dy, int sx, int sy, int w, int h, bool transparent = false,
                      int mode = kModeCopy, uint32_t parameter = 0, bool antiAlias = false);
    // Scaled blit of the source rectangle onto the destination rectangle.
    virtual void Stretch(cBitmap& dest, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                         bool transparent = false, int mode = kModeCopy, uint32_t parameter = 0,
                         int filter = kFilterNearest);
    // Text goes through the platform's text renderer; the result is the renderer's (the width
    // drawn, or 0).
    virtual int DrawTextRun(ITextRenderer& renderer, std::string_view text, int x, int y, const cTextStyle& style);
    virtual int DrawFormattedText(ITextRenderer& renderer, std::string_view text, cRect& rect, uint32_t format,
                                  const cTextStyle& style, uint32_t value);

    // ---- fields ----
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    int BytesPerPixel() const { return m_bytesPerPixel; }
    int Pitch() const { return m_pitch; }
    bool Valid() const { return m_pixels != nullptr || m_width == 0; }
    // The pixels this bitmap allocated, for a window that shows them without a copy; null for
    // pixels the bitmap does not own. The memory stays valid while the pointer is held.
    std::shared_ptr<const uint8_t> SharedPixels() const { return m_owned; }
    uint8_t* Row(int y) const { return m_pixels + static_cast<ptrdiff_t>(y) * m_pitch; }
    uint8_t* PixelAddress(int x, int y) const { return Row(y) + static_cast<ptrdiff_t>(x) * m_bytesPerPixel; }
    cRect Bounds() const { return cRect{0, 0, m_width, m_height}; }

    // ---- palette (8-bit bitmaps) ----
    const PaletteRef& Palette() const { return m_palette; }
    // Copies count entries from `first` of the palette into the bitmap's own palette.
    void SetPalette(const cPalette& palette, int first = 0, int count = cPalette::kEntries);
    // Nearest entries for 15-bit colours, made when first needed after a palette change.
    const cInverseTable& InverseTable() const;

    // ---- colours and pixels ----
    // A colour 0x00BBGGRR as a pixel value of this bitmap (non-zero colours never give 0).
    uint32_t ColorToPixel(uint32_t color) const;
    // A pixel value as 0x00BBGGRR.
    uint32_t PixelToColor(uint32_t pixel) const;
    // The raw pixel value at (x, y); 0 outside the bitmap.
    uint32_t GetPixelValue(int x, int y) const;
    void SetPixelValue(int x, int y, uint32_t pixel);
    uint32_t GetPixelColor(int x, int y) const { return PixelToColor(GetPixelValue(x, y)); }
    // The palette index at (x, y) of an 8-bit bitmap; 0 for other depths.
    int GetPixelIndex(int x, int y) const { return m_depth == 8 ? static_cast<int>(GetPixelValue(x, y)) : 0; }

    // ---- fills and shapes ----
    void FillRect(int x, int y, int w, int h, uint32_t color);
    // Fills with a raw pixel value (no conversion).
    void FillRectValue(int x, int y, int w, int h, uint32_t pixel);
    void SolidLine(int x1, int y1, int x2, int y2, int size, uint32_t color);
    void BrushLine(int x1, int y1, int x2, int y2, int size, cBrush& brush, bool antiAlias, bool transparent,
                   int mode, uint32_t parameter);

    // Shapes take their bounding rectangle (ellipse, rectangle) or their points (polygon).
    // Outline: a ring of `size` pixels in a colour.
    void EllipseOutline(const cRect& r, int size, uint32_t color);
    void RectangleOutline(const cRect& r, int size, uint32_t color);
    void PolygonOutline(std::span<const cPoint> points, int size, uint32_t color);
    // Filled with a colour, with an outline of `size` in another colour when `outline` is set.
    void EllipseFilled(const cRect& r, uint32_t fillColor, int size, uint32_t color, bool outline);
    void RectangleFilled(const cRect& r, uint32_t fillColor, int size, uint32_t color, bool outline);
    void PolygonFilled(std::span<const cPoint> points, uint32_t fillColor, int size, uint32_t color, bool outline);
    // Filled with a brush, no outline.
    void EllipseBrush(const cRect& r, cBrush& brush, bool antiAlias, bool transparent, int mode, uint32_t parameter);
    void RectangleBrush(const cRect& r, cBrush& brush, bool antiAlias, bool transparent, int mode,
                        uint32_t parameter);
    void PolygonBrush(std::span<const cPoint> points, cBrush& brush, bool antiAlias, bool transparent, int mode,
                      uint32_t parameter);
    // The outline painted with a brush; with a fill brush as well, the inside painted with it.
    void EllipseBrushOutline(const cRect& r, cBrush* fill, int size, cBrush& pen, bool antiAlias, bool transparent,
                             int mode, uint32_t parameter);
    void RectangleBrushOutline(const cRect& r, cBrush* fill, int size, cBrush& pen, bool antiAlias,
                               bool transparent, int mode, uint32_t parameter);
    void PolygonBrushOutline(std::span<const cPoint> points, cBrush* fill, int size, cBrush& pen, bool antiAlias,
                             bool transparent, int mode, uint32_t parameter);

    // Flood fill from (x, y). fillType 1: the connected pixels within `tolerance` (largest channel
    // difference) of the seed's colour; fillType 0: everything up to the boundary colour.
    void FloodFill(int x, int y, uint32_t color, uint32_t boundary, int tolerance, int fillType = 1,
                   int mode = kModeCopy, uint32_t parameter = 0);

    // ---- whole-image operations ----
    // Moves the pixels of a rectangle by (dx, dy); source and destination are clipped to the bitmap.
    void Scroll(int dx, int dy, int x, int y, int w, int h);
    void ReplaceColor(uint32_t oldColor, uint32_t newColor);
    void Mirror(bool horizontal);
    // Rotates this image about its centre by `degrees` (counter-clockwise on screen) onto the
    // centre of the destination; destination pixels the image does not cover keep their value.
    void Rotate(cBitmap& dest, double degrees, int filter) const;
    // Size of the box that holds this image rotated by `degrees`.
    static cRect RotatedBounds(int width, int height, double degrees);
    // Whether some pixel is non-zero in both images over w × h pixels, from (x, y) in this one and
    // (ox, oy) in the other. Images of different pixel sizes, or that cannot be locked, collide.
    bool PixelCollision(const cBitmap& other, int x, int y, int ox, int oy, int w, int h) const;

protected:
    void SetStorage(uint8_t* pixels, int pitch);
    // Paints rows of a coverage mask (shapes) with a colour or a brush.
    friend class cShapePainter;

private:
    void CopyRows(cBitmap& dest, const cRect& d, int sx, int sy, bool transparent, int mode, uint32_t parameter);

    int m_width = 0;
    int m_height = 0;
    int m_depth = 32;
    int m_bytesPerPixel = 4;
    int m_pitch = 0;
    int m_storageKind = 1;
    mutable int m_locks = 0;
    uint8_t* m_pixels = nullptr;
    std::shared_ptr<uint8_t> m_owned;  // the pixels this bitmap allocated; shared with whoever shows them
    cRect m_clip;
    PaletteRef m_palette;
    mutable std::unique_ptr<cInverseTable> m_inverse;
};

}  // namespace kestrel
