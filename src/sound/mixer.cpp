/*
 * Mixes voices of 16-bit PCM into one stereo 16-bit stream. Render cuts the output into blocks,
 * and RenderBlock sums each playing voice into a float accumulator under the mixer's lock through
 * MixVoice. MixVoice walks the voice's 32.32 position over its buffer and hands each contiguous
 * run to MixFast, which uses SSE2 when it is compiled in and the plain MixRun otherwise. Voices
 * held whole are decoded once in Prepare; streaming voices keep a ring that Fill tops up from the
 * decoder, called from Prepare, Rewind and Service, each holding the voice's decode lock. A
 * generation number, bumped by Rewind, lets Fill drop frames it decoded for a ring that has since
 * been reset.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/volume.h"

namespace kestrel {
namespace {

constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 768000;  // the highest rate the readers accept
// Frames per decoder read; a streaming ring holds at least twice this, and Service waits for a
// quarter of it to be free.
constexpr uint32_t kScratchFrames = 4096;
// Audio decoded into a fresh or rewound streaming ring before it plays, e.g. 11025 frames at 44100
// Hz.
constexpr uint32_t kPrefillMs = 250;

// One run of output frames whose source frames i and i + 1 are both inside the buffer.
template <uint32_t Channels>
void MixRun(const int16_t* src, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl, float gr) {
    // pos keeps whole frames in its top 32 bits and the fraction in its low 32, so pos
    // 0x1'8000'0000 reads frames 1 and 2 with f = 0.5.
    constexpr float kFraction = 1.0f / 4294967296.0f;
    for (uint32_t k = 0; k < n; ++k) {
        const size_t j = static_cast<size_t>(pos >> 32) * Channels;
        const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
        if constexpr (Channels == 1) {
            const float a = src[j], b = src[j + 1];
            const float s = a + (b - a) * f;
            // A mono sample goes to both channels, each side with its own gain.
            acc[2 * k] += s * gl;
            acc[2 * k + 1] += s * gr;
        } else {
            const float a0 = src[j], a1 = src[j + 1], b0 = src[j + 2], b1 = src[j + 3];
            acc[2 * k] += (a0 + (b0 - a0) * f) * gl;
            acc[2 * k + 1] += (a1 + (b1 - a1) * f) * gr;
        }
        pos += step;
    }
}

#if defined(__SSE2__)
// The same with SSE2 (always there on x86-64): two source frames interpolated at once with
// 14-bit weights by one multiply-add of 16-bit pairs, then gained and added in float.
inline __m128i Weights(uint64_t pos) {
    // Keeps the top 14 bits of the fraction, so the two weights sum to 16384 and both fit a signed
    // 16-bit lane; fraction 0.25 gives w 4096, weight 12288 for a and 4096 for b.
    const uint32_t w = static_cast<uint32_t>(pos) >> 18;  // 0..16383
    // Each 32-bit lane holds 16384 - w low and w high, matching a sample pair with a low and b
    // high, so _mm_madd_epi16 yields a*(16384-w) + b*w.
    return _mm_set1_epi32(static_cast<int>(w << 16 | (16384 - w)));
}

void MixRunStereoSse(const int16_t* src, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl, float gr) {
    // Dividing the gains by 16384 undoes the weight scale; the lane order L R L R covers two
    // output frames.
    const __m128 gain = _mm_setr_ps(gl / 16384.0f, gr / 16384.0f, gl / 16384.0f, gr / 16384.0f);
    uint32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const uint64_t p0 = pos, p1 = pos + step;
        pos += 2 * step;
        // Four samples per load: both channels of frame i and of frame i + 1 for one output frame.
        const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 2 * (p0 >> 32)));
        const __m128i s1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 2 * (p1 >> 32)));
        // a0 a1 b0 b1 | a0 a1 b0 b1 → a0 b0 a1 b1 | a0 b0 a1 b1
        __m128i s01 = _mm_unpacklo_epi64(s0, s1);
        s01 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s01, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        // Lanes 0-1 take output frame 0's weights and lanes 2-3 output frame 1's, matching the
        // pairs after the shuffle.
        const __m128i w = _mm_unpacklo_epi64(Weights(p0), Weights(p1));
        const __m128 mixed = _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(s01, w)), gain);
        _mm_storeu_ps(acc + 2 * k, _mm_add_ps(_mm_loadu_ps(acc + 2 * k), mixed));
    }
    // An odd last frame goes through the scalar loop from the advanced position.
    if (k < n) MixRun<2>(src, pos, step, n - k, acc + 2 * k, gl, gr);
}

void MixRunMonoSse(const int16_t* src, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl, float gr) {
    const __m128 gain = _mm_setr_ps(gl / 16384.0f, gr / 16384.0f, gl / 16384.0f, gr / 16384.0f);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint64_t p[4];
        __m128i pairs[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = pos;
            pos += step;
            int32_t ab;
            std::memcpy(&ab, src + (p[i] >> 32), 4);  // a b of one frame
            pairs[i] = _mm_cvtsi32_si128(ab);
        }
        // One a-b pair per 32-bit lane, each weighted by its own frame's position below.
        const __m128i s = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairs[0], pairs[1]), _mm_unpacklo_epi32(pairs[2], pairs[3]));
        const __m128i w = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Weights(p[0]), Weights(p[1])),
                                             _mm_unpacklo_epi32(Weights(p[2]), Weights(p[3])));
        const __m128 mono = _mm_cvtepi32_ps(_mm_madd_epi16(s, w));  // four frames
        // Duplicating each mono value gives m0 m0 m1 m1, which the L R L R gain turns into two
        // stereo frames; hi does frames 2 and 3 the same way.
        const __m128 lo = _mm_mul_ps(_mm_unpacklo_ps(mono, mono), gain);
        const __m128 hi = _mm_mul_ps(_mm_unpackhi_ps(mono, mono), gain);
        _mm_storeu_ps(acc + 2 * k, _mm_add_ps(_mm_loadu_ps(acc + 2 * k), lo));
        _mm_storeu_ps(acc + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(acc + 2 * k + 4), hi));
    }
    // Up to three leftover frames go through the scalar loop.
    if (k < n) MixRun<1>(src, pos, step, n - k, acc + 2 * k, gl, gr);
}
#endif

}  // namespace

void MixReference(const int16_t* src, uint32_t channels, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl,
                  float gr) {
    // Any channel count other than 1 is read as stereo.
    if (channels == 1) MixRun<1>(src, pos, step, n, acc, gl, gr);
    else MixRun<2>(src, pos, step, n, acc, gl, gr);
}

void MixFast(const int16_t* src, uint32_t channels, uint64_t pos, uint64_t step, uint32_t n, float* acc, float gl,
             float gr) {
#if defined(__SSE2__)
    if (channels == 1) MixRunMonoSse(src, pos, step, n, acc, gl, gr);
    else MixRunStereoSse(src, pos, step, n, acc, gl, gr);
#else
    MixReference(src, channels, pos, step, n, acc, gl, gr);
#endif
}

// ---- CVoice ----

CVoice::CVoice(std::shared_ptr<CMixer> mixer, std::unique_ptr<IDecoder> decoder)
    : m_mixer(std::move(mixer)), m_decoder(std::move(decoder)) {
    m_format = m_decoder->Format();
    // Two or more decoder channels are mixed as stereo, anything else as mono.
    m_channels = m_decoder->OutputChannels() >= 2 ? 2 : 1;
    // Clamped to 100..768000 Hz, so a 50 Hz stream is treated as 100 Hz.
    m_rate = std::clamp(m_decoder->OutputRate(), kMinFrequency, kMaxFrequency);
    m_total = m_decoder->TotalFrames();
}

CVoice::~CVoice() {
    {
        // Removed under the mixer's lock, so neither RenderBlock nor a later Service pick sees
        // this voice again. Service checks membership and takes m_decodeLock under that same lock,
        // so a fill already picked still holds m_decodeLock, and the lock below waits for it.
        std::lock_guard lock(m_mixer->m_lock);
        auto& voices = m_mixer->m_voices;
        voices.erase(std::remove(voices.begin(), voices.end(), this), voices.end());
    }
    // The service may be decoding for this voice: wait until it has finished.
    std::lock_guard wait(m_decodeLock);
}

bool CVoice::Prepare(size_t staticLimitBytes) {
    try {
        m_scratch.resize(static_cast<size_t>(kScratchFrames) * m_channels);
        // Samples are 16-bit, so bytes = frames × channels × 2 (10 s of 44100 Hz stereo is
        // 1,764,000 bytes). An unknown length counts as unlimited and streams; a zero length
        // streams too.
        const uint64_t bytes = m_total >= 0 ? static_cast<uint64_t>(m_total) * m_channels * 2 : UINT64_MAX;
        if (m_total > 0 && bytes <= staticLimitBytes) {
            // Held whole: decode it all now.
            m_buffer.resize((static_cast<size_t>(m_total) + 1) * m_channels);
            uint64_t got = 0;
            bool ended = false;
            while (got < static_cast<uint64_t>(m_total) && !ended) {
                const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(m_total - got, kScratchFrames));
                const uint32_t n = m_decoder->Read(m_buffer.data() + got * m_channels, want, ended);
                // A decoder that yields nothing without flagging the end also stops the loop.
                if (n == 0) break;
                got += n;
            }
            if (got == 0) return false;
            // The frames actually read replace the decoder's reported total, so a shorter stream
            // ends where its data ends.
            m_capacity = static_cast<uint32_t>(got);
            m_written = m_endFrame = got;
            m_ended = true;
            m_total = static_cast<int64_t>(got);
            m_decoder.reset();  // nothing more to read; the stream is closed
            SetGuard();
        } else {
            m_streaming = true;
            // About 1.2 s of ring and never under 8192 frames: 44100 Hz gives 52920.
            m_capacity = std::max<uint32_t>(m_rate * 120 / 100, 2 * kScratchFrames);
            m_buffer.assign((static_cast<size_t>(m_capacity) + 1) * m_channels, 0);
            // Fill expects the decode lock held; generation 0 matches a voice never rewound.
            std::lock_guard decode(m_decodeLock);
            Fill(m_rate * kPrefillMs / 1000, 0);
            if (m_ended && m_written == 0) return false;
        }
    } catch (const std::bad_alloc&) {
        // Allocation failure in either branch makes the voice fail instead of throwing.
        return false;
    }
    // Both branches reach this; the step depends on the mixer's rate.
    UpdateStepAndGain();
    return true;
}

void CVoice::SetGuard() {
    // The frame after the last one: the first again while looping, else the last repeated.
    if (m_streaming || m_capacity == 0) return;
    const size_t from = m_loop ? 0 : static_cast<size_t>(m_capacity - 1) * m_channels;
    for (uint32_t c = 0; c < m_channels; ++c) m_buffer[static_cast<size_t>(m_capacity) * m_channels + c] = m_buffer[from + c];
}

void CVoice::UpdateStepAndGain() {
    const uint32_t hz = m_frequency == 0 ? m_rate : m_frequency;
    // Source frames per output frame in 32.32: a 22050 Hz voice in a 44100 Hz mixer gets
    // 0x80000000, half a frame.
    m_step = (static_cast<uint64_t>(hz) << 32) / m_mixer->m_rate;
    // A zero step would never move the position, so the smallest nonzero step is used.
    if (m_step == 0) m_step = 1;
    StereoGain g = GainOf(m_volume, m_pan);
    m_gainLeft = g.left;
    m_gainRight = g.right;
}

void CVoice::Fill(uint32_t frames, uint64_t generation) {
    // Decode outside the mixer's lock, then copy into the ring under it.
    bool loop;
    int32_t loopCount;
    {
        std::lock_guard lock(m_mixer->m_lock);
        // A Rewind since the caller read the generation, or a stream already at its end, leaves
        // nothing to do.
        if (generation != m_generation || m_ended) return;
        // Frames written but not yet read; min keeps this at 0 if the read frame ran past
        // m_written.
        const uint64_t used = m_written - std::min(m_written, ReadFrame());
        // After filling, written minus the read frame stays at most capacity − 2, so the writer
        // never reaches the slots the reader is interpolating; capacity 52920 with 10000 unread
        // allows 42918 more.
        const uint64_t space = m_capacity > used + 2 ? m_capacity - used - 2 : 0;
        frames = static_cast<uint32_t>(std::min<uint64_t>({frames, space}));
        // Read once, so this whole fill uses the same loop settings.
        loop = m_loop;
        loopCount = m_loopCount;
    }
    int emptyRewinds = 0;
    while (frames > 0) {
        const uint32_t want = std::min(frames, kScratchFrames);
        bool ended = false;
        uint32_t n = m_decoder->Read(m_scratch.data(), want, ended);
        bool finished = false;
        if (ended) {
            // Looping streams start again from the top here, as the decoder reaches the end.
            bool again;
            {
                std::lock_guard lock(m_mixer->m_lock);
                // Rewinds only when looping with plays left, or forever, and only if the stream
                // has produced a frame. With count 3, m_decodeLoopsLeft goes 3→2→1 over two
                // rewinds and the third end finishes.
                again = loop && (loopCount == 0 || m_decodeLoopsLeft > 1) && m_written + n > 0;
                if (again && loopCount != 0) --m_decodeLoopsLeft;
            }
            // Two ends in a row that yield no frames, or a failed Seek, finish the stream instead
            // of spinning on an empty source.
            emptyRewinds = n == 0 ? emptyRewinds + 1 : 0;
            finished = !again || emptyRewinds > 1 || !m_decoder->Seek(0);
        }
        std::lock_guard lock(m_mixer->m_lock);
        // Frames decoded for a ring that a Rewind has since reset are dropped.
        if (generation != m_generation) return;
        for (uint32_t f = 0; f < n; ++f) {
            const size_t at = static_cast<size_t>((m_written + f) % m_capacity) * m_channels;
            for (uint32_t c = 0; c < m_channels; ++c) {
                const int16_t s = m_scratch[static_cast<size_t>(f) * m_channels + c];
                m_buffer[at + c] = s;
                // Slot 0 is mirrored into the guard slot past the end, so interpolating from the
                // last slot reads its successor without wrapping.
                if (at == 0) m_buffer[static_cast<size_t>(m_capacity) * m_channels + c] = s;
            }
        }
        m_written += n;
        frames -= n;
        if (finished) {
            m_ended = true;
            // Marks where the stream ends in ring frames, which MixVoice uses to complete the
            // voice.
            m_endFrame = m_written;
            return;
        }
        if (n == 0 && !ended) return;  // a source still being produced: come back later
    }
}

void CVoice::Rewind(uint64_t frame) {
    // Waits for any fill in progress; taken before the mixer's lock, the same order Prepare and
    // Service use.
    std::lock_guard decode(m_decodeLock);
    // Voices held whole have dropped their decoder; their callers move m_pos instead.
    if (m_decoder == nullptr) return;
    const bool sought = m_decoder->Seek(frame);
    uint64_t generation;
    {
        std::lock_guard lock(m_mixer->m_lock);
        // Bumping the generation makes any Fill holding the old number drop its frames.
        generation = ++m_generation;
        m_written = 0;
        m_pos = 0;
        // After a failed seek the reported position counts from frame 0.
        m_startFrame = sought ? frame : 0;
        m_ended = false;
        m_endFrame = 0;
        m_decodeLoopsLeft = m_loopCount;
    }
    Fill(m_rate * kPrefillMs / 1000, generation);
}

bool CVoice::ContinueLoop() {
    if (!m_loop) return false;
    if (m_loopCount == 0) return true;
    // m_loopsLeft counts plays including the current one: with count 3 this returns true at the
    // first two ends (3→2→1) and false at the third, so the sound plays three times.
    if (m_loopsLeft > 1) {
        --m_loopsLeft;
        return true;
    }
    return false;
}

void CVoice::Play() {
    VoiceState state = State();
    if (state == VoiceState::kPaused) {
        Resume();
        return;
    }
    if (m_streaming) {
        bool fresh;
        {
            std::lock_guard lock(m_mixer->m_lock);
            // A stream untouched since Prepare or its last Rewind(0) already holds its prefill, so
            // it plays without another seek.
            fresh = m_startFrame == 0 && ReadFrame() == 0 && !m_ended && m_decodeLoopsLeft == m_loopCount;
        }
        // Playing or completed streams, and any already advanced, start again from the top; Rewind
        // runs without the mixer's lock since it takes the decode lock first.
        if (!fresh || state != VoiceState::kStopped) Rewind(0);
    }
    std::lock_guard lock(m_mixer->m_lock);
    if (!m_streaming) m_pos = 0;
    m_loopsLeft = m_loopCount;
    m_state = VoiceState::kPlaying;
}

void CVoice::Stop(bool rewind) {
    {
        std::lock_guard lock(m_mixer->m_lock);
        m_state = VoiceState::kStopped;
        if (!m_streaming && rewind) m_pos = 0;
    }
    // Outside the mixer's lock, since Rewind takes the decode lock before it.
    if (m_streaming && rewind) Rewind(0);
}

void CVoice::Pause() {
    std::lock_guard lock(m_mixer->m_lock);
    // Only a playing voice pauses; other states are left as they are.
    if (m_state == VoiceState::kPlaying) m_state = VoiceState::kPaused;
}

void CVoice::Resume() {
    std::lock_guard lock(m_mixer->m_lock);
    if (m_state == VoiceState::kPaused) m_state = VoiceState::kPlaying;
}

VoiceState CVoice::State() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_state;
}

void CVoice::SetVolume(int32_t volume) {
    std::lock_guard lock(m_mixer->m_lock);
    m_volume = std::clamp(volume, 0, 1000);
    // Recomputed under the lock, so the audio thread never mixes with a half-updated step or gain
    // pair.
    UpdateStepAndGain();
}

int32_t CVoice::Volume() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_volume;
}

void CVoice::SetPan(int32_t pan) {
    std::lock_guard lock(m_mixer->m_lock);
    m_pan = std::clamp(pan, -1000, 1000);
    UpdateStepAndGain();
}

int32_t CVoice::Pan() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_pan;
}

void CVoice::SetFrequency(uint32_t hz) {
    std::lock_guard lock(m_mixer->m_lock);
    // 0 stays 0, so Frequency and the step follow the stream's own rate.
    m_frequency = hz == 0 ? 0 : std::clamp(hz, kMinFrequency, kMaxFrequency);
    UpdateStepAndGain();
}

uint32_t CVoice::Frequency() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_frequency == 0 ? m_rate : m_frequency;
}

void CVoice::SetLoop(bool loop, int32_t count) {
    std::lock_guard lock(m_mixer->m_lock);
    m_loop = loop;
    // A negative count becomes 0, which loops forever.
    m_loopCount = std::max(count, 0);
    m_loopsLeft = m_loopCount;
    m_decodeLoopsLeft = m_loopCount;
    // Switching loop changes what the guard frame of a sound held whole must be.
    SetGuard();
}

bool CVoice::IsLooping() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_loop;
}

int32_t CVoice::LoopCount() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_loopCount;
}

uint32_t CVoice::DurationMs() const {
    // Unknown or empty lengths give 0; 88200 frames at 44100 Hz give 2000 ms.
    if (m_total <= 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(m_total) * 1000 / m_rate);
}

uint32_t CVoice::PositionMs() const {
    std::lock_guard lock(m_mixer->m_lock);
    // Rounded to the nearest ms: 11025 frames at 44100 Hz give (11025000 + 22050) / 44100 = 250.
    if (!m_streaming) return static_cast<uint32_t>((std::min<uint64_t>(ReadFrame(), m_capacity) * 1000 + m_rate / 2) / m_rate);
    // A finished stream read past its last frame reports the full length.
    if (m_ended && ReadFrame() >= m_endFrame && m_total > 0) return DurationMs();
    uint64_t frame = m_startFrame + std::min(ReadFrame(), m_written);
    // Looping streams keep writing past the stream's end, so the frame wraps by the length: total
    // 1000, start 0, read frame 1500 gives 500.
    if (m_total > 0) frame %= static_cast<uint64_t>(m_total);
    return static_cast<uint32_t>((frame * 1000 + m_rate / 2) / m_rate);
}

void CVoice::SetPositionMs(uint32_t ms) {
    // Truncated to a frame and capped at the length when known; 1500 ms at 22050 Hz gives frame
    // 33075.
    uint64_t frame = static_cast<uint64_t>(ms) * m_rate / 1000;
    if (m_total >= 0) frame = std::min<uint64_t>(frame, static_cast<uint64_t>(m_total));
    if (m_streaming) {
        Rewind(frame);
        return;
    }
    std::lock_guard lock(m_mixer->m_lock);
    // A whole frame with zero fraction.
    m_pos = frame << 32;
}

uint64_t CVoice::Underruns() const {
    std::lock_guard lock(m_mixer->m_lock);
    return m_underruns;
}

// ---- CMixer ----

CMixer::CMixer(uint32_t rate) : m_rate(rate == 0 ? 44100 : rate), m_accum(2 * kBlockFrames) {}

CMixer::~CMixer() { StopServiceThread(); }

std::unique_ptr<CVoice> CMixer::CreateVoice(std::unique_ptr<IDecoder> decoder, bool sampled) {
    // A missing decoder or a zero rate is rejected before a voice is built.
    if (!decoder || decoder->OutputRate() == 0) return nullptr;
    // The voice keeps the mixer alive through its shared pointer; shared_from_this needs the mixer
    // owned by a shared_ptr, which Create gives.
    std::unique_ptr<CVoice> voice(new CVoice(shared_from_this(), std::move(decoder)));
    voice->m_sampled = sampled;
    // Listed only after Prepare succeeds, so the audio thread never sees a half-built voice; on
    // failure the destructor's removal finds nothing.
    if (!voice->Prepare(m_staticLimit)) return nullptr;
    std::lock_guard lock(m_lock);
    m_voices.push_back(voice.get());
    return voice;
}

void CMixer::StopAll() {
    std::vector<CVoice*> voices;
    {
        std::lock_guard lock(m_lock);
        for (CVoice* v : m_voices) {
            if (v->m_sampled) voices.push_back(v);
        }
    }
    // Stopped outside the lock: Stop may Rewind, which takes the decode lock and then this lock.
    for (CVoice* v : voices) v->Stop(true);
}

bool CMixer::AnyPlaying() {
    std::lock_guard lock(m_lock);
    for (CVoice* v : m_voices) {
        // Paused sampled voices count as playing.
        if (v->m_sampled && (v->m_state == VoiceState::kPlaying || v->m_state == VoiceState::kPaused)) return true;
    }
    return false;
}

size_t CMixer::VoiceCount() {
    std::lock_guard lock(m_lock);
    return m_voices.size();
}

void CMixer::MixVoice(CVoice& v, float* acc, uint32_t frames) {
    const uint32_t capacity = v.m_capacity;
    const int16_t* buffer = v.m_buffer.data();
    // Silent voices still advance their position but skip the mixing.
    const bool audible = v.m_gainLeft > 0.0f || v.m_gainRight > 0.0f;
    uint32_t done = 0;
    while (done < frames) {
        const uint64_t i = v.m_pos >> 32;
        if (i >= v.m_written) {
            if (v.m_ended && i >= v.m_endFrame) {
                if (!v.m_streaming && v.ContinueLoop()) {
                    // A sound held whole loops by stepping back one length and keeps the fraction:
                    // 1000.3 frames with end 1000 becomes 0.3.
                    v.m_pos -= v.m_endFrame << 32;
                    continue;
                }
                v.m_state = VoiceState::kCompleted;
                // Pinned to the end, so PositionMs reports the full length.
                v.m_pos = v.m_endFrame << 32;
                return;
            }
            v.m_underruns += frames - done;  // the ring ran dry: this voice is silent for now
            return;
        }
        // base is the first frame of the ring lap that holds i; the run stops at that lap's end or
        // at m_written, whichever comes first.
        const uint64_t base = i - i % capacity;
        const uint64_t limit = std::min<uint64_t>(v.m_written, base + capacity);
        // Position within the lap, so its whole part is the ring slot that MixFast indexes.
        const uint64_t local = v.m_pos - (base << 32);
        const uint64_t span = ((limit - base) << 32) - local;
        // Output frames whose source frame is still below the limit, rounded up. Capacity 100, i
        // 250 with no fraction, written 320 and step 1.0 give base 200, limit 300, a span of 50
        // frames and 50 runs; the last reads slot 99 and the guard slot after it.
        const uint64_t runs = (span + v.m_step - 1) / v.m_step;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(runs, frames - done));
        if (audible) MixFast(buffer, v.m_channels, local, v.m_step, n, acc + 2 * done, v.m_gainLeft, v.m_gainRight);
        v.m_pos += v.m_step * n;
        done += n;
    }
}

void CMixer::RenderBlock(int16_t* out, uint32_t frames) {
    float* acc = m_accum.data();
    // Only the frames of this block are cleared.
    std::fill(acc, acc + 2 * frames, 0.0f);
    {
        // The lock covers the mixing only, not the conversion below.
        std::lock_guard lock(m_lock);
        for (CVoice* v : m_voices) {
            if (v->m_state == VoiceState::kPlaying) MixVoice(*v, acc, frames);
        }
    }
    for (uint32_t k = 0; k < 2 * frames; ++k) {
        // Clamped to the 16-bit range, then truncated toward zero.
        const float s = std::clamp(acc[k], -32768.0f, 32767.0f);
        out[k] = static_cast<int16_t>(s);
    }
}

void CMixer::Render(int16_t* out, uint32_t frames) {
    while (frames > 0) {
        // Blocks of at most kBlockFrames stay within the accumulator sized in the constructor.
        const uint32_t n = std::min(frames, kBlockFrames);
        RenderBlock(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void CMixer::Service() {
    // One voice at a time: pick it under the lock, decode without it.
    std::vector<CVoice*> pending;
    {
        std::lock_guard lock(m_lock);
        // A copy, so the lock is released while the voices are filled one at a time.
        pending = m_voices;
    }
    for (CVoice* candidate : pending) {
        CVoice* v = nullptr;
        uint64_t generation = 0;
        uint32_t want = 0;
        {
            std::lock_guard lock(m_lock);
            // A voice destroyed since the copy is no longer listed; checking under the lock keeps
            // its pointer from being used once its destructor has removed it.
            if (std::find(m_voices.begin(), m_voices.end(), candidate) == m_voices.end()) continue;
            if (!candidate->m_streaming || candidate->m_ended || candidate->m_decoder == nullptr) continue;
            const uint64_t used = candidate->m_written - std::min(candidate->m_written, candidate->ReadFrame());
            // Waits for at least 1024 frames plus the two-frame gap to be free, so the decoder is
            // not called for tiny refills.
            if (used + 2 + kScratchFrames / 4 > candidate->m_capacity) continue;
            // Only tried, never waited for, because elsewhere the decode lock is taken before the
            // mixer's lock.
            if (!candidate->m_decodeLock.try_lock()) continue;  // a rewind is under way
            v = candidate;
            generation = v->m_generation;
            // All the free space; Fill recomputes and clamps it under the lock again.
            want = static_cast<uint32_t>(v->m_capacity - used - 2);
        }
        v->Fill(want, generation);
        v->m_decodeLock.unlock();
    }
}

void CMixer::StartServiceThread() {
    // A running thread is left as it is.
    if (m_serviceThread.joinable()) return;
    m_serviceStop = false;
    m_serviceThread = std::thread([this] {
        std::unique_lock lock(m_serviceMutex);
        while (!m_serviceStop) {
            // m_serviceMutex is released around Service; the wait ends after 20 ms, or at once
            // when StopServiceThread sets the flag.
            lock.unlock();
            Service();
            lock.lock();
            m_serviceWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_serviceStop; });
        }
    });
}

void CMixer::StopServiceThread() {
    if (!m_serviceThread.joinable()) return;
    {
        std::lock_guard lock(m_serviceMutex);
        // Set under the mutex, so the thread cannot test the flag and then miss the notify.
        m_serviceStop = true;
    }
    m_serviceWake.notify_all();
    m_serviceThread.join();
}

}  // namespace kestrel
