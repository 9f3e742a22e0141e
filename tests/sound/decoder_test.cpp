// The decoders: WAV and AIFF of every depth and channel count they accept, what they refuse,
// and headers that lie about their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "sound/decoder.h"
#include "sound/sound_files.h"

namespace kestrel {
namespace {

std::unique_ptr<IDecoder> Open(std::vector<uint8_t> bytes) {
    // The decoder receives the bytes inside a stream it owns, so the caller's vector may go away
    // afterwards.
    return OpenSoundDecoder(std::make_unique<COwnedMemoryStream>(std::move(bytes)));
}

// Reads everything; the first channel's samples.
std::vector<int16_t> ReadAll(IDecoder& d) {
    // The buffer holds 1000 frames of interleaved output channels; only each frame's first sample
    // is kept.
    std::vector<int16_t> all, chunk(1000 * d.OutputChannels());
    bool ended = false;
    while (!ended) {
        uint32_t n = d.Read(chunk.data(), 1000, ended);
        // A read that returns nothing without signalling the end stops the loop, so a stalled
        // decoder cannot spin forever.
        if (n == 0 && !ended) break;
        for (uint32_t f = 0; f < n; ++f) all.push_back(chunk[f * d.OutputChannels()]);
    }
    return all;
}

struct FormatCase {
    const char* name;
    bool aiff;
    uint32_t rate;
    uint16_t channels, bits, tag;
};

TEST(Decoders, EveryDepthGivesTheTone) {
    const FormatCase cases[] = {
        {"wav 8 mono", false, 8000, 1, 8, 1},      {"wav 16 stereo", false, 44100, 2, 16, 1},
        {"wav 24 mono", false, 48000, 1, 24, 1},   {"wav 32 stereo", false, 22050, 2, 32, 1},
        {"wav 20 in 3", false, 44100, 1, 20, 1},   {"wav float", false, 44100, 2, 32, 3},
        {"wav double", false, 11025, 1, 64, 3},    {"wav 6 channels", false, 44100, 6, 16, 1},
        {"aiff 8", true, 22050, 1, 8, 0},          {"aiff 16 stereo", true, 44100, 2, 16, 0},
        {"aiff 24", true, 96000, 1, 24, 0},        {"aiff 12", true, 8000, 2, 12, 0},
        {"aiff 32", true, 44100, 1, 32, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A tenth of a second per case, 800 frames at 8000 Hz.
        const uint32_t frames = c.rate / 10;
        auto bytes = c.aiff ? test::MakeAiff(c.rate, c.channels, c.bits, frames, 441)
                            : test::MakeWav(c.rate, c.channels, c.bits, frames, 441, 0.5, c.tag);
        auto d = Open(bytes);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Format().channels, c.channels);
        EXPECT_EQ(d->Format().samplesPerSecond, c.rate);
        EXPECT_EQ(d->Format().bitsPerSample, c.bits);
        // Output is folded to at most two channels, so the 6-channel WAV reads as stereo.
        EXPECT_EQ(d->OutputChannels(), c.channels >= 2 ? 2u : 1u);
        EXPECT_EQ(d->TotalFrames(), frames);
        std::vector<int16_t> got = ReadAll(*d);
        ASSERT_EQ(got.size(), frames);
        // The tolerance follows the stored depth: 300 for 8 bits or fewer, (1 << (16 - bits)) + 2
        // below 16 bits, giving 18 for 12 bits, and 4 otherwise, which includes 20 bits in 3
        // bytes.
        const double tolerance = c.bits <= 8 ? 300 : c.bits < 16 ? (1 << (16 - c.bits)) + 2 : 4;
        // Checking every 97th frame samples the whole tone without asserting on each frame.
        for (uint32_t f = 0; f < frames; f += 97) {
            EXPECT_NEAR(got[f], test::ToneSample(f, c.rate, 441, 0.5) * 32767, tolerance) << "frame " << f;
        }
        // After seeking to the middle frame, one read must return the tone's sample at exactly
        // that frame.
        ASSERT_TRUE(d->Seek(frames / 2));
        bool ended = false;
        int16_t one[2];
        ASSERT_EQ(d->Read(one, 1, ended), 1u);
        EXPECT_NEAR(one[0], test::ToneSample(frames / 2, c.rate, 441, 0.5) * 32767, tolerance);
    }
}

TEST(Decoders, RefusedStreams) {
    auto wav = test::MakeWav(8000, 1, 16, 100, 440);
    auto aiff = test::MakeAiff(8000, 1, 16, 100, 440);
    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Refused> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", std::vector<uint8_t>(1000, 'a')});
    auto adpcm = wav;
    // Offsets 20, 22, 24 and 34 are the format tag, channel count, sample rate and bits per sample
    // of the standard 44-byte WAV header.
    adpcm[20] = 2;  // an ADPCM format tag
    cases.push_back({"adpcm", adpcm});
    auto noChannels = wav;
    noChannels[22] = 0;
    cases.push_back({"no channels", noChannels});
    auto noRate = wav;
    std::fill(noRate.begin() + 24, noRate.begin() + 28, 0);
    cases.push_back({"rate 0", noRate});
    auto bits40 = wav;
    bits40[34] = 40;
    cases.push_back({"40 bits", bits40});
    // Thirty bytes stop inside the format chunk, so the header is incomplete.
    cases.push_back({"header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)});
    cases.push_back({"aifc compressed", test::MakeAiff(8000, 1, 16, 100, 440, true, "ulaw")});
    auto aiffNoRate = aiff;
    std::fill(aiffNoRate.begin() + 28, aiffNoRate.begin() + 38, 0);
    cases.push_back({"aiff rate 0", aiffNoRate});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Open(c.bytes));
    }
    // An AIFC file with the NONE compression type is still accepted; only compressed types are
    // refused.
    EXPECT_TRUE(Open(test::MakeAiff(8000, 1, 16, 100, 440, true, "NONE")));
}

TEST(Decoders, LyingSizesStopAtTheStreamsEnd) {
    auto wav = test::MakeWav(8000, 1, 16, 1000, 440);
    // The data chunk claims 4 GB; the file is cut short.
    wav[40] = wav[41] = wav[42] = wav[43] = 0xFF;
    // 1000 frames of 16-bit mono are 2000 data bytes; cutting 501 leaves 1499, which holds 749
    // whole frames plus one stray byte.
    wav.resize(wav.size() - 501);
    auto d = Open(wav);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->TotalFrames(), 749);  // whole frames only
    EXPECT_EQ(ReadAll(*d).size(), 749u);

    // A data size of 0: to the end when the RIFF size is unset too (written while recording),
    // else an empty sound.
    auto recording = test::MakeWav(8000, 1, 16, 1000, 440);
    std::fill(recording.begin() + 4, recording.begin() + 8, 0);
    std::fill(recording.begin() + 40, recording.begin() + 44, 0);
    auto r = Open(recording);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->TotalFrames(), 1000);
    auto empty = test::MakeWav(8000, 1, 16, 1000, 440);
    // Only the data size is zeroed here, so the sound is taken to be empty.
    std::fill(empty.begin() + 40, empty.begin() + 44, 0);
    auto e = Open(empty);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->TotalFrames(), 0);

    auto aiff = test::MakeAiff(8000, 2, 16, 1000, 440);
    // COMM claims more frames than SSND holds.
    aiff[22] = 0x7F;
    auto a = Open(aiff);
    ASSERT_TRUE(a);
    // The frame count stays at the 1000 frames that SSND actually holds.
    EXPECT_EQ(a->TotalFrames(), 1000);
}

std::vector<uint8_t> Fixture(const std::string& name) {
    // The fixture is read from the source tree's tests/data/sound directory; a missing file gives
    // an empty vector.
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/tests/data/sound/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every frame as stereo (mono doubled).
std::vector<int16_t> ReadStereo(IDecoder& d) {
    std::vector<int16_t> all, chunk(2 * 1000);
    bool ended = false;
    while (!ended) {
        const uint32_t n = d.Read(chunk.data(), 1000, ended);
        if (n == 0 && !ended) break;
        for (uint32_t f = 0; f < n; ++f) {
            all.push_back(chunk[f * d.OutputChannels()]);
            // For mono output, f * 1 + 1 - 1 picks the same sample twice; for stereo it picks the
            // right sample after the left.
            all.push_back(chunk[f * d.OutputChannels() + d.OutputChannels() - 1]);
        }
    }
    return all;
}

TEST(Decoders, CompressedFormats) {
    struct Case {
        const char* file;
        bool sndfile;  // FLAC and Ogg Vorbis: CD tracks only
        uint32_t channels, rate;
    };
    const Case cases[] = {
        {"tone.mp3", false, 1, 22050}, {"tone.mp2", false, 2, 44100},
        {"tone.flac", true, 2, 44100}, {"tone.ogg", true, 2, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<CStream> stream = std::make_unique<COwnedMemoryStream>(bytes);
        auto d = c.sndfile ? OpenSndfileDecoder(stream) : OpenSoundDecoder(std::move(stream));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->OutputChannels(), c.channels);
        EXPECT_EQ(d->OutputRate(), c.rate);
        std::vector<int16_t> s = ReadStereo(*d);
        const size_t frames = s.size() / 2;
        // Half a second is expected, within a tenth of it either way, for example 11025 ± 1102.5
        // frames at 22050 Hz.
        EXPECT_NEAR(double(frames), c.rate / 2.0, c.rate / 20.0);  // encoders pad a little
        // The frequency is measured over the middle 80% of the frames, away from the encoder's
        // padding at either end.
        EXPECT_NEAR(test::ZeroCrossingHz(s, 0, c.rate, frames / 10, frames * 9 / 10), 1000, 5);
        // The fixtures' sine is at an eighth of full scale, halved: about 1024 RMS once decoded
        // (the lossless FLAC says so); the lossy ones come near.
        const double rms = test::Rms(s, 1, frames / 10, frames * 9 / 10);
        EXPECT_GT(rms, 700);
        EXPECT_LT(rms, 1600);
        // Back to the start: the same samples again.
        ASSERT_TRUE(d->Seek(0));
        EXPECT_EQ(ReadStereo(*d).size(), s.size());
        // Our readers of sampled sound take no FLAC or Ogg file.
        if (c.sndfile) {
            EXPECT_FALSE(Open(bytes));
        }
    }
}

TEST(Decoders, TruncatedAndNoisyMpeg) {
    std::vector<uint8_t> mp3 = Fixture("tone.mp3");
    ASSERT_GT(mp3.size(), 1000u);
    // Half the MP3 should still decode to between 2000 frames and 70% of the full 11025.
    mp3.resize(mp3.size() / 2);
    auto d = Open(mp3);
    ASSERT_TRUE(d);
    const size_t frames = ReadStereo(*d).size() / 2;
    EXPECT_GT(frames, 2000u);
    EXPECT_LT(frames, 11025u * 7 / 10);
    // Noise is no sound at all.
    std::vector<uint8_t> noise(20000);
    // The fixed seed makes the same 20000 bytes every run, each taken from the top byte of the
    // generator's state.
    uint32_t seed = 7;
    for (uint8_t& b : noise) {
        seed = seed * 1664525 + 1013904223;
        b = static_cast<uint8_t>(seed >> 24);
    }
    EXPECT_FALSE(Open(noise));
}

}  // namespace
}  // namespace kestrel
