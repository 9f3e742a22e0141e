// The "ANMK" animation format: decoding frames onto a canvas in the file's pixel format, and
// encoding frames as raw or run-length records.
#include <cstring>

#include "graphics/anm_format.h"
#include "graphics/image_codec_list.h"
#include "graphics/pixel.h"

namespace kestrel {
namespace codecs {
namespace {

using namespace anmk;

// Locates one frame record inside the decoder's byte buffer: 'at' is the start of the record body
// (the frame header) and 'end' is one past its last byte.
struct FrameRecord {
    size_t at;  // first byte of the frame header
    size_t end;
    bool key;
};

// The whole file is kept in memory. Open checks the header and indexes the records, and
// DecodeFrame replays frame records into m_canvas, which holds the image after the first m_current
// frames.
class AnmDecoder final : public cImageDecoder {
public:
    int Open(CStream& in) override {
        // Reads the whole stream at once, so record offsets can point into m_data.
        if (!ReadWholeStream(in, m_data)) return kImageReadFailed;
        ByteReader r(m_data);
        // Skips the four-byte magic.
        r.Skip(4);
        const uint16_t version = r.U16();
        const uint16_t headerSize = r.U16();
        const int w = r.U16(), h = r.U16(), depth = r.U16();
        r.U16();  // frame count as written; the records decide
        const uint32_t loops = r.U32(), delay = r.U32();
        if (!r.ok) return kImageReadFailed;
        // headerSize is where the first record starts: a smaller value is rejected, and a larger
        // one skips the extra header bytes.
        if (version == 0 || headerSize < kHeaderSize) return kImageBadData;
        if (BytesPerPixel(depth) == 0) return kImageUnsupported;
        // A zero size counts as bad data; a positive size that is not allowed counts as too large.
        if (!ImageSizeAllowed(w, h)) return w > 0 && h > 0 ? kImageTooLarge : kImageBadData;
        m_info.width = w;
        m_info.height = h;
        m_info.depth = depth;
        // Caps the loop count at the largest int and the delay at 600000, so both fit an int.
        m_info.loopCount = static_cast<int>(std::min<uint32_t>(loops, 0x7FFFFFFF));
        m_info.frameDelay = static_cast<int>(std::min<uint32_t>(delay, 600000));
        m_bytes = BytesPerPixel(depth);
        // Index the records; unknown types are skipped by their length.
        for (size_t at = headerSize; at + 8 <= m_data.size();) {
            ByteReader rec(m_data.data() + at, m_data.size() - at);
            const uint16_t type = rec.U16();
            rec.U16();
            const uint32_t length = rec.U32();
            // 'at + 8' is at most the size here, so this subtraction cannot wrap, and even a huge
            // length is caught.
            if (length > m_data.size() - at - 8) break;  // a truncated record ends the animation
            const size_t body = at + 8;
            if ((type == kRecordFrame || type == kRecordKeyFrame) && length >= kFrameHeaderSize) {
                m_frames.push_back({body, body + length, type == kRecordKeyFrame});
            } else if (type == kRecordPalette && length >= 1024 && !m_info.palette) {
                m_info.palette = cPalette::FromBytes(m_data.data() + body);
            }
            at = body + length;
        }
        if (m_frames.empty()) return kImageBadData;
        if (depth == 8 && !m_info.palette) m_info.palette = cPalette::CreateDefault();
        m_info.frameCount = static_cast<int>(m_frames.size());
        try {
            // Starts the canvas all zeros and reports an allocation failure as an oversized image.
            m_canvas.assign(static_cast<size_t>(w) * h * m_bytes, 0);
        } catch (const std::bad_alloc&) {
            return kImageTooLarge;
        }
        return kImageOk;
    }

    int DecodeFrame(int frame, cFrameTarget& target) override {
        // Play forward from the current frame, or from the last key frame (or the start).
        if (frame + 1 < m_current || m_current == 0) {
            int start = frame;
            while (start > 0 && !m_frames[static_cast<size_t>(start)].key) --start;
            std::fill(m_canvas.begin(), m_canvas.end(), 0);
            m_current = start;
        }
        bool ok = true;
        while (m_current <= frame) ok &= Apply(m_frames[static_cast<size_t>(m_current++)]);
        const int w = m_info.width;
        const size_t stride = static_cast<size_t>(w) * m_bytes;
        // Every call hands over the whole canvas, in the file's depth.
        for (int y = 0; y < m_info.height; ++y) target.PutRow(y, 0, &m_canvas[stride * y], m_info.depth, w);
        return ok ? kImageOk : kImageBadData;
    }

private:
    bool Apply(const FrameRecord& f) {
        // A key frame starts from a cleared canvas.
        if (f.key) std::fill(m_canvas.begin(), m_canvas.end(), 0);
        ByteReader r(m_data.data() + f.at, f.end - f.at);
        // The position is read as signed 16 bits, so a frame may start left of or above the
        // canvas; Put clips it.
        const int fx = static_cast<int16_t>(r.U16()), fy = static_cast<int16_t>(r.U16());
        const int fw = r.U16(), fh = r.U16();
        const uint32_t flags = r.U32();
        // Skips the rest of the frame header, whatever it holds.
        r.Seek(kFrameHeaderSize);
        if (flags & kFrameRunLength) return ApplyRunLength(r, fx, fy, fw, fh);
        // A raw frame is fh rows of fw pixels. If the data runs short, the rows already copied
        // stay on the canvas.
        for (int row = 0; row < fh; ++row) {
            const uint8_t* p = r.Bytes(static_cast<size_t>(fw) * m_bytes);
            if (p == nullptr) return false;
            Put(fx, fy + row, p, fw);
        }
        return true;
    }

    // Row codes: 0 ends the frame, 1..127 is that many changed rows, and 128..255 skips code − 128
    // rows. Inside a row the same scheme applies to pixels, with 0 ending the row. Example: 0x82,
    // 0x01, 0x83, 0x02, two pixels, 0x00, 0x00 draws two pixels at x = 3 of row 2.
    bool ApplyRunLength(ByteReader& r, int fx, int fy, int fw, int fh) {
        int row = 0;
        while (r.ok) {
            const uint8_t code = r.U8();
            // The end marker gives success only if it was read in full.
            if (code == 0) return r.ok;
            if (code >= 128) {
                row += code - 128;
                continue;
            }
            for (int i = 0; i < code && r.ok; ++i, ++row) {
                int x = 0;
                while (r.ok) {
                    const uint8_t run = r.U8();
                    if (run == 0) break;
                    if (run >= 128) {
                        x += run - 128;
                        continue;
                    }
                    const uint8_t* p = r.Bytes(static_cast<size_t>(run) * m_bytes);
                    if (p == nullptr) return false;
                    // Rows at or beyond fh, and pixels past fw, are read and discarded.
                    if (row < fh) Put(fx + x, fy + row, p, std::min<int>(run, std::max(0, fw - x)));
                    x += run;
                }
            }
        }
        // The data ran out before the end marker.
        return false;
    }

    // Copies pixels into the canvas, clipped to it.
    void Put(int x, int y, const uint8_t* p, int count) {
        // Rows outside the canvas are dropped. A negative x moves past the pixels left of the
        // canvas.
        if (y < 0 || y >= m_info.height) return;
        if (x < 0) {
            p += static_cast<size_t>(-x) * m_bytes;
            count += x;
            x = 0;
        }
        count = std::min(count, m_info.width - x);
        if (count <= 0) return;
        std::memcpy(&m_canvas[(static_cast<size_t>(y) * m_info.width + x) * m_bytes], p, static_cast<size_t>(count) * m_bytes);
    }

    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_canvas;
    std::vector<FrameRecord> m_frames;
    // Overwritten in Open with the size taken from the file's depth.
    int m_bytes = 4;
    int m_current = 0;
};

// Writes one bitmap as a single-frame animation.
class AnmEncoder final : public cImageEncoder {
public:
    // The depths that the format stores directly.
    std::span<const int> AcceptedDepths() const override {
        static constexpr int kDepths[] = {8, 15, 16, 24, 32};
        return kDepths;
    }
    int Write(COutStream& out, const cBitmap& bitmap, const cPalette* palette) override {
        // Writes one frame with a delay of 100 and a loop count of 0.
        const std::vector<uint8_t> bytes = EncodeAnmk({{&bitmap, 0}}, palette, 100, 0);
        // An empty result means EncodeAnmk rejected the bitmap.
        if (bytes.empty()) return kImageWriteFailed;
        return out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == kOk ? kImageOk : kImageWriteFailed;
    }
};

// Multi-byte values are written little-endian.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// The changes from `previous` to `frame` as run-length groups of rows.
std::vector<uint8_t> RunLength(const cBitmap& frame, const std::vector<uint8_t>& previous) {
    // `previous` must hold h rows packed at w × b bytes each, the layout the encoder keeps.
    const int w = frame.Width(), h = frame.Height(), b = frame.BytesPerPixel();
    const size_t stride = static_cast<size_t>(w) * b;
    auto same = [&](int x, int y) {
        return std::memcmp(frame.PixelAddress(x, y), &previous[stride * y + static_cast<size_t>(x) * b], static_cast<size_t>(b)) == 0;
    };
    std::vector<uint8_t> out;
    int y = 0;
    while (y < h) {
        int unchanged = 0;
        while (y + unchanged < h && std::memcmp(frame.Row(y + unchanged), &previous[stride * (y + unchanged)], stride) == 0) ++unchanged;
        for (y += unchanged; unchanged > 0; unchanged -= std::min(unchanged, 127)) out.push_back(static_cast<uint8_t>(128 + std::min(unchanged, 127)));
        // Unchanged rows at the end need only their skip codes before the final 0.
        if (y >= h) break;
        int rows = 0;
        while (y + rows < h && rows < 127 && std::memcmp(frame.Row(y + rows), &previous[stride * (y + rows)], stride) != 0) ++rows;
        out.push_back(static_cast<uint8_t>(rows));
        for (int r = 0; r < rows; ++r, ++y) {
            int x = 0;
            while (x < w) {
                int skip = 0;
                while (x + skip < w && same(x + skip, y)) ++skip;
                // Unchanged pixels at the end of a row are not written; the 0 after the loop ends
                // the row.
                if (x + skip >= w) break;  // the rest of the row is unchanged
                for (x += skip; skip > 0; skip -= std::min(skip, 127)) out.push_back(static_cast<uint8_t>(128 + std::min(skip, 127)));
                int run = 0;
                while (x + run < w && run < 127 && !same(x + run, y)) ++run;
                out.push_back(static_cast<uint8_t>(run));
                out.insert(out.end(), frame.PixelAddress(x, y), frame.PixelAddress(x, y) + static_cast<size_t>(run) * b);
                x += run;
            }
            out.push_back(0);
        }
    }
    // The 0 that ends the frame.
    out.push_back(0);
    return out;
}

}  // namespace

// Only the four-byte magic is checked.
bool RecogniseAnm(const uint8_t* h, size_t size) { return size >= 4 && std::memcmp(h, "ANMK", 4) == 0; }
std::unique_ptr<cImageDecoder> MakeAnmDecoder() { return std::make_unique<AnmDecoder>(); }
std::unique_ptr<cImageEncoder> MakeAnmEncoder() { return std::make_unique<AnmEncoder>(); }

}  // namespace codecs

// Builds a whole file in memory: the header, a palette record for 8-bit images, then one record
// per frame. Any failure returns an empty vector.
std::vector<uint8_t> EncodeAnmk(const std::vector<AnmkFrame>& frames, const cPalette* palette, uint32_t delay,
                                uint32_t loopCount) {
    using namespace anmk;
    // Nothing is written for an empty frame list, a null first bitmap or a zero width.
    if (frames.empty() || frames[0].bitmap == nullptr || frames[0].bitmap->Width() == 0) return {};
    const cBitmap& first = *frames[0].bitmap;
    const int w = first.Width(), h = first.Height(), depth = first.Depth(), b = first.BytesPerPixel();
    std::vector<uint8_t> out{'A', 'N', 'M', 'K'};
    codecs::Put16(out, kVersion);
    codecs::Put16(out, kHeaderSize);
    codecs::Put16(out, static_cast<uint32_t>(w));
    codecs::Put16(out, static_cast<uint32_t>(h));
    codecs::Put16(out, static_cast<uint32_t>(depth));
    // The frame count is truncated to 16 bits; the decoder counts the records instead.
    codecs::Put16(out, static_cast<uint32_t>(frames.size()));
    codecs::Put32(out, loopCount);
    codecs::Put32(out, delay);
    // Two zero words complete the header.
    codecs::Put32(out, 0);
    codecs::Put32(out, 0);
    if (depth == 8) {
        // The palette comes from the argument, else from the bitmap, else from a
        // default-constructed cPalette.
        const cPalette& p = palette != nullptr ? *palette : first.Palette() ? *first.Palette() : cPalette();
        codecs::Put16(out, kRecordPalette);
        codecs::Put16(out, 0);
        codecs::Put32(out, 1024);
        // Four bytes per entry, 1024 in all, matching the record length written above.
        for (int i = 0; i < 256; ++i) out.insert(out.end(), {p[i].red, p[i].green, p[i].blue, p[i].flags});
    }
    const size_t stride = static_cast<size_t>(w) * b;
    // `previous` starts at zero like the decoder's cleared canvas, so the first frame's runs are
    // measured against an empty image.
    std::vector<uint8_t> previous(stride * h, 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        const cBitmap& f = *frames[i].bitmap;
        // Every frame must match the first one's size and depth and must lock; otherwise nothing
        // is returned.
        if (f.Width() != w || f.Height() != h || f.Depth() != depth || f.Lock() == nullptr) return {};
        std::vector<uint8_t> body = codecs::RunLength(f, previous);
        // Run-length coding is used only when it is smaller than the raw pixels.
        const bool runLength = body.size() < stride * h;
        if (!runLength) {
            body.clear();
            for (int y = 0; y < h; ++y) body.insert(body.end(), f.Row(y), f.Row(y) + stride);
        }
        // Only the first frame is a key frame; each later frame is coded as a change from the one
        // before.
        codecs::Put16(out, i == 0 ? kRecordKeyFrame : kRecordFrame);
        codecs::Put16(out, 0);
        // The record length covers the frame header and the body.
        codecs::Put32(out, static_cast<uint32_t>(kFrameHeaderSize + body.size()));
        codecs::Put16(out, 0);
        codecs::Put16(out, 0);
        codecs::Put16(out, static_cast<uint32_t>(w));
        codecs::Put16(out, static_cast<uint32_t>(h));
        codecs::Put32(out, runLength ? kFrameRunLength : 0);
        codecs::Put32(out, frames[i].delay);
        // Twelve zero bytes complete the frame header.
        out.insert(out.end(), 12, 0);
        out.insert(out.end(), body.begin(), body.end());
        // Keeps the encoder's image in step with what the decoder's canvas will hold after this
        // frame.
        for (int y = 0; y < h; ++y) std::memcpy(&previous[stride * y], f.Row(y), stride);
        f.Unlock();
    }
    return out;
}

}  // namespace kestrel
