// The mixer: volume and pan as gains, resampling, voice states, loop counts, streaming of a
// sound longer than its buffer, and the clocked output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/headless/headless.h"
#include "sound/clocked_output.h"
#include "sound/decoder.h"
#include "sound/mixer.h"
#include "sound/sound_files.h"
#include "sound/volume.h"

namespace kestrel {
namespace {

// Output rate of every mixer here; at this rate 441 frames are 10 ms, which RenderMs and the frame
// counts below rely on.
constexpr uint32_t kRate = 44100;

// Builds a 16-bit sine WAV in memory and opens it through the decoder; the duration is frames /
// rate, so 4410 frames at 44100 Hz is 100 ms.
std::unique_ptr<IDecoder> Tone(uint32_t rate, uint16_t channels, uint32_t frames, double hz, double amplitude = 0.5) {
    return OpenSoundDecoder(
        std::make_unique<COwnedMemoryStream>(test::MakeWav(rate, channels, 16, frames, hz, amplitude)));
}

// Renders whole 10 ms blocks of 441 stereo frames (882 samples), so 300 ms gives 30 blocks or
// 13230 frames; with service false, streamed voices get no refill between blocks.
std::vector<int16_t> RenderMs(CMixer& m, uint32_t ms, bool service = true) {
    std::vector<int16_t> out;
    std::vector<int16_t> block(2 * 441);
    for (uint32_t t = 0; t < ms; t += 10) {
        if (service) m.Service();
        m.Render(block.data(), 441);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(Volume, CentibelConversions) {
    struct Case {
        int32_t in, volume, pan;
    };
    // Inputs past the ends act as the ends: 5000 maps like 1000, and every volume at or below 0
    // gives -10000.
    const Case cases[] = {
        {-5, -10000, -2329}, {0, -10000, 0},   {1, -10000, 0},    {10, -6666, 3333}, {500, -1003, 8996},
        {999, -1, 9998},      {1000, 0, 10000}, {5000, 0, 10000}, {-1, -10000, 0},   {-999, -10000, -9998},
        {-1000, -10000, -10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeToCentibels(c.in), c.volume) << c.in;
        EXPECT_EQ(PanToCentibels(c.in), c.pan) << c.in;
    }
    EXPECT_FLOAT_EQ(CentibelsToGain(0), 1.0f);
    EXPECT_NEAR(CentibelsToGain(-600), 0.501f, 0.001f);
    // The floor of -10000 maps to exactly zero gain, not a tiny one, so a fully attenuated side
    // renders as true silence.
    EXPECT_EQ(CentibelsToGain(-10000), 0.0f);
    StereoGain right = GainOf(1000, 1000);
    EXPECT_EQ(right.right, 1.0f);
    EXPECT_EQ(right.left, 0.0f);
}

TEST(Mixer, ToneAtTheRightFrequencyLevelAndPan) {
    auto m = CMixer::Create(kRate);
    // Each 22050 Hz source frame spans two output frames, so the 22050 frames last 1000 ms.
    auto v = m->CreateVoice(Tone(22050, 1, 22050, 500));  // 1 s of 500 Hz at half scale, mono
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->IsStreaming());
    EXPECT_EQ(v->DurationMs(), 1000u);
    EXPECT_EQ(v->Frequency(), 22050u);
    v->Play();
    auto out = RenderMs(*m, 300);
    EXPECT_NEAR(test::ZeroCrossingHz(out, 0, kRate), 500, 2);
    // A sine's RMS is its peak over √2: 0.5 × 32767 / 1.414 ≈ 11585.
    EXPECT_NEAR(test::Rms(out, 0), 0.5 * 32767 / std::sqrt(2.0), 200);
    // A mono source reaches both channels equally at centre pan.
    EXPECT_NEAR(test::Rms(out, 1), test::Rms(out, 0), 1);

    // Pan right by 6 dB-ish steps; volume halves the amplitude at -602 hundredths of a dB.
    v->SetPan(100);  // right: left attenuated by 6.66 dB
    auto panned = RenderMs(*m, 200);
    // The expected left/right ratio is 10^(-6666/2000) ≈ 0.00046, so with the 0.01 tolerance this
    // checks that left stays under about 1% of right.
    EXPECT_NEAR(test::Rms(panned, 0) / test::Rms(panned, 1), std::pow(10.0, -6666 / 2000.0), 0.01);
    v->SetPan(-1000);
    auto left = RenderMs(*m, 100);
    // At -10000 the right gain is zero, so the RMS is exactly 0.
    EXPECT_EQ(test::Rms(left, 1), 0);
    v->SetPan(0);
    v->SetVolume(500);
    auto quieter = RenderMs(*m, 100);
    // Volume 500 maps to -1003, a gain of 10^(-0.5015) ≈ 0.315 of the full-volume level.
    EXPECT_NEAR(test::Rms(quieter, 0) / test::Rms(out, 0), std::pow(10.0, -1003 / 2000.0), 0.01);

    // Twice the frequency: the tone an octave up.
    v->SetVolume(1000);
    v->SetFrequency(44100);
    EXPECT_EQ(v->Frequency(), 44100u);
    // After 700 ms of rendering, only 300 ms of source is left; rewinding gives 200 ms at double
    // speed the 400 ms of source it uses.
    v->SetPositionMs(0);
    auto up = RenderMs(*m, 200);
    // Frames 0 to 8000 (about 181 ms) keep the count inside the tone.
    EXPECT_NEAR(test::ZeroCrossingHz(up, 0, kRate, 0, 8000), 1000, 4);
}

TEST(Mixer, StatesAndTheEnd) {
    auto m = CMixer::Create(kRate);
    // 4410 stereo frames at 44100 Hz are 100 ms.
    auto v = m->CreateVoice(Tone(kRate, 2, 4410, 1000));  // 100 ms
    ASSERT_TRUE(v);
    EXPECT_EQ(v->State(), VoiceState::kStopped);
    v->Play();
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_TRUE(m->AnyPlaying());
    RenderMs(*m, 50);
    v->Pause();
    EXPECT_TRUE(v->IsPaused());
    // A paused voice still counts for AnyPlaying.
    EXPECT_TRUE(m->AnyPlaying());
    const uint32_t at = v->PositionMs();
    EXPECT_NEAR(at, 50, 1);
    auto silent = RenderMs(*m, 50);
    EXPECT_EQ(test::Rms(silent, 0), 0);
    EXPECT_EQ(v->PositionMs(), at);
    v->Resume();
    auto rest = RenderMs(*m, 100);
    EXPECT_TRUE(v->IsCompleted());
    EXPECT_FALSE(v->IsPlaying());
    EXPECT_FALSE(m->AnyPlaying());
    // After resuming, 50 ms remain: 50 × 44.1 = 2205 audible frames, give or take about 1 ms.
    EXPECT_NEAR(double(test::AudibleLength(rest)), 50 * 44.1, 45);
    // Play after the end starts again from the beginning.
    v->Play();
    auto again = RenderMs(*m, 200);
    EXPECT_NEAR(double(test::AudibleLength(again)), 4410, 45);
    v->Play();
    m->StopAll();
    EXPECT_EQ(v->State(), VoiceState::kStopped);
}

TEST(Mixer, LoopCountsByDuration) {
    struct Case {
        bool loop;
        int32_t count;
        double plays;  // 0: forever
    };
    // A count of 3 without loop plays once; 3 plays need 13230 frames of the 26460 rendered; count
    // 0 loops without end.
    for (const Case c : {Case{false, 3, 1}, Case{true, 1, 1}, Case{true, 3, 3}, Case{true, 0, 0}}) {
        // The mono tone is 8820 bytes: 8 MiB holds it in memory, 1000 bytes forces streaming.
        for (size_t limit : {size_t(8) << 20, size_t(1000)}) {  // held in memory, then streamed
            SCOPED_TRACE(std::to_string(c.count) + (limit < 2000 ? " streamed" : " in memory"));
            auto m = CMixer::Create(kRate);
            m->SetStaticLimitBytes(limit);
            auto v = m->CreateVoice(Tone(kRate, 1, 4410, 441));  // 100 ms
            ASSERT_TRUE(v);
            v->SetLoop(c.loop, c.count);
            EXPECT_EQ(v->IsLooping(), c.loop);
            EXPECT_EQ(v->LoopCount(), c.count);
            v->Play();
            auto out = RenderMs(*m, 600);
            if (c.plays == 0) {
                EXPECT_TRUE(v->IsPlaying());
                // Looping forever leaves no quiet tail: the last rendered frame is still audible.
                EXPECT_EQ(test::AudibleLength(out), out.size() / 2);
            } else {
                EXPECT_TRUE(v->IsCompleted());
                EXPECT_NEAR(double(test::AudibleLength(out)), c.plays * 4410, 45);
            }
        }
    }
}

TEST(Mixer, StreamsASoundLongerThanItsBuffer) {
    auto m = CMixer::Create(kRate);
    // A limit of 0 makes every sound stream.
    m->SetStaticLimitBytes(0);
    auto v = m->CreateVoice(Tone(kRate, 2, kRate * 3, 300));  // 3 s; the ring holds 1.2 s
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->IsStreaming());
    EXPECT_EQ(v->DurationMs(), 3000u);
    v->Play();
    // 3300 ms leaves 300 ms after the end, so completion and the length can both be checked.
    auto out = RenderMs(*m, 3300);
    EXPECT_TRUE(v->IsCompleted());
    EXPECT_EQ(v->Underruns(), 0u);
    EXPECT_NEAR(double(test::AudibleLength(out)), 3.0 * kRate, 50);
    // Measures the third second, from frame 88200 to 132200, so the pitch is checked after the
    // ring has been refilled.
    EXPECT_NEAR(test::ZeroCrossingHz(out, 1, kRate, kRate * 2, kRate * 3 - 100), 300, 1);
    // Seeking while streaming.
    v->Play();
    v->SetPositionMs(2500);
    EXPECT_EQ(v->PositionMs(), 2500u);
    auto tail = RenderMs(*m, 800);
    // Seeking to 2500 of 3000 ms leaves 0.5 s, 22050 frames.
    EXPECT_NEAR(double(test::AudibleLength(tail)), 0.5 * kRate, 50);
    // Without the service the ring runs dry: silence, never stale sound.
    v->Play();
    // Without service the ring empties before the stream's end, so underruns are counted and the
    // voice stays playing, not completed.
    auto dry = RenderMs(*m, 1500, false);
    EXPECT_GT(v->Underruns(), 0u);
    EXPECT_TRUE(v->IsPlaying());
}

TEST(Mixer, ManyVoicesClipInsteadOfWrapping) {
    auto m = CMixer::Create(kRate);
    std::vector<std::unique_ptr<CVoice>> voices;
    for (int i = 0; i < 8; ++i) {
        // Eight tones at 0.9 of full scale sum to about 7.2 times full scale.
        voices.push_back(m->CreateVoice(Tone(kRate, 1, 4410, 100, 0.9)));
        voices.back()->Play();
    }
    auto out = RenderMs(*m, 50);
    int16_t peak = 0;
    for (int16_t s : out) peak = std::max<int16_t>(peak, s);
    EXPECT_EQ(peak, 32767);
    // A 100 Hz half period is 220.5 frames; a sum that wrapped past 32767 would turn negative
    // inside it.
    for (size_t i = 1; i < 220; ++i) EXPECT_GE(out[2 * i], 0) << i;  // the first half period stays positive
}

TEST(ClockedOutput, RendersTheTimeThatPassed) {
    FakeClock clock;
    CClockedAudioOutput out(&clock, CClockedAudioOutput::Sink::kMemory);
    auto m = CMixer::Create(out.Rate());
    ASSERT_TRUE(out.Open(m.get()));
    auto v = m->CreateVoice(Tone(kRate, 1, 4410, 441));
    v->Play();
    // 333 ms at 44.1 frames/ms is 14685.3, so 14685 whole frames are expected.
    clock.Advance(333);
    out.Pump();
    EXPECT_EQ(out.FramesRendered(), 333u * 441 / 10);
    EXPECT_NEAR(double(test::AudibleLength(out.Captured())), 4410, 45);
    clock.Advance(1);
    out.Pump();
    // 334 × 44.1 = 14729.4, so 14729 frames in total, 44 more than before.
    EXPECT_EQ(out.FramesRendered(), 334u * 441 / 10);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST(Mixer, TheFastRunMatchesTheReference) {
    std::vector<int16_t> src(2 * 5001);
    uint32_t seed = 12345;
    for (int16_t& s : src) {
        // Fills 10002 samples from a fixed-seed generator, so every run mixes the same data.
        seed = seed * 1103515245 + 12345;
        s = static_cast<int16_t>(seed >> 16);
    }
    for (uint32_t channels : {1u, 2u}) {
        // Steps are 32.32 fixed-point: 1 << 32 is one source frame per output frame; the others
        // are ≈0.43 and 2.6.
        for (uint64_t step : {uint64_t(1) << 32, (uint64_t(1) << 32) * 3 / 7, (uint64_t(1) << 32) * 13 / 5}) {
            for (uint32_t n : {1u, 2u, 3u, 5u, 1000u}) {
                std::vector<float> a(2 * n, 1.0f), b(2 * n, 1.0f);
                // 17 whole frames plus a non-zero fraction; the furthest read, about 17 + 1000 ×
                // 2.6 = 2617 frames, stays within the 5001 stereo frames.
                const uint64_t pos = (uint64_t(17) << 32) + 0x9E3779B9u;
                MixReference(src.data(), channels, pos, step, n, a.data(), 0.7f, 0.3f);
                MixFast(src.data(), channels, pos, step, n, b.data(), 0.7f, 0.3f);
                // Both buffers start at 1.0, so any difference beyond 3 sample units comes from
                // the two mixing paths.
                for (uint32_t k = 0; k < 2 * n; ++k) ASSERT_NEAR(a[k], b[k], 3.0f) << channels << " " << n << " " << k;
            }
        }
    }
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The interpreter's thread plays, seeks, loops, makes and deletes voices while an audio thread
// renders and the service thread refills streams: nothing may crash, deadlock or race.
TEST(Mixer, ControlWhileTheAudioThreadRenders) {
    auto m = CMixer::Create(kRate);
    // Stereo 16-bit tones over 5000 frames exceed 20000 bytes.
    m->SetStaticLimitBytes(20000);  // the longer tones stream
    m->StartServiceThread();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<int16_t> block(2 * 512);
        while (!stop.load()) m->Render(block.data(), 512);
    });
    std::vector<std::unique_ptr<CVoice>> voices;
    for (int round = 0; round < 300; ++round) {
        if (voices.size() < 12) {
            // Odd rounds give 44100 Hz stereo, even rounds 22050 Hz mono, 2000 to 10000 frames
            // long.
            voices.push_back(m->CreateVoice(Tone(round % 2 ? kRate : 22050, 1 + round % 2, 2000 + 500 * (round % 17), 300)));
        }
        CVoice& v = *voices[static_cast<size_t>(round) % voices.size()];
        switch (round % 7) {
            case 0: v.Play(); break;
            case 1: v.SetPositionMs(static_cast<uint32_t>(round % 90)); break;
            case 2: v.SetLoop(round % 3 != 0, round % 4); break;
            case 3: v.Stop(round % 2 == 0); break;
            case 4: v.SetFrequency(static_cast<uint32_t>(8000 + 1000 * (round % 50))); break;
            case 5: v.Pause(); v.Resume(); break;
            // Destroys a voice while the audio thread may be mixing it.
            case 6: voices.erase(voices.begin() + static_cast<long>(static_cast<size_t>(round) % voices.size())); break;
        }
        if (round % 50 == 0) m->StopAll();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Voices are destroyed while the audio thread still renders; VoiceCount 0 then shows each one
    // left the mixer.
    voices.clear();
    stop.store(true);
    audio.join();
    m->StopServiceThread();
    EXPECT_EQ(m->VoiceCount(), 0u);
}

}  // namespace
}  // namespace kestrel
