// PC Paintbrush: run-length planes of 8 bits (one plane with the 256-colour palette at the end,
// three planes of red, green and blue, a fourth plane ignored), and 1-bit planes (1 to 4 of
// them: 2 to 16 colours from the header's palette).
#include <cstring>

#include "graphics/image_codec_list.h"

namespace kestrel::codecs {
namespace {

// Open copies the whole stream into m_data and reads the format from its 128-byte header.
// DecodeFrame then restarts at byte 128 of that copy, so Open must succeed first.
class PcxDecoder final : public cImageDecoder {
public:
    int Open(CStream& in) override {
        if (!ReadWholeStream(in, m_data)) return kImageReadFailed;
        ByteReader r(m_data);
        if (r.Size() < 128) return kImageReadFailed;
        r.Skip(2);
        // Run-length decoding is on only for encoding value 1; with any other value, bytes are
        // copied as they stand.
        m_rle = r.U8() == 1;
        m_bits = r.U8();
        const int x0 = r.U16(), y0 = r.U16(), x1 = r.U16(), y1 = r.U16();
        // The window bounds are inclusive, so x0 = 0 and x1 = 639 give 640. The int64_t arithmetic
        // lets x1 < x0 give zero or less, which is reported as bad data rather than too large.
        const int64_t w = static_cast<int64_t>(x1) - x0 + 1, h = static_cast<int64_t>(y1) - y0 + 1;
        if (!ImageSizeAllowed(w, h)) return w > 0 && h > 0 ? kImageTooLarge : kImageBadData;
        m_info.width = static_cast<int>(w);
        m_info.height = static_cast<int>(h);
        r.Seek(65);
        m_planes = r.U8();
        m_lineBytes = r.U16();
        // Eight bits in three or four planes become 24-bit pixels. Every other accepted form
        // becomes 8-bit palette indices.
        if (m_bits == 8 && (m_planes == 3 || m_planes == 4)) {
            m_info.depth = 24;
        } else if ((m_bits == 8 && m_planes == 1) || (m_bits == 1 && m_planes >= 1 && m_planes <= 4) ||
                   ((m_bits == 2 || m_bits == 4) && m_planes == 1)) {
            m_info.depth = 8;
            m_info.palette = ReadPalette();
        } else {
            return kImageUnsupported;
        }
        // Each plane's line must hold a whole row's bits, so Deliver never reads past it. For
        // example, 641 pixels at 1 bit need 81 bytes, since 81 * 8 = 648 >= 641.
        if (m_lineBytes == 0 || static_cast<int64_t>(m_lineBytes) * 8 < static_cast<int64_t>(m_bits) * w) return kImageBadData;
        return kImageOk;
    }

    int DecodeFrame(int, cFrameTarget& target) override {
        const int w = m_info.width, h = m_info.height;
        ByteReader r(m_data);
        r.Seek(128);
        const size_t scan = static_cast<size_t>(m_lineBytes) * m_planes;
        std::vector<uint8_t> line(scan), row(static_cast<size_t>(w) * 4);
        // The run state lives outside the row loop, so a run can carry on from one scanline into
        // the next.
        uint8_t runValue = 0;
        int runLeft = 0;
        for (int y = 0; y < h; ++y) {
            for (size_t i = 0; i < scan; ++i) {
                if (!m_rle) {
                    line[i] = r.U8();
                } else {
                    if (runLeft == 0) {
                        const uint8_t b = r.U8();
                        // When both top bits are set, the low six bits are the count and the next
                        // byte is the value. A count of zero still emits the value once, because a
                        // count is only decremented while it is positive.
                        if ((b & 0xC0) == 0xC0) {
                            runLeft = b & 0x3F;
                            runValue = r.U8();
                        } else {
                            runLeft = 1;
                            runValue = b;
                        }
                    }
                    if (runLeft > 0) --runLeft;
                    line[i] = runValue;
                }
                // Truncated data fails here, and the rows already passed to the target stay there.
                if (!r.ok) return kImageReadFailed;
            }
            Deliver(target, y, line.data(), row.data());
        }
        return kImageOk;
    }

private:
    // Starts from the default palette and overwrites entries. A single 1-bit plane only sets entry
    // 1 to white, so entry 0 keeps its default.
    PaletteRef ReadPalette() const {
        auto palette = cPalette::CreateDefault();
        const size_t n = m_data.size();
        // The 256-colour palette is the last 768 bytes, after a 0x0C marker. The size test keeps
        // it clear of the header. Without the marker, an 8-bit image uses the header's 16 colours
        // at bytes 16 to 63.
        if (m_bits == 8 && n >= 128 + 769 && m_data[n - 769] == 0x0C) {
            for (int i = 0; i < 256; ++i) {
                const uint8_t* e = &m_data[n - 768 + static_cast<size_t>(i) * 3];
                (*palette)[i] = {e[0], e[1], e[2], 0};
            }
        } else if (m_bits == 1 && m_planes == 1) {
            (*palette)[1] = {255, 255, 255, 0};
        } else {
            for (int i = 0; i < 16; ++i) {
                const uint8_t* e = &m_data[16 + static_cast<size_t>(i) * 3];
                (*palette)[i] = {e[0], e[1], e[2], 0};
            }
        }
        return palette;
    }

    void Deliver(cFrameTarget& target, int y, const uint8_t* line, uint8_t* row) {
        const int w = m_info.width;
        if (m_info.depth == 24) {
            for (int x = 0; x < w; ++x) {
                // Planes 0, 1 and 2 hold red, green and blue. Each pixel is written blue first,
                // and a fourth plane is never read.
                row[x * 3] = line[2 * m_lineBytes + x];
                row[x * 3 + 1] = line[m_lineBytes + x];
                row[x * 3 + 2] = line[x];
            }
            target.PutRow(y, 0, row, 24, w);
            return;
        }
        for (int x = 0; x < w; ++x) {
            int index = 0;
            if (m_bits == 8) {
                index = line[x];
            } else if (m_bits == 1) {
                // Bit x of plane p, counted from the most significant bit, becomes bit p of the
                // index. For example, with four planes, set bits in planes 0 and 2 give index 5.
                for (int p = 0; p < m_planes; ++p) index |= ((line[p * m_lineBytes + x / 8] >> (7 - x % 8)) & 1) << p;
            } else {
                const int bit = x * m_bits;
                // Pixels are packed from the top of each byte. At 4 bits, x = 3 gives bit 12,
                // which is byte 1 with shift 0, the low nibble.
                index = (line[bit / 8] >> (8 - m_bits - bit % 8)) & ((1 << m_bits) - 1);
            }
            row[x] = static_cast<uint8_t>(index);
        }
        target.PutRow(y, 0, row, 8, w);
    }

    std::vector<uint8_t> m_data;
    bool m_rle = true;
    int m_bits = 0, m_planes = 0, m_lineBytes = 0;
};

}  // namespace

// Checks manufacturer byte 10, version 0 or 2 to 5, encoding 0 or 1, and 1, 2, 4 or 8 bits per
// plane.
bool RecognisePcx(const uint8_t* h, size_t size) {
    return size >= 4 && h[0] == 10 && (h[1] == 0 || (h[1] >= 2 && h[1] <= 5)) && h[2] <= 1 &&
           (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}
std::unique_ptr<cImageDecoder> MakePcxDecoder() { return std::make_unique<PcxDecoder>(); }

}  // namespace kestrel::codecs
