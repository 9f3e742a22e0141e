// Windows bitmaps: core and info headers (12 to 124 bytes), 1, 4, 8, 16, 24 and 32 bits, RLE4
// and RLE8, bit fields. Written as 8 bits with a palette, 24 or 32 bits, bottom-up.
#include <array>
#include <cstring>

#include "graphics/image_codec_list.h"
#include "graphics/pixel.h"

namespace kestrel::codecs {
namespace {

// Gives the position of the mask's lowest set bit, for example 5 for 0x03E0. An empty mask returns
// 0 so that the bit count is never asked of zero.
int MaskShift(uint32_t mask) { return mask == 0 ? 0 : __builtin_ctz(mask); }
// Counts the set bits left after shifting the mask down, for example 0x03E0 becomes 0x1F, which
// gives 5. An empty mask gives 0.
int MaskBits(uint32_t mask) { return mask == 0 ? 0 : __builtin_popcount(mask >> MaskShift(mask)); }
// A channel of `bits` bits scaled to 8 bits (shifted up, as the raster library expands).
uint32_t Channel(uint32_t v, uint32_t mask) {
    // A missing mask makes the channel read as 0, so a bit-field image without a green mask has no
    // green.
    if (mask == 0) return 0;
    const int bits = MaskBits(mask);
    v = (v & mask) >> MaskShift(mask);
    // Worked numbers: the 5-bit field of mask 0x7C00 holding 0x1F is shifted left by 3 to give
    // 0xF8. A 10-bit field is shifted right by 2, keeping its top 8 bits.
    return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

// Open must run first: it keeps the whole file in m_data and fills m_info and the layout fields.
// DecodeFrame then reads the pixels from m_pixelsAt using those fields.
class BmpDecoder final : public cImageDecoder {
public:
    // ByteReader does not stop on a short read; it clears r.ok, which is checked once the header
    // has been parsed.
    int Open(CStream& in) override {
        if (!ReadWholeStream(in, m_data)) return kImageReadFailed;
        ByteReader r(m_data);
        if (r.U8() != 'B' || r.U8() != 'M') return kImageBadData;
        // Skips the 4-byte file size and the 4 reserved bytes of the 14-byte file header.
        r.Skip(8);
        // The offset of the pixel data, counted from the start of the file; DecodeFrame trusts it.
        m_pixelsAt = r.U32();
        const uint32_t headerSize = r.U32();
        int64_t width, height;
        if (headerSize == 12) {
            width = r.U16();
            // The height is read as signed so that a negative core-header height also marks
            // top-down rows.
            height = static_cast<int16_t>(r.U16());
            r.U16();
            m_bits = r.U16();
        } else if (headerSize >= 40 && headerSize <= 124) {
            width = r.I32();
            height = r.I32();
            r.U16();
            m_bits = r.U16();
            m_compression = r.U32();
            // Skips the image-size field and the two resolution fields.
            r.Skip(12);
            m_colorsUsed = r.U32();
            r.U32();
            // Masks follow a 40-byte header only for compression 3 or 6; longer headers hold them
            // in any case.
            if (headerSize >= 52 || m_compression == 3 || m_compression == 6) {
                m_masks[0] = r.U32();
                m_masks[1] = r.U32();
                m_masks[2] = r.U32();
            }
            if (headerSize >= 56 || m_compression == 6) m_masks[3] = r.U32();
        } else {
            return kImageUnsupported;
        }
        // Any header field read past the end of the data fails the whole open here.
        if (!r.ok) return kImageReadFailed;
        m_topDown = height < 0;
        if (height < 0) height = -height;
        // A zero or negative size is bad data; only a positive size that is refused counts as too
        // large. A negative width from an info header falls into the first case.
        if (!ImageSizeAllowed(width, height)) return width > 0 && height > 0 ? kImageTooLarge : kImageBadData;
        const bool rle = m_compression == 1 || m_compression == 2;
        // RLE8 (compression 1) needs 8 bits per pixel and RLE4 (compression 2) needs 4.
        if ((m_compression == 1 && m_bits != 8) || (m_compression == 2 && m_bits != 4)) return kImageUnsupported;
        // Besides the two RLE kinds, only compression 0 and the bit-field kinds 3 and 6 are
        // accepted.
        if (m_compression != 0 && !rle && m_compression != 3 && m_compression != 6) return kImageUnsupported;
        if (m_bits != 1 && m_bits != 4 && m_bits != 8 && m_bits != 16 && m_bits != 24 && m_bits != 32)
            return kImageUnsupported;
        m_info.width = static_cast<int>(width);
        m_info.height = static_cast<int>(height);

        if (m_bits <= 8) {
            // The palette follows the header: 4 bytes per entry (3 in core headers).
            const int entrySize = headerSize == 12 ? 3 : 4;
            // Zero colours-used means the full table for the depth, for example 16 entries at 4
            // bits. Larger counts are cut to 256.
            uint32_t count = m_colorsUsed != 0 ? m_colorsUsed : 1u << m_bits;
            count = std::min<uint32_t>(count, 256);
            // Entries that the file does not supply keep the default palette's colours.
            auto palette = cPalette::CreateDefault();
            // The palette starts after the 14-byte file header and the info header, whatever
            // m_pixelsAt says.
            r.Seek(14 + headerSize);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = r.Bytes(static_cast<size_t>(entrySize));
                // A truncated palette stops the loop, and the remaining entries stay at their
                // defaults.
                if (e == nullptr) break;
                (*palette)[static_cast<int>(i)] = PaletteEntry{e[2], e[1], e[0], 0};
            }
            m_info.palette = palette;
            m_info.depth = 8;
        } else if (m_bits == 16) {
            // Uncompressed 16-bit pixels use the 5-5-5 layout.
            if (m_compression == 0) m_masks = {0x7C00, 0x03E0, 0x001F, 0};
            const bool is565 = m_masks[0] == 0xF800 && m_masks[1] == 0x07E0 && m_masks[2] == 0x001F;
            const bool is555 = m_masks[0] == 0x7C00 && m_masks[1] == 0x03E0 && m_masks[2] == 0x001F;
            // Only the two standard 16-bit layouts keep a 16- or 15-bit depth. Any other mask set
            // is decoded through Channel into 32-bit rows.
            m_info.depth = is565 ? 16 : is555 ? 15 : 24;  // other bit fields are reported as true colour
        } else {
            // Uncompressed 24- and 32-bit pixels are taken as 8-8-8 with no alpha mask.
            if (m_compression == 0) m_masks = {0xFF0000, 0xFF00, 0xFF, 0};
            m_info.depth = m_bits;
        }
        // A mask is reported only when an alpha mask exists and the pixels are 16 bits or more;
        // palette images never get one.
        m_info.hasMask = m_masks[3] != 0 && m_bits >= 16;
        return kImageOk;
    }

    int DecodeFrame(int, cFrameTarget& target) override {
        // A pixel offset at or past the end of the data leaves no rows to read.
        if (m_pixelsAt >= m_data.size()) return kImageReadFailed;
        ByteReader r(m_data.data() + m_pixelsAt, m_data.size() - m_pixelsAt);
        if (m_compression == 1 || m_compression == 2) return DecodeRle(r, target);
        const int w = m_info.width, h = m_info.height;
        // Rows are padded to whole 32-bit words. For example, 3 pixels at 24 bits take 72 bits, so
        // (72 + 31) / 32 * 4 = 12 bytes.
        const size_t stride = (static_cast<size_t>(w) * m_bits + 31) / 32 * 4;
        // The row holds 4 bytes per pixel for the 32-bit output, which is more than the 8-bit path
        // needs.
        std::vector<uint8_t> row(static_cast<size_t>(w) * 4), alpha(static_cast<size_t>(w));
        for (int i = 0; i < h; ++i) {
            const uint8_t* src = r.Bytes(stride);
            if (src == nullptr) return kImageReadFailed;  // the rows decoded so far stay
            // Bottom-up files store the last image row first, so stored row i goes to image row h
            // - 1 - i.
            const int y = m_topDown ? i : h - 1 - i;
            if (m_bits <= 8) {
                for (int x = 0; x < w; ++x) {
                    const size_t bit = static_cast<size_t>(x) * m_bits;
                    // Pixels are packed from the high bits down. For example, at 4 bits, x = 3
                    // gives bit 12, which is byte 1 shifted by 0: the low nibble.
                    row[static_cast<size_t>(x)] = static_cast<uint8_t>((src[bit / 8] >> (8 - m_bits - bit % 8)) & ((1 << m_bits) - 1));
                }
                target.PutRow(y, 0, row.data(), 8, w);
                continue;
            }
            if (m_bits == 24) {
                // 24-bit rows are handed over as stored, padding included, since PutRow takes only
                // w pixels.
                target.PutRow(y, 0, src, 24, w);
                continue;
            }
            // Standard 8-8-8 masks skip the per-channel scaling and keep the low 24 bits.
            const bool plain32 = m_bits == 32 && m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF;
            auto* out = reinterpret_cast<uint32_t*>(row.data());
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                if (m_bits == 16) {
                    // 16-bit pixels are little-endian.
                    v = src[x * 2] | (src[x * 2 + 1] << 8);
                } else {
                    std::memcpy(&v, src + x * 4, 4);
                }
                uint32_t rgb = plain32 ? v & 0xFFFFFF
                                       : (Channel(v, m_masks[0]) << 16) | (Channel(v, m_masks[1]) << 8) | Channel(v, m_masks[2]);
                const uint8_t a = m_masks[3] != 0 ? static_cast<uint8_t>(Channel(v, m_masks[3])) : 255;
                // An alpha below 128 also zeroes the colour, so every see-through pixel carries
                // the same value.
                if (a < 128) rgb = 0;  // see-through pixels become the transparent value
                out[x] = rgb;
                alpha[static_cast<size_t>(x)] = a;
            }
            target.PutRow(y, 0, row.data(), 32, w);
            // The alpha row is written only when Open reported a mask, even though it is filled
            // for every pixel.
            if (m_info.hasMask) target.PutMask(y, 0, alpha.data(), w);
        }
        return kImageOk;
    }

private:
    // Run-length rows: (count, index) runs, escapes 0 0 end of line, 0 1 end, 0 2 dx dy delta,
    // 0 n literal pixels padded to a word. Pixels never written stay 0.
    int DecodeRle(ByteReader& r, cFrameTarget& target) {
        // Each output row is one palette index per pixel, written at 8 bits.
        const int w = m_info.width, h = m_info.height;
        std::vector<uint8_t> row(static_cast<size_t>(w), 0);
        int x = 0, line = 0;
        // Flushing writes the current line (unless every line is done) and clears the buffer, so
        // the next line starts at 0.
        auto flush = [&] {
            if (line < h) target.PutRow(m_topDown ? line : h - 1 - line, 0, row.data(), 8, w);
            std::fill(row.begin(), row.end(), 0);
        };
        // Pixels past the width are dropped, but x still advances so that later runs stay in step.
        auto put = [&](uint8_t v) {
            if (x < w) row[static_cast<size_t>(x)] = v;
            ++x;
        };
        while (line < h) {
            // Every record starts with two bytes; for an escape, the second byte picks the action.
            const uint8_t count = r.U8(), value = r.U8();
            // A truncated stream still writes the partly built line before failing.
            if (!r.ok) {
                flush();
                return kImageReadFailed;
            }
            if (count > 0) {
                for (int i = 0; i < count; ++i) {
                    // In RLE4, a run alternates the value's two nibbles. For example, count 5 with
                    // 0x12 gives 1 2 1 2 1.
                    put(m_bits == 8 ? value : static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15));
                }
                continue;
            }
            if (value == 0) {
                flush();
                ++line;
                x = 0;
            } else if (value == 1) {
                // End of bitmap: the loop stops, the current line is flushed below, and any later
                // lines are never written.
                break;
            } else if (value == 2) {
                // A delta flushes dy lines, so every skipped line after the current one comes out
                // as zeros. x moves on by dx without being reset.
                const int dx = r.U8(), dy = r.U8();
                for (int i = 0; i < dy && line < h; ++i) {
                    flush();
                    ++line;
                }
                x += dx;
            } else {
                const int n = value;
                // RLE4 literals pack two pixels per byte, so 5 pixels take 3 bytes.
                const int bytes = m_bits == 8 ? n : (n + 1) / 2;
                const uint8_t* p = r.Bytes(static_cast<size_t>(bytes));
                if (p == nullptr) {
                    flush();
                    return kImageReadFailed;
                }
                for (int i = 0; i < n; ++i) put(m_bits == 8 ? p[i] : static_cast<uint8_t>(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15));
                // Literal data is padded to a 16-bit boundary: an odd byte count, such as 3, is
                // followed by one skipped byte.
                if (bytes % 2 == 1) r.U8();
            }
        }
        // The last line is written only if it was still open when the loop stopped.
        if (line < h) flush();
        return kImageOk;
    }

    // Holds the whole file from Open; DecodeFrame reads its pixels again from here.
    std::vector<uint8_t> m_data;
    uint32_t m_pixelsAt = 0;
    int m_bits = 0;
    uint32_t m_compression = 0;
    uint32_t m_colorsUsed = 0;
    // The red, green, blue and alpha masks, in that order; zero means the channel is absent.
    std::array<uint32_t, 4> m_masks{};
    bool m_topDown = false;
};

// Writes an uncompressed file with a 40-byte info header. Rows go bottom-up, taken straight from
// the locked bitmap.
class BmpEncoder final : public cImageEncoder {
public:
    std::span<const int> AcceptedDepths() const override {
        static constexpr int kDepths[] = {8, 24, 32};
        return kDepths;
    }
    int Write(COutStream& out, const cBitmap& bitmap, const cPalette* palette) override {
        const uint32_t w = static_cast<uint32_t>(bitmap.Width()), h = static_cast<uint32_t>(bitmap.Height());
        const uint32_t bits = static_cast<uint32_t>(bitmap.Depth());
        const uint32_t stride = (w * bits + 31) / 32 * 4;
        // 8-bit output always writes a full 256-entry colour table.
        const uint32_t colors = bits == 8 ? 256 : 0;
        // The data offset is 54 without a palette and 14 + 40 + 1024 = 1078 with one.
        const uint32_t dataAt = 14 + 40 + colors * 4;
        // The bitmap stays locked until every row has been written.
        if (bitmap.Lock() == nullptr) return kImageWriteFailed;
        Status s = out.Write("BM", 2);
        // File size, reserved, data offset, info-header size, width, then a positive height, which
        // marks the rows as bottom-up.
        for (uint32_t v : {dataAt + stride * h, 0u, dataAt, 40u, w, h}) s |= out.WriteU32LE(v);
        s |= out.WriteU16LE(1);
        s |= out.WriteU16LE(static_cast<uint16_t>(bits));
        // No compression, the image size, equal horizontal and vertical resolutions, the colour
        // count, and zero important colours.
        for (uint32_t v : {0u, stride * h, 2835u, 2835u, colors, 0u}) s |= out.WriteU32LE(v);
        for (uint32_t i = 0; i < colors; ++i) {
            // Without a palette, each table entry is a default-constructed PaletteEntry.
            const PaletteEntry e = palette != nullptr ? (*palette)[static_cast<int>(i)] : PaletteEntry{};
            // The file stores entries as blue, green, red and a zero byte.
            const uint8_t q[4] = {e.blue, e.green, e.red, 0};
            s |= out.Write(q, 4);
        }
        // The bitmap's rows already have the file's layout and padding.
        std::vector<uint8_t> pad(stride, 0);
        // Row writing stops at the first failed write, but the bitmap is still unlocked.
        for (uint32_t i = 0; i < h && s == kOk; ++i) {
            // The first row written is the bitmap's last row.
            const uint8_t* row = bitmap.Row(static_cast<int>(h - 1 - i));
            // The pixel bytes per row before padding. For example, 3 pixels at 24 bits use 9
            // bytes, and a 12-byte stride adds 3 zero bytes.
            const uint32_t used = w * (bits / 8);
            s |= out.Write(row, used);
            if (stride > used) s |= out.Write(pad.data(), stride - used);
        }
        bitmap.Unlock();
        return s == kOk ? kImageOk : kImageWriteFailed;
    }
};

}  // namespace

// Checks the signature and the little-endian header size at offset 14, accepting only the sizes
// Open can parse.
bool RecogniseBmp(const uint8_t* head, size_t size) {
    if (size < 18 || head[0] != 'B' || head[1] != 'M') return false;
    const uint32_t header = head[14] | (head[15] << 8) | (head[16] << 16) | (static_cast<uint32_t>(head[17]) << 24);
    return header == 12 || (header >= 40 && header <= 124);
}
std::unique_ptr<cImageDecoder> MakeBmpDecoder() { return std::make_unique<BmpDecoder>(); }
std::unique_ptr<cImageEncoder> MakeBmpEncoder() { return std::make_unique<BmpEncoder>(); }

}  // namespace kestrel::codecs
