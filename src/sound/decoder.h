// Decoders: turn a sound stream (a file, a pack item, a block of memory) into 16-bit PCM frames
// of one or two channels for the mixer. A stream is recognised by its header; each decoder
// reports the stream's own wave format beside the PCM it delivers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "io/stream.h"

namespace kestrel {

// The stream's wave format as a wave header would give it.
struct WaveFormat {
    uint16_t formatTag = 1;  // 1 integer PCM, 3 IEEE float, 0x55 MPEG layer 3, 0x50 MPEG
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t avgBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class IDecoder {
public:
    virtual ~IDecoder() = default;
    virtual const WaveFormat& Format() const = 0;
    // What Read delivers: 1 or 2 channels of int16 at this rate.
    virtual uint32_t OutputChannels() const = 0;
    virtual uint32_t OutputRate() const = 0;
    // Frames of the whole stream, or -1 when unknown.
    virtual int64_t TotalFrames() const = 0;
    // Up to `frames` frames; fewer at the end. Sets `ended` when the stream has no more (a
    // source that is still being produced returns 0 frames without ending).
    virtual uint32_t Read(int16_t* out, uint32_t frames, bool& ended) = 0;
    // Moves to a frame; false when the stream cannot go there.
    virtual bool Seek(uint64_t frame) = 0;
};

// The decoders that recognise sampled sound by its header: WAV, AIFF/AIFC, MPEG audio. Null
// when none recognises the stream. The decoder owns the stream.
std::unique_ptr<IDecoder> OpenSoundDecoder(std::unique_ptr<CStream> stream);

std::unique_ptr<IDecoder> OpenWavDecoder(std::unique_ptr<CStream>& stream);
std::unique_ptr<IDecoder> OpenAiffDecoder(std::unique_ptr<CStream>& stream);
std::unique_ptr<IDecoder> OpenMpegDecoder(std::unique_ptr<CStream>& stream);
// FLAC and Ogg Vorbis (and whatever else libsndfile reads), for CD tracks kept as files.
std::unique_ptr<IDecoder> OpenSndfileDecoder(std::unique_ptr<CStream>& stream);

// Frames kept in memory, already decoded (speech and tests).
std::unique_ptr<IDecoder> MakeMemoryDecoder(std::unique_ptr<int16_t[]> samples, uint32_t frames, uint32_t channels,
                                            uint32_t rate);

}  // namespace kestrel

namespace kestrel {

// A stream over bytes it owns, or shares with other such streams (a sound made from a block of
// memory keeps its copy here, and opens it again when it is copied out whole).
class COwnedMemoryStream final : public CStream {
public:
    explicit COwnedMemoryStream(std::vector<uint8_t> bytes)
        : COwnedMemoryStream(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
    explicit COwnedMemoryStream(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_bytes(std::move(bytes)) {
        m_view.Set(m_bytes->data(), static_cast<uint32_t>(m_bytes->size()));
    }
    Status ReadSome(void* buffer, uint32_t count, uint32_t* got) override { return m_view.ReadSome(buffer, count, got); }
    uint32_t Tell() override { return m_view.Tell(); }
    uint32_t Size() override { return m_view.Size(); }
    uint32_t Seek(int64_t offset, int origin) override { return m_view.Seek(offset, origin); }
    const std::shared_ptr<const std::vector<uint8_t>>& Bytes() const { return m_bytes; }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    CMemoryStream m_view;
};

}  // namespace kestrel
