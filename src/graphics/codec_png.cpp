// PNG through libpng. libpng reports errors by calling an error function that must not return;
// ours jumps back to the setjmp in the codec's one C-style function, which owns nothing that
// needs a destructor: every buffer it uses belongs to the decoder object, so the jump leaves
// nothing behind and becomes a failure code.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "graphics/image_codec_list.h"

namespace kestrel::codecs {
namespace {

// libpng's I/O pointer refers to this. ioFailed lets the setjmp handlers report a stream failure
// instead of bad data.
struct PngIo {
    CStream* in = nullptr;
    COutStream* out = nullptr;
    bool ioFailed = false;
};

// A short read, or a length that does not fit in 32 bits, sets ioFailed and calls png_error. That
// call does not return: it ends in OnError's jump.
void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || io->in->Read(data, static_cast<uint32_t>(length)) != kOk) {
        io->ioFailed = true;
        png_error(png, "read past the end of the data");
    }
}
void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (io->out->Write(data, static_cast<uint32_t>(length)) != kOk) {
        io->ioFailed = true;
        png_error(png, "write failed");
    }
}
void FlushData(png_structp) {}
// Jumps to the setjmp in ReadHeader, ReadImage or Encode, whichever created the current structure.
// The message is dropped.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are ignored, so decoding continues.
void OnWarning(png_structp, png_const_charp) {}

// libpng allocates a chunk's buffer from the length the chunk claims, before reading it; a
// single allocation beyond this is refused, which libpng turns into an error.
constexpr png_alloc_size_t kMaxLibraryAllocation = png_alloc_size_t{64} << 20;
// The cap is 64 << 20, that is 67,108,864 bytes. Release frees with std::free, which matches
// std::malloc here.
png_voidp Allocate(png_structp, png_alloc_size_t size) {
    return size > kMaxLibraryAllocation ? nullptr : std::malloc(size);
}
void Release(png_structp, png_voidp block) { std::free(block); }

// Metadata chunks the decoder has no use for are skipped unread, so their claimed lengths cost
// nothing.
const png_byte kIgnoredChunks[] = {
    't', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0', 'i', 'C', 'C', 'P', '\0',
    's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0', 't', 'I', 'M', 'E', '\0', 'p', 'H', 'Y', 's', '\0',
    'h', 'I', 'S', 'T', '\0', 's', 'B', 'I', 'T', '\0', 'b', 'K', 'G', 'D', '\0', 'o', 'F', 'F', 's', '\0',
    'p', 'C', 'A', 'L', '\0', 's', 'C', 'A', 'L', '\0', 's', 'T', 'E', 'R', '\0',
};

// Open and DecodeFrame each build their own libpng structure and destroy it before returning. The
// only state between them is m_info, m_paletteAlpha and the stream position saved in m_start.
class PngDecoder final : public cImageDecoder {
public:
    ~PngDecoder() override { Destroy(); }

    // The stream is kept by pointer and read again from m_start by DecodeFrame, so it must stay
    // valid until then.
    int Open(CStream& in) override {
        m_start = in.Tell();
        m_in = &in;
        const int result = ReadHeader();
        Destroy();
        return result;
    }

    int DecodeFrame(int, cFrameTarget& target) override {
        // Rewinding matters because ReadImage parses the signature and header again from the
        // start.
        m_in->Seek(m_start, kSeekStart);
        m_target = &target;
        try {
            // A row-pointer table, or a decode buffer too large to allocate, throws bad_alloc
            // here, which becomes kImageTooLarge.
            m_rows.assign(static_cast<size_t>(m_info.height), nullptr);
            // Rows that cannot go straight into the bitmap are decoded into one buffer first.
            const size_t stride = static_cast<size_t>(m_info.width) * 4;
            // libpng writes straight into the bitmap only for 32-bit words without alpha, and only
            // when the target exposes such rows and is large enough. Everything else goes through
            // m_buffer and Deliver.
            m_direct = m_info.depth != 8 && !m_info.hasMask && target.DirectRow(0, 32) != nullptr &&
                       target.Bitmap().Width() >= m_info.width && target.Bitmap().Height() >= m_info.height;
            if (m_direct) {
                for (int y = 0; y < m_info.height; ++y) m_rows[static_cast<size_t>(y)] = target.DirectRow(y, 32);
            } else {
                // Every row is width * 4 bytes, although palette rows use only width bytes.
                m_buffer.assign(stride * m_info.height, 0);
                for (int y = 0; y < m_info.height; ++y) m_rows[static_cast<size_t>(y)] = m_buffer.data() + stride * y;
            }
        } catch (const std::bad_alloc&) {
            return kImageTooLarge;
        }
        // ReadImage leaves the read structure alive, including after a jump, so it is destroyed
        // here.
        const int result = ReadImage();
        Destroy();
        if (!m_direct) Deliver();  // what was decoded before an error still shows
        return result;
    }

private:
    // Returns false when libpng cannot allocate, and leaves whatever was created for Destroy. The
    // list holds 15 four-letter names, each followed by a NUL, hence the division by 5.
    bool Create() {
        m_png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, nullptr, Allocate, Release);
        if (m_png == nullptr) return false;
        m_pngInfo = png_create_info_struct(m_png);
        if (m_pngInfo == nullptr) return false;
        m_io = PngIo{m_in, nullptr, false};
        png_set_read_fn(m_png, &m_io, ReadData);
        png_set_user_limits(m_png, kMaxImageSide, kMaxImageSide);
        png_set_chunk_malloc_max(m_png, kMaxLibraryAllocation);
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                    static_cast<int>(sizeof kIgnoredChunks / 5));
        return true;
    }
    // Both pointers are nulled, so later calls, including the one in the destructor, do nothing.
    void Destroy() {
        if (m_png != nullptr) png_destroy_read_struct(&m_png, m_pngInfo ? &m_pngInfo : nullptr, nullptr);
        m_png = nullptr;
        m_pngInfo = nullptr;
    }

    // Only plain values live in the functions that call libpng, so a jump out of it is safe.
    int ReadHeader() {
        // The only failure of Create is allocation, which is reported as too large.
        if (!Create()) return kImageTooLarge;
        // setjmp returns nonzero only when OnError jumps back.
        if (setjmp(png_jmpbuf(m_png))) return m_io.ioFailed ? kImageReadFailed : kImageBadData;
        png_read_info(m_png, m_pngInfo);
        const png_uint_32 w = png_get_image_width(m_png, m_pngInfo), h = png_get_image_height(m_png, m_pngInfo);
        if (!ImageSizeAllowed(w, h)) return kImageTooLarge;
        m_info.width = static_cast<int>(w);
        m_info.height = static_cast<int>(h);
        const int type = png_get_color_type(m_png, m_pngInfo);
        const bool trns = png_get_valid(m_png, m_pngInfo, PNG_INFO_tRNS) != 0;
        // A mask exists when the colour type carries alpha or a tRNS chunk is present.
        m_info.hasMask = (type & PNG_COLOR_MASK_ALPHA) != 0 || trns;
        if (type == PNG_COLOR_TYPE_PALETTE) {
            m_info.depth = 8;
            png_colorp colors = nullptr;
            int count = 0;
            auto palette = cPalette::CreateDefault();
            // Entries past the PLTE count keep their defaults, and indices above 255 are ignored.
            if (png_get_PLTE(m_png, m_pngInfo, &colors, &count) != 0) {
                for (int i = 0; i < count && i < 256; ++i) (*palette)[i] = {colors[i].red, colors[i].green, colors[i].blue, 0};
            }
            m_info.palette = palette;
            png_bytep alpha = nullptr;
            int alphaCount = 0;
            // Every index is opaque unless tRNS gives it an alpha, and tRNS may list fewer entries
            // than the palette.
            m_paletteAlpha.fill(255);
            if (trns && png_get_tRNS(m_png, m_pngInfo, &alpha, &alphaCount, nullptr) != 0) {
                for (int i = 0; i < alphaCount && i < 256; ++i) m_paletteAlpha[static_cast<size_t>(i)] = alpha[i];
            }
        } else {
            // All non-palette types report depth 24, even though they are decoded into 32-bit
            // words.
            m_info.depth = 24;
        }
        return kImageOk;
    }

    int ReadImage() {
        if (!Create()) return kImageTooLarge;
        if (setjmp(png_jmpbuf(m_png))) return m_io.ioFailed ? kImageReadFailed : kImageBadData;
        png_read_info(m_png, m_pngInfo);
        // The buffers were sized from Open's header, so a different size here is rejected before
        // any row is written.
        if (png_get_image_width(m_png, m_pngInfo) != static_cast<png_uint_32>(m_info.width) ||
            png_get_image_height(m_png, m_pngInfo) != static_cast<png_uint_32>(m_info.height))
            return kImageBadData;
        const int type = png_get_color_type(m_png, m_pngInfo);
        png_set_strip_16(m_png);
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(m_png);  // one index per byte
        } else {
            png_set_expand(m_png);  // low-bit grey and tRNS to full channels
            png_set_gray_to_rgb(m_png);
            png_set_bgr(m_png);
            // With a mask, the alpha byte fills the fourth position instead: expansion turns tRNS
            // into alpha, and grey with alpha becomes BGRA.
            if (!m_info.hasMask) png_set_filler(m_png, 0, PNG_FILLER_AFTER);  // 0x00RRGGBB words
        }
        // With interlacing, png_read_image runs every pass over the whole row table, so all rows
        // must already exist.
        png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_pngInfo);
        png_read_image(m_png, m_rows.data());
        png_read_end(m_png, nullptr);
        return kImageOk;
    }

    // Converts the buffer into the bitmap: pixels under half opacity become transparent.
    void Deliver() {
        const int w = m_info.width;
        std::vector<uint8_t> alpha(static_cast<size_t>(w));
        for (int y = 0; y < m_info.height; ++y) {
            uint8_t* row = m_rows[static_cast<size_t>(y)];
            if (m_info.depth == 8) {
                for (int x = 0; x < w; ++x) {
                    // Palette pixels below alpha 128 are set to index 0. For example, alpha 127
                    // gives index 0 and alpha 128 keeps the index.
                    alpha[static_cast<size_t>(x)] = m_paletteAlpha[row[x]];
                    if (alpha[static_cast<size_t>(x)] < 128) row[x] = 0;
                }
                m_target->PutRow(y, 0, row, 8, w);
            } else {
                auto* px = reinterpret_cast<uint32_t*>(row);
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = px[x];
                    // Reading the 4 bytes as a native word puts the fourth byte in the top 8 bits.
                    // That byte becomes the alpha, and it is cleared from the colour.
                    alpha[static_cast<size_t>(x)] = m_info.hasMask ? static_cast<uint8_t>(v >> 24) : 255;
                    px[x] = alpha[static_cast<size_t>(x)] < 128 ? 0 : v & 0xFFFFFF;
                }
                m_target->PutRow(y, 0, row, 32, w);
            }
            if (m_info.hasMask) m_target->PutMask(y, 0, alpha.data(), w);
        }
    }

    CStream* m_in = nullptr;
    // The stream position where Open began, which DecodeFrame seeks back to.
    uint32_t m_start = 0;
    png_structp m_png = nullptr;
    png_infop m_pngInfo = nullptr;
    PngIo m_io;
    cFrameTarget* m_target = nullptr;
    std::vector<png_bytep> m_rows;
    std::vector<uint8_t> m_buffer;
    std::array<uint8_t, 256> m_paletteAlpha{};
    // Set for each frame. It tells DecodeFrame whether Deliver must copy m_buffer into the target.
    bool m_direct = false;
};

// Writes 8-bit bitmaps as a palette image and 24- or 32-bit bitmaps as 8-bit RGB, rows taken
// straight from the locked bitmap.
class PngEncoder final : public cImageEncoder {
public:
    // Encode leaves its structures alive, including after a failed write, so they are freed here.
    ~PngEncoder() override {
        if (m_png != nullptr) png_destroy_write_struct(&m_png, m_pngInfo ? &m_pngInfo : nullptr);
    }
    std::span<const int> AcceptedDepths() const override {
        static constexpr int kDepths[] = {8, 24, 32};
        return kDepths;
    }
    int Write(COutStream& out, const cBitmap& bitmap, const cPalette* palette) override {
        // The row pointers point into the locked bitmap, so the lock is held until Encode returns,
        // whether it succeeds or fails.
        if (bitmap.Lock() == nullptr) return kImageWriteFailed;
        m_io = PngIo{nullptr, &out, false};
        m_rows.resize(static_cast<size_t>(bitmap.Height()));
        for (int y = 0; y < bitmap.Height(); ++y) m_rows[static_cast<size_t>(y)] = bitmap.Row(y);
        // Without a palette, m_palette keeps its previous contents.
        if (palette != nullptr) m_palette = *palette;
        const int result = Encode(bitmap.Width(), bitmap.Height(), bitmap.Depth());
        bitmap.Unlock();
        return result;
    }

private:
    int Encode(int w, int h, int depth) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (m_png == nullptr) return kImageTooLarge;
        m_pngInfo = png_create_info_struct(m_png);
        if (m_pngInfo == nullptr) return kImageTooLarge;
        // Any libpng error after this point, including a failed write in WriteData, returns here
        // as kImageWriteFailed.
        if (setjmp(png_jmpbuf(m_png))) return kImageWriteFailed;
        png_set_write_fn(m_png, &m_io, WriteData, FlushData);
        if (depth == 8) {
            png_color colors[256];
            // All 256 entries are written, whether the bitmap uses them or not.
            for (int i = 0; i < 256; ++i) colors[i] = {m_palette[i].red, m_palette[i].green, m_palette[i].blue};
            png_set_IHDR(m_png, m_pngInfo, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(m_png, m_pngInfo, colors, 256);
        } else {
            png_set_IHDR(m_png, m_pngInfo, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        }
        png_write_info(m_png, m_pngInfo);
        // Rows in memory are blue first, and png_set_bgr reverses them to the file's red-first
        // order.
        if (depth != 8) png_set_bgr(m_png);
        if (depth == 32) png_set_filler(m_png, 0, PNG_FILLER_AFTER);  // drops the unused byte
        png_write_image(m_png, m_rows.data());
        png_write_end(m_png, nullptr);
        return kImageOk;
    }

    png_structp m_png = nullptr;
    png_infop m_pngInfo = nullptr;
    PngIo m_io;
    std::vector<png_bytep> m_rows;
    cPalette m_palette;
};

}  // namespace

bool RecognisePng(const uint8_t* head, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Requires the full 8-byte PNG signature.
    return size >= 8 && std::memcmp(head, kSignature, 8) == 0;
}
std::unique_ptr<cImageDecoder> MakePngDecoder() { return std::make_unique<PngDecoder>(); }
std::unique_ptr<cImageEncoder> MakePngEncoder() { return std::make_unique<PngEncoder>(); }

}  // namespace kestrel::codecs
