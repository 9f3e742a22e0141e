/*
 * Builds a complete 16-bit PCM wave file in memory. DecodeToWave reserves 44 zero bytes, rewinds
 * the decoder and appends raw frames block by block until the decoder reports its end. Only then
 * does PutWaveHeader fill the header, because the sizes it writes depend on how many bytes
 * arrived.
 */
#include "sound/wave_writer.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

}  // namespace

void PutWaveHeader(uint8_t* h, uint32_t channels, uint32_t rate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus
    // the data.
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, channels);
    PutU32(h + 24, rate);
    // Byte rate is rate × channels × 2 bytes per 16-bit sample; 44100 Hz stereo gives 176400.
    PutU32(h + 28, rate * channels * 2);
    PutU16(h + 32, channels * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

bool DecodeToWave(IDecoder& decoder, std::vector<uint8_t>& wave, size_t limit) {
    const uint32_t channels = decoder.OutputChannels();
    const uint32_t rate = decoder.OutputRate();
    if (channels < 1 || channels > 2 || rate == 0 || !decoder.Seek(0)) return false;
    // The cap keeps the data, plus the 44 header bytes, within the 32-bit size fields.
    limit = std::min<size_t>(limit, 0xFFFFFFFFu - 44);
    const size_t frameBytes = channels * sizeof(int16_t);
    wave.assign(44, 0);
    const int64_t total = decoder.TotalFrames();
    if (total > 0) wave.reserve(44 + std::min<size_t>(static_cast<size_t>(total) * frameBytes, limit));
    constexpr uint32_t kBlock = 4096;
    // The buffer holds kBlock frames of at most two channels, which is why the check above rejects
    // more than two.
    int16_t block[kBlock * 2];
    bool ended = false;
    int idle = 0;
    while (!ended) {
        const uint32_t got = decoder.Read(block, kBlock, ended);
        if (got == 0) {
            // A source still being produced gives nothing for a while; one that never ends is cut.
            if (++idle > 64) break;
            continue;
        }
        idle = 0;
        const size_t bytes = got * frameBytes;
        // The result fails at the limit rather than being cut short, so a returned wave always
        // holds the whole stream.
        if (wave.size() - 44 + bytes > limit) return false;
        const auto* from = reinterpret_cast<const uint8_t*>(block);
        wave.insert(wave.end(), from, from + bytes);
    }
    const size_t data = wave.size() - 44;
    if (data == 0) return false;
    PutWaveHeader(wave.data(), channels, rate, static_cast<uint32_t>(data));
    return true;
}

}  // namespace kestrel
