// Decoding a 1920 × 1080 PNG and JPEG through the image reader into a 32-bit bitmap, against the
// plain libpng and libjpeg read loops producing the same pixels into one buffer.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/image_codec.h"

namespace kestrel {
namespace {

// One full-HD frame; the same size is used for encoding, for the bitmaps and for the row strides
// of the plain decoders.
constexpr int kWidth = 1920, kHeight = 1080;

// A photo-like picture: smooth gradients with some noise, so both codecs work as on real images.
std::vector<uint8_t> Encode(uint32_t format) {
    cBitmap image(kWidth, kHeight, 32);
    // The fixed seed gives the same picture, and so the same encoded bytes, on every run.
    std::mt19937 random(3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t n = random() % 16;
            // Each channel is a gradient plus noise of 0..15, masked to a byte. At x = 960, y =
            // 540 with n = 5: r = 127 + 5 = 132, g = 127 + 5 = 132, b = 1500 / 16 + 5 = 98.
            const uint32_t r = (x * 255 / kWidth + n) & 0xFF, g = (y * 255 / kHeight + n) & 0xFF, b = ((x + y) / 16 + n) & 0xFF;
            image.SetPixelValue(x, y, (r << 16) | (g << 8) | b);
        }
    cImageCodecRegistry registry;
    CMemoryOutStream out;
    cImageReader(registry).Write(out, format, image, nullptr);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

const std::vector<uint8_t>& Png() {
    // A function-local static encodes once, on first use, so encoding happens before the first
    // timed loop and both decoders of a format read identical bytes.
    static const std::vector<uint8_t> bytes = Encode(kFormatPng);
    return bytes;
}
const std::vector<uint8_t>& Jpeg() {
    static const std::vector<uint8_t> bytes = Encode(kFormatJpeg);
    return bytes;
}

void Ours(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    cImageCodecRegistry registry;
    // The registry and target bitmap live outside the loop, so only reader setup, header parsing
    // and decoding are timed.
    cBitmap bitmap(kWidth, kHeight, 32);
    for (auto _ : state) {
        cImageReader reader(registry);
        CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Decode runs only after Open succeeded; either failure marks the benchmark as errored
        // instead of reporting a time.
        if (reader.Open(&in) != kImageOk || reader.Decode(bitmap) != kImageOk) state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
}
void BM_DecodePng_Ours(benchmark::State& s) { Ours(s, Png()); }
void BM_DecodeJpeg_Ours(benchmark::State& s) { Ours(s, Jpeg()); }

struct PngSource {
    const uint8_t* data;
    size_t left;
};
// libpng read callback: hands out the next `n` bytes and advances the cursor. When fewer than `n`
// remain, png_error does not return but longjmps to the setjmp in BM_DecodePng_Plain.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->left) png_error(png, "short");
    std::memcpy(out, src->data, n);
    src->data += n;
    src->left -= n;
}

void BM_DecodePng_Plain(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Png();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<png_bytep> rows(kHeight);
    // Row pointers into one contiguous buffer, 1920 × 4 = 7680 bytes apart, built once outside the
    // loop.
    for (int y = 0; y < kHeight; ++y) rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * kWidth * 4;
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngSource src{bytes.data(), bytes.size()};
        png_set_read_fn(png, &src, PngRead);
        // setjmp returns 0 on the direct call; a libpng error jumps back with a non-zero value,
        // which skips the reads and still reaches the destroy below.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_read_info(png, info);
            // BGR order plus a filler byte after each pixel gives 4 bytes per pixel, the layout
            // the 32-bit bitmap is compared against; png_read_update_info must follow these
            // transforms so the row size matches.
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_DecodeJpeg_Plain(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Jpeg();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct jpeg;
        jpeg_error_mgr errors;
        jpeg.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&jpeg);
        jpeg_mem_src(&jpeg, bytes.data(), bytes.size());
        jpeg_read_header(&jpeg, TRUE);
        // The output colour space must be chosen between jpeg_read_header and
        // jpeg_start_decompress; BGRX writes 4 bytes per pixel like the PNG path.
        jpeg.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&jpeg);
        while (jpeg.output_scanline < jpeg.output_height) {
            // Each row's address is derived from output_scanline, which jpeg_read_scanlines
            // advances by the number of lines it produced.
            JSAMPROW row = pixels.data() + static_cast<size_t>(jpeg.output_scanline) * kWidth * 4;
            jpeg_read_scanlines(&jpeg, &row, 1);
        }
        jpeg_finish_decompress(&jpeg);
        jpeg_destroy_decompress(&jpeg);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DecodePng_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg_Plain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
