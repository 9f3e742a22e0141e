// Our own readers of the uncompressed formats: WAV (RIFF "WAVE": integer PCM of 8, 16, 24 and
// 32 bits, IEEE float of 32 and 64 bits, the extensible header) and AIFF/AIFC (big-endian
// integer PCM of 1 to 32 bits; AIFC only without compression). Sizes in headers are never
// trusted beyond the stream's own end, so a lying header cannot make us allocate or read more
// than the stream holds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/decoder.h"

namespace kestrel {
namespace {

// How one sample is laid out in its bytes: unsigned 8-bit, signed integer in either byte order, or
// IEEE float in either byte order. The width is kept separately, in m_bytes.
enum class Encoding { kUnsigned8, kSignedLE, kSignedBE, kFloatLE, kFloatBE };

// The frames of [dataStart, dataStart + frames × block) of a stream, as int16.
class CPcmDecoder final : public IDecoder {
public:
    // m_block is the bytes of one sample times all of the file's channels, not just the output's.
    // m_scratch holds kChunkFrames such blocks: 24-bit stereo gives block 6 and 24576 bytes.
    CPcmDecoder(std::unique_ptr<CStream> stream, const WaveFormat& format, Encoding encoding, uint32_t bytesPerSample,
                uint32_t dataStart, uint64_t frames)
        : m_stream(std::move(stream)), m_format(format), m_encoding(encoding), m_bytes(bytesPerSample),
          m_block(bytesPerSample * format.channels), m_start(dataStart), m_frames(frames),
          m_scratch(static_cast<size_t>(kChunkFrames) * m_block) {}

    const WaveFormat& Format() const override { return m_format; }
    // Files with more than two channels are reduced to their first two, and Convert skips the rest
    // of each block.
    uint32_t OutputChannels() const override { return m_format.channels >= 2 ? 2 : 1; }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return static_cast<int64_t>(m_frames); }

    // Each pass reads up to kChunkFrames frames into m_scratch and converts only whole frames. The
    // stream is moved only when it is not already at the wanted offset, so sequential reads never
    // seek and Seek needs only to set m_position. A trailing partial frame is dropped: with block
    // 4, a read of 4098 bytes yields 1024 frames.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        ended = false;
        uint32_t done = 0;
        const uint32_t outChannels = OutputChannels();
        while (done < frames) {
            const uint64_t left = m_frames - m_position;
            if (left == 0) break;
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({left, frames - done, kChunkFrames}));
            if (m_stream->Tell() != m_start + m_position * m_block) m_stream->Seek(m_start + m_position * m_block, kSeekStart);
            uint32_t got = 0;
            m_stream->ReadSome(m_scratch.data(), want * m_block, &got);
            const uint32_t whole = got / m_block;
            if (whole == 0) {
                // Shrinking m_frames makes TotalFrames report the real length and sets ended
                // below.
                m_frames = m_position;  // the stream ended before its header said
                break;
            }
            Convert(m_scratch.data(), out + static_cast<size_t>(done) * outChannels, whole);
            done += whole;
            m_position += whole;
        }
        // ended is set on the call that delivers the last frame, not on the call after it.
        if (m_position >= m_frames) ended = true;
        return done;
    }

    // Only records the frame, and the next Read moves the stream there. A frame equal to m_frames
    // is allowed: Read then gives nothing and sets ended.
    bool Seek(uint64_t frame) override {
        if (frame > m_frames) return false;
        m_position = frame;
        return true;
    }

private:
    static constexpr uint32_t kChunkFrames = 4096;

    // Integer samples keep only their top 16 bits, so wider samples are cut, not rounded. The
    // little-endian 24-bit bytes 0x12 0x34 0x56 give 0x5634.
    int16_t Sample(const uint8_t* p) const {
        switch (m_encoding) {
            // 8-bit samples are unsigned with 128 as silence: 128 gives 0, 255 gives 32512 and 0
            // gives -32768.
            case Encoding::kUnsigned8: return static_cast<int16_t>((p[0] - 128) << 8);
            case Encoding::kSignedLE: {
                // The two most significant bytes are the last two of a little-endian sample.
                const uint8_t hi = p[m_bytes - 1];
                const uint8_t lo = m_bytes >= 2 ? p[m_bytes - 2] : 0;
                return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
            }
            case Encoding::kSignedBE: {
                const uint8_t hi = p[0];
                // A one-byte big-endian sample is signed and becomes the high byte, with a low
                // byte of 0: 0x7F gives 32512.
                const uint8_t lo = m_bytes >= 2 ? p[1] : 0;
                return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
            }
            case Encoding::kFloatLE:
            case Encoding::kFloatBE: {
                uint8_t b[8];
                // Puts the value's bytes into b in little-endian order, reversing big-endian
                // input, before memcpy reads them as a float or double.
                for (uint32_t i = 0; i < m_bytes; ++i) b[i] = m_encoding == Encoding::kFloatLE ? p[i] : p[m_bytes - 1 - i];
                double v;
                if (m_bytes == 4) {
                    float f;
                    std::memcpy(&f, b, 4);
                    v = f;
                } else {
                    std::memcpy(&v, b, 8);
                }
                if (!(v == v)) v = 0;  // NaN
                // Full scale ±1.0 is multiplied to ±32768 and then clamped. 1.0 gives 32767, -1.0
                // gives -32768, 0.25 gives 8192, and anything larger, infinities included,
                // saturates. lrint rounds to the nearest value.
                v = std::clamp(v * 32768.0, -32768.0, 32767.0);
                return static_cast<int16_t>(std::lrint(v));
            }
        }
        return 0;
    }

    // For each frame, reads channel 0 at the start of the block and, when there are two or more
    // channels, channel 1 right after it. The output holds one or two samples per frame, in step
    // with OutputChannels.
    void Convert(const uint8_t* in, int16_t* out, uint32_t frames) const {
        const bool stereo = m_format.channels >= 2;
        for (uint32_t f = 0; f < frames; ++f) {
            const uint8_t* frame = in + static_cast<size_t>(f) * m_block;
            *out++ = Sample(frame);
            if (stereo) *out++ = Sample(frame + m_bytes);
        }
    }

    std::unique_ptr<CStream> m_stream;
    WaveFormat m_format;
    Encoding m_encoding;
    uint32_t m_bytes;
    uint32_t m_block;
    uint32_t m_start;
    uint64_t m_frames;
    uint64_t m_position = 0;
    std::vector<uint8_t> m_scratch;
};

// True only when all four bytes were read.
bool ReadTag(CStream& s, char tag[4]) {
    return s.Read(tag, 4) == kOk;
}

// Limits shared by the WAV and AIFF openers; a header outside them is rejected rather than
// decoded.
constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 768000;

}  // namespace

// Walks the RIFF chunks after the 12-byte header, and a later fmt chunk replaces an earlier one.
// The walk stops at the first data chunk met once a format is known, while a data chunk before fmt
// is kept unless a later one replaces it. A failed probe can leave the stream anywhere, since each
// opener rewinds to 0 itself.
std::unique_ptr<IDecoder> OpenWavDecoder(std::unique_ptr<CStream>& stream) {
    CStream& s = *stream;
    s.Seek(0, kSeekStart);
    char riff[4], wave[4];
    uint32_t riffSize = 0;
    if (!ReadTag(s, riff) || s.ReadU32LE(&riffSize) != kOk || !ReadTag(s, wave)) return nullptr;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0) return nullptr;
    const uint32_t end = s.Size();
    WaveFormat format;
    bool haveFormat = false;
    uint32_t dataStart = 0, dataSize = 0;
    bool haveData = false;
    uint16_t tag = 0;
    // The walk stops when fewer than 8 bytes remain for a chunk header.
    while (s.Tell() + 8 <= end) {
        char id[4];
        uint32_t size = 0;
        if (!ReadTag(s, id) || s.ReadU32LE(&size) != kOk) break;
        const uint32_t body = s.Tell();
        // available is what the stream really holds after this header, and every size check also
        // compares with it, not only with the header's size.
        const uint32_t available = end - body;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) return nullptr;
            uint16_t channels, block, bits;
            uint32_t rate, avg;
            s.ReadU16LE(&tag);
            s.ReadU16LE(&channels);
            s.ReadU32LE(&rate);
            s.ReadU32LE(&avg);
            s.ReadU16LE(&block);
            s.ReadU16LE(&bits);
            // A tag of 0xFFFE with a header of at least 40 bytes has three more fields and then
            // the sub-format, whose first two bytes replace tag. extra, valid and mask are read
            // only to get past them.
            if (tag == 0xFFFE && size >= 40 && available >= 40) {
                uint16_t extra, valid;
                uint32_t mask;
                s.ReadU16LE(&extra);
                s.ReadU16LE(&valid);
                s.ReadU32LE(&mask);
                s.ReadU16LE(&tag);  // the sub-format GUID starts with the format tag
            }
            format = WaveFormat{tag, channels, rate, avg, block, bits};
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            dataStart = body;
            // A size beyond the end, or 0 in a file whose RIFF size is unset too (a stream
            // written while recording), runs to the end of the stream.
            const bool unset = size == 0 && (riffSize == 0 || riffSize == 0xFFFFFFFFu);
            // A data chunk that says 5000 bytes with only 1000 left in the stream gets a dataSize
            // of 1000.
            dataSize = unset || size > available ? available : size;
            haveData = true;
            if (haveFormat) break;
        }
        // Chunks are padded to an even length, so a size of 7 moves 8 bytes on. next is 64-bit so
        // body + size cannot wrap, and a chunk that runs past the end ends the walk.
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        if (next > end) break;
        s.Seek(next, kSeekStart);
    }
    if (!haveFormat || !haveData) return nullptr;
    const uint32_t channels = format.channels;
    if (channels == 0 || channels > kMaxChannels) return nullptr;
    if (format.samplesPerSecond < kMinRate || format.samplesPerSecond > kMaxRate) return nullptr;
    Encoding encoding;
    // Whole bytes per sample, rounded up: 20 bits give 3 and 12 bits give 2.
    uint32_t bytes = (format.bitsPerSample + 7u) / 8u;
    if (tag == 1) {
        if (format.bitsPerSample < 1 || format.bitsPerSample > 32) return nullptr;
        // Samples narrower than their container (20 bits in 3 bytes, 24 in 4) use the container.
        if (format.blockAlign >= channels && format.blockAlign % channels == 0) {
            const uint32_t container = format.blockAlign / channels;
            if (container > bytes && container <= 4) bytes = container;
        }
        // Integer samples of one byte are unsigned, and wider ones are signed little-endian.
        encoding = bytes == 1 ? Encoding::kUnsigned8 : Encoding::kSignedLE;
    } else if (tag == 3) {
        if (format.bitsPerSample != 32 && format.bitsPerSample != 64) return nullptr;
        encoding = Encoding::kFloatLE;
    } else {
        return nullptr;
    }
    // Only whole frames count: 1001 bytes of 16-bit stereo give 250 frames.
    const uint64_t frames = dataSize / (bytes * channels);
    if (tag == 0xFFFE) format.formatTag = tag;
    return std::make_unique<CPcmDecoder>(std::move(stream), format, encoding, bytes, dataStart, frames);
}

namespace {

// The 80-bit extended float of an AIFF sample rate; 0 when it is not a usable rate.
double Extended80(const uint8_t b[10]) {
    // Removes the 16383 bias and the 63 bits after the mantissa's explicit integer bit, so the
    // value is mantissa × 2^exponent. For 44100 the stored exponent is 16398 and the top bit of
    // the mantissa is set, giving 15 − 63 = −48 and a mantissa of 44100 shifted left by 48.
    const int exponent = ((b[0] & 0x7F) << 8 | b[1]) - 16383 - 63;
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | b[i];
    // Negative values, a zero mantissa and exponents outside −80..20 give 0, which the rate check
    // rejects. These bounds also keep ldexp far from overflow.
    if ((b[0] & 0x80) != 0 || mantissa == 0 || exponent < -80 || exponent > 20) return 0;
    return std::ldexp(static_cast<double>(mantissa), exponent);
}

}  // namespace

// Uses the same chunk walk as the WAV opener but with big-endian fields. It never stops early, so
// the last COMM and SSND chunks in the stream win.
std::unique_ptr<IDecoder> OpenAiffDecoder(std::unique_ptr<CStream>& stream) {
    CStream& s = *stream;
    s.Seek(0, kSeekStart);
    char form[4], kind[4];
    uint32_t formSize = 0;
    if (!ReadTag(s, form) || s.ReadU32BE(&formSize) != kOk || !ReadTag(s, kind)) return nullptr;
    if (std::memcmp(form, "FORM", 4) != 0) return nullptr;
    const bool aifc = std::memcmp(kind, "AIFC", 4) == 0;
    if (!aifc && std::memcmp(kind, "AIFF", 4) != 0) return nullptr;
    const uint32_t end = s.Size();
    bool haveComm = false, haveData = false;
    uint16_t channels = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    uint32_t dataStart = 0, dataSize = 0;
    while (s.Tell() + 8 <= end) {
        char id[4];
        uint32_t size = 0;
        if (!ReadTag(s, id) || s.ReadU32BE(&size) != kOk) break;
        const uint32_t body = s.Tell();
        const uint32_t available = end - body;
        if (std::memcmp(id, "COMM", 4) == 0) {
            if (size < 18 || available < 18) return nullptr;
            uint8_t ext[10];
            s.ReadU16BE(&channels);
            s.ReadU32BE(&frames);
            s.ReadU16BE(&bits);
            if (s.Read(ext, 10) != kOk) return nullptr;
            rate = Extended80(ext);
            if (aifc) {
                char compression[4];
                // AIFC puts a compression type after the rate, and only NONE, plain big-endian
                // integers, is accepted.
                if (size < 22 || available < 22 || !ReadTag(s, compression)) return nullptr;
                if (std::memcmp(compression, "NONE", 4) != 0) return nullptr;
            }
            haveComm = true;
        } else if (std::memcmp(id, "SSND", 4) == 0) {
            uint32_t offset = 0, blockSize = 0;
            // SSND starts with an offset to the first sample and a block size. The sound data is
            // what follows that offset within the chunk, cut at the stream's end: a size of 1008
            // with offset 0 gives 1000 bytes at body + 8.
            if (size < 8 || available < 8 || s.ReadU32BE(&offset) != kOk || s.ReadU32BE(&blockSize) != kOk) return nullptr;
            const uint32_t bodyLeft = std::min(size, available) - 8;
            if (offset > bodyLeft) return nullptr;
            dataStart = body + 8 + offset;
            dataSize = bodyLeft - offset;
            haveData = true;
        }
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        if (next > end) break;
        s.Seek(next, kSeekStart);
    }
    if (!haveComm || !haveData) return nullptr;
    if (channels == 0 || channels > kMaxChannels || bits < 1 || bits > 32) return nullptr;
    if (rate < kMinRate || rate > kMaxRate) return nullptr;
    const uint32_t bytes = (bits + 7u) / 8u;
    // The smaller of COMM's frame count and what the sound data holds: 16-bit mono with 1000 bytes
    // of data gives at most 500 frames.
    const uint64_t frames64 = std::min<uint64_t>(frames, dataSize / (bytes * channels));
    WaveFormat format;
    format.formatTag = 1;
    format.channels = channels;
    // The rate is rounded to the nearest whole hertz.
    format.samplesPerSecond = static_cast<uint32_t>(std::lround(rate));
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(bytes * channels);
    format.avgBytesPerSecond = format.samplesPerSecond * format.blockAlign;
    // AIFF integers are always read as signed big-endian, 8-bit samples too.
    return std::make_unique<CPcmDecoder>(std::move(stream), format, Encoding::kSignedBE, bytes, dataStart, frames64);
}

namespace {

// Plays an interleaved int16 buffer that it owns. Output channels are the buffer's own, with no
// reduction to two.
class CMemoryDecoder final : public IDecoder {
public:
    CMemoryDecoder(std::unique_ptr<int16_t[]> samples, uint32_t frames, uint32_t channels, uint32_t rate)
        : m_samples(std::move(samples)), m_frames(frames), m_channels(channels) {
        m_format = WaveFormat{1, static_cast<uint16_t>(channels), rate, rate * channels * 2,
                              static_cast<uint16_t>(channels * 2), 16};
    }
    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return m_channels; }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return m_frames; }
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        // Past the end n is 0 and ended is set. n counts frames, so the copy is n × channels
        // samples.
        const uint32_t n = std::min(frames, m_frames - m_position);
        std::memcpy(out, m_samples.get() + static_cast<size_t>(m_position) * m_channels,
                    sizeof(int16_t) * n * m_channels);
        m_position += n;
        ended = m_position >= m_frames;
        return n;
    }
    bool Seek(uint64_t frame) override {
        if (frame > m_frames) return false;
        m_position = static_cast<uint32_t>(frame);
        return true;
    }

private:
    std::unique_ptr<int16_t[]> m_samples;
    uint32_t m_frames;
    uint32_t m_channels;
    uint32_t m_position = 0;
    WaveFormat m_format;
};

}  // namespace

std::unique_ptr<IDecoder> MakeMemoryDecoder(std::unique_ptr<int16_t[]> samples, uint32_t frames, uint32_t channels,
                                            uint32_t rate) {
    return std::make_unique<CMemoryDecoder>(std::move(samples), frames, channels, rate);
}

// Tries WAV, AIFF and then MPEG on the same stream. Each opener takes the stream only on success,
// so after a failure it is still here for the next one. MPEG comes last, and it is the only probe
// here that decodes audio.
std::unique_ptr<IDecoder> OpenSoundDecoder(std::unique_ptr<CStream> stream) {
    if (!stream) return nullptr;
    if (auto d = OpenWavDecoder(stream)) return d;
    if (auto d = OpenAiffDecoder(stream)) return d;
    if (auto d = OpenMpegDecoder(stream)) return d;
    return nullptr;
}

}  // namespace kestrel
