// The codec registry, the image reader, the frame target that converts decoded rows into
// bitmaps, and the pixel limit.
#include "graphics/image_codec.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_ops.h"
#include "graphics/image_codec_list.h"
#include "graphics/pixel.h"

namespace kestrel {

// The product is taken in 64 bits, so 32768 × 32768 cannot overflow. Each side may reach
// kMaxImageSide, but the product must stay within kMaxImagePixels: 32768 × 2048 = 2^26 passes,
// while 32768 × 2049 fails.
bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxImagePixels;
}

// ---- cFrameTarget ----

cFrameTarget::cFrameTarget(cBitmap& dest, uint8_t* mask, const cPalette* imagePalette)
    : m_dest(dest), m_mask(mask), m_palette(imagePalette) {}

// A row is handed out only when the source depth equals the bitmap's and the row exists. The Lock
// call only checks that pixels are there, and it is released before the row pointer is returned.
uint8_t* cFrameTarget::DirectRow(int y, int srcDepth) {
    if (srcDepth != m_dest.Depth() || y < 0 || y >= m_dest.Height() || m_dest.Lock() == nullptr) return nullptr;
    m_dest.Unlock();
    return m_dest.Row(y);
}

// Left clipping skips source bytes by the source depth: x = -3 at 24 bits skips 9 bytes and 3
// pixels. The count is then cut at the right edge. Only a conversion into 8 bits from another
// depth gets the destination's inverse table; 8 to 8 passes the image palette and no table.
void cFrameTarget::PutRow(int y, int x, const uint8_t* pixels, int srcDepth, int count) {
    if (y < 0 || y >= m_dest.Height() || m_dest.Lock() == nullptr) return;
    if (x < 0) {
        pixels += static_cast<size_t>(-x) * BytesPerPixel(srcDepth);
        count += x;
        x = 0;
    }
    count = std::min(count, m_dest.Width() - x);
    if (count > 0) {
        const cInverseTable* inverse = m_dest.Depth() == 8 && srcDepth != 8 ? &m_dest.InverseTable() : nullptr;
        ConvertRow(m_dest.PixelAddress(x, y), m_dest.Depth(), pixels, srcDepth, count, m_palette, inverse);
    }
    m_dest.Unlock();
}

// The mask is one byte per pixel with a stride of exactly the bitmap width and no row padding,
// matching the width × height buffer Decode expects. Clipping works as in PutRow, with one byte
// per pixel.
void cFrameTarget::PutMask(int y, int x, const uint8_t* alpha, int count) {
    if (m_mask == nullptr || y < 0 || y >= m_dest.Height()) return;
    if (x < 0) {
        alpha -= x;
        count += x;
        x = 0;
    }
    count = std::min(count, m_dest.Width() - x);
    if (count > 0) std::memcpy(m_mask + static_cast<size_t>(y) * m_dest.Width() + x, alpha, static_cast<size_t>(count));
}

// ---- registry ----

cImageCodecRegistry::cImageCodecRegistry() {
    using namespace codecs;
    // Recognise returns the first codec whose probe accepts the bytes, so this order decides which
    // codec wins when two probes match. TGA, FLI and PCX have no encoder, so AcceptedDepths is
    // empty for them and Write returns kImageUnknownFormat.
    m_codecs = {
        {kFormatBmp, "BMP", RecogniseBmp, MakeBmpDecoder, MakeBmpEncoder},
        {kFormatJpeg, "JPEG", RecogniseJpeg, MakeJpegDecoder, MakeJpegEncoder},
        {kFormatPng, "PNG", RecognisePng, MakePngDecoder, MakePngEncoder},
        {kFormatTga, "TGA", RecogniseTga, MakeTgaDecoder, nullptr},
        {kFormatAnm, "ANM", RecogniseAnm, MakeAnmDecoder, MakeAnmEncoder},
        {kFormatFli, "FLI", RecogniseFli, MakeFliDecoder, nullptr},
        {kFormatPcx, "PCX", RecognisePcx, MakePcxDecoder, nullptr},
    };
}

const cImageCodec* cImageCodecRegistry::Find(uint32_t id) const {
    for (const cImageCodec& c : m_codecs) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

const cImageCodec* cImageCodecRegistry::Recognise(const uint8_t* head, size_t size) const {
    for (const cImageCodec& c : m_codecs) {
        if (c.recognise(head, size)) return &c;
    }
    return nullptr;
}

// ---- reader ----

const cImageInfo& cImageReader::Info() const {
    // A static empty info lets every query answer before Open and after Close: width 0, depth 0,
    // one frame.
    static const cImageInfo kNone;
    return m_decoder ? m_decoder->Info() : kNone;
}

// The reader takes ownership only on success. On failure the unique_ptr still holds the stream and
// frees it when this call returns.
int cImageReader::Open(std::unique_ptr<CStream> stream) {
    if (m_decoder) return kImageAlreadyOpen;
    if (!stream) return kImageNoStream;
    const int result = Open(stream.get());
    if (result == kImageOk) m_ownedStream = std::move(stream);
    return result;
}

int cImageReader::Open(CStream* stream) {
    if (m_decoder) return kImageAlreadyOpen;
    if (stream == nullptr) return kImageNoStream;
    // Up to kProbeBytes are probed and the stream is rewound to where it was, so the decoder's
    // Open starts at the image's first byte. A short stream passes its real byte count to the
    // recognisers.
    const uint32_t start = stream->Tell();
    uint8_t head[cImageCodecRegistry::kProbeBytes] = {};
    uint32_t got = 0;
    stream->ReadSome(head, sizeof head, &got);
    stream->Seek(start, kSeekStart);
    const cImageCodec* codec = m_registry.Recognise(head, got);
    if (codec == nullptr) return kImageUnknownFormat;
    std::unique_ptr<cImageDecoder> decoder = codec->makeDecoder();
    const int result = decoder->Open(*stream);
    // A failed header read rewinds the stream again and leaves the reader closed, so Open may be
    // tried again.
    if (result != kImageOk) {
        stream->Seek(start, kSeekStart);
        return result;
    }
    m_stream = stream;
    m_codec = codec;
    m_decoder = std::move(decoder);
    return kImageOk;
}

void cImageReader::Close() {
    // The decoder goes before the owned stream it reads from. A stream the caller keeps is only
    // forgotten, never closed.
    m_decoder.reset();
    m_codec = nullptr;
    m_stream = nullptr;
    m_ownedStream.reset();
}

int cImageReader::Decode(cBitmap& dest, int frame, uint8_t* mask) {
    if (!m_decoder) return kImageNoStream;
    if (frame < 0 || frame >= Info().frameCount) return kImageNoSuchFrame;
    // A bitmap of width 0 is reported as too large, the same result as a failed allocation.
    if (dest.Width() == 0) return kImageTooLarge;
    cFrameTarget target(dest, mask, Info().palette.get());
    return m_decoder->DecodeFrame(frame, target);
}

std::vector<int> cImageReader::AcceptedDepths(uint32_t format) const {
    const cImageCodec* codec = m_registry.Find(format);
    if (codec == nullptr || codec->makeEncoder == nullptr) return {};
    auto depths = codec->makeEncoder()->AcceptedDepths();
    return std::vector<int>(depths.begin(), depths.end());
}

int cImageReader::Write(COutStream& out, uint32_t format, const cBitmap& bitmap, const cPalette* palette) const {
    const cImageCodec* codec = m_registry.Find(format);
    if (codec == nullptr || codec->makeEncoder == nullptr) return kImageUnknownFormat;
    if (bitmap.Width() == 0) return kImageBadData;
    std::unique_ptr<cImageEncoder> encoder = codec->makeEncoder();
    const auto depths = encoder->AcceptedDepths();
    if (std::find(depths.begin(), depths.end(), bitmap.Depth()) != depths.end()) {
        return encoder->Write(out, bitmap, palette != nullptr ? palette : bitmap.Palette().get());
    }
    // Written through a copy of the nearest accepted depth: 24 bits where possible.
    const int depth = std::find(depths.begin(), depths.end(), 24) != depths.end() ? 24 : depths.back();
    cBitmap copy(bitmap.Width(), bitmap.Height(), depth);
    if (copy.Width() == 0) return kImageTooLarge;
    // The whole area is copied from the origin. Because the copy call is made through a non-const
    // bitmap, the const is cast away here.
    const_cast<cBitmap&>(bitmap).Copy(copy, 0, 0, 0, 0, bitmap.Width(), bitmap.Height());
    // This path writes with the copy's own palette, so the palette argument is not used.
    return encoder->Write(out, copy, copy.Palette().get());
}

int cImageReader::Write(std::string_view path, uint32_t format, const cBitmap& bitmap, const cPalette* palette) const {
    CFileOutStream out;
    if (out.Create(path) != kOk) return kImageWriteFailed;
    int result = Write(out, format, bitmap, palette);
    // A failed close turns a successful write into kImageWriteFailed; an earlier error code is
    // kept as it is.
    if (out.Close() != kOk && result == kImageOk) result = kImageWriteFailed;
    return result;
}

namespace codecs {

bool ReadWholeStream(CStream& in, std::vector<uint8_t>& out) {
    const uint32_t size = in.Remaining();
    // The size is capped at 2^30 bytes before anything is allocated, and an allocation failure
    // returns false instead of throwing. A short read shrinks the buffer to the bytes actually
    // read and still returns true.
    if (size > (uint32_t{1} << 30)) return false;
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t got = 0;
    in.ReadSome(out.data(), size, &got);
    out.resize(got);
    return true;
}

}  // namespace codecs
}  // namespace kestrel
