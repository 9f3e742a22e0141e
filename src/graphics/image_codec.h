// The image codec layer: a registry of seven codecs probed in a fixed order by the data's first
// bytes, and the reader that opens one image on a stream, answers its queries, decodes frames
// into bitmaps and writes bitmaps back in the formats that can be written.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/palette.h"
#include "io/out_stream.h"
#include "io/stream.h"

namespace kestrel {

// Format identifiers: four characters read as a little-endian u32.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8) | (static_cast<uint8_t>(c) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
inline constexpr uint32_t kFormatBmp = FourCC('B', 'M', 'P', ' ');
inline constexpr uint32_t kFormatJpeg = FourCC('J', 'P', 'E', 'G');
inline constexpr uint32_t kFormatPng = FourCC('P', 'N', 'G', ' ');
inline constexpr uint32_t kFormatTga = FourCC('T', 'G', 'A', ' ');
inline constexpr uint32_t kFormatAnm = FourCC('A', 'N', 'M', ' ');
inline constexpr uint32_t kFormatFli = FourCC('F', 'L', 'I', ' ');
inline constexpr uint32_t kFormatPcx = FourCC('P', 'C', 'X', ' ');

// Reader result codes. Callers treat every non-zero code as a failure.
enum ImageResult : int {
    kImageOk = 0,
    kImageNoStream = 7,       // no stream given
    kImageReadFailed = 8,     // the stream ended or could not be read
    kImageBadData = 9,        // the data is not a valid image of its format
    kImageUnknownFormat = 10, // no codec recognises the data; no codec of that identifier
    kImageTooLarge = 13,      // beyond the pixel limit, or out of memory
    kImageWriteFailed = 14,   // writing failed
    kImageUnsupported = 15,   // a variant of the format this codec does not handle
    kImageAlreadyOpen = 17,   // the reader already has an open stream
    kImageNoSuchFrame = 18,   // a frame past the last one
};

// Images of more pixels than this, or wider or taller than kMaxImageSide, are refused before
// anything is allocated for them.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;  // 64 Mi pixels (256 MB at 32 bits)
inline constexpr int kMaxImageSide = 32768;
bool ImageSizeAllowed(int64_t width, int64_t height);

struct cImageInfo {
    int width = 0;
    int height = 0;
    int depth = 0;  // 8 (palette), 15, 16, 24 or 32
    PaletteRef palette;  // 8-bit images
    bool hasMask = false;
    int frameCount = 1;
    int loopCount = 0;   // 0: forever
    int frameDelay = 0;  // milliseconds between frames (animations)
};

// Where a decoder puts a frame: rows in any of the five depths go into the destination bitmap,
// converted to its depth (0 stays 0, other pixels never become 0), and alpha into the mask.
class cFrameTarget {
public:
    cFrameTarget(cBitmap& dest, uint8_t* mask, const cPalette* imagePalette);
    cBitmap& Bitmap() { return m_dest; }
    // `count` pixels of `srcDepth` (24: bytes blue, green, red; 32: 0x00RRGGBB) at row y, column x.
    void PutRow(int y, int x, const uint8_t* pixels, int srcDepth, int count);
    // Opacity 0..255 of `count` pixels; nothing when no mask was asked for.
    void PutMask(int y, int x, const uint8_t* alpha, int count);
    // A direct pointer to row y when the destination takes rows of this depth as they are.
    uint8_t* DirectRow(int y, int srcDepth);
    void SetImagePalette(const cPalette* palette) { m_palette = palette; }

private:
    cBitmap& m_dest;
    uint8_t* m_mask;
    const cPalette* m_palette;
    std::vector<uint8_t> m_converted;
};

class cImageDecoder {
public:
    virtual ~cImageDecoder() = default;
    // Reads the headers; the info is valid afterwards.
    virtual int Open(CStream& in) = 0;
    // Decodes a frame into the target, whose bitmap is at least the image's size.
    virtual int DecodeFrame(int frame, cFrameTarget& target) = 0;
    const cImageInfo& Info() const { return m_info; }

protected:
    cImageInfo m_info;
};

class cImageEncoder {
public:
    virtual ~cImageEncoder() = default;
    // The depths written as they are; others are converted by the caller first.
    virtual std::span<const int> AcceptedDepths() const = 0;
    virtual int Write(COutStream& out, const cBitmap& bitmap, const cPalette* palette) = 0;
};

struct cImageCodec {
    uint32_t id;
    const char* name;
    // Looks at the first bytes of the data (fewer than kProbeBytes when the data is short).
    bool (*recognise)(const uint8_t* head, size_t size);
    std::unique_ptr<cImageDecoder> (*makeDecoder)();
    std::unique_ptr<cImageEncoder> (*makeEncoder)();  // null when the format is read only
};

class cImageCodecRegistry {
public:
    static constexpr size_t kProbeBytes = 32;

    // The seven codecs in their probing order: BMP, JPEG, PNG, TGA, ANM, FLI, PCX.
    cImageCodecRegistry();
    std::span<const cImageCodec> Codecs() const { return m_codecs; }
    const cImageCodec* Find(uint32_t id) const;
    const cImageCodec* Recognise(const uint8_t* head, size_t size) const;

private:
    std::vector<cImageCodec> m_codecs;
};

// One open image.
class cImageReader {
public:
    explicit cImageReader(const cImageCodecRegistry& registry) : m_registry(registry) {}
    ~cImageReader() { Close(); }
    cImageReader(const cImageReader&) = delete;
    cImageReader& operator=(const cImageReader&) = delete;

    // Opens the image on a stream the caller keeps alive (or that the reader owns).
    int Open(CStream* stream);
    int Open(std::unique_ptr<CStream> stream);
    void Close();
    bool IsOpen() const { return m_decoder != nullptr; }

    uint32_t Format() const { return m_codec ? m_codec->id : 0; }
    const cImageInfo& Info() const;
    int Width() const { return Info().width; }
    int Height() const { return Info().height; }
    int Depth() const { return Info().depth; }
    const PaletteRef& Palette() const { return Info().palette; }
    bool HasMask() const { return Info().hasMask; }
    int FrameCount() const { return Info().frameCount; }
    int LoopCount() const { return Info().loopCount; }
    int FrameDelay() const { return Info().frameDelay; }

    // Decodes a frame into the bitmap (pixels outside it are dropped); mask, when given, holds
    // width × height bytes.
    int Decode(cBitmap& dest, int frame = 0, uint8_t* mask = nullptr);

    // The depths the writer of a format accepts (empty when it cannot write).
    std::vector<int> AcceptedDepths(uint32_t format) const;
    // Writes the bitmap in a format; other depths go through a copy of an accepted depth
    // (15 and 16 bits as 24).
    int Write(COutStream& out, uint32_t format, const cBitmap& bitmap, const cPalette* palette) const;
    int Write(std::string_view path, uint32_t format, const cBitmap& bitmap, const cPalette* palette) const;

private:
    const cImageCodecRegistry& m_registry;
    CStream* m_stream = nullptr;
    std::unique_ptr<CStream> m_ownedStream;
    const cImageCodec* m_codec = nullptr;
    std::unique_ptr<cImageDecoder> m_decoder;
};

}  // namespace kestrel
