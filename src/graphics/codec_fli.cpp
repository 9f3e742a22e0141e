// FLI and FLC animations: an 8-bit canvas changed frame by frame by chunks (64- and 256-level
// palettes, byte-run and copy key frames, line and word deltas, black frames). Frames are
// played forward from the first; asking for an earlier frame starts again from the beginning.
#include <cstring>

#include "graphics/image_codec_list.h"

namespace kestrel::codecs {
namespace {

// Chunk type numbers read from each frame's chunk headers; kFrameChunk marks a frame record in the
// file.
enum : uint16_t {
    kColor256 = 4,
    kDeltaFlc = 7,
    kColor64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
    kFrameChunk = 0xF1FA,
};

// Open parses the header, plays the first frame to capture its palette, then rewinds. DecodeFrame
// replays frames onto one shared canvas. m_current counts how many frames the canvas holds, so
// going forward costs only the frames in between.
class FliDecoder final : public cImageDecoder {
public:
    int Open(CStream& in) override {
        if (!ReadWholeStream(in, m_data)) return kImageReadFailed;
        ByteReader r(m_data);
        // Skips the 32-bit file size.
        r.Skip(4);
        // 0xAF11 is FLI and 0xAF12 is FLC.
        const uint16_t magic = r.U16();
        const int frames = r.U16(), w = r.U16(), h = r.U16();
        r.U16();  // depth: always 8
        r.U16();
        const uint32_t speed = r.U32();
        // The fixed header is 128 bytes, so shorter files are rejected even if their fields were
        // read.
        if (!r.ok || m_data.size() < 128) return kImageReadFailed;
        if (magic != 0xAF11 && magic != 0xAF12) return kImageBadData;
        if (!ImageSizeAllowed(w, h)) return w > 0 && h > 0 ? kImageTooLarge : kImageBadData;
        m_flc = magic == 0xAF12;
        m_info.width = w;
        m_info.height = h;
        m_info.depth = 8;
        m_info.frameCount = std::max(1, frames);
        // FLC speed is in milliseconds, capped at 60000. FLI speed counts 1/70 s ticks: for
        // example, 5 gives 5000 / 70 = 71 ms.
        m_info.frameDelay = static_cast<int>(m_flc ? std::min<uint32_t>(speed, 60000) : (speed & 0xFFFF) * 1000 / 70);
        // Frame records normally start right after the 128-byte header.
        m_first = 128;
        if (m_flc) {
            // An FLC header keeps the first frame's offset at byte 80; it is used only if it lies
            // past the header and inside the data.
            r.Seek(80);
            const uint32_t oframe1 = r.U32();
            if (oframe1 >= 128 && oframe1 < m_data.size()) m_first = oframe1;
        }
        m_palette = cPalette::CreateDefault();
        m_info.palette = m_palette;
        // The canvas is one byte per pixel, w * h in all; an allocation failure is reported as too
        // large.
        try {
            m_canvas.assign(static_cast<size_t>(w) * h, 0);
        } catch (const std::bad_alloc&) {
            return kImageTooLarge;
        }
        // The first frame's palette is the image's palette.
        Restart();
        // Colour chunks change m_palette in place, so the first frame's palette is copied. If the
        // first frame cannot be read, m_info keeps the shared, changing palette.
        if (Advance()) m_info.palette = std::make_shared<cPalette>(*m_palette);
        // Rewinds so that the first DecodeFrame call replays frame 0 from a black canvas.
        Restart();
        return kImageOk;
    }

    // The canvas holds m_current frames. Asking for frame 1 when 3 are applied restarts and plays
    // 2 frames. Asking for frame 2 plays nothing and returns the current canvas.
    int DecodeFrame(int frame, cFrameTarget& target) override {
        if (frame + 1 < m_current) Restart();
        bool ok = true;
        while (m_current < frame + 1 && ok) ok = Advance();
        // An 8-bit target gets its own copy of the palette, and the target is also given the live
        // palette by pointer.
        if (target.Bitmap().Depth() == 8) target.Bitmap().SetPalette(*m_palette);
        target.SetImagePalette(m_palette.get());
        const int w = m_info.width;
        // The whole canvas is emitted on every call, top row first.
        for (int y = 0; y < m_info.height; ++y) target.PutRow(y, 0, &m_canvas[static_cast<size_t>(y) * w], 8, w);
        return ok ? kImageOk : kImageReadFailed;
    }

private:
    // Clears the canvas and rewinds to the first frame record.
    void Restart() {
        std::fill(m_canvas.begin(), m_canvas.end(), 0);
        m_next = m_first;
        m_current = 0;
    }

    // Applies the next frame record; false when the data ends first.
    bool Advance() {
        ByteReader r(m_data);
        while (true) {
            r.Seek(m_next);
            const uint32_t size = r.U32();
            const uint16_t type = r.U16();
            // A record must be at least its 6-byte header and fit inside the data; otherwise the
            // animation ends here.
            if (!r.ok || size < 6 || m_next + size > m_data.size()) return false;
            // The next record's offset is set before parsing, so a damaged frame is still passed
            // over.
            m_next += size;
            if (type != kFrameChunk) continue;  // prefix and other records
            const int chunks = r.U16();
            // Skips the rest of the 16-byte frame header after the chunk count.
            r.Skip(8);
            size_t at = r.Pos();
            const size_t end = m_next;
            // Chunks are read until the count runs out or fewer than 6 bytes remain in the record.
            for (int c = 0; c < chunks && at + 6 <= end; ++c) {
                ByteReader cr(m_data.data() + at, end - at);
                const uint32_t chunkSize = cr.U32();
                const uint16_t chunkType = cr.U16();
                // A chunk whose size does not fit ends this frame's chunks, yet the frame is still
                // counted.
                if (chunkSize < 6 || chunkSize > end - at) break;
                // Each chunk body gets its own reader bounded by the chunk size, so chunk decoding
                // cannot read into the next chunk.
                ByteReader body(m_data.data() + at + 6, chunkSize - 6);
                ApplyChunk(chunkType, body);
                at += chunkSize;
            }
            ++m_current;
            return true;
        }
    }

    void ApplyChunk(uint16_t type, ByteReader& r) {
        const int w = m_info.width, h = m_info.height;
        switch (type) {
            case kColor256:
            case kColor64: {
                // Each packet holds a skip count, a colour count, then that many RGB triples.
                const int packets = r.U16();
                int index = 0;
                for (int p = 0; p < packets && r.ok; ++p) {
                    // The skip moves the palette index forward from where the previous packet
                    // ended.
                    index += r.U8();
                    int count = r.U8();
                    if (count == 0) count = 256;
                    // Entries past index 255 are not written, and the rest of the packet's data is
                    // not read.
                    for (int i = 0; i < count && r.ok && index < 256; ++i, ++index) {
                        uint8_t c[3] = {r.U8(), r.U8(), r.U8()};
                        if (type == kColor64) {
                            // 64-level values are 6-bit; shifting left by 2 maps 63 to 252.
                            for (uint8_t& v : c) v = static_cast<uint8_t>((v & 63) << 2);
                        }
                        (*m_palette)[index] = {c[0], c[1], c[2], 0};
                    }
                }
                break;
            }
            case kBlack: std::fill(m_canvas.begin(), m_canvas.end(), 0); break;
            // An uncompressed frame is w bytes per line; a short body leaves the remaining lines
            // unchanged.
            case kCopy:
                for (int y = 0; y < h; ++y) {
                    const uint8_t* p = r.Bytes(static_cast<size_t>(w));
                    if (p == nullptr) break;
                    std::memcpy(&m_canvas[static_cast<size_t>(y) * w], p, static_cast<size_t>(w));
                }
                break;
            case kByteRun:
                for (int y = 0; y < h && r.ok; ++y) {
                    uint8_t* line = &m_canvas[static_cast<size_t>(y) * w];
                    r.U8();  // packet count: unreliable in wide images, the width decides
                    for (int x = 0; x < w && r.ok;) {
                        // A non-negative count repeats the next byte: 3, 0x07 gives 7 7 7. A
                        // negative count copies -count bytes that follow.
                        const int8_t count = static_cast<int8_t>(r.U8());
                        if (count >= 0) {
                            const uint8_t v = r.U8();
                            for (int i = 0; i < count && x < w; ++i) line[x++] = v;
                        } else {
                            for (int i = 0; i < -count && x < w; ++i) line[x++] = r.U8();
                        }
                        // A zero count ends the line early, and the next line starts with its
                        // ignored count byte.
                        if (count == 0) break;
                    }
                }
                break;
            // The body is the first changed line, the number of lines, then packets for each line.
            // Here the signs are the reverse of a byte run: a positive count is literal bytes, a
            // negative count repeats one byte.
            case kDeltaFli: {
                int y = r.U16();
                const int lines = r.U16();
                for (int l = 0; l < lines && r.ok && y < h; ++l, ++y) {
                    uint8_t* line = &m_canvas[static_cast<size_t>(y) * w];
                    const int packets = r.U8();
                    int x = 0;
                    for (int p = 0; p < packets && r.ok; ++p) {
                        // Each packet first skips columns forward from the previous packet's end.
                        x += r.U8();
                        const int8_t count = static_cast<int8_t>(r.U8());
                        if (count >= 0) {
                            for (int i = 0; i < count; ++i, ++x) {
                                const uint8_t v = r.U8();
                                // Bytes for pixels past the width are still read, so the packet
                                // stream stays in step.
                                if (x < w) line[x] = v;
                            }
                        } else {
                            const uint8_t v = r.U8();
                            for (int i = 0; i < -count; ++i, ++x) {
                                if (x < w) line[x] = v;
                            }
                        }
                    }
                }
                break;
            }
            case kDeltaFlc: {
                const int lines = r.U16();
                int y = 0;
                for (int l = 0; l < lines && r.ok && y < h;) {
                    // The top two bits of each word pick the meaning: 11 skips lines, 10 sets the
                    // last pixel, 00 is the packet count.
                    const int16_t word = static_cast<int16_t>(r.U16());
                    if (!r.ok) break;
                    const int top = (static_cast<uint16_t>(word) >> 14) & 3;
                    if (top == 3) {  // skip lines
                        // The word is negative here, so subtracting it moves down: -3 skips 3
                        // lines without counting toward the line total.
                        y -= word;
                        continue;
                    }
                    uint8_t* line = &m_canvas[static_cast<size_t>(y) * w];
                    if (top == 2) {  // the last pixel of the line, then the packet count
                        // This word does not finish the line: neither y nor the line count moves,
                        // and the next word gives the packet count.
                        if (w > 0) line[w - 1] = static_cast<uint8_t>(word & 0xFF);
                        continue;
                    }
                    int x = 0;
                    for (int p = 0; p < word && r.ok; ++p) {
                        x += r.U8();
                        const int8_t count = static_cast<int8_t>(r.U8());
                        if (count >= 0) {
                            // A positive count copies that many pairs of bytes, two pixels each.
                            for (int i = 0; i < count; ++i, x += 2) {
                                const uint8_t a = r.U8(), b = r.U8();
                                if (x < w) line[x] = a;
                                if (x + 1 < w) line[x + 1] = b;
                            }
                        } else {
                            const uint8_t a = r.U8(), b = r.U8();
                            // A negative count repeats one pair: -3 with a, b gives a b a b a b.
                            for (int i = 0; i < -count; ++i, x += 2) {
                                if (x < w) line[x] = a;
                                if (x + 1 < w) line[x + 1] = b;
                            }
                        }
                    }
                    // Only a line that carried packets counts toward the chunk's line total.
                    ++y;
                    ++l;
                }
                break;
            }
            // Chunk types not listed here leave the canvas and palette unchanged.
            default: break;  // postage stamps and the like
        }
    }

    // Holds the whole file; frames are parsed from here on every replay.
    std::vector<uint8_t> m_data;
    // One palette index per pixel, rows top to bottom, w * h bytes.
    std::vector<uint8_t> m_canvas;
    // Shared with targets and, if the first frame fails, with m_info; colour chunks change it in
    // place.
    PaletteRef m_palette;
    bool m_flc = false;
    // The offset of the first frame record, where Restart rewinds to.
    size_t m_first = 128;
    // The offset of the next record that Advance will read.
    size_t m_next = 128;
    // The number of frames applied to the canvas since the last Restart.
    int m_current = 0;
};

}  // namespace

// Checks the little-endian magic at bytes 4 and 5, accepting FLI or FLC.
bool RecogniseFli(const uint8_t* h, size_t size) { return size >= 6 && (h[4] == 0x11 || h[4] == 0x12) && h[5] == 0xAF; }
std::unique_ptr<cImageDecoder> MakeFliDecoder() { return std::make_unique<FliDecoder>(); }

}  // namespace kestrel::codecs
