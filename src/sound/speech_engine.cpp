// Speech through espeak-ng. The library keeps one global state, so every text is synthesised
// on one speaking thread per process, in order; the samples go into a buffer that the text's
// decoder hands to the mixer as they come.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sound/engines.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the eSpeak NG library is opened at the first use (platform/lazy_library.h).
#define ESPEAKAPI_FUNCTIONS(X) \
    X(espeak_Info) \
    X(espeak_Initialize) \
    X(espeak_SetSynthCallback) \
    X(espeak_SetVoiceByName) \
    X(espeak_Synth) \
    X(espeak_Terminate) \
    X(espeak_ng_InitializePath)
// Builds the table type EspeakApi, and Run and SpeechAvailable both call Load before using
// g_espeak.
KESTREL_LAZY_TABLE(EspeakApi, ESPEAKAPI_FUNCTIONS)
CLazyLibrary<EspeakApi> g_espeak("the eSpeak NG library", {"libespeak-ng.so.1"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// What one text has produced so far.
struct SpeechJob {
    // Guards samples, done and cancelled, which the speaking thread's callback and the decoder
    // both touch. text is set before the job is queued.
    std::mutex lock;
    std::vector<int16_t> samples;
    bool done = false;
    bool cancelled = false;
    std::string text;
};

// Process-wide single instance that owns the speaking thread. Jobs are taken from m_jobs in order,
// and m_rate publishes the result of starting up.
class CSpeaker {
public:
    static CSpeaker& Instance() {
        static CSpeaker speaker;
        return speaker;
    }
    // m_stop is set under the lock so that the waiting thread sees it, and then the thread is
    // joined. Jobs still queued are not synthesised.
    ~CSpeaker() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    // Starts the thread and the library once; the sample rate, or 0 when it cannot start.
    int Start() {
        std::unique_lock lock(m_lock);
        if (!m_started) {
            m_started = true;
            m_thread = std::thread([this] { Run(); });
        }
        // Every caller, first or not, waits until Run has published m_rate, so callers that arrive
        // together all get the same answer.
        m_wake.wait(lock, [this] { return m_rate != -2; });
        return m_rate > 0 ? m_rate : 0;
    }

    void Add(std::shared_ptr<SpeechJob> job) {
        {
            std::lock_guard lock(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

private:
    // Runs on the speaking thread during espeak_Synth, and the job arrives as the events'
    // user_data. Returning 1 asks the library to stop the text, which happens once the decoder has
    // been destroyed.
    static int Callback(short* wav, int count, espeak_EVENT* events) {
        auto* job = static_cast<SpeechJob*>(events != nullptr ? events->user_data : nullptr);
        if (job == nullptr) return 0;
        std::lock_guard lock(job->lock);
        if (job->cancelled) return 1;
        if (wav != nullptr && count > 0) job->samples.insert(job->samples.end(), wav, wav + count);
        return 0;
    }

    void Run() {
        // The library is initialised on the speaking thread itself, so init, synthesis and
        // terminate all stay on one thread. Synchronous output makes espeak_Synth return only once
        // the whole text has gone through the callback.
        const int rate = g_espeak.Load() ? g_espeak->espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0) : -1;
        if (rate > 0) {
            g_espeak->espeak_SetSynthCallback(&CSpeaker::Callback);
            g_espeak->espeak_SetVoiceByName("en");
        }
        {
            std::lock_guard lock(m_lock);
            m_rate = rate > 0 ? rate : -1;
        }
        m_wake.notify_all();
        for (;;) {
            std::shared_ptr<SpeechJob> job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            if (m_rate > 0) {
                // size + 1 counts the terminating zero. The job pointer becomes the user_data of
                // every callback for this text.
                g_espeak->espeak_Synth(job->text.c_str(), job->text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr,
                             job.get());
            }
            // done is set after espeak_Synth returns, so a decoder ends only once every sample is
            // in.
            std::lock_guard lock(job->lock);
            job->done = true;
        }
        if (m_rate > 0) g_espeak->espeak_Terminate();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::deque<std::shared_ptr<SpeechJob>> m_jobs;
    bool m_started = false;
    bool m_stop = false;
    int m_rate = -2;  // -2 until the library started; -1 when it could not
};

class CSpeechDecoder final : public IDecoder {
public:
    CSpeechDecoder(std::shared_ptr<SpeechJob> job, uint32_t rate) : m_job(std::move(job)) {
        m_format = WaveFormat{1, 1, rate, rate * 2, 2, 16};
    }
    // Cancelling lets the speaking thread cut this text short. The job itself lives on through the
    // shared_ptr that the queue or the thread holds.
    ~CSpeechDecoder() override {
        std::lock_guard lock(m_job->lock);
        m_job->cancelled = true;
    }
    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return 1; }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return -1; }
    // Copies what has been synthesised so far. It can return 0 frames without ending while the
    // thread is still behind. Mono, so frames equal samples.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        std::lock_guard lock(m_job->lock);
        const size_t available = m_job->samples.size() - m_position;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(available, frames));
        if (n > 0) std::memcpy(out, m_job->samples.data() + m_position, n * sizeof(int16_t));  // none made yet: no copy
        m_position += n;
        ended = m_job->done && m_position >= m_job->samples.size();
        return n;
    }
    // Seeks only within the samples produced so far.
    bool Seek(uint64_t frame) override {
        std::lock_guard lock(m_job->lock);
        if (frame > m_job->samples.size()) return false;
        m_position = static_cast<size_t>(frame);
        return true;
    }

private:
    std::shared_ptr<SpeechJob> m_job;
    WaveFormat m_format;
    size_t m_position = 0;
};

}  // namespace

// Worked out once per process. The voice data counts as present when phontab exists in the path
// the library reports, and the speaking thread is not started.
bool SpeechAvailable() {
    static const bool available = [] {
        if (!g_espeak.Load()) return false;
        // The voice data must be there; asking costs no synthesis.
        g_espeak->espeak_ng_InitializePath(nullptr);
        const char* path = nullptr;
        g_espeak->espeak_Info(&path);
        std::error_code ec;
        return path != nullptr && std::filesystem::exists(std::filesystem::path(path) / "phontab", ec);
    }();
    return available;
}

// The decoder is made before the job is queued and shares it, so samples can be read as soon as
// they arrive. Returns null when the library could not start.
std::unique_ptr<IDecoder> SpeakText(std::string text) {
    CSpeaker& speaker = CSpeaker::Instance();
    const int rate = speaker.Start();
    if (rate <= 0) return nullptr;
    auto job = std::make_shared<SpeechJob>();
    job->text = std::move(text);
    auto decoder = std::make_unique<CSpeechDecoder>(job, static_cast<uint32_t>(rate));
    speaker.Add(std::move(job));
    return decoder;
}

}  // namespace kestrel
