// Mixing 64 voices of 44.1 kHz 16-bit stereo, each with its own rate, volume and pan, into one
// second of output, against SDL_MixAudioFormat mixing the same 64 buffers (without resampling)
// in the same run; and the time from Play to the first sound at the device.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "sound/decoder.h"
#include "sound/mixer.h"
#include "sound/sdl/sdl_audio_output.h"

namespace kestrel {
namespace {

// The mixer's output rate and every tone's own rate.
constexpr uint32_t kRate = 44100;
constexpr int kVoices = 64;

// One second of a stereo tone, different for each voice.
std::vector<int16_t> ToneBuffer(int voice) {
    // One second of interleaved stereo: kRate frames, two samples each.
    std::vector<int16_t> s(2 * kRate);
    for (uint32_t f = 0; f < kRate; ++f) {
        // Voice 0 plays at 110 Hz and voice 63 at 551 Hz. The right channel is scaled slightly
        // lower than the left.
        const double v = 0.3 * std::sin(2 * M_PI * (110 + 7 * voice) * f / kRate);
        s[2 * f] = static_cast<int16_t>(v * 32767);
        s[2 * f + 1] = static_cast<int16_t>(v * 30000);
    }
    return s;
}

// The tone is copied into an owned array because the memory decoder takes ownership of its
// samples.
std::unique_ptr<IDecoder> Decoder(const std::vector<int16_t>& tone) {
    auto copy = std::make_unique<int16_t[]>(tone.size());
    std::copy(tone.begin(), tone.end(), copy.get());
    return MakeMemoryDecoder(std::move(copy), kRate, 2, kRate);
}

void BM_Mixer64Voices(benchmark::State& state) {
    auto mixer = CMixer::Create(kRate);
    std::vector<std::unique_ptr<CVoice>> voices;
    for (int i = 0; i < kVoices; ++i) {
        voices.push_back(mixer->CreateVoice(Decoder(ToneBuffer(i))));
        CVoice& v = *voices.back();
        // i % 41 runs 0 to 40, giving 80% to 120% of 44100, then repeats from 80% at i = 41. For
        // example, i = 50 gives 89% = 39249.
        v.SetFrequency(kRate * (80 + i % 41) / 100);  // 0.80 to 1.20 of the own rate
        // Volume rises from 400 to 967 and pan from -900 to 864 across the 64 voices.
        v.SetVolume(400 + 9 * i);
        v.SetPan(-900 + 28 * i);
        // Voices loop, so every voice keeps sounding across iterations whatever its rate.
        v.SetLoop(true, 0);
        v.Play();
    }
    std::vector<int16_t> out(2 * kRate);
    for (auto _ : state) {
        // Renders in 512-frame blocks. The last block of the second is 44100 - 86 × 512 = 68
        // frames.
        for (uint32_t done = 0; done < kRate; done += 512) {
            const uint32_t n = std::min<uint32_t>(512, kRate - done);  // the device's block size
            mixer->Render(out.data() + 2 * done, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration mixes one second of audio, so this rate is seconds of audio mixed per second
    // of run time.
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer64Voices)->Unit(benchmark::kMillisecond);

// The same block loop with no resampling or pan. Each block is zeroed, then all 64 buffers are
// added at volumes 64 + i. Here n * 4 is the block's bytes: n frames × 2 channels × 2 bytes.
void BM_SdlMix64Buffers(benchmark::State& state) {
    std::vector<std::vector<int16_t>> buffers;
    for (int i = 0; i < kVoices; ++i) buffers.push_back(ToneBuffer(i));
    std::vector<int16_t> out(2 * kRate);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kRate; done += 512) {
            const uint32_t n = std::min<uint32_t>(512, kRate - done);
            std::fill(out.begin() + 2 * done, out.begin() + 2 * (done + n), int16_t{0});
            for (int i = 0; i < kVoices; ++i) {
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data() + 2 * done),
                                   reinterpret_cast<const Uint8*>(buffers[i].data() + 2 * done), AUDIO_S16SYS, n * 4,
                                   64 + i);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SdlMix64Buffers)->Unit(benchmark::kMillisecond);

// Notes the moment the first audible frame leaves the mixer.
class CFirstSound final : public IAudioSource {
public:
    // Stands between the output and the mixer, rendering through the mixer and scanning for the
    // first non-zero sample after m_heard is reset.
    explicit CFirstSound(CMixer& m) : m_mixer(m) {}
    void Render(int16_t* out, uint32_t frames) override {
        m_mixer.Render(out, frames);
        // Once a sound has been noted, blocks pass through unscanned.
        if (m_heard.load()) return;
        for (uint32_t k = 0; k < 2 * frames; ++k) {
            if (out[k] != 0) {
                // m_when is written before the atomic store. Once the benchmark thread loads
                // m_heard as true, it reads this time.
                m_when = std::chrono::steady_clock::now();
                m_heard.store(true);
                return;
            }
        }
    }
    // Service goes straight to the mixer.
    void Service() override { m_mixer.Service(); }
    CMixer& m_mixer;
    std::atomic<bool> m_heard{false};
    std::chrono::steady_clock::time_point m_when;
};

void BM_PlayToSoundLatency(benchmark::State& state) {
    auto output = MakeSdlAudioOutput(kRate);
    auto mixer = CMixer::Create(kRate);
    CFirstSound probe(*mixer);
    if (!output->Open(&probe)) {
        state.SkipWithError("no audio output");
        return;
    }
    auto voice = mixer->CreateVoice(Decoder(ToneBuffer(3)));
    for (auto _ : state) {
        // The voice is stopped and 30 ms pass before m_heard is reset. This gives frames left over
        // from the previous play time to leave the mixer before the next play is timed.
        voice->Stop(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        probe.m_heard.store(false);
        const auto start = std::chrono::steady_clock::now();
        voice->Play();
        while (!probe.m_heard.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The frame leaves the mixer; the device buffer (512 frames) still lies ahead of it.
        const double seconds = std::chrono::duration<double>(probe.m_when - start).count() + 512.0 / kRate;
        // Manual time adds the 512-frame device buffer, 512 / 44100 ≈ 11.6 ms, to the time the
        // frame left the mixer.
        state.SetIterationTime(seconds);
    }
    // The label names the output that was opened.
    state.SetLabel(output->Name());
    output->Close();
}
// Twenty timed plays, reported with the manual times set above.
BENCHMARK(BM_PlayToSoundLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
