// FLAC, Ogg Vorbis and the other formats libsndfile reads, over our own stream: the audio
// files that stand in for the tracks of an audio CD.
#include <sndfile.h>

#include <vector>

#include "sound/decoder.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the libsndfile library is opened at the first use (platform/lazy_library.h).
#define SNDFILEAPI_FUNCTIONS(X) \
    X(sf_close) \
    X(sf_open_virtual) \
    X(sf_readf_short) \
    X(sf_seek)
// Builds the table type SndfileApi, and OpenSndfileDecoder calls Load before any call through
// g_sndfile.
KESTREL_LAZY_TABLE(SndfileApi, SNDFILEAPI_FUNCTIONS)
CLazyLibrary<SndfileApi> g_sndfile("the libsndfile library", {"libsndfile.so.1"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Virtual I/O callbacks for sf_open_virtual, where user is the CStream passed there.
sf_count_t VioLength(void* user) { return static_cast<CStream*>(user)->Size(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    const int origin = whence == SEEK_SET ? kSeekStart : whence == SEEK_CUR ? kSeekCurrent : kSeekEnd;
    return static_cast<CStream*>(user)->Seek(offset, origin);
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    uint32_t got = 0;
    // Requests are capped at 0x40000000 bytes to fit uint32_t, and the count read is returned
    // whatever ReadSome reported.
    static_cast<CStream*>(user)->ReadSome(ptr, static_cast<uint32_t>(count > 0x40000000 ? 0x40000000 : count), &got);
    return got;
}
// Reports nothing written, since files are opened for reading only.
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<CStream*>(user)->Tell(); }

class CSndfileDecoder final : public IDecoder {
public:
    // m_stream is kept because the SNDFILE reads through it until sf_close in the destructor.
    CSndfileDecoder(std::unique_ptr<CStream> stream, SNDFILE* file, const SF_INFO& info)
        : m_stream(std::move(stream)), m_file(file), m_info(info) {
        m_format.formatTag = 1;
        m_format.channels = static_cast<uint16_t>(info.channels);
        m_format.samplesPerSecond = static_cast<uint32_t>(info.samplerate);
        m_format.bitsPerSample = 16;
        m_format.blockAlign = static_cast<uint16_t>(2 * info.channels);
        m_format.avgBytesPerSecond = m_format.samplesPerSecond * m_format.blockAlign;
        // Scratch is needed only beyond two channels, to hold kChunk full frames before the first
        // two channels are kept. Six channels need 12288 samples.
        if (info.channels > 2) m_scratch.resize(static_cast<size_t>(kChunk) * info.channels);
    }
    ~CSndfileDecoder() override { g_sndfile->sf_close(m_file); }

    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return m_info.channels >= 2 ? 2 : 1; }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return m_info.frames > 0 ? m_info.frames : -1; }

    // Mono and stereo are read straight into out. Wider files go through m_scratch in chunks,
    // keeping channels 0 and 1. Fewer frames than asked, an error included, sets ended.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        ended = false;
        uint32_t done = 0;
        if (m_info.channels <= 2) {
            done = static_cast<uint32_t>(g_sndfile->sf_readf_short(m_file, out, frames));
        } else {
            while (done < frames) {
                const sf_count_t n = g_sndfile->sf_readf_short(m_file, m_scratch.data(), std::min<sf_count_t>(kChunk, frames - done));
                if (n <= 0) break;
                for (sf_count_t f = 0; f < n; ++f) {
                    out[(done + f) * 2] = m_scratch[f * m_info.channels];
                    out[(done + f) * 2 + 1] = m_scratch[f * m_info.channels + 1];
                }
                done += static_cast<uint32_t>(n);
            }
        }
        if (done < frames) ended = true;
        return done;
    }
    // A negative result from sf_seek means failure.
    bool Seek(uint64_t frame) override { return g_sndfile->sf_seek(m_file, static_cast<sf_count_t>(frame), SEEK_SET) >= 0; }

private:
    static constexpr uint32_t kChunk = 2048;
    std::unique_ptr<CStream> m_stream;
    SNDFILE* m_file;
    SF_INFO m_info;
    WaveFormat m_format;
    std::vector<int16_t> m_scratch;
};

}  // namespace

// Accepts channels 1 to 32 and rates 100 to 768000, the same bounds as the PCM openers. The stream
// moves out only on success, and one static table serves every file, with the stream passed as
// user data.
std::unique_ptr<IDecoder> OpenSndfileDecoder(std::unique_ptr<CStream>& stream) {
    if (!g_sndfile.Load()) return nullptr;
    static SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
    stream->Seek(0, kSeekStart);
    SF_INFO info{};
    SNDFILE* file = g_sndfile->sf_open_virtual(&io, SFM_READ, &info, stream.get());
    if (file == nullptr) return nullptr;
    if (info.channels < 1 || info.channels > 32 || info.samplerate < 100 || info.samplerate > 768000) {
        g_sndfile->sf_close(file);
        return nullptr;
    }
    return std::make_unique<CSndfileDecoder>(std::move(stream), file, info);
}

}  // namespace kestrel
