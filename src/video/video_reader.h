// cVideoReader: a video file decoded on a thread of its own. The thread opens the file, then
// keeps a small queue of decoded frames filled ahead of the frame last asked for, in the direction
// of play; the caller takes the frame it wants from the queue (waiting for it no longer than it
// says) and converts it straight into its own pixels. A slow decoder therefore costs dropped
// frames, never a stalled caller, and a decoder stuck in a read that blocks is abandoned when the
// reader goes: its thread ends on its own once the read returns, and nothing waits for it. Knows
// nothing of the language.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "sound/decoder.h"

namespace kestrel {

class cFrameConverter;

class cVideoReader {
  public:
    cVideoReader();
    ~cVideoReader();
    cVideoReader(const cVideoReader&) = delete;
    cVideoReader& operator=(const cVideoReader&) = delete;

    // Opens the file on the decoder thread and waits at most timeoutMs for the answer; false with
    // Error() set when it cannot be read (or did not answer in time).
    bool Open(const std::string& hostPath, int timeoutMs = kOpenTimeoutMs);
    const std::string& Error() const { return m_error; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameCount() const { return m_frameCount; }
    double FrameRate() const { return m_rate; }
    int64_t DurationMs() const { return m_durationMs; }
    bool HasAudio() const { return m_audio; }

    enum class Fetch { kReady, kPending, kFailed };
    // Frame `n` (clamped to the stream) into `pixels`: 32-bit, B, G, R, X in memory, width ×
    // height (the frame is scaled to that size), `stride` bytes between rows. `direction` (+1 or
    // -1) is where the frames after it lie: the queue is filled that way. Waits at most waitMs for
    // the frame: kPending when it is not there by then (ask again later), kFailed when it cannot
    // be decoded (the pixels are left as they were).
    Fetch FetchFrame(int n, int direction, uint8_t* pixels, int stride, int width, int height, int waitMs);

    // The soundtrack as a decoder stream of its own (null without sound).
    std::unique_ptr<IDecoder> OpenSoundtrack() const;

    // Frames decoded ahead of the one asked for: as many as fit in kQueueBytes (counting 12 bits
    // a pixel, as decoders deliver them), at least 2 and at most kQueueLength.
    static constexpr int kQueueLength = 8;
    static constexpr int64_t kQueueBytes = 32 << 20;
    static constexpr int kOpenTimeoutMs = 5000;

  private:
    struct Shared;
    std::shared_ptr<Shared> m;
    std::unique_ptr<cFrameConverter> m_converter;
    std::string m_error;
    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
    double m_rate = 25;
    int64_t m_durationMs = 0;
    bool m_audio = false;
};

}  // namespace kestrel
