// The video engine: opens a video file through FFmpeg (any container and codec it reads),
// answers its size, frame count and rate, decodes any frame into 32-bit pixels (forward play
// decodes on, other frames are reached by seeking to the key frame before them), and hands the
// soundtrack to the mixer as a decoder stream. Knows nothing of the language.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/decoder.h"

struct AVFrame;
struct SwsContext;

namespace kestrel {

// Converts decoded frames into 32-bit pixels (B, G, R, X in memory), scaled to the size asked
// for. One per thread that converts.
class cFrameConverter {
public:
    cFrameConverter() = default;
    ~cFrameConverter();
    cFrameConverter(const cFrameConverter&) = delete;
    cFrameConverter& operator=(const cFrameConverter&) = delete;
    // False for a frame of no usable format or size (a damaged stream); the pixels are then left
    // as they were.
    bool Convert(const AVFrame* frame, uint8_t* pixels, int stride, int width, int height);

private:
    SwsContext* m_scaler = nullptr;
};

class cVideoFile {
public:
    cVideoFile();
    ~cVideoFile();
    cVideoFile(const cVideoFile&) = delete;
    cVideoFile& operator=(const cVideoFile&) = delete;

    // Opens the file's first video stream; false with Error() set when the file cannot be
    // read, has no video or its codec is missing. While *abort is set (when given) every blocking
    // FFmpeg call of this file gives up at once, as after its time-out.
    bool Open(const std::string& hostPath, const std::atomic<bool>* abort = nullptr);
    const std::string& Error() const { return m_error; }

    int Width() const;
    int Height() const;
    int FrameCount() const;
    double FrameRate() const;
    int64_t DurationMs() const;
    bool HasAudio() const;

    // Decodes frame `n` (clamped to the stream) into 32-bit pixels (B, G, R, X in memory) of
    // Width() × Height() (or outWidth × outHeight, scaled, when given) with `stride` bytes
    // between rows. False when the frame cannot be decoded (the pixels are then left as they were).
    bool DecodeFrame(int n, uint8_t* pixels, int stride, int outWidth = 0, int outHeight = 0);
    // Decodes up to frame `n` as DecodeFrame does, without converting it: the frame is then held
    // by HeldFrame() until the next decoding. False when nothing could be decoded.
    bool DecodeTo(int n);
    const AVFrame* HeldFrame() const;
    // The frame DecodeFrame last delivered, or -1.
    int LastFrame() const;

    // The soundtrack as a decoder stream of its own (null without sound).
    std::unique_ptr<IDecoder> OpenSoundtrack() const;
    // The same for a file not opened here (null when it has no sound that can be decoded).
    static std::unique_ptr<IDecoder> OpenSoundtrackOf(const std::string& hostPath);

    // Every blocking FFmpeg call gives up after this many milliseconds (hostile input).
    static constexpr int kTimeoutMs = 5000;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_error;
    std::string m_path;
};

}  // namespace kestrel
