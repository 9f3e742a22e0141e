// The mixer: the voices that play, mixed into one stereo 16-bit stream that an audio output
// pulls. Each voice resamples from its own rate with linear interpolation, applies its volume
// and pan as linear gains, and loops a given number of times.
//
// A voice either holds its whole sound decoded in memory (short sounds) or streams: a ring of
// about 1.2 seconds of PCM that the service refills from the decoder, outside the audio
// thread. One lock per mixer orders the interpreter's thread, the service and the audio
// thread; the audio thread holds it only while it mixes one block and never allocates.
// Decoding happens under a second, per-voice lock that the audio thread never takes.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "sound/decoder.h"

namespace kestrel {

class CMixer;

// One run of output frames mixed into `acc` (stereo float): `n` frames from the 32.32 position
// `pos` in steps of `step` over 16-bit frames of `channels` channels, with linear
// interpolation; the frame after each one read must exist. The reference is plain C++; the fast
// one uses the processor's vector unit and is checked against it in the tests.
void MixReference(const int16_t* src, uint32_t channels, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl,
                  float gr);
void MixFast(const int16_t* src, uint32_t channels, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl,
             float gr);

enum class VoiceState : uint8_t { kStopped, kPlaying, kPaused, kCompleted };

class CVoice {
public:
    ~CVoice();
    CVoice(const CVoice&) = delete;
    CVoice& operator=(const CVoice&) = delete;

    // Starts from the beginning (or goes on when paused).
    void Play();
    // Stops; with rewind the next Play starts from the beginning, without it from here.
    void Stop(bool rewind = true);
    void Pause();
    void Resume();
    VoiceState State() const;
    bool IsPlaying() const { return State() == VoiceState::kPlaying; }
    bool IsPaused() const { return State() == VoiceState::kPaused; }
    bool IsCompleted() const { return State() == VoiceState::kCompleted; }

    void SetVolume(int32_t volume);  // 0..1000
    int32_t Volume() const;
    void SetPan(int32_t pan);        // -1000..1000
    int32_t Pan() const;
    // Hz; 0 gives the stream's own rate. Kept within 100..768000.
    void SetFrequency(uint32_t hz);
    uint32_t Frequency() const;
    // count: how many times the sound plays in all while looping; 0 loops forever.
    void SetLoop(bool loop, int32_t count);
    bool IsLooping() const;
    int32_t LoopCount() const;

    uint32_t DurationMs() const;
    uint32_t PositionMs() const;
    void SetPositionMs(uint32_t ms);
    const WaveFormat& Format() const { return m_format; }
    bool IsStreaming() const { return m_streaming; }
    // Frames the audio thread wanted but the ring did not have yet.
    uint64_t Underruns() const;

private:
    friend class CMixer;
    CVoice(std::shared_ptr<CMixer> mixer, std::unique_ptr<IDecoder> decoder);
    bool Prepare(size_t staticLimitBytes);
    // Streaming voices: the decoder back to `frame` and the ring emptied and partly refilled.
    void Rewind(uint64_t frame);
    // Decodes up to `frames` frames into the ring (the caller holds m_decodeLock).
    void Fill(uint32_t frames, uint64_t generation);
    void UpdateStepAndGain();
    void SetGuard();
    bool ContinueLoop();  // at the end of the sound held in memory
    uint64_t ReadFrame() const { return m_pos >> 32; }

    std::shared_ptr<CMixer> m_mixer;
    std::unique_ptr<IDecoder> m_decoder;
    WaveFormat m_format;
    uint32_t m_channels = 1;
    uint32_t m_rate = 0;
    int64_t m_total = -1;
    bool m_streaming = false;
    bool m_sampled = true;

    std::mutex m_decodeLock;
    std::vector<int16_t> m_scratch;  // decoded frames on their way into the ring

    // Everything below is guarded by the mixer's lock.
    std::vector<int16_t> m_buffer;  // capacity frames and one guard frame
    uint32_t m_capacity = 0;
    uint64_t m_written = 0;         // frames written since the last rewind
    bool m_ended = false;           // the last frame is written
    uint64_t m_endFrame = 0;
    uint64_t m_pos = 0;             // 32.32 frames since the last rewind
    uint64_t m_startFrame = 0;      // stream frame of ring frame 0
    uint64_t m_generation = 0;
    bool m_servicing = false;
    VoiceState m_state = VoiceState::kStopped;
    int32_t m_volume = 1000;
    int32_t m_pan = 0;
    uint32_t m_frequency = 0;
    uint64_t m_step = 0;
    float m_gainLeft = 1, m_gainRight = 1;
    bool m_loop = false;
    int32_t m_loopCount = 0;
    int32_t m_loopsLeft = 0;        // plays still to come, for the sound held in memory
    int32_t m_decodeLoopsLeft = 0;  // the same as the decoder reaches each end
    uint64_t m_underruns = 0;
};

class CMixer final : public IAudioSource, public std::enable_shared_from_this<CMixer> {
public:
    static std::shared_ptr<CMixer> Create(uint32_t rate) { return std::shared_ptr<CMixer>(new CMixer(rate)); }
    ~CMixer() override;

    // A voice playing the decoder's PCM; null when it cannot be made (a stream without frames,
    // no memory). Sampled sounds are the ones StopAll stops; music, modules, speech and CD
    // tracks mixed here are not.
    std::unique_ptr<CVoice> CreateVoice(std::unique_ptr<IDecoder> decoder, bool sampled = true);
    void StopAll();
    bool AnyPlaying();
    size_t VoiceCount();

    void Render(int16_t* out, uint32_t frames) override;
    void Service() override;
    // The service on a thread of its own, every 20 ms (for outputs that pull on their own).
    void StartServiceThread();
    void StopServiceThread();

    uint32_t Rate() const { return m_rate; }
    // Sounds up to this many bytes of PCM are held whole in memory; longer ones stream.
    void SetStaticLimitBytes(size_t bytes) { m_staticLimit = bytes; }

private:
    friend class CVoice;
    explicit CMixer(uint32_t rate);
    void MixVoice(CVoice& v, float* acc, uint32_t frames);
    void RenderBlock(int16_t* out, uint32_t frames);

    static constexpr uint32_t kBlockFrames = 2048;
    const uint32_t m_rate;
    size_t m_staticLimit = 8u << 20;
    std::mutex m_lock;
    std::vector<CVoice*> m_voices;
    std::vector<float> m_accum;

    std::thread m_serviceThread;
    std::mutex m_serviceMutex;
    std::condition_variable m_serviceWake;
    bool m_serviceStop = false;
};

}  // namespace kestrel
