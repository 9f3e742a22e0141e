// JPEG through libjpeg(-turbo). The library's fatal-error handler must not return; ours jumps
// back to the setjmp of the codec's C-style function, whose frame and the library's own frames
// hold nothing with a destructor (the buffers belong to the codec object). Decoding asks the
// library for blue, green, red, pad bytes, which are this library's 32-bit pixels, so rows can
// go straight into a 32-bit bitmap.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "graphics/image_codec_list.h"

namespace kestrel::codecs {
namespace {

constexpr int kJpegQuality = 90;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};
void OnFatal(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void OnMessage(j_common_ptr) {}

// Reads the stream through a small buffer; at its end a fake end-of-image marker lets the
// library finish what it has (a truncated file shows what arrived).
// Data already in memory is handed over whole (the library's fastest Huffman path wants a
// long buffer); other streams are read in large blocks.
struct Source {
    jpeg_source_mgr base;
    CStream* in;
    JOCTET buffer[65536];
};
void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr info) {
    auto* src = reinterpret_cast<Source*>(info->src);
    if (auto* memory = dynamic_cast<CMemoryStream*>(src->in); memory != nullptr && memory->Remaining() > 0) {
        src->base.next_input_byte = memory->Current();
        src->base.bytes_in_buffer = memory->Remaining();
        memory->Seek(0, kSeekEnd);
        return TRUE;
    }
    uint32_t got = 0;
    src->in->ReadSome(src->buffer, sizeof src->buffer, &got);
    if (got == 0) {
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = got;
    return TRUE;
}
void SkipInput(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<Source*>(info->src);
    while (count > static_cast<long>(src->base.bytes_in_buffer)) {
        count -= static_cast<long>(src->base.bytes_in_buffer);
        FillInput(info);
    }
    if (count > 0) {
        src->base.next_input_byte += count;
        src->base.bytes_in_buffer -= static_cast<size_t>(count);
    }
}
void TermSource(j_decompress_ptr) {}

struct Destination {
    jpeg_destination_mgr base;
    COutStream* out;
    bool failed;
    JOCTET buffer[16384];
};
void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = sizeof d->buffer;
}
boolean EmptyOutput(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    if (d->out->Write(d->buffer, sizeof d->buffer) != kOk) d->failed = true;
    InitDestination(info);
    return TRUE;
}
void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    const uint32_t used = static_cast<uint32_t>(sizeof d->buffer - d->base.free_in_buffer);
    if (used > 0 && d->out->Write(d->buffer, used) != kOk) d->failed = true;
}

class JpegDecoder final : public cImageDecoder {
public:
    JpegDecoder() { std::memset(&m_jpeg, 0, sizeof m_jpeg); }
    ~JpegDecoder() override { Destroy(); }

    // The library stays open after the header, so that the first decode goes straight on.
    int Open(CStream& in) override {
        m_in = &in;
        m_start = in.Tell();
        const int result = Run(false);
        if (result != kImageOk) Destroy();
        return result;
    }
    int DecodeFrame(int, cFrameTarget& target) override {
        if (!m_headerRead) {
            Destroy();
            m_in->Seek(m_start, kSeekStart);
        }
        m_target = &target;
        try {
            m_row.assign(static_cast<size_t>(m_info.width) * 4, 0);
        } catch (const std::bad_alloc&) {
            return kImageTooLarge;
        }
        const int result = Run(true);
        Destroy();
        return result;
    }

private:
    void Destroy() {
        if (m_created) jpeg_destroy_decompress(&m_jpeg);
        m_created = false;
        m_headerRead = false;
    }

    // The one function that calls the library; only plain values live in it.
    int Run(bool decode) {
        m_jpeg.err = jpeg_std_error(&m_errors.base);
        m_errors.base.error_exit = OnFatal;
        m_errors.base.output_message = OnMessage;
        if (setjmp(m_errors.jump)) {
            m_headerRead = false;
            return kImageBadData;
        }
        if (!m_headerRead) {
            jpeg_create_decompress(&m_jpeg);
            m_created = true;
            m_jpeg.mem->max_memory_to_use = 512L << 20;
            m_source.base.init_source = InitSource;
            m_source.base.fill_input_buffer = FillInput;
            m_source.base.skip_input_data = SkipInput;
            m_source.base.resync_to_restart = jpeg_resync_to_restart;
            m_source.base.term_source = TermSource;
            m_source.base.bytes_in_buffer = 0;
            m_source.base.next_input_byte = nullptr;
            m_source.in = m_in;
            m_jpeg.src = &m_source.base;
            if (jpeg_read_header(&m_jpeg, TRUE) != JPEG_HEADER_OK) return kImageBadData;
            if (!ImageSizeAllowed(m_jpeg.image_width, m_jpeg.image_height)) return kImageTooLarge;
            m_headerRead = true;
        }
        if (!decode) {
            m_info.width = static_cast<int>(m_jpeg.image_width);
            m_info.height = static_cast<int>(m_jpeg.image_height);
            m_info.depth = 24;
            return kImageOk;
        }
        m_headerRead = false;  // the header is used up by this decode
        const bool cmyk = m_jpeg.jpeg_color_space == JCS_CMYK || m_jpeg.jpeg_color_space == JCS_YCCK;
        m_jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
        jpeg_start_decompress(&m_jpeg);
        m_rowsDone = 0;
        const int w = m_info.width;
        while (m_jpeg.output_scanline < m_jpeg.output_height) {
            const int y = static_cast<int>(m_jpeg.output_scanline);
            uint8_t* direct = cmyk ? nullptr : m_target->DirectRow(y, 32);
            if (direct != nullptr && m_target->Bitmap().Width() < w) direct = nullptr;
            // Decoded into a row that stays in the cache, then copied with the pad byte cleared
            // (cheaper than clearing it in the bitmap afterwards).
            JSAMPROW row = m_row.data();
            jpeg_read_scanlines(&m_jpeg, &row, 1);
            if (direct != nullptr) {
                CopyClearingPad(direct, m_row.data(), w);
            } else {
                if (cmyk) CmykToBgrx(w);
                ClearPadBytes(m_row.data(), w);
                m_target->PutRow(y, 0, m_row.data(), 32, w);
            }
            ++m_rowsDone;
        }
#ifdef __SSE2__
        _mm_sfence();  // the streamed rows are visible before anything reads the bitmap
#endif
        jpeg_finish_decompress(&m_jpeg);
        return kImageOk;
    }

    // The library fills the pad byte with 0xFF; 32-bit pixels keep it 0.
    // Rows of a bitmap are written once and not read back during the decode: aligned rows go
    // out with streaming stores, which do not first fetch the memory they overwrite.
    static void CopyClearingPad(uint8_t* out, const uint8_t* row, int w) {
        int x = 0;
#ifdef __SSE2__
        const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
        if ((reinterpret_cast<uintptr_t>(out) & 15) == 0 && out != row) {
            for (; x + 4 <= w; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_and_si128(v, keep));
            }
        }
        for (; x + 4 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_and_si128(v, keep));
        }
#endif
        for (; x < w; ++x) {
            std::memcpy(out + x * 4, row + x * 4, 3);
            out[x * 4 + 3] = 0;
        }
    }
    static void ClearPadBytes(uint8_t* row, int w) { CopyClearingPad(row, row, w); }

    // Adobe writes CMYK inverted; the product of each colour with K gives the channel.
    void CmykToBgrx(int w) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &m_row[static_cast<size_t>(x) * 4];
            const int c = p[0], m = p[1], y = p[2], k = p[3];
            p[0] = static_cast<uint8_t>(y * k / 255);
            p[1] = static_cast<uint8_t>(m * k / 255);
            p[2] = static_cast<uint8_t>(c * k / 255);
        }
    }

    jpeg_decompress_struct m_jpeg;
    ErrorManager m_errors{};
    Source m_source{};
    bool m_created = false;
    bool m_headerRead = false;  // the library has read the header and waits for the decode
    CStream* m_in = nullptr;
    uint32_t m_start = 0;
    cFrameTarget* m_target = nullptr;
    std::vector<uint8_t> m_row;
    int m_rowsDone = 0;
};

class JpegEncoder final : public cImageEncoder {
public:
    JpegEncoder() { std::memset(&m_jpeg, 0, sizeof m_jpeg); }
    ~JpegEncoder() override {
        if (m_created) jpeg_destroy_compress(&m_jpeg);
    }
    std::span<const int> AcceptedDepths() const override {
        static constexpr int kDepths[] = {24, 32};
        return kDepths;
    }
    int Write(COutStream& out, const cBitmap& bitmap, const cPalette*) override {
        if (bitmap.Lock() == nullptr) return kImageWriteFailed;
        m_bitmap = &bitmap;
        m_dest.out = &out;
        m_dest.failed = false;
        const int result = Run();
        bitmap.Unlock();
        return result != kImageOk || m_dest.failed ? kImageWriteFailed : kImageOk;
    }

private:
    int Run() {
        m_jpeg.err = jpeg_std_error(&m_errors.base);
        m_errors.base.error_exit = OnFatal;
        m_errors.base.output_message = OnMessage;
        if (setjmp(m_errors.jump)) return kImageWriteFailed;
        jpeg_create_compress(&m_jpeg);
        m_created = true;
        m_dest.base.init_destination = InitDestination;
        m_dest.base.empty_output_buffer = EmptyOutput;
        m_dest.base.term_destination = TermDestination;
        m_jpeg.dest = &m_dest.base;
        m_jpeg.image_width = static_cast<JDIMENSION>(m_bitmap->Width());
        m_jpeg.image_height = static_cast<JDIMENSION>(m_bitmap->Height());
        m_jpeg.input_components = m_bitmap->Depth() == 32 ? 4 : 3;
        m_jpeg.in_color_space = m_bitmap->Depth() == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
        jpeg_set_defaults(&m_jpeg);
        jpeg_set_quality(&m_jpeg, kJpegQuality, TRUE);
        jpeg_start_compress(&m_jpeg, TRUE);
        while (m_jpeg.next_scanline < m_jpeg.image_height) {
            JSAMPROW row = m_bitmap->Row(static_cast<int>(m_jpeg.next_scanline));
            jpeg_write_scanlines(&m_jpeg, &row, 1);
        }
        jpeg_finish_compress(&m_jpeg);
        return kImageOk;
    }

    jpeg_compress_struct m_jpeg;
    ErrorManager m_errors{};
    Destination m_dest{};
    bool m_created = false;
    const cBitmap* m_bitmap = nullptr;
};

}  // namespace

bool RecogniseJpeg(const uint8_t* head, size_t size) { return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF; }
std::unique_ptr<cImageDecoder> MakeJpegDecoder() { return std::make_unique<JpegDecoder>(); }
std::unique_ptr<cImageEncoder> MakeJpegEncoder() { return std::make_unique<JpegEncoder>(); }

}  // namespace kestrel::codecs
