// Image files: recognition by content, decoding of files made by an independent tool, the
// reader's result codes, writers' round trips, palette mapping, animations, and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/anm_format.h"
#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "graphics/image_decode.h"
#include "graphics/pixel.h"

namespace kestrel {
namespace {

// Returns an empty vector when the file cannot be opened, which is why the callers assert that the
// bytes are not empty.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/tests/data/images/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// With KESTREL_FUZZ_SEEDS set, the files the tests make become seeds of the fuzz targets.
void WriteSeed(const char* target, const char* name, const std::vector<uint8_t>& bytes) {
    // Without the environment variable nothing is written. If the folder cannot be made, the seed
    // is skipped.
    const char* dir = std::getenv("KESTREL_FUZZ_SEEDS");
    if (dir == nullptr) return;
    const std::string folder = std::string(dir) + "/" + target;
    std::string command = "mkdir -p '" + folder + "'";
    if (std::system(command.c_str()) != 0) return;
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
}

// `result` starts at -1. When opening fails, Decode returns with `bitmap` null and `mask` empty,
// so callers check `result` before anything else.
struct Decoded {
    int result = -1;
    cImageInfo info;
    std::unique_ptr<cBitmap> bitmap;
    std::vector<uint8_t> mask;
    uint32_t format = 0;
};

// Opens the bytes with a fresh registry and reader, records the info and format, then decodes
// `frame` into a new bitmap of the reader's size. A depth of 0 means the image's own depth. An
// 8-bit bitmap gets the reader's palette, if it has one, before decoding.
Decoded Decode(const std::vector<uint8_t>& bytes, int depth = 32, int frame = 0) {
    cImageCodecRegistry registry;
    cImageReader reader(registry);
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Decoded d;
    d.result = reader.Open(&in);
    if (d.result != kImageOk) return d;
    d.info = reader.Info();
    d.format = reader.Format();
    d.bitmap = std::make_unique<cBitmap>(reader.Width(), reader.Height(), depth == 0 ? reader.Depth() : depth);
    if (d.bitmap->Depth() == 8 && reader.Palette()) d.bitmap->SetPalette(*reader.Palette());
    // One mask byte per pixel, pre-filled with 0xFF, so a codec that writes no mask leaves every
    // pixel opaque. The width is widened to size_t before the multiplication.
    d.mask.assign(static_cast<size_t>(reader.Width()) * reader.Height(), 0xFF);
    // The result of Decode replaces the result of Open.
    d.result = reader.Decode(*d.bitmap, frame, d.mask.data());
    return d;
}

// The expected format id, the depth reported in the info and whether a mask is reported. `lossy`
// allows a tolerance when colours are compared.
struct Fixture {
    const char* file;
    uint32_t format;
    int depth;
    bool mask;
    bool lossy;
};

// The PNG with alpha reports depth 24 and a mask, while the BMP and TGA with alpha report 32.
const Fixture kFixtures[] = {
    {"rgb24.bmp", kFormatBmp, 24, false, false},   {"pal8.bmp", kFormatBmp, 8, false, false},
    {"rle8.bmp", kFormatBmp, 8, false, false},     {"alpha32.bmp", kFormatBmp, 32, true, false},
    {"rgb24.tga", kFormatTga, 24, false, false},   {"rle24.tga", kFormatTga, 24, false, false},
    {"pal8.tga", kFormatTga, 8, false, false},     {"alpha32.tga", kFormatTga, 32, true, false},
    {"pal8.pcx", kFormatPcx, 8, false, false},     {"rgb24.pcx", kFormatPcx, 24, false, false},
    {"rgb24.png", kFormatPng, 24, false, false},   {"pal8.png", kFormatPng, 8, false, false},
    {"alpha32.png", kFormatPng, 24, true, false},  {"interlaced.png", kFormatPng, 24, false, false},
    {"rgb.jpg", kFormatJpeg, 24, false, true},     {"progressive.jpg", kFormatJpeg, 24, false, true},
};

// Compares the three low bytes channel by channel and ignores the top byte. For example, 0x0000FF
// and 0x0010E8 differ by at most 0x17 = 23 per channel, which is within 24.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

// Each fixture is an 8 × 6 image with blue at (3, 2), white at (7, 5) and red at (6, 0).
// SwapRedBlue turns the bitmap's 0x00BBGGRR colours into 0x00RRGGBB for the comparisons.
TEST(ImageFiles, DecodesFilesOfAnIndependentWriter) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const std::vector<uint8_t> bytes = ReadFixture(f.file);
        ASSERT_FALSE(bytes.empty());
        Decoded d = Decode(bytes, 0);  // at the image's own depth, so index 0 still has its colour
        ASSERT_EQ(d.result, kImageOk);
        EXPECT_EQ(d.format, f.format);
        EXPECT_EQ(d.info.width, 8);
        EXPECT_EQ(d.info.height, 6);
        EXPECT_EQ(d.info.depth, f.depth);
        EXPECT_EQ(d.info.hasMask, f.mask);
        const int tolerance = f.lossy ? 24 : 0;
        auto rgb = [&](int x, int y) { return SwapRedBlue(d.bitmap->GetPixelColor(x, y)); };
        EXPECT_TRUE(Near(rgb(3, 2), 0x0000FF, tolerance)) << std::hex << rgb(3, 2);
        EXPECT_TRUE(Near(rgb(7, 5), 0xFFFFFF, tolerance)) << std::hex << rgb(7, 5);
        EXPECT_TRUE(Near(rgb(6, 0), 0xFF0000, tolerance)) << std::hex << rgb(6, 0);
        // The mask has one byte per pixel in row order at 8 pixels per row, so index 9 is (1, 1)
        // and index 2 is (2, 0).
        if (f.mask) {
            EXPECT_EQ(d.bitmap->GetPixelValue(0, 0), 0u);  // transparent pixels become 0
            EXPECT_EQ(d.mask[0], 0);
            EXPECT_EQ(d.mask[9], 0);   // (1, 1)
            EXPECT_EQ(d.mask[2], 255);
        } else {
            // In the fixtures without a mask, the corner pixel is red instead of transparent.
            EXPECT_TRUE(Near(rgb(0, 0), 0xFF0000, tolerance));
        }
    }
}

TEST(ImageFiles, GreyPngAndEveryDestinationDepth) {
    // Decoded at the default depth 32, the white corner of the grey image has the raw value
    // 0xFFFFFF.
    Decoded grey = Decode(ReadFixture("grey.png"));
    ASSERT_EQ(grey.result, kImageOk);
    const uint32_t v = grey.bitmap->GetPixelValue(7, 5);
    EXPECT_EQ(v, 0xFFFFFFu);
    for (int depth : {15, 16, 24}) {
        Decoded d = Decode(ReadFixture("rgb24.png"), depth);
        ASSERT_EQ(d.result, kImageOk);
        // At 15 and 16 bits only the top 5 or 6 bits of each channel survive, so only the top four
        // are compared. Blue 0xFF becomes 0xF8, and masking it leaves 0xF0.
        EXPECT_EQ(d.bitmap->GetPixelColor(3, 2) & 0xF0F0F0, 0xF00000u) << depth;  // blue as 0x00BBGGRR
    }
}

TEST(ImageFiles, RecognisedByContentInTheFixedOrder) {
    cImageCodecRegistry registry;
    // The registry holds seven codecs in this order, and this is the order in which the test
    // expects them to be listed.
    const uint32_t order[] = {kFormatBmp, kFormatJpeg, kFormatPng, kFormatTga, kFormatAnm, kFormatFli, kFormatPcx};
    ASSERT_EQ(registry.Codecs().size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(registry.Codecs()[i].id, order[i]);
    EXPECT_EQ(kFormatBmp, 0x20504D42u);
    EXPECT_EQ(kFormatJpeg, 0x4745504Au);
    EXPECT_EQ(kFormatPng, 0x20474E50u);
    // A BMP is a BMP whatever its name; unknown data is refused.
    EXPECT_EQ(Decode(ReadFixture("rgb24.bmp")).format, kFormatBmp);
    // 64 bytes of 0x55 match none of the codecs.
    const std::vector<uint8_t> junk(64, 0x55);
    EXPECT_EQ(Decode(junk).result, kImageUnknownFormat);
}

// The codes come in a fixed sequence: opening a null stream, opening an already open reader,
// asking a single-frame PNG for frame 1, and decoding after Close.
TEST(ImageFiles, ReaderResultCodes) {
    cImageCodecRegistry registry;
    cImageReader reader(registry);
    EXPECT_EQ(reader.Open(static_cast<CStream*>(nullptr)), kImageNoStream);
    const std::vector<uint8_t> bytes = ReadFixture("rgb24.png");
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(reader.Open(&in), kImageOk);
    EXPECT_EQ(reader.Open(&in), kImageAlreadyOpen);
    cBitmap b(8, 6, 32);
    EXPECT_EQ(reader.Decode(b, 1), kImageNoSuchFrame);
    EXPECT_EQ(reader.Decode(b, 0), kImageOk);
    reader.Close();
    EXPECT_EQ(reader.Decode(b, 0), kImageNoStream);
}

TEST(ImageFiles, HugeDimensionsFailBeforeAnythingIsAllocated) {
    // A BMP header claiming 100000 × 100000 pixels, a PNG claiming 2^30 × 4, a TGA 65535².
    std::vector<uint8_t> bmp = ReadFixture("rgb24.bmp");
    const uint32_t huge = 100000;
    // Bytes 18 and 22 of a BMP hold its width and height as little-endian 32-bit values, so both
    // become 100000.
    std::memcpy(&bmp[18], &huge, 4);
    std::memcpy(&bmp[22], &huge, 4);
    EXPECT_EQ(Decode(bmp).result, kImageTooLarge);
    std::vector<uint8_t> tga = ReadFixture("rgb24.tga");
    // Bytes 12–15 of a TGA are its 16-bit width and height, so both become 65535.
    tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
    EXPECT_EQ(Decode(tga).result, kImageTooLarge);
    // 40000 × 1 is refused although it has few pixels, so one side alone can exceed the limit.
    // 8192 × 8192 is the largest of these sizes that is accepted.
    EXPECT_FALSE(ImageSizeAllowed(40000, 1));
    EXPECT_FALSE(ImageSizeAllowed(16384, 8192));
    EXPECT_TRUE(ImageSizeAllowed(8192, 8192));
}

TEST(ImageFiles, TruncatedFilesFailOrShowWhatArrived) {
    for (const Fixture& f : kFixtures) {
        const std::vector<uint8_t> whole = ReadFixture(f.file);
        // The cuts are empty, a few header bytes, half the file and all but the last byte. The
        // result is ignored: only an orderly return is required.
        for (size_t keep : {size_t{0}, size_t{3}, size_t{17}, whole.size() / 2, whole.size() - 1}) {
            // A copy of exactly `keep` bytes, so that the sanitizers catch any read past it.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep));
            // Asks for the capacity to equal the size, so the allocation ends where the data does.
            cut.shrink_to_fit();
            Decoded d = Decode(cut);
            (void)d;
        }
    }
}

// Inputs that once broke a fuzz target: each must fail (or decode) cleanly and cheaply.
TEST(ImageFiles, InputsThatOnceBrokeTheFuzzersFailCleanly) {
    // Each case names a file in the regressions folder and the result code it must give.
    const std::string dir = std::string(KESTREL_SOURCE_DIR) + "/tests/data/images/regressions";
    const struct {
        const char* file;
        int result;
    } cases[] = {
        // A tEXt chunk claiming 1.9 GB: libpng allocated it before reading; now the metadata
        // chunks are skipped unread and no library allocation may exceed 64 MB.
        {"png-text-chunk-claims-1.9GB.png", kImageReadFailed},
    };
    for (const auto& c : cases) {
        std::ifstream in(dir + "/" + c.file, std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        // An empty vector means the file could not be read.
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(Decode(bytes).result, c.result) << c.file;
    }
}

TEST(ImageFiles, WritersRoundTrip) {
    cImageCodecRegistry registry;
    // One reader object both writes and reads. PNG and JPEG list their accepted depths, and TGA
    // lists none.
    cImageReader writer(registry);
    EXPECT_EQ(writer.AcceptedDepths(kFormatPng), (std::vector<int>{8, 24, 32}));
    EXPECT_EQ(writer.AcceptedDepths(kFormatJpeg), (std::vector<int>{24, 32}));
    EXPECT_TRUE(writer.AcceptedDepths(kFormatTga).empty());
    cPalette palette;
    // Entry i has red i, green 255 − i and blue 7, so the 8-bit image has distinct colours to
    // write and read back.
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};

    for (uint32_t format : {kFormatBmp, kFormatPng, kFormatJpeg}) {
        for (int depth : {8, 15, 16, 24, 32}) {
            SCOPED_TRACE(std::to_string(format) + " at " + std::to_string(depth));
            cBitmap image(13, 7, depth);
            image.SetPalette(palette);
            for (int y = 0; y < 7; ++y) {
                // The colour is 0x00BBGGRR, with red x × 19, green y × 37 and blue 0x40, so every
                // pixel is non-zero. The top left 4 × 4 square is then filled with white.
                for (int x = 0; x < 13; ++x) image.SetPixel(x, y, (x * 19) | (y * 37 << 8) | 0x400000);
            }
            image.FillRect(0, 0, 4, 4, 0xFFFFFF);
            CMemoryOutStream out;
            ASSERT_EQ(writer.Write(out, format, image, nullptr), kImageOk);
            std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());
            if (depth == 8 || depth == 32) {
                const std::string name = "written" + std::to_string(depth);
                // Only the 8- and 32-bit files become seeds, one per format's fuzz target.
                WriteSeed(format == kFormatBmp ? "fuzz_image_bmp" : format == kFormatPng ? "fuzz_image_png" : "fuzz_image_jpeg",
                          name.c_str(), bytes);
            }
            // A JPEG is read back at 32 bits and compared by colour with a tolerance of 40. The
            // lossless formats are read at the image's own depth, so their raw values can be
            // compared exactly.
            Decoded back = Decode(bytes, format == kFormatJpeg ? 32 : depth);
            ASSERT_EQ(back.result, kImageOk);
            EXPECT_EQ(back.format, format);
            // The stored depth comes from the format and the input depth. An 8-bit image stays
            // indexed except in JPEG, and 24 and 32 bits are kept, so 15 and 16 bits are stored as
            // 24. A 32-bit PNG also reports 24. For example, a BMP at 16 gives 24, a BMP at 32
            // gives 32 and a PNG at 8 gives 8.
            const bool writtenAsIs = depth == 8 ? format != kFormatJpeg : depth >= 24;
            if (format != kFormatJpeg) {
                const int stored = !writtenAsIs || (format == kFormatPng && depth == 32) ? 24 : depth;
                EXPECT_EQ(back.info.depth, stored);
            }
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 13; ++x) {
                    if (format == kFormatJpeg) {
                        ASSERT_TRUE(Near(SwapRedBlue(back.bitmap->GetPixelColor(x, y)), SwapRedBlue(image.GetPixelColor(x, y)), 40));
                    } else {
                        // Even 15- and 16-bit images come back with the same raw values after
                        // going through 24 bits, because expanding shifts the bits up and reducing
                        // keeps the top bits.
                        ASSERT_EQ(back.bitmap->GetPixelValue(x, y), image.GetPixelValue(x, y)) << x << "," << y;
                    }
                }
            }
        }
    }
    // A 16-bit image goes out as a 24-bit PNG (colour type 2).
    cBitmap sixteen(2, 2, 16);
    CMemoryOutStream png;
    ASSERT_EQ(writer.Write(png, kFormatPng, sixteen, nullptr), kImageOk);
    // In a PNG, byte 24 is the IHDR bit depth and byte 25 is the colour type, directly after the
    // signature, chunk length, chunk type, width and height.
    EXPECT_EQ(png.Data()[25], 2);
    EXPECT_EQ(png.Data()[24], 8);
}

TEST(ImageFiles, EightBitImagesAreMappedOntoTheDestinationPaletteKeepingIndexZero) {
    cImageCodecRegistry registry;
    // An 8-bit image: index 0 (red, but transparent), 1 red, 2 blue, 3 white.
    cPalette colors;
    // Entries 0 and 1 have the same red. The image's pixels are indices 0, 1, 2 and 3 in that
    // order.
    colors[0] = {255, 0, 0, 0};
    colors[1] = {255, 0, 0, 0};
    colors[2] = {0, 0, 255, 0};
    colors[3] = {255, 255, 255, 0};
    cBitmap image(4, 1, 8);
    image.SetPalette(colors);
    for (int x = 0; x < 4; ++x) image.SetPixelValue(x, 0, static_cast<uint32_t>(x));
    CMemoryOutStream out;
    ASSERT_EQ(cImageReader(registry).Write(out, kFormatPng, image, nullptr), kImageOk);
    const std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());

    cPalette screen;
    screen[0] = {255, 0, 0, 0};  // index 0 is transparent whatever its colour
    screen[1] = {250, 0, 0, 0};
    screen[2] = {0, 0, 250, 0};
    screen[3] = {250, 250, 250, 0};
    for (int i = 4; i < 256; ++i) screen[i] = {0, 128, 0, 0};
    cBitmapRef dest;
    // The first argument of Create is the depth: an 8-bit 9 × 9 bitmap, which decoding resizes to
    // the image.
    ASSERT_TRUE(dest.Create(8, 9, 9));
    dest->SetPalette(screen);
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // With both options the bitmap keeps its depth and its own palette, and each image index is
    // mapped onto the nearest visible entry of that palette.
    ASSERT_TRUE(DecodeImage(registry, in, dest, kDecodeToDestDepth | kDecodeToDestPalette));
    EXPECT_EQ(dest->Width(), 4);
    EXPECT_EQ(dest->Height(), 1);
    EXPECT_EQ(dest->Depth(), 8);
    EXPECT_EQ(dest->GetPixelValue(0, 0), 0u);
    // Screen entry 0 matches red exactly, but it is transparent, so red goes to entry 1 at 250.
    EXPECT_EQ(dest->GetPixelValue(1, 0), 1u);  // red goes to the visible red entry, not to 0
    EXPECT_EQ(dest->GetPixelValue(2, 0), 2u);
    EXPECT_EQ(dest->GetPixelValue(3, 0), 3u);
    EXPECT_TRUE((*dest->Palette()).SameColors(screen));

    // Image index 0 stays 0 through the translation.
    cPalette imagePalette = screen;
    uint8_t table[256];
    // The table maps each image index to a screen index, with 0 always mapping to 0.
    PaletteTranslation(imagePalette, screen, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[7], 7);  // equal palettes: no translation
    imagePalette[5] = {255, 0, 0, 0};
    PaletteTranslation(imagePalette, screen, table);
    // Entry 5 is red, and the nearest visible screen entry is 1, not the exactly matching entry 0.
    EXPECT_EQ(table[5], 1);

    // Without the option the bitmap keeps the image's depth and palette.
    cBitmapRef own;
    ASSERT_TRUE(own.Create(32, 1, 1));
    // Rewinds the stream, which the first decode has already read.
    in.Seek(0, kSeekStart);
    std::vector<uint8_t> mask{1, 2, 3};
    // Without options the 32-bit 1 × 1 bitmap becomes the image's 4 × 1 at 8 bits with its
    // palette. The PNG has no mask, so the mask vector is emptied.
    ASSERT_TRUE(DecodeImage(registry, in, own, 0, &mask));
    EXPECT_EQ(own->Depth(), 8);
    EXPECT_TRUE(mask.empty());
    EXPECT_EQ(own->GetPixelValue(2, 0), 2u);
    // Entry 2 is blue, which as a 0x00BBGGRR colour is 0xFF0000.
    EXPECT_EQ(own->GetPixelColor(2, 0), 0xFF0000u);
}

// ---- animations ----

TEST(Animations, AnmkFramesRoundTripAndSkippedPixelsKeepThePreviousFrame) {
    // Four 20 × 10 frames at 16 bits: a grey background with a 4 × 4 square of colour 0x00FFFF
    // (0x00BBGGRR, red and green) that moves 3 pixels right in each frame.
    std::vector<std::unique_ptr<cBitmap>> frames;
    for (int i = 0; i < 4; ++i) {
        auto f = std::make_unique<cBitmap>(20, 10, 16);
        f->FillRect(0, 0, 20, 10, 0x202020);
        f->FillRect(i * 3, 2, 4, 4, 0x00FFFF);
        frames.push_back(std::move(f));
    }
    std::vector<AnmkFrame> list;
    for (auto& f : frames) list.push_back({f.get(), 0});
    // The frame delay is 80 and the loop count is 3, as the info checks below show.
    const std::vector<uint8_t> bytes = EncodeAnmk(list, nullptr, 80, 3);
    ASSERT_FALSE(bytes.empty());
    WriteSeed("fuzz_image_anm", "frames16.anm", bytes);
    // 400 bytes is one raw 20 × 10 frame at two bytes per pixel. The bound is therefore below four
    // full frames plus their fixed header sizes.
    EXPECT_LT(bytes.size(), 32u + 4 * (28 + 8 + 400u));  // frames after the first store only changes
    Decoded d = Decode(bytes, 16);
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.format, kFormatAnm);
    EXPECT_EQ(d.info.frameCount, 4);
    EXPECT_EQ(d.info.loopCount, 3);
    EXPECT_EQ(d.info.frameDelay, 80);
    // Each Decode uses a new reader, so a frame must come out right whichever frame was asked for
    // before it.
    for (int frame : {3, 1, 2, 0, 3}) {  // in any order
        Decoded f = Decode(bytes, 16, frame);
        ASSERT_EQ(f.result, kImageOk);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) ASSERT_EQ(f.bitmap->GetPixelValue(x, y), frames[frame]->GetPixelValue(x, y));
        }
    }
    cImageCodecRegistry registry;
    cImageReader reader(registry);
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(reader.Open(&in), kImageOk);
    cBitmap into(20, 10, 32);
    EXPECT_EQ(reader.Decode(into, 4), kImageNoSuchFrame);
    // One open reader goes forwards and then back from frame 3 to frame 1.
    for (int frame : {0, 1, 2, 3, 1}) {
        ASSERT_EQ(reader.Decode(into, frame), kImageOk);
        // (frame × 3 + 1, 3) lies inside that frame's square. The 16-bit pixel expands by shifting
        // to green 0xFC and red 0xF8.
        EXPECT_EQ(into.GetPixelColor(frame * 3 + 1, 3), 0x00FCF8u);  // 16-bit yellow expanded
    }
}

// Builds FLI/FLC bytes: header, then frames of chunks.
struct FliBuilder {
    // The file so far. U16 and U32 append little-endian values, and Patch32 overwrites four bytes
    // in place.
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Header fields: a size placeholder, the FLC or FLI magic, the frame count, width, height,
    // depth 8 and 3. The speed is 40 for FLC and 5 for FLI, which the tests read as 40 ms and 5 ×
    // 1000 / 70 ms. The header is padded to 128 bytes, and for FLC offset 80 gets 128, where the
    // first frame begins.
    FliBuilder(bool flc, int frames, int w, int h) {
        U32(0);
        U16(flc ? 0xAF12 : 0xAF11);
        U16(static_cast<uint32_t>(frames));
        U16(static_cast<uint32_t>(w));
        U16(static_cast<uint32_t>(h));
        U16(8);
        U16(3);
        U32(flc ? 40 : 5);
        bytes.resize(128, 0);
        if (flc) Patch32(80, 128);
    }
    // The offsets of the open frame and chunk, whose size fields are patched when they end, and
    // the count of chunks in the open frame. Only one frame and one chunk can be open at a time,
    // so each Begin must be followed by its End.
    size_t frameAt = 0, chunkAt = 0;
    int chunks = 0;
    // A 16-byte frame header: a size placeholder, the 0xF1FA marker, a chunk-count placeholder and
    // eight zero bytes.
    void BeginFrame() {
        frameAt = bytes.size();
        U32(0);
        U16(0xF1FA);
        U16(0);
        bytes.resize(bytes.size() + 8, 0);
        chunks = 0;
    }
    void BeginChunk(int type) {
        chunkAt = bytes.size();
        U32(0);
        U16(static_cast<uint32_t>(type));
        ++chunks;
    }
    void EndChunk() { Patch32(chunkAt, static_cast<uint32_t>(bytes.size() - chunkAt)); }
    // Patches the frame's size and the low byte of its chunk count at offset 6. It then rewrites
    // the file size in the header, so the header matches the file after every frame.
    void EndFrame() {
        Patch32(frameAt, static_cast<uint32_t>(bytes.size() - frameAt));
        bytes[frameAt + 6] = static_cast<uint8_t>(chunks);
        Patch32(0, static_cast<uint32_t>(bytes.size()));
    }
};

TEST(Animations, FlcChunks) {
    FliBuilder b(true, 3, 4, 2);
    b.BeginFrame();
    // One packet: skip 0 entries, then 3 entries as RGB triples, so entry 0 is black, 1 is red and
    // 2 is green.
    b.BeginChunk(4);  // 256-level palette: entries 0..2
    b.U16(1);
    b.U8(0);
    b.U8(3);
    for (int v : {0, 0, 0, 255, 0, 0, 0, 255, 0}) b.U8(static_cast<uint32_t>(v));
    b.EndChunk();
    b.BeginChunk(15);  // byte run: row 0 = 1 1 1 1, row 1 = 2 1 2 1
    // Each line starts with one byte. After it, a positive count repeats the next byte and a
    // negative count copies that many literal bytes, so 4 repeats index 1 and −4 copies the four
    // that follow.
    b.U8(1);
    b.U8(4);
    b.U8(1);
    b.U8(0);
    b.U8(static_cast<uint32_t>(-4 & 0xFF));
    for (int v : {2, 1, 2, 1}) b.U8(static_cast<uint32_t>(v));
    b.EndChunk();
    b.EndFrame();
    b.BeginFrame();
    b.BeginChunk(7);  // word delta: one line, one packet: skip 2, copy one word (2, 2)
    // Pixels 0 and 1 of frame 0 stay as they were, and pixels 2 and 3 become index 2. So frame 1
    // is red, red, green, green on row 0.
    b.U16(1);
    b.U16(1);
    b.U8(2);
    b.U8(1);
    b.U8(2);
    b.U8(2);
    b.EndChunk();
    b.EndFrame();
    b.BeginFrame();
    b.BeginChunk(13);  // black
    b.EndChunk();
    b.EndFrame();
    WriteSeed("fuzz_image_fli", "chunks.flc", b.bytes);
    Decoded f0 = Decode(b.bytes, 32, 0);
    ASSERT_EQ(f0.result, kImageOk);
    EXPECT_EQ(f0.info.frameCount, 3);
    EXPECT_EQ(f0.info.frameDelay, 40);
    // Decoded at 32 bits, the indices become raw 0x00RRGGBB colours: index 1 is red and index 2 is
    // green.
    EXPECT_EQ(f0.bitmap->GetPixelValue(0, 0), 0xFF0000u);
    EXPECT_EQ(f0.bitmap->GetPixelValue(0, 1), 0x00FF00u);
    Decoded f1 = Decode(b.bytes, 32, 1);
    EXPECT_EQ(f1.bitmap->GetPixelValue(1, 0), 0xFF0000u);
    EXPECT_EQ(f1.bitmap->GetPixelValue(2, 0), 0x00FF00u);
    EXPECT_EQ(f1.bitmap->GetPixelValue(3, 0), 0x00FF00u);
    Decoded f2 = Decode(b.bytes, 32, 2);
    // The black chunk sets every pixel to index 0, which has the colour 0.
    EXPECT_EQ(f2.bitmap->GetPixelValue(0, 1), 0u);
    // Decoding at 8 bits keeps the file's indices and gives the bitmap the file's palette.
    Decoded indexed = Decode(b.bytes, 8, 1);
    EXPECT_EQ(indexed.bitmap->GetPixelValue(3, 0), 2u);
    EXPECT_EQ((*indexed.bitmap->Palette())[2].green, 255);
}

TEST(Animations, FliChunks) {
    FliBuilder b(false, 2, 3, 2);
    b.BeginFrame();
    b.BeginChunk(11);  // 64-level palette: entry 1
    // One packet: skip 1 entry, then 1 entry (63, 0, 0). Values on the 64-level scale are shifted
    // up by two bits, so 63 becomes 0xFC.
    b.U16(1);
    b.U8(1);
    b.U8(1);
    b.U8(63);
    b.U8(0);
    b.U8(0);
    b.EndChunk();
    b.BeginChunk(16);  // copy
    // The raw indices row by row: 1 0 1 and 0 1 0.
    for (int v : {1, 0, 1, 0, 1, 0}) b.U8(static_cast<uint32_t>(v));
    b.EndChunk();
    b.EndFrame();
    b.BeginFrame();
    b.BeginChunk(12);  // line delta from line 1, one line: skip 1, run of 2 × index 1
    b.U16(1);
    b.U16(1);
    b.U8(1);
    b.U8(1);
    b.U8(static_cast<uint32_t>(-2 & 0xFF));
    b.U8(1);
    b.EndChunk();
    b.EndFrame();
    WriteSeed("fuzz_image_fli", "chunks.fli", b.bytes);
    Decoded f0 = Decode(b.bytes, 24, 0);
    ASSERT_EQ(f0.result, kImageOk);
    // A speed of 5 seventieths of a second is 5000 / 70 = 71 ms in integer division.
    EXPECT_EQ(f0.info.frameDelay, 5 * 1000 / 70);
    EXPECT_EQ(f0.bitmap->GetPixelValue(0, 0), 0xFC0000u);
    EXPECT_EQ(f0.bitmap->GetPixelValue(1, 0), 0u);
    Decoded f1 = Decode(b.bytes, 24, 1);
    EXPECT_EQ(f1.bitmap->GetPixelValue(1, 1), 0xFC0000u);
    EXPECT_EQ(f1.bitmap->GetPixelValue(2, 1), 0xFC0000u);
    EXPECT_EQ(f1.bitmap->GetPixelValue(1, 0), 0u);
}

}  // namespace
}  // namespace kestrel
