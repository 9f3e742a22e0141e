#include "video/video_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "video/video_file.h"

#include "video/ffmpeg_api.h"

namespace kestrel {

namespace {

// How long the reader, when it goes, waits for its thread to end before leaving it behind.
constexpr auto kJoinWait = std::chrono::milliseconds(250);

struct FrameFree {
    void operator()(AVFrame* f) const { ff::g_avutil->av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A decoded frame (a reference to the decoder's picture), or null when it could not be decoded.
struct QueuedFrame {
    int index = 0;
    FramePtr frame;
};

}  // namespace

// Everything the decoder thread and the reader share; the thread holds it too, so a thread left
// behind in a blocking read never touches freed memory.
struct cVideoReader::Shared {
    std::mutex mutex;
    std::condition_variable wake;       // work for the thread, or stop
    std::condition_variable delivered;  // a frame, the open's answer, or the thread's end
    std::atomic<bool> stop{false};
    bool openDone = false;
    bool opened = false;
    bool finished = false;
    std::string error;

    cVideoFile video;  // the thread's alone once opened
    // What the file is, read once it opened (the decoder's own fields change as it runs).
    int frameCount = 0;
    int width = 0;
    int height = 0;
    double rate = 25;
    int64_t durationMs = 0;
    bool audio = false;

    // The frame asked for last and the direction of play; the queue is filled from there.
    int want = 0;
    int direction = 1;
    int inFlight = -1;  // the frame the thread decodes now, or -1
    int capacity = 2;   // frames the queue holds
    uint64_t generation = 0;
    std::deque<QueuedFrame> queue;

    // The next frame to decode, or -1 when the queue is full or the stream's end is reached.
    int NextTarget() const {
        if (static_cast<int>(queue.size()) >= capacity) return -1;
        const int next = queue.empty() ? want : queue.back().index + direction;
        return next >= 0 && next < frameCount ? next : -1;
    }

    // Drops every queued frame and any in flight (their generation is then stale).
    void Reposition(int n) {
        queue.clear();
        want = n;
        ++generation;
    }

    void Run(const std::string& path) {
        const bool ok = video.Open(path, &stop);
        {
            std::lock_guard lock(mutex);
            opened = ok;
            error = video.Error();
            if (ok) {
                frameCount = video.FrameCount();
                width = video.Width();
                height = video.Height();
                rate = video.FrameRate();
                durationMs = video.DurationMs();
                audio = video.HasAudio();
                const int64_t frameBytes = std::max<int64_t>(1, int64_t{width} * height * 3 / 2);
                capacity = static_cast<int>(std::clamp<int64_t>(kQueueBytes / frameBytes, 2, kQueueLength));
            }
            openDone = true;
            if (!ok) finished = true;
        }
        delivered.notify_all();
        if (!ok) return;
        std::unique_lock lock(mutex);
        for (;;) {
            int target = -1;
            wake.wait(lock, [&] { return stop || (target = NextTarget()) >= 0; });
            if (stop) break;
            const uint64_t made = generation;
            inFlight = target;
            lock.unlock();
            FramePtr frame;
            const AVFrame* held = video.DecodeTo(target) ? video.HeldFrame() : nullptr;
            if (held != nullptr) {
                frame.reset(ff::g_avutil->av_frame_alloc());
                if (frame && ff::g_avutil->av_frame_ref(frame.get(), held) < 0) frame.reset();
            }
            lock.lock();
            inFlight = -1;
            if (made == generation) {
                queue.push_back(QueuedFrame{target, std::move(frame)});
                delivered.notify_all();
            }
        }
        finished = true;
        delivered.notify_all();
    }
};

cVideoReader::cVideoReader() = default;

cVideoReader::~cVideoReader() {
    if (!m) return;
    {
        std::lock_guard lock(m->mutex);
        m->stop = true;
    }
    m->wake.notify_all();
    // The stop flag interrupts FFmpeg's waits; a read blocked in the host is left to end alone.
    std::unique_lock lock(m->mutex);
    m->delivered.wait_for(lock, kJoinWait, [&] { return m->finished; });
}

bool cVideoReader::Open(const std::string& hostPath, int timeoutMs) {
    m_error.clear();
    auto shared = std::make_shared<Shared>();
    std::thread([shared, hostPath] { shared->Run(hostPath); }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->delivered.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                    [&] { return shared->openDone; })) {
        shared->stop = true;
        m_error = "the file did not answer in time";
        return false;
    }
    if (!shared->opened) {
        m_error = shared->error;
        return false;
    }
    m_width = shared->width;
    m_height = shared->height;
    m_frameCount = shared->frameCount;
    m_rate = shared->rate;
    m_durationMs = shared->durationMs;
    m_audio = shared->audio;
    m_path = hostPath;
    lock.unlock();
    m = std::move(shared);
    m_converter = std::make_unique<cFrameConverter>();
    m->wake.notify_all();  // start filling the queue from the first frame
    return true;
}

cVideoReader::Fetch cVideoReader::FetchFrame(int n, int direction, uint8_t* pixels, int stride, int width,
                                             int height, int waitMs) {
    if (!m) return Fetch::kFailed;
    Shared& s = *m;
    std::unique_lock lock(s.mutex);
    n = std::clamp(n, 0, std::max(0, s.frameCount - 1));
    direction = direction < 0 ? -1 : 1;
    if (direction != s.direction) {
        s.direction = direction;
        s.Reposition(n);
    }
    // Frames the caller went past are of no use any more.
    auto dropPassed = [&] {
        while (!s.queue.empty() && (s.queue.front().index - n) * direction < 0) s.queue.pop_front();
    };
    dropPassed();
    const bool queued = !s.queue.empty() && s.queue.front().index == n;
    if (!queued) {
        // Unless the thread is about to deliver it, go there at once (a seek, or frames skipped
        // because the decoder fell behind).
        const bool coming =
            s.queue.empty() &&
            ((s.inFlight >= 0 && (n - s.inFlight) * direction >= 0 && (n - s.inFlight) * direction <= 1) ||
             (s.inFlight < 0 && s.want == n));
        if (!coming) s.Reposition(n);
        s.wake.notify_all();
        const bool arrived = s.delivered.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), [&] {
            dropPassed();  // the frame before it, delivered first
            return s.finished || (!s.queue.empty() && s.queue.front().index == n);
        });
        if (!arrived || s.queue.empty() || s.queue.front().index != n) return Fetch::kPending;
    }
    QueuedFrame taken = std::move(s.queue.front());
    s.queue.pop_front();
    s.want = n + direction;  // where the queue continues once it runs dry
    s.wake.notify_all();
    lock.unlock();
    // Converted here, straight into the caller's pixels (the frame is the decoder's reference).
    return m_converter->Convert(taken.frame.get(), pixels, stride, width, height) ? Fetch::kReady
                                                                                  : Fetch::kFailed;
}

std::unique_ptr<IDecoder> cVideoReader::OpenSoundtrack() const {
    if (!m || !m_audio) return nullptr;
    // The soundtrack is a second opening of the file, independent of the picture's decoder.
    return cVideoFile::OpenSoundtrackOf(m_path);
}

}  // namespace kestrel
