// MPEG-1/2 audio (layers I to III) through libmpg123, reading from our own stream. A stream is
// taken for MPEG audio only when its first frame decodes.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "sound/decoder.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the MPEG audio library is opened at the first use (platform/lazy_library.h).
#define MPG123API_FUNCTIONS(X) \
    X(mpg123_decode_frame) \
    X(mpg123_delete) \
    X(mpg123_format) \
    X(mpg123_format_none) \
    X(mpg123_getformat) \
    X(mpg123_init) \
    X(mpg123_length) \
    X(mpg123_new) \
    X(mpg123_open_handle) \
    X(mpg123_param) \
    X(mpg123_rates) \
    X(mpg123_read) \
    X(mpg123_replace_reader_handle) \
    X(mpg123_scan) \
    X(mpg123_seek)
// Builds the table type Mpg123Api with one member per function in the list. Every libmpg123 call
// below goes through g_mpg123->, and OpenMpegDecoder calls Load before any of them.
KESTREL_LAZY_TABLE(Mpg123Api, MPG123API_FUNCTIONS)
CLazyLibrary<Mpg123Api> g_mpg123("the MPEG audio library", {"libmpg123.so.0"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Reader callback handed to libmpg123, where handle is the CStream given to mpg123_open_handle. A
// request is capped at 0x40000000 bytes so it fits ReadSome's uint32_t count, and a short read is
// passed on as it is. -1 is returned only when the read failed and produced nothing; end of file
// with no bytes returns 0.
ssize_t StreamRead(void* handle, void* buffer, size_t count) {
    auto* s = static_cast<CStream*>(handle);
    uint32_t got = 0;
    const uint32_t want = count > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(count);
    Status st = s->ReadSome(buffer, want, &got);
    if (st != kOk && st != kEndOfFile && got == 0) return -1;
    return static_cast<ssize_t>(got);
}

// Maps the C whence values onto the stream's origins, and any value other than SEEK_SET or
// SEEK_CUR counts from the end. The result of CStream::Seek is passed back converted to off_t.
off_t StreamSeek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<CStream*>(handle);
    const int origin = whence == SEEK_SET ? kSeekStart : whence == SEEK_CUR ? kSeekCurrent : kSeekEnd;
    return static_cast<off_t>(s->Seek(offset, origin));
}

// Owns the libmpg123 handle, deleted in the destructor. It also owns the stream that the handle
// reads through StreamRead, which keeps that stream alive for as long as the handle.
class CMpegDecoder final : public IDecoder {
public:
    CMpegDecoder(std::unique_ptr<CStream> stream, mpg123_handle* handle, long rate, int channels)
        : m_stream(std::move(stream)), m_handle(handle), m_channels(channels) {
        m_format.formatTag = 0x55;
        m_format.channels = static_cast<uint16_t>(channels);
        m_format.samplesPerSecond = static_cast<uint32_t>(rate);
        m_format.bitsPerSample = 16;
        // Output is always interleaved signed 16-bit, so a frame is 2 bytes per channel. Stereo at
        // 44100 Hz gives blockAlign 4 and 176400 bytes per second.
        m_format.blockAlign = static_cast<uint16_t>(2 * channels);
        m_format.avgBytesPerSecond = m_format.samplesPerSecond * m_format.blockAlign;
        // mpg123_length counts samples per channel, which are frames here; after the scan in
        // OpenMpegDecoder it comes from the frame headers. A value of 0 or less becomes -1,
        // unknown.
        const off_t length = g_mpg123->mpg123_length(m_handle);
        m_total = length > 0 ? static_cast<int64_t>(length) : -1;
    }
    ~CMpegDecoder() override { g_mpg123->mpg123_delete(m_handle); }

    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return static_cast<uint32_t>(m_channels); }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return m_total; }

    // Calls mpg123_read until the byte count for frames is reached. Any result other than OK or
    // NEW_FORMAT sets ended, end of stream included, while an OK that gives no bytes stops without
    // ending. Only whole frames are counted: 1024 stereo frames ask for 4096 bytes, and 4094 bytes
    // filled returns 1023.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        ended = false;
        const size_t want = static_cast<size_t>(frames) * m_channels * 2;
        size_t filled = 0;
        while (filled < want) {
            size_t done = 0;
            const int r = g_mpg123->mpg123_read(m_handle, reinterpret_cast<unsigned char*>(out) + filled, want - filled, &done);
            filled += done;
            if (r == MPG123_NEW_FORMAT) continue;  // the output format is fixed; go on
            if (r != MPG123_OK) {
                ended = true;
                break;
            }
            if (done == 0) break;
        }
        return static_cast<uint32_t>(filled / (2u * m_channels));
    }

    // The offset is in samples per channel, the same as frames here, and a negative result means
    // failure.
    bool Seek(uint64_t frame) override { return g_mpg123->mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<CStream> m_stream;
    mpg123_handle* m_handle;
    int m_channels;
    WaveFormat m_format;
    int64_t m_total = -1;
};

}  // namespace

// The stream is moved out only on success, so after a failure the caller still holds it, rewound
// to offset 0, for the next probe.
std::unique_ptr<IDecoder> OpenMpegDecoder(std::unique_ptr<CStream>& stream) {
    if (!g_mpg123.Load()) return nullptr;
    static std::once_flag once;
    // mpg123_init has to run before any handle is made. call_once runs it a single time even when
    // two threads probe at once.
    std::call_once(once, [] { g_mpg123->mpg123_init(); });
    stream->Seek(0, kSeekStart);
    int error = 0;
    mpg123_handle* h = g_mpg123->mpg123_new(nullptr, &error);
    if (h == nullptr) return nullptr;
    g_mpg123->mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Quiet keeps the library's own messages off the console. The resync limit bounds how far it
    // searches for a frame header, so a stream that is not MPEG is given up early rather than
    // scanned through.
    g_mpg123->mpg123_param(h, MPG123_RESYNC_LIMIT, 2048, 0);
    // All formats are cleared, then every supported rate is allowed with mono or stereo signed
    // 16-bit only. This pins the encoding that Read and the format fields rely on.
    g_mpg123->mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    g_mpg123->mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) g_mpg123->mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    bool ok = g_mpg123->mpg123_replace_reader_handle(h, StreamRead, StreamSeek, nullptr) == MPG123_OK &&
              g_mpg123->mpg123_open_handle(h, stream.get()) == MPG123_OK;
    // Recognised only when a whole first frame decodes.
    if (ok) {
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        off_t number = 0;
        int r = g_mpg123->mpg123_decode_frame(h, &number, &audio, &bytes);
        // A NEW_FORMAT result carries no audio, so one more call decodes the frame. Any other
        // result that is not OK rejects the stream.
        if (r == MPG123_NEW_FORMAT) r = g_mpg123->mpg123_decode_frame(h, &number, &audio, &bytes);
        ok = r == MPG123_OK && g_mpg123->mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK &&
             (channels == 1 || channels == 2) && encoding == MPG123_ENC_SIGNED_16 && rate > 0;
        // The exact length (frame headers only; variable bit rates without a table make the
        // estimate wrong), then back to the start.
        if (ok) g_mpg123->mpg123_scan(h);
        // Rewinds to sample 0 so that the frame decoded above is also played; a failed seek
        // rejects the stream.
        if (ok) ok = g_mpg123->mpg123_seek(h, 0, SEEK_SET) >= 0;
    }
    // Deletes the handle and rewinds the stream, so that the next opener probes from offset 0.
    if (!ok) {
        g_mpg123->mpg123_delete(h);
        stream->Seek(0, kSeekStart);
        return nullptr;
    }
    return std::make_unique<CMpegDecoder>(std::move(stream), h, rate, channels);
}

}  // namespace kestrel
