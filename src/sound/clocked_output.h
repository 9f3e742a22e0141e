// An audio output without a device: it renders, on the interpreter's thread, the time that the
// clock says has passed, and keeps the frames in a WAV file, in memory or nowhere. The headless
// back end and `kestrel run --audio-out` use it, so that sound can be checked without ears.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"

namespace kestrel {

class CClockedAudioOutput final : public IAudioOutput {
public:
    enum class Sink { kDiscard, kMemory, kFile };
    CClockedAudioOutput(IClock* clock, Sink sink, uint32_t rate = 44100);
    ~CClockedAudioOutput() override;

    // For Sink::kFile: creates the WAV file (16-bit stereo). False with a message when it cannot.
    bool CreateFile(const std::string& path, std::string& error);

    bool Open(IAudioSource* source) override;
    void Close() override;
    uint32_t Rate() const override { return m_rate; }
    const char* Name() const override { return m_sink == Sink::kFile ? "file" : m_sink == Sink::kMemory ? "memory" : "none"; }
    bool PullsOnItsOwn() const override { return false; }
    void Pump() override;

    // Sink::kMemory: every frame rendered so far, interleaved stereo.
    const std::vector<int16_t>& Captured() const { return m_captured; }
    uint64_t FramesRendered() const { return m_frames; }

private:
    void Emit(const int16_t* samples, uint32_t frames);
    void PatchHeader();

    IClock* m_clock;
    Sink m_sink;
    uint32_t m_rate;
    IAudioSource* m_source = nullptr;
    uint32_t m_last = 0;
    uint64_t m_remainder = 0;  // thousandths of a frame carried between pumps
    uint64_t m_frames = 0;
    uint64_t m_lastPatch = 0;
    std::vector<int16_t> m_block;
    std::vector<int16_t> m_captured;
    std::FILE* m_file = nullptr;
};

}  // namespace kestrel
