// Sound files made in memory for the tests: tones in WAV and AIFF of any depth, and a measure
// of what the mixer produced (level and frequency of a channel).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestrel::test {

inline void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
inline void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) out.push_back(b);
}

// A sine of `hz` at `amplitude` (of full scale), `frames` long, in every channel.
inline double ToneSample(uint32_t frame, uint32_t rate, double hz, double amplitude) {
    return amplitude * std::sin(2 * M_PI * hz * frame / rate);
}

// tag 1: integer PCM of `bits`; tag 3: IEEE float of `bits` (32 or 64).
inline std::vector<uint8_t> MakeWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames, double hz,
                                    double amplitude = 0.5, uint16_t tag = 1) {
    const uint32_t bytes = (bits + 7) / 8;
    std::vector<uint8_t> data;
    for (uint32_t f = 0; f < frames; ++f) {
        const double s = ToneSample(f, rate, hz, amplitude);
        for (uint16_t c = 0; c < channels; ++c) {
            if (tag == 3 && bits == 32) {
                float v = static_cast<float>(s);
                uint32_t u;
                std::memcpy(&u, &v, 4);
                PutLE(data, u, 4);
            } else if (tag == 3) {
                uint64_t u;
                std::memcpy(&u, &s, 8);
                PutLE(data, u, 8);
            } else if (bits <= 8) {
                PutLE(data, static_cast<uint8_t>(std::lround(s * 127) + 128), 1);
            } else {
                const int64_t v = std::llround(s * (std::pow(2.0, bits - 1) - 1)) << (bytes * 8 - bits);
                PutLE(data, static_cast<uint64_t>(v), static_cast<int>(bytes));
            }
        }
    }
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutLE(out, 36 + data.size(), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLE(out, 16, 4);
    PutLE(out, tag, 2);
    PutLE(out, channels, 2);
    PutLE(out, rate, 4);
    PutLE(out, rate * channels * bytes, 4);
    PutLE(out, channels * bytes, 2);
    PutLE(out, bits, 2);
    PutTag(out, "data");
    PutLE(out, data.size(), 4);
    PutBytes(out, data);
    return out;
}

inline std::vector<uint8_t> MakeAiff(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames, double hz,
                                     bool aifc = false, const char* compression = "NONE") {
    const uint32_t bytes = (bits + 7) / 8;
    std::vector<uint8_t> data;
    for (uint32_t f = 0; f < frames; ++f) {
        const double s = ToneSample(f, rate, hz, 0.5);
        for (uint16_t c = 0; c < channels; ++c) {
            const int64_t v = std::llround(s * (std::pow(2.0, bits - 1) - 1)) << (bytes * 8 - bits);
            PutBE(data, static_cast<uint64_t>(v), static_cast<int>(bytes));
        }
    }
    std::vector<uint8_t> comm;
    PutBE(comm, channels, 2);
    PutBE(comm, frames, 4);
    PutBE(comm, bits, 2);
    // The rate as an 80-bit extended float.
    int exponent = 0;
    double m = std::frexp(static_cast<double>(rate), &exponent);  // rate = m × 2^exponent, 0.5 ≤ m < 1
    PutBE(comm, static_cast<uint64_t>(16383 + exponent - 1), 2);
    PutBE(comm, static_cast<uint64_t>(std::ldexp(m, 64)), 8);
    if (aifc) PutTag(comm, compression);
    std::vector<uint8_t> out;
    PutTag(out, "FORM");
    PutBE(out, 4 + 8 + comm.size() + 8 + 8 + data.size(), 4);
    PutTag(out, aifc ? "AIFC" : "AIFF");
    PutTag(out, "COMM");
    PutBE(out, comm.size(), 4);
    PutBytes(out, comm);
    PutTag(out, "SSND");
    PutBE(out, 8 + data.size(), 4);
    PutBE(out, 0, 4);
    PutBE(out, 0, 4);
    PutBytes(out, data);
    return out;
}

// RMS level of one channel (0 left, 1 right) of interleaved stereo, over [from, to) frames.
inline double Rms(const std::vector<int16_t>& s, int channel, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size() / 2);
    if (to <= from) return 0;
    double sum = 0;
    for (size_t f = from; f < to; ++f) sum += double(s[2 * f + channel]) * s[2 * f + channel];
    return std::sqrt(sum / double(to - from));
}

// Frequency of one channel by counting rising zero crossings.
inline double ZeroCrossingHz(const std::vector<int16_t>& s, int channel, uint32_t rate, size_t from = 0,
                             size_t to = SIZE_MAX) {
    to = std::min(to, s.size() / 2);
    size_t first = 0, last = 0, count = 0;
    for (size_t f = from + 1; f < to; ++f) {
        if (s[2 * (f - 1) + channel] < 0 && s[2 * f + channel] >= 0) {
            if (count == 0) first = f;
            last = f;
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / double(last - first);
}

// Frames from the start until the last frame louder than `threshold` in either channel, + 1.
inline size_t AudibleLength(const std::vector<int16_t>& s, int threshold = 64) {
    for (size_t f = s.size() / 2; f > 0; --f) {
        if (std::abs(s[2 * (f - 1)]) > threshold || std::abs(s[2 * (f - 1) + 1]) > threshold) return f;
    }
    return 0;
}

}  // namespace kestrel::test
