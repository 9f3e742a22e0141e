// Truevision Targa: colour-mapped, true-colour and grey images of 8, 15, 16, 24 and 32 bits,
// plain or run-length encoded, with either origin. Alpha of 32-bit images becomes the mask.
#include <cstring>

#include "graphics/image_codec_list.h"
#include "graphics/pixel.h"

namespace kestrel::codecs {
namespace {

// Open copies the whole stream, reads the 18-byte header and any palette, and records where pixels
// begin. DecodeFrame reads pixels from m_data at that offset.
class TgaDecoder final : public cImageDecoder {
public:
    int Open(CStream& in) override {
        if (!ReadWholeStream(in, m_data)) return kImageReadFailed;
        ByteReader r(m_data);
        const uint8_t idLength = r.U8();
        m_mapType = r.U8();
        m_type = r.U8();
        m_mapFirst = r.U16();
        m_mapLength = r.U16();
        m_mapBits = r.U8();
        // Skips the x and y origin at bytes 8 to 11. Width and height follow at 12 and 14, bits at
        // 16 and the descriptor at 17.
        r.Skip(4);
        const int w = r.U16(), h = r.U16();
        m_bits = r.U8();
        m_descriptor = r.U8();
        if (!r.ok) return kImageReadFailed;
        if (!ImageSizeAllowed(w, h)) return w > 0 && h > 0 ? kImageTooLarge : kImageBadData;
        m_info.width = w;
        m_info.height = h;
        r.Skip(idLength);
        // The low three bits give the kind: 1 colour-mapped, 2 true colour, 3 grey. Bit 3 marks
        // run-length data and is read in DecodeFrame.
        const int base = m_type & 7;
        if (base == 1) {
            if (m_bits != 8 || m_mapType != 1) return kImageUnsupported;
            // Entries are rounded up to whole bytes: 15 bits take 2, 24 take 3 and 32 take 4.
            const int entryBytes = (m_mapBits + 7) / 8;
            auto palette = cPalette::CreateDefault();
            for (int i = 0; i < m_mapLength; ++i) {
                const uint8_t* e = r.Bytes(static_cast<size_t>(entryBytes));
                if (e == nullptr) return kImageReadFailed;
                const int index = m_mapFirst + i;
                // Entries past 255 are still read, to keep the position right, and then dropped.
                // For example, with first = 250 and length = 10, indices 250 to 255 are kept.
                if (index > 255) continue;
                uint32_t rgb = 0;
                if (entryBytes >= 3) {
                    // Entry bytes are blue, green, red, and a fourth byte is ignored.
                    rgb = (e[2] << 16) | (e[1] << 8) | e[0];
                } else if (entryBytes == 2) {
                    rgb = Pixel15ToRgb32(e[0] | (e[1] << 8));
                }
                (*palette)[index] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0};
            }
            m_info.palette = palette;
            m_info.depth = 8;
        } else if (base == 2) {
            if (m_bits != 15 && m_bits != 16 && m_bits != 24 && m_bits != 32) return kImageUnsupported;
            // A true-colour file may still carry a colour map, and it is skipped so that
            // m_pixelsAt lands on the pixels.
            if (m_mapType == 1) r.Skip(static_cast<size_t>(m_mapLength) * ((m_mapBits + 7) / 8));
            m_info.depth = m_bits == 16 ? 15 : m_bits;  // 16-bit Targa pixels are 5-5-5
            // Alpha becomes a mask only at 32 bits, and only when the descriptor's low four
            // attribute bits are nonzero.
            m_info.hasMask = m_bits == 32 && (m_descriptor & 15) != 0;
        } else if (base == 3) {
            if (m_bits != 8) return kImageUnsupported;
            auto palette = cPalette::CreateDefault();
            for (int i = 0; i < 256; ++i) (*palette)[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
            m_info.palette = palette;
            m_info.depth = 8;
        } else {
            return kImageUnsupported;
        }
        m_pixelsAt = r.Pos();
        // A truncated ID field or colour map is caught here.
        return r.ok ? kImageOk : kImageReadFailed;
    }

    int DecodeFrame(int, cFrameTarget& target) override {
        const int w = m_info.width, h = m_info.height;
        // Bytes per pixel: 15 and 16 bits take 2, 24 take 3 and 32 take 4.
        const int bytes = (m_bits + 7) / 8;
        const bool rle = (m_type & 8) != 0;
        // Bit 5 of the descriptor puts the first row at the top, and bit 4 makes rows run right to
        // left.
        const bool topDown = (m_descriptor & 0x20) != 0, rightToLeft = (m_descriptor & 0x10) != 0;
        ByteReader r(m_data);
        r.Seek(m_pixelsAt);
        std::vector<uint8_t> raw(static_cast<size_t>(w) * bytes), row(static_cast<size_t>(w) * 4), alpha(static_cast<size_t>(w));
        // runPixel points into m_data, so it stays valid while a run continues across rows.
        int runLeft = 0, copyLeft = 0;
        const uint8_t* runPixel = nullptr;
        for (int i = 0; i < h; ++i) {
            // Run-length packets may cross rows.
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = nullptr;
                if (!rle) {
                    p = r.Bytes(static_cast<size_t>(bytes));
                } else {
                    if (runLeft == 0 && copyLeft == 0) {
                        const uint8_t head = r.U8();
                        // With the high bit set, one pixel repeats (low seven bits + 1) times, so
                        // 0x83 gives 4 copies. Otherwise head + 1 literal pixels follow.
                        if (head & 0x80) {
                            runLeft = (head & 0x7F) + 1;
                            // At the end of the data this is null, which is caught below.
                            runPixel = r.Bytes(static_cast<size_t>(bytes));
                        } else {
                            copyLeft = head + 1;
                        }
                    }
                    if (runLeft > 0) {
                        --runLeft;
                        p = runPixel;
                    } else {
                        --copyLeft;
                        p = r.Bytes(static_cast<size_t>(bytes));
                    }
                }
                if (p == nullptr) return kImageReadFailed;  // the rows finished so far stay
                std::memcpy(&raw[static_cast<size_t>(rightToLeft ? w - 1 - x : x) * bytes], p, static_cast<size_t>(bytes));
            }
            // By default the first stored row is the bottom one: i = 0 lands on y = h - 1.
            const int y = topDown ? i : h - 1 - i;
            Deliver(target, y, raw.data(), row.data(), alpha.data());
        }
        return kImageOk;
    }

private:
    void Deliver(cFrameTarget& target, int y, const uint8_t* raw, uint8_t* row, uint8_t* alpha) {
        const int w = m_info.width;
        if (m_info.depth == 8) {
            // Indices and grey levels are passed through unchanged.
            target.PutRow(y, 0, raw, 8, w);
            return;
        }
        auto* out = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < w; ++x) {
            uint32_t rgb;
            uint8_t a = 255;
            if (m_bits <= 16) {
                // Two little-endian bytes hold a 5-5-5 pixel. The top bit of a 16-bit pixel is
                // ignored by the conversion.
                rgb = Pixel15ToRgb32(raw[x * 2] | (raw[x * 2 + 1] << 8));
            } else {
                const uint8_t* p = raw + static_cast<size_t>(x) * (m_bits / 8);
                // Stored bytes are blue, green, red, and they become a 0x00RRGGBB word.
                rgb = (p[2] << 16) | (p[1] << 8) | p[0];
                if (m_bits == 32) a = p[3];
            }
            // Pixels below alpha 128 become 0 and are marked with low alpha in the mask.
            if (m_info.hasMask && a < 128) rgb = 0;
            out[x] = rgb;
            alpha[x] = m_info.hasMask ? a : 255;
        }
        target.PutRow(y, 0, row, 32, w);
        if (m_info.hasMask) target.PutMask(y, 0, alpha, w);
    }

    std::vector<uint8_t> m_data;
    size_t m_pixelsAt = 0;
    // Header fields kept from Open, because DecodeFrame needs the type, bits and descriptor again.
    uint8_t m_mapType = 0, m_type = 0, m_mapBits = 0, m_bits = 0, m_descriptor = 0;
    uint16_t m_mapFirst = 0, m_mapLength = 0;
};

}  // namespace

// Targa has no signature: the header's fields must be consistent, and data that carries the
// marks of the formats probed after it (an animation's magic) is left to them.
bool RecogniseTga(const uint8_t* h, size_t size) {
    // The whole 18-byte header is needed before any field can be checked.
    if (size < 18) return false;
    if ((h[4] == 0x11 || h[4] == 0x12) && h[5] == 0xAF) return false;  // FLI and FLC
    if (std::memcmp(h, "ANMK", 4) == 0) return false;
    const uint8_t mapType = h[1], type = h[2], mapBits = h[7], bits = h[16];
    const int w = h[12] | (h[13] << 8), height = h[14] | (h[15] << 8);
    const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    // Map type must be 0, or 1 with 15-, 16-, 24- or 32-bit entries. Colour-mapped images must
    // have map type 1.
    const bool mapOk = mapType == 0 ? true : mapType == 1 && (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
    const bool mapped = (type & 7) == 1;
    const bool bitsOk = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    // Descriptor bits 6 and 7 must be zero, and both dimensions nonzero.
    return typeOk && mapOk && (!mapped || mapType == 1) && bitsOk && w > 0 && height > 0 && (h[17] & 0xC0) == 0;
}
std::unique_ptr<cImageDecoder> MakeTgaDecoder() { return std::make_unique<TgaDecoder>(); }

}  // namespace kestrel::codecs
