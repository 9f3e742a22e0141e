// cBitmap storage, pixels, blits, stretching and the whole-image operations. Shapes, lines and
// flood fill are in bitmap_draw.cpp.
#include "graphics/bitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/blit_ops.h"
#include "graphics/pixel.h"
#include "graphics/text_renderer.h"

namespace kestrel {
namespace {

// Bitmaps larger than this many bytes are not made: the request fails like a failed allocation.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 31;

// Deleter for the shared_ptr that owns the constructor's std::aligned_alloc memory, which must be
// released with std::free.
void FreeAligned(uint8_t* p) { std::free(p); }

// Reads a pixel of 1 to 4 bytes. The 2- and 4-byte cases go through memcpy, so unaligned addresses
// work. The 3-byte case puts p[0] in the low byte, as Store writes it. Any count other than 1, 2
// or 3 reads 4 bytes.
uint32_t Load(int bytes, const uint8_t* p) {
    switch (bytes) {
        case 1: return *p;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 3: return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Writes the low `bytes` bytes of v and drops the rest; for example, Store(2, p, 0x12345678)
// writes 0x5678. It mirrors Load for the same count.
void Store(int bytes, uint8_t* p, uint32_t v) {
    switch (bytes) {
        case 1: *p = static_cast<uint8_t>(v); break;
        case 2: {
            const uint16_t x = static_cast<uint16_t>(v);
            std::memcpy(p, &x, 2);
            break;
        }
        case 3:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            break;
        default: std::memcpy(p, &v, 4); break;
    }
}

// Unlocks on every way out.
class LockGuard {
public:
    // m_ok counts an empty bitmap as locked, but operator bool still turns that case away. Callers
    // therefore do nothing both on a failed lock and on a zero-width image, and the destructor
    // unlocks in either case.
    explicit LockGuard(const cBitmap& b) : m_bitmap(b), m_ok(b.Lock() != nullptr || b.Width() == 0) {}
    ~LockGuard() { m_bitmap.Unlock(); }
    explicit operator bool() const { return m_ok && m_bitmap.Width() > 0; }

private:
    const cBitmap& m_bitmap;
    bool m_ok;
};

// Copies pixels picked by a column table from one row into a packed row.
void Gather(uint8_t* out, const uint8_t* row, const int* columns, int count, int bytes) {
    // `columns` holds pixel indexes, not byte offsets; out receives `count` packed pixels. The 2-
    // and 4-byte cases index through typed pointers, and the 3-byte case copies bytes.
    switch (bytes) {
        case 1:
            for (int i = 0; i < count; ++i) out[i] = row[columns[i]];
            break;
        case 2: {
            auto* o = reinterpret_cast<uint16_t*>(out);
            const auto* r = reinterpret_cast<const uint16_t*>(row);  // rows start 4-byte aligned
            for (int i = 0; i < count; ++i) o[i] = r[columns[i]];
            break;
        }
        case 3:
            for (int i = 0; i < count; ++i) std::memcpy(out + i * 3, row + columns[i] * 3, 3);
            break;
        default: {
            auto* o = reinterpret_cast<uint32_t*>(out);
            const auto* r = reinterpret_cast<const uint32_t*>(row);
            for (int i = 0; i < count; ++i) o[i] = r[columns[i]];
            break;
        }
    }
}

// Mixes two 0x00RRGGBB values channel by channel. Red and blue share one multiply because the
// 0xFF00FF mask leaves 8 spare bits between them. Example: a=0, b=0x0000FF, f=128 gives
// (0xFF*128)>>8 = 0x7F. f=256 returns b, and the top byte is dropped.
uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {  // f in 0..256
    const uint32_t rb = ((a & 0xFF00FF) * (256 - f) + (b & 0xFF00FF) * f) >> 8;
    const uint32_t g = ((a & 0x00FF00) * (256 - f) + (b & 0x00FF00) * f) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

// Negative sizes become 0. Bytes are counted in 64 bits so that pitch × height cannot overflow
// before the size check.
cBitmap::cBitmap(int width, int height, int depth, int storageKind)
    : m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_depth(depth),
      m_bytesPerPixel(kestrel::BytesPerPixel(depth)),
      m_storageKind(storageKind) {
    m_pitch = RowPitch(m_width, depth);
    const uint64_t bytes = static_cast<uint64_t>(m_pitch) * m_height;
    // An unknown depth (0 bytes per pixel), more than 2 GiB, or a zero side leaves an empty
    // bitmap. Valid() is true for it, so callers test Width() == 0, as CreateCompatible and the
    // snapshots do.
    if (m_bytesPerPixel == 0 || bytes > kMaxBitmapBytes || m_width == 0 || m_height == 0) {
        m_width = m_height = m_pitch = 0;
        m_clip = cRect{};
        return;
    }
    // Aligned for the vector blits; rounded up to a multiple of the alignment.
    void* memory = std::aligned_alloc(32, (bytes + 31) / 32 * 32);
    // A failed allocation also shows up as a zero width with null pixels.
    if (memory == nullptr) {
        m_width = m_height = m_pitch = 0;
        return;
    }
    // Only the requested bytes are zeroed; the padding up to the 32-byte multiple is never
    // addressed by a row.
    std::memset(memory, 0, bytes);
    // The memory is held in a shared_ptr so that SharedPixels can keep it alive for a window after
    // this bitmap is destroyed.
    m_owned = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(memory), FreeAligned);
    m_pixels = m_owned.get();
    m_clip = Bounds();
    if (depth == 8) m_palette = cPalette::CreateDefault();
}

// Wraps memory it does not own: m_owned stays null, and a null pixel pointer gives a 0 × 0 bitmap.
// The pitch is taken as given, so negative pitches walk rows upwards.
cBitmap::cBitmap(uint8_t* pixels, int width, int height, int depth, int pitch, int storageKind)
    : m_width(pixels ? std::max(0, width) : 0),
      m_height(pixels ? std::max(0, height) : 0),
      m_depth(depth),
      m_bytesPerPixel(kestrel::BytesPerPixel(depth)),
      m_pitch(pitch),
      m_storageKind(storageKind),
      m_pixels(pixels) {
    m_clip = Bounds();
    if (depth == 8) m_palette = cPalette::CreateDefault();
}

cBitmap::~cBitmap() = default;

// Sizes below 1 are raised to 1. A zero width after construction means the allocation failed and
// yields null. 8-bit palettes are copied into the new bitmap.
std::unique_ptr<cBitmap> cBitmap::CreateCompatible(int width, int height) const {
    auto bitmap = std::make_unique<cBitmap>(std::max(1, width), std::max(1, height), m_depth, m_storageKind);
    if (!bitmap->Valid() || bitmap->Width() == 0) return nullptr;
    if (m_palette) bitmap->SetPalette(*m_palette);
    return bitmap;
}

// Counts nested locks in the mutable m_locks so that const bitmaps can be locked; it only hands
// back m_pixels.
uint8_t* cBitmap::Lock() const {
    if (m_pixels == nullptr) return nullptr;
    ++m_locks;
    return m_pixels;
}

void cBitmap::Unlock() const {
    if (m_locks > 0) --m_locks;
}

// The stored clip is always within Bounds(), which the fills and blits rely on before addressing
// pixels.
void cBitmap::SetClip(const cRect& clip) { m_clip = clip.Intersect(Bounds()); }

// Replaces the pixel pointer and pitch without touching size, depth or m_owned.
void cBitmap::SetStorage(uint8_t* pixels, int pitch) {
    m_pixels = pixels;
    m_pitch = pitch;
}

// ---- palette ----

void cBitmap::SetPalette(const cPalette& palette, int first, int count) {
    // Only 8-bit bitmaps have a palette to change.
    if (m_depth != 8) return;
    // A negative start trims the count; for example, first=-3, count=10 becomes first=0, count=7.
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, cPalette::kEntries - first);
    if (count <= 0) return;
    // Copy-on-write: a palette shared with another holder (use_count > 1) is duplicated before
    // entries change. Entry i is copied from the source's entry i, at the same position.
    if (!m_palette || m_palette.use_count() > 1) {
        m_palette = m_palette ? std::make_shared<cPalette>(*m_palette) : cPalette::CreateDefault();
    }
    for (int i = first; i < first + count; ++i) (*m_palette)[i] = palette[i];
    // Drops the nearest-colour table so InverseTable rebuilds it from the new entries.
    m_inverse.reset();
}

// The table is built lazily; a bitmap without a palette uses a default-constructed cPalette.
const cInverseTable& cBitmap::InverseTable() const {
    if (!m_inverse) m_inverse = std::make_unique<cInverseTable>(m_palette ? *m_palette : cPalette());
    return *m_inverse;
}

// ---- colours and pixels ----

uint32_t cBitmap::ColorToPixel(uint32_t color) const {
    // Colours arrive as 0x00BBGGRR, and the top byte is masked off. They are swapped to the RGB
    // order RgbToPixel takes, and the 8-bit lookup uses this bitmap's palette.
    return RgbToPixel(m_depth, SwapRedBlue(color & 0xFFFFFF), m_palette.get());
}

uint32_t cBitmap::PixelToColor(uint32_t pixel) const {
    return SwapRedBlue(PixelToRgb(m_depth, pixel, m_palette.get()));
}

uint32_t cBitmap::GetPixelValue(int x, int y) const {
    // Reads check the full bounds, not the clip, so clipped-out pixels can still be read.
    if (!Bounds().Contains(x, y)) return 0;
    LockGuard lock(*this);
    if (!lock) return 0;
    return Load(m_bytesPerPixel, PixelAddress(x, y));
}

void cBitmap::SetPixelValue(int x, int y, uint32_t pixel) {
    // Writes, unlike reads, obey the clip.
    if (!m_clip.Contains(x, y)) return;
    LockGuard lock(*this);
    if (!lock) return;
    Store(m_bytesPerPixel, PixelAddress(x, y), pixel);
}

void cBitmap::SetPixel(int x, int y, uint32_t color) { SetPixelValue(x, y, ColorToPixel(color)); }

// ---- fills ----

void cBitmap::FillRect(int x, int y, int w, int h, uint32_t color) { FillRectValue(x, y, w, h, ColorToPixel(color)); }

void cBitmap::FillRectValue(int x, int y, int w, int h, uint32_t pixel) {
    // The rectangle is cut to the clip, which already lies inside the bitmap. 8-bit rows are
    // filled with memset, and the other depths store pixel by pixel.
    const cRect r = cRect{x, y, w, h}.Intersect(m_clip);
    if (r.Empty()) return;
    LockGuard lock(*this);
    if (!lock) return;
    for (int row = r.y; row < r.Bottom(); ++row) {
        uint8_t* p = PixelAddress(r.x, row);
        switch (m_bytesPerPixel) {
            case 1: std::memset(p, static_cast<int>(pixel & 0xFF), static_cast<size_t>(r.w)); break;
            case 2:
                for (int i = 0; i < r.w; ++i) Store(2, p + i * 2, pixel);
                break;
            case 3:
                for (int i = 0; i < r.w; ++i) Store(3, p + i * 3, pixel);
                break;
            default:
                for (int i = 0; i < r.w; ++i) Store(4, p + i * 4, pixel);
                break;
        }
    }
}

// ---- blits ----

void cBitmap::Copy(cBitmap& dest, int dxIn, int dyIn, int sxIn, int syIn, int wIn, int hIn, bool transparent, int mode,
                   uint32_t parameter, bool) {
    // Clipping in 64 bits: coordinates anywhere in the integer range are fine.
    int64_t dx = dxIn, dy = dyIn, sx = sxIn, sy = syIn, w = wIn, h = hIn;
    // Non-positive sizes draw nothing.
    if (w <= 0 || h <= 0) return;
    // Keep the source rectangle inside this bitmap, moving the destination alike.
    if (sx < 0) {
        // Example: sx=-5, dx=10, w=20 gives sx=0, dx=15, w=15, so the same source pixels land in
        // the same places.
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // Cuts the width and height at the source's right and bottom edges.
    w = std::min<int64_t>(w, m_width - sx);
    h = std::min<int64_t>(h, m_height - sy);
    if (w <= 0 || h <= 0) return;
    const cRect d = cRect::FromEdges(dx, dy, dx + w, dy + h).Intersect(dest.m_clip);
    if (d.Empty()) return;
    sx += d.x - dx;
    sy += d.y - dy;

    LockGuard srcLock(*this), dstLock(dest);
    if (!srcLock || !dstLock) return;

    // A copy within one bitmap whose rectangles overlap: plain copies move the rows in a safe
    // order; every other mode works from a snapshot of the source.
    if (&dest == this && d.Intersect(cRect{static_cast<int>(sx), static_cast<int>(sy), d.w, d.h}).w > 0) {
        // Scroll moves the rows in an order that reads each one before it is overwritten, so a
        // plain copy needs no extra memory.
        if (mode == kModeCopy && !transparent) {
            Scroll(d.x - static_cast<int>(sx), d.y - static_cast<int>(sy), static_cast<int>(sx), static_cast<int>(sy), d.w, d.h);
            return;
        }
        // The snapshot holds only the d.w × d.h source area. Reads then cannot see pixels already
        // written by this blit. If the snapshot cannot be allocated, nothing is drawn.
        cBitmap snapshot(d.w, d.h, m_depth, m_storageKind);
        if (!snapshot.Valid() || snapshot.Width() == 0) return;
        // The palette is copied so that conversions from the snapshot give the same colours as
        // from this bitmap.
        if (m_palette) snapshot.SetPalette(*m_palette);
        for (int row = 0; row < d.h; ++row) {
            std::memcpy(snapshot.Row(row), PixelAddress(static_cast<int>(sx), static_cast<int>(sy) + row),
                        static_cast<size_t>(d.w) * m_bytesPerPixel);
        }
        // The snapshot's copy of the source starts at (0, 0).
        snapshot.CopyRows(dest, d, 0, 0, transparent, mode, parameter);
        return;
    }
    CopyRows(dest, d, static_cast<int>(sx), static_cast<int>(sy), transparent, mode, parameter);
}

namespace {
// level is the parameter capped at 128. tintWeight is its top byte, and the tint colour is its low
// 24 bits as a destination pixel. Example: 0x80FF0000 gives weight 128, colour 0xFF0000 and level
// 128. The inverse table is fetched only for 8-bit destinations in blend, tint and add modes.
cRowContext MakeContext(const cBitmap& src, const cBitmap& dest, int mode, uint32_t parameter) {
    cRowContext ctx;
    ctx.level = std::min<uint32_t>(parameter, 128);
    ctx.tintWeight = parameter >> 24;
    ctx.tintPixel = dest.ColorToPixel(parameter & 0xFFFFFF);
    ctx.srcPalette = src.Depth() == dest.Depth() && src.Palette() ? src.Palette().get() : dest.Palette().get();
    ctx.dstPalette = dest.Palette().get();
    if (dest.Depth() == 8 && (mode == kModeBlend || mode == kModeTint || mode == kModeAdd)) {
        ctx.inverse = &dest.InverseTable();
    }
    return ctx;
}
}  // namespace

// `d` is the already clipped destination rectangle, and (sx, sy) is the source pixel for its
// top-left corner.
void cBitmap::CopyRows(cBitmap& dest, const cRect& d, int sx, int sy, bool transparent, int mode,
                       uint32_t parameter) {
    // Whole rows between bitmaps of one layout: a single block copy.
    const size_t rowBytes = static_cast<size_t>(d.w) * m_bytesPerPixel;
    // When both bitmaps have the same depth and pitch, the rows span the whole pitch and start at
    // column 0, so the rows are contiguous and one memcpy moves them all. A positive pitch is
    // required, so bottom-up storage takes the row loop. kModeReserved copies like kModeCopy here.
    if ((mode == kModeCopy || mode == kModeReserved) && !transparent && dest.m_depth == m_depth && d.x == 0 && sx == 0 &&
        m_pitch == dest.m_pitch && rowBytes == static_cast<size_t>(m_pitch) && m_pitch > 0) {
        std::memcpy(dest.Row(d.y), Row(sy), rowBytes * d.h);
        return;
    }
    const cRowContext ctx = MakeContext(*this, dest, mode, parameter);
    // The row operation is chosen by destination depth, mode and the transparent flag. It always
    // receives source pixels already in the destination's format.
    const RowOp op = FindRowOp(dest.m_depth, mode, transparent);
    if (dest.m_depth == m_depth) {
        for (int row = 0; row < d.h; ++row) op(dest.PixelAddress(d.x, d.y + row), PixelAddress(sx, sy + row), d.w, ctx);
        return;
    }
    // Mixed depths: each source row is first converted into a temporary row of the destination's
    // depth, using the inverse table for 8-bit destinations, and then handed to the row operation.
    std::vector<uint8_t> converted(static_cast<size_t>(d.w) * dest.m_bytesPerPixel);
    const cInverseTable* inverse = dest.m_depth == 8 ? &dest.InverseTable() : nullptr;
    for (int row = 0; row < d.h; ++row) {
        ConvertRow(converted.data(), dest.m_depth, PixelAddress(sx, sy + row), m_depth, d.w, m_palette.get(), inverse);
        op(dest.PixelAddress(d.x, d.y + row), converted.data(), d.w, ctx);
    }
}

void cBitmap::Stretch(cBitmap& dest, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                      bool transparent, int mode, uint32_t parameter, int filter) {
    // Any empty rectangle draws nothing.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Rectangles beyond 2^24 pixels on a side or that far away are not drawn: the fixed-point
    // mapping below must not overflow, and no bitmap is that large.
    constexpr int kFar = 1 << 24;
    for (int v : {dx, dy, sx, sy}) {
        if (v < -kFar || v > kFar) return;
    }
    if (dw > kFar || dh > kFar || sw > kFar || sh > kFar) return;
    // With no scaling, Copy does the same work with its own clipping and overlap handling.
    if (sw == dw && sh == dh) {
        Copy(dest, dx, dy, sx, sy, sw, sh, transparent, mode, parameter);
        return;
    }
    cRect d = cRect{dx, dy, dw, dh}.Intersect(dest.m_clip);
    if (d.Empty()) return;
    // Nearest sample of each destination column and row (pixel centres mapped onto the source);
    // the mapping grows monotonically, so the samples inside the source form one range.
    auto sample = [](int i, int offset, int size, int srcSize) {
        // Maps the centre of destination pixel i onto the source. Example: size 4, srcSize 2 gives
        // (1·2)/8=0, (3·2)/8=0, (5·2)/8=1 and (7·2)/8=1, so each source pixel is drawn twice.
        return offset + static_cast<int>((static_cast<int64_t>(2 * i + 1) * srcSize) / (2 * size));
    };
    // The loops that follow trim destination columns and rows whose samples fall outside the
    // source, so later reads stay inside it.
    int x0 = d.x, x1 = d.Right(), y0 = d.y, y1 = d.Bottom();
    while (x0 < x1 && sample(x0 - dx, sx, dw, sw) < 0) ++x0;
    while (x1 > x0 && sample(x1 - 1 - dx, sx, dw, sw) >= m_width) --x1;
    while (y0 < y1 && sample(y0 - dy, sy, dh, sh) < 0) ++y0;
    while (y1 > y0 && sample(y1 - 1 - dy, sy, dh, sh) >= m_height) --y1;
    // Nothing of the source is visible.
    if (x0 >= x1 || y0 >= y1) return;
    d = cRect{x0, y0, x1 - x0, y1 - y0};

    LockGuard srcLock(*this), dstLock(dest);
    if (!srcLock || !dstLock) return;
    // Stretching within one bitmap copies the whole image to a snapshot and stretches from that.
    // The snapshot is a different bitmap, so the nested call takes the normal path.
    if (&dest == this) {  // stretch from a snapshot of the whole image
        cBitmap snapshot(m_width, m_height, m_depth, m_storageKind);
        if (!snapshot.Valid() || snapshot.Width() == 0) return;
        if (m_palette) snapshot.SetPalette(*m_palette);
        Copy(snapshot, 0, 0, 0, 0, m_width, m_height);
        snapshot.Stretch(dest, dx, dy, dw, dh, sx, sy, sw, sh, transparent, mode, parameter, filter);
        return;
    }

    const cRowContext ctx = MakeContext(*this, dest, mode, parameter);
    const RowOp op = FindRowOp(dest.m_depth, mode, transparent);
    const int db = dest.m_bytesPerPixel;
    // This buffer holds either a gathered source row or a converted bilinear row, so it is sized
    // for the larger pixel.
    std::vector<uint8_t> row(static_cast<size_t>(d.w) * std::max(db, m_bytesPerPixel));
    std::vector<uint8_t> converted(static_cast<size_t>(d.w) * db);
    const cInverseTable* inverse = dest.m_depth == 8 ? &dest.InverseTable() : nullptr;
    // Bilinear mixing is skipped when either side is 8-bit, since mixing palette indexes would not
    // mix colours.
    const bool bilinear = filter != kFilterNearest && m_depth != 8 && dest.m_depth != 8;

    if (!bilinear) {
        // The source column of each destination column is the same on every row, so it is computed
        // once.
        std::vector<int> columns(static_cast<size_t>(d.w));
        for (int i = 0; i < d.w; ++i) columns[static_cast<size_t>(i)] = sample(d.x + i - dx, sx, dw, sw);
        const bool plainCopy = mode == kModeCopy && !transparent;
        int previous = -1;
        for (int y = d.y; y < d.Bottom(); ++y) {
            const int srcRow = sample(y - dy, sy, dh, sh);
            uint8_t* out = dest.PixelAddress(d.x, y);
            // When enlarging vertically, consecutive destination rows often map to the same source
            // row. A plain copy then just duplicates the destination row above.
            if (plainCopy && srcRow == previous) {  // the same source row again: repeat the row
                std::memcpy(out, dest.PixelAddress(d.x, y - 1), static_cast<size_t>(d.w) * db);
                continue;
            }
            // Other modes gather and convert only once per distinct source row. They still run the
            // row operation for each destination row, because it combines with different
            // destination pixels.
            if (srcRow != previous) {
                Gather(row.data(), Row(srcRow), columns.data(), d.w, m_bytesPerPixel);
                if (dest.m_depth != m_depth) {
                    ConvertRow(converted.data(), dest.m_depth, row.data(), m_depth, d.w, m_palette.get(), inverse);
                }
                previous = srcRow;
            }
            op(out, dest.m_depth != m_depth ? converted.data() : row.data(), d.w, ctx);
        }
        return;
    }

    // Bilinear: each destination centre maps to a source point between four pixels, weighted
    // in 1/256 steps. With the transparent flag the nearest pixel decides whether anything is
    // drawn, and only non-zero neighbours are mixed, so edges do not bleed black. The two source
    // rows in use are kept as 0x00RRGGBB; the mixed row is converted to the destination's depth.
    const cRect src = cRect{sx, sy, sw, sh}.Intersect(Bounds());
    // Steps in 16.16 fixed point; for example, sw=2 and dw=4 give 0x8000, which is 0.5.
    const int64_t stepX = (static_cast<int64_t>(sw) << 16) / dw, stepY = (static_cast<int64_t>(sh) << 16) / dh;
    std::vector<int> xa(static_cast<size_t>(d.w)), xb(xa.size());
    std::vector<uint32_t> wx(xa.size());
    for (int i = 0; i < d.w; ++i) {
        // Source position of the pixel centre, less half a pixel. The integer part is the left
        // neighbour, and the next 8 bits are the right neighbour's weight. With sx=dx=0 and stepX
        // 0x8000, column 1 gives 0x4000: pixel 0 with weight 64 towards pixel 1. Column 0 gives
        // -0x4000, which clamps to pixel 0 on both sides.
        const int64_t fx = (static_cast<int64_t>(sx) << 16) + (d.x + i - dx) * stepX + stepX / 2 - 32768;
        const int a = static_cast<int>(fx >> 16);
        wx[static_cast<size_t>(i)] = static_cast<uint32_t>((fx >> 8) & 0xFF);
        // Indexes are clamped to the source rectangle and made relative to src.x, because rows are
        // loaded starting at that column.
        xa[static_cast<size_t>(i)] = std::clamp(a, src.x, src.Right() - 1) - src.x;
        xb[static_cast<size_t>(i)] = std::clamp(a + 1, src.x, src.Right() - 1) - src.x;
    }
    std::vector<uint32_t> rowA(static_cast<size_t>(src.w)), rowB(rowA.size()), mixed(static_cast<size_t>(d.w));
    int cachedA = -1, cachedB = -1;
    // Converts src.w pixels of row y, from column src.x, to 32-bit 0x00RRGGBB.
    auto load = [&](std::vector<uint32_t>& out, int y) {
        ConvertRow(reinterpret_cast<uint8_t*>(out.data()), 32, PixelAddress(src.x, y), m_depth, src.w, m_palette.get(), nullptr);
    };
    for (int y = d.y; y < d.Bottom(); ++y) {
        const int64_t fy = (static_cast<int64_t>(sy) << 16) + (y - dy) * stepY + stepY / 2 - 32768;
        const int ya = std::clamp(static_cast<int>(fy >> 16), src.y, src.Bottom() - 1);
        const int yb = std::clamp(static_cast<int>(fy >> 16) + 1, src.y, src.Bottom() - 1);
        const uint32_t wy = static_cast<uint32_t>((fy >> 8) & 0xFF);
        // When the previous lower row becomes the upper one, the buffers swap, so only one new row
        // is converted.
        if (ya == cachedB && ya != cachedA) {  // moving down one row: reuse it
            std::swap(rowA, rowB);
            std::swap(cachedA, cachedB);
        }
        if (ya != cachedA) {
            load(rowA, ya);
            cachedA = ya;
        }
        if (yb != cachedB) {
            load(rowB, yb);
            cachedB = yb;
        }
        for (int i = 0; i < d.w; ++i) {
            const size_t a = static_cast<size_t>(xa[static_cast<size_t>(i)]), b = static_cast<size_t>(xb[static_cast<size_t>(i)]);
            const uint32_t fx = wx[static_cast<size_t>(i)];
            uint32_t p[4] = {rowA[a], rowA[b], rowB[a], rowB[b]};
            // The nearest of the four pixels is chosen by which weights reach 128. An empty
            // nearest pixel makes the output empty.
            if (transparent) {
                const uint32_t nearest = p[(fx >= 128 ? 1 : 0) + (wy >= 128 ? 2 : 0)];
                if (nearest == 0) {
                    mixed[static_cast<size_t>(i)] = 0;
                    continue;
                }
                // Empty neighbours take the nearest pixel's value so that they do not pull the mix
                // towards black.
                for (uint32_t& q : p) {
                    if (q == 0) q = nearest;
                }
            }
            // Mixes horizontally on both rows, then vertically between them.
            const uint32_t out = Lerp8(Lerp8(p[0], p[1], fx), Lerp8(p[2], p[3], fx), wy);
            mixed[static_cast<size_t>(i)] = out == 0 ? 1 : out;  // drawn pixels stay drawn
        }
        // A 32-bit destination takes the mixed row as it is; other depths get it converted into
        // `row` first.
        if (dest.m_depth == 32) {
            op(dest.PixelAddress(d.x, y), reinterpret_cast<const uint8_t*>(mixed.data()), d.w, ctx);
        } else {
            ConvertRow(row.data(), dest.m_depth, reinterpret_cast<const uint8_t*>(mixed.data()), 32, d.w, nullptr, inverse);
            op(dest.PixelAddress(d.x, y), row.data(), d.w, ctx);
        }
    }
}

// ---- text ----

int cBitmap::DrawTextRun(ITextRenderer& renderer, std::string_view text, int x, int y, const cTextStyle& style) {
    // The renderer does all the work, and its return value is passed through.
    return renderer.DrawTextRun(*this, text, x, y, style);
}

int cBitmap::DrawFormattedText(ITextRenderer& renderer, std::string_view text, cRect& rect, uint32_t format,
                               const cTextStyle& style, uint32_t value) {
    return renderer.DrawFormattedText(*this, text, rect, format, style, value);
}

// ---- whole-image operations ----

void cBitmap::Scroll(int dx, int dy, int x, int y, int w, int h) {
    // A shift of a whole width or height moves every pixel out of the bitmap.
    if (std::abs(int64_t{dx}) >= m_width || std::abs(int64_t{dy}) >= m_height) return;  // nothing stays inside
    // Both rectangles are clipped to the bitmap, then the source is rebuilt from the clipped
    // destination so that they match in size. Example: width 100, x=0, w=100, dx=10 gives dst
    // 10..100 and src 0..90.
    cRect src = cRect{x, y, w, h}.Intersect(Bounds());
    const cRect dst = cRect{src.x + dx, src.y + dy, src.w, src.h}.Intersect(Bounds());
    if (src.Empty() || dst.Empty()) return;
    src = cRect{dst.x - dx, dst.y - dy, dst.w, dst.h};
    LockGuard lock(*this);
    if (!lock) return;
    const size_t bytes = static_cast<size_t>(dst.w) * m_bytesPerPixel;
    // Moving down copies from the bottom row up, so each row is read before it is overwritten.
    // memmove handles overlap within a row when moving sideways.
    if (dy > 0) {
        for (int row = dst.h - 1; row >= 0; --row)
            std::memmove(PixelAddress(dst.x, dst.y + row), PixelAddress(src.x, src.y + row), bytes);
    } else {
        for (int row = 0; row < dst.h; ++row)
            std::memmove(PixelAddress(dst.x, dst.y + row), PixelAddress(src.x, src.y + row), bytes);
    }
}

void cBitmap::ReplaceColor(uint32_t oldColor, uint32_t newColor) {
    // Both colours are converted to pixel values first. Colours that map to the same pixel, such
    // as one palette entry, leave nothing to do.
    const uint32_t from = ColorToPixel(oldColor), to = ColorToPixel(newColor);
    if (from == to) return;
    LockGuard lock(*this);
    if (!lock) return;
    // Every pixel of the bitmap is compared, ignoring the clip; only exact pixel values match.
    for (int y = 0; y < m_height; ++y) {
        uint8_t* p = Row(y);
        for (int x = 0; x < m_width; ++x, p += m_bytesPerPixel) {
            if (Load(m_bytesPerPixel, p) == from) Store(m_bytesPerPixel, p, to);
        }
    }
}

// Ignores the clip. A horizontal mirror swaps pixels from the two ends of each row; a vertical one
// swaps whole rows. With an odd size, the middle column or row stays in place.
void cBitmap::Mirror(bool horizontal) {
    LockGuard lock(*this);
    if (!lock) return;
    const int b = m_bytesPerPixel;
    if (horizontal) {
        uint8_t tmp[4];
        for (int y = 0; y < m_height; ++y) {
            for (int l = 0, r = m_width - 1; l < r; ++l, --r) {
                std::memcpy(tmp, PixelAddress(l, y), b);
                std::memcpy(PixelAddress(l, y), PixelAddress(r, y), b);
                std::memcpy(PixelAddress(r, y), tmp, b);
            }
        }
        return;
    }
    std::vector<uint8_t> tmp(static_cast<size_t>(m_width) * b);
    for (int t = 0, u = m_height - 1; t < u; ++t, --u) {
        std::memcpy(tmp.data(), Row(t), tmp.size());
        std::memcpy(Row(t), Row(u), tmp.size());
        std::memcpy(Row(u), tmp.data(), tmp.size());
    }
}

namespace {
// Cosine and sine of an angle in degrees, exact at multiples of 90 so that right-angle
// rotations move whole pixels.
void CosSin(double degrees, double& c, double& s) {
    // Angles within 1e-9 of a multiple of 90 take exact values from the tables.
    const double turns = degrees / 90.0;
    const double nearest = std::round(turns);
    if (std::fabs(turns - nearest) < 1e-9) {
        static constexpr double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
        // The double fmod keeps negative quarter turns in 0..3; for example, -90 gives -1, then 3,
        // so cosine 0 and sine -1.
        const int q = static_cast<int>(std::fmod(std::fmod(nearest, 4.0) + 4.0, 4.0));
        c = kCos[q];
        s = kSin[q];
        return;
    }
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    c = std::cos(radians);
    s = std::sin(radians);
}
}  // namespace

// Example: 100 × 50 at 90 degrees gives 50 × 100. At 45 degrees, (100+50)·0.7071 ≈ 106.07 rounds
// up to 107 on each side.
cRect cBitmap::RotatedBounds(int width, int height, double degrees) {
    double c, s;
    CosSin(degrees, c, s);
    const double w = std::fabs(width * c) + std::fabs(height * s);
    const double h = std::fabs(width * s) + std::fabs(height * c);
    // Subtracting 1e-6 keeps a product that is exact apart from rounding from adding a pixel. Each
    // side is at least 1.
    return cRect{0, 0, std::max(1, static_cast<int>(std::ceil(w - 1e-6))), std::max(1, static_cast<int>(std::ceil(h - 1e-6)))};
}

void cBitmap::Rotate(cBitmap& dest, double degrees, int filter) const {
    // An empty source or destination, or an infinite or NaN angle, draws nothing.
    if (m_width == 0 || dest.m_width == 0 || !std::isfinite(degrees)) return;
    LockGuard srcLock(*this), dstLock(dest);
    if (!srcLock || !dstLock) return;
    // Rotating within one bitmap reads from a full snapshot, so no pixel is read after it has been
    // written.
    if (&dest == this) {
        cBitmap snapshot(m_width, m_height, m_depth, m_storageKind);
        if (!snapshot.Valid() || snapshot.Width() == 0) return;
        if (m_palette) snapshot.SetPalette(*m_palette);
        const_cast<cBitmap*>(this)->Copy(snapshot, 0, 0, 0, 0, m_width, m_height);
        snapshot.Rotate(dest, degrees, filter);
        return;
    }
    double c, s;
    CosSin(degrees, c, s);
    const double scx = m_width / 2.0, scy = m_height / 2.0;
    const double dcx = dest.m_width / 2.0, dcy = dest.m_height / 2.0;
    const bool bilinear = filter != kFilterNearest && m_depth != 8 && dest.m_depth != 8;
    const cInverseTable* inverse = dest.m_depth == 8 && m_depth != 8 ? &dest.InverseTable() : nullptr;
    const cRect clip = dest.m_clip;
    // Each destination pixel in the clip is mapped back to the source through its centre. Pixels
    // whose source point falls outside the image are skipped.
    for (int y = clip.y; y < clip.Bottom(); ++y) {
        const double ry = y + 0.5 - dcy;
        for (int x = clip.x; x < clip.Right(); ++x) {
            const double rx = x + 0.5 - dcx;
            // Screen y points down: turning the destination point back by the angle finds its source.
            const double fx = scx + rx * c - ry * s, fy = scy + rx * s + ry * c;
            if (fx < 0 || fy < 0 || fx >= m_width || fy >= m_height) continue;
            uint32_t out;
            if (!bilinear) {
                // fx and fy are non-negative here, so truncation picks the pixel that contains the
                // point.
                const uint32_t p = Load(m_bytesPerPixel, PixelAddress(static_cast<int>(fx), static_cast<int>(fy)));
                if (m_depth == dest.m_depth) {
                    out = p;
                } else {
                    // A single pixel is converted through ConvertRow into `out`. Only the
                    // destination's byte count is then read back.
                    ConvertRow(reinterpret_cast<uint8_t*>(&out), dest.m_depth, reinterpret_cast<const uint8_t*>(&p),
                               m_depth, 1, m_palette.get(), inverse);
                    out = Load(dest.m_bytesPerPixel, reinterpret_cast<uint8_t*>(&out));
                }
            } else {
                // Moving by half a pixel puts the point on the grid of pixel centres. The
                // fractions become weights in 1/256 steps, and neighbours are clamped at the image
                // edges.
                const double gx = fx - 0.5, gy = fy - 0.5;
                int xa = static_cast<int>(std::floor(gx)), ya = static_cast<int>(std::floor(gy));
                const uint32_t wx = static_cast<uint32_t>((gx - xa) * 256), wy = static_cast<uint32_t>((gy - ya) * 256);
                const int xb = std::min(xa + 1, m_width - 1), yb = std::min(ya + 1, m_height - 1);
                xa = std::max(xa, 0);
                ya = std::max(ya, 0);
                uint32_t q[4] = {Load(m_bytesPerPixel, PixelAddress(xa, ya)), Load(m_bytesPerPixel, PixelAddress(xb, ya)),
                                 Load(m_bytesPerPixel, PixelAddress(xa, yb)), Load(m_bytesPerPixel, PixelAddress(xb, yb))};
                const int nearest = (wx >= 128 ? 1 : 0) + (wy >= 128 ? 2 : 0);
                // An empty nearest pixel writes 0, whatever the transparency; a mixed result of 0
                // becomes 1 so that drawn pixels stay non-zero.
                if (q[nearest] == 0) {
                    out = 0;
                } else {
                    for (uint32_t& v : q) {
                        if (v == 0) v = q[nearest];  // transparent neighbours do not darken edges
                    }
                    uint32_t rgb[4];
                    // These depths are never 8-bit, so no palette is needed.
                    for (int k = 0; k < 4; ++k) rgb[k] = PixelToRgb(m_depth, q[k], nullptr);
                    out = RgbToPixel(dest.m_depth, Lerp8(Lerp8(rgb[0], rgb[1], wx), Lerp8(rgb[2], rgb[3], wx), wy), nullptr);
                    if (out == 0) out = 1;
                }
            }
            Store(dest.m_bytesPerPixel, dest.PixelAddress(x, y), out);
        }
    }
}

bool cBitmap::PixelCollision(const cBitmap& other, int x, int y, int ox, int oy, int w, int h) const {
    // Different pixel sizes always count as a collision; depths outside 8 to 32 never collide.
    if (m_bytesPerPixel != other.m_bytesPerPixel) return true;
    if (m_depth < 8 || m_depth > 32) return false;
    LockGuard a(*this), b(other);
    if (!a || !b) return true;
    // Keep both rectangles inside their images.
    const int64_t left = std::max<int64_t>({0, -int64_t{x}, -int64_t{ox}});
    const int64_t top = std::max<int64_t>({0, -int64_t{y}, -int64_t{oy}});
    const int64_t right = std::min<int64_t>({w, int64_t{m_width} - x, int64_t{other.m_width} - ox});
    const int64_t bottom = std::min<int64_t>({h, int64_t{m_height} - y, int64_t{other.m_height} - oy});
    const int bytes = m_bytesPerPixel;
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* p = PixelAddress(static_cast<int>(x + left), static_cast<int>(y + row));
        const uint8_t* q = other.PixelAddress(static_cast<int>(ox + left), static_cast<int>(oy + row));
        for (int64_t i = left; i < right; ++i, p += bytes, q += bytes) {
            // A pixel value of 0 is empty; a collision needs a non-zero value at the same place in
            // both images.
            if (Load(bytes, p) != 0 && Load(bytes, q) != 0) return true;
        }
    }
    return false;
}

}  // namespace kestrel
