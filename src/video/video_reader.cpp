#include "video/video_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "video/video_file.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// How long the reader, when it goes, waits for its thread to end before leaving it behind.
constexpr auto kJoinWait = std::chrono::milliseconds(250);

struct QueuedFrame {
    int index = 0;
    bool ok = false;
    std::vector<uint8_t> pixels;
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
    int frameCount = 0;
    int width = 0;
    int height = 0;

    // The frame asked for last and the direction of play; the queue is filled from there.
    int want = 0;
    int direction = 1;
    int inFlight = -1;  // the frame the thread decodes now, or -1
    uint64_t generation = 0;
    std::deque<QueuedFrame> queue;
    std::vector<std::vector<uint8_t>> spare;

    // The next frame to decode, or -1 when the queue is full or the stream's end is reached.
    int NextTarget() const {
        if (static_cast<int>(queue.size()) >= kQueueLength) return -1;
        const int next = queue.empty() ? want : queue.back().index + direction;
        return next >= 0 && next < frameCount ? next : -1;
    }

    // Drops every queued frame and any in flight (their generation is then stale).
    void Reposition(int n) {
        for (QueuedFrame& f : queue) spare.push_back(std::move(f.pixels));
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
            const int w = width, h = height;
            std::vector<uint8_t> pixels;
            if (!spare.empty()) {
                pixels = std::move(spare.back());
                spare.pop_back();
            }
            inFlight = target;
            lock.unlock();
            pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            const bool decoded = video.DecodeFrame(target, pixels.data(), w * 4, w, h);
            lock.lock();
            inFlight = -1;
            if (made == generation) {
                queue.push_back(QueuedFrame{target, decoded, std::move(pixels)});
                delivered.notify_all();
            } else {
                spare.push_back(std::move(pixels));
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
    const cVideoFile& v = shared->video;
    m_width = shared->width;
    m_height = shared->height;
    m_frameCount = shared->frameCount;
    m_rate = v.FrameRate();
    m_durationMs = v.DurationMs();
    m_audio = v.HasAudio();
    m_path = hostPath;
    lock.unlock();
    m = std::move(shared);
    m->wake.notify_all();  // start filling the queue from the first frame
    return true;
}

void cVideoReader::SetOutputSize(int width, int height) {
    if (!m) return;
    std::lock_guard lock(m->mutex);
    if (width == m->width && height == m->height) return;
    m->width = width;
    m->height = height;
    m->spare.clear();
    m->Reposition(m->want);
    m->wake.notify_all();
}

cVideoReader::Fetch cVideoReader::FetchFrame(int n, int direction, uint8_t* pixels, int stride, int waitMs) {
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
    while (!s.queue.empty() && s.queue.front().index != n && (s.queue.front().index - n) * direction < 0) {
        s.spare.push_back(std::move(s.queue.front().pixels));
        s.queue.pop_front();
    }
    const bool queued = !s.queue.empty() && s.queue.front().index == n;
    if (!queued) {
        // Unless the thread is about to deliver it, go there at once (a seek, or frames skipped
        // because the decoder fell behind).
        const bool coming = s.queue.empty() && ((s.inFlight >= 0 && (n - s.inFlight) * direction >= 0 &&
                                                 (n - s.inFlight) * direction <= 1) ||
                                                (s.inFlight < 0 && s.want == n));
        if (!coming) s.Reposition(n);
        s.wake.notify_all();
        const bool arrived = s.delivered.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), [&] {
            return s.finished || (!s.queue.empty() && s.queue.front().index == n);
        });
        if (!arrived || s.queue.empty() || s.queue.front().index != n) return Fetch::kPending;
    }
    QueuedFrame frame = std::move(s.queue.front());
    s.queue.pop_front();
    s.want = n + direction;  // where the queue continues once it runs dry
    s.wake.notify_all();
    const int w = s.width, h = s.height;
    lock.unlock();
    Fetch result = Fetch::kFailed;
    if (frame.ok) {
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) std::memcpy(pixels + static_cast<size_t>(y) * stride, frame.pixels.data() + y * row, row);
        result = Fetch::kReady;
    }
    lock.lock();
    s.spare.push_back(std::move(frame.pixels));
    return result;
}

std::unique_ptr<IDecoder> cVideoReader::OpenSoundtrack() const {
    if (!m || !m_audio) return nullptr;
    // The soundtrack is a second opening of the file, independent of the picture's decoder.
    return cVideoFile::OpenSoundtrackOf(m_path);
}

}  // namespace kestrel
