/*
 * Decodes video files through the lazily bound FFmpeg libraries. Demuxed opens a container with a
 * decoder for one stream and pulls frames from it, guarded by a Deadline that FFmpeg polls through
 * its interrupt callback. cVideoFile keeps one Demuxed for the picture inside its Impl, maps frame
 * numbers to timestamps through the frame rate, seeks or decodes forward to reach a wanted frame,
 * and has cFrameConverter scale the held frame to BGR0 pixels. cSoundtrackDecoder opens the same
 * file a second time for its sound and resamples it to 16-bit stereo. Before a successful Open,
 * the getters return 0 or -1.
 */
#include "video/video_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "video/ffmpeg_api.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// Gives up a blocking read of FFmpeg once its deadline passed (a hostile or stuck file).
// A set abort flag gives up at once.
struct Deadline {
    // The deadline is re-armed before each blocking call, so each call gets its own kTimeoutMs
    // rather than sharing one budget.
    Clock::time_point until;
    const std::atomic<bool>* abort = nullptr;
    void Arm() { until = Clock::now() + std::chrono::milliseconds(cVideoFile::kTimeoutMs); }
    // FFmpeg calls this as its interrupt callback, and a non-zero return makes the blocking
    // operation give up. A relaxed load is enough because only the flag's own value is read.
    static int Check(void* self) {
        const auto* d = static_cast<Deadline*>(self);
        if (d->abort != nullptr && d->abort->load(std::memory_order_relaxed)) return 1;
        return Clock::now() > d->until ? 1 : 0;
    }
};

// An opened container with one decoder for one of its streams.
struct Demuxed {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    Deadline deadline;

    ~Demuxed() {  // also when the libraries never loaded: nothing was made then
        if (codec != nullptr) ff::g_avcodec->avcodec_free_context(&codec);
        if (format != nullptr) ff::g_avformat->avformat_close_input(&format);
    }

    // The callback is installed before avformat_open_input so that the open itself can be
    // interrupted. On any later failure, the contexts already made stay in the members and the
    // destructor frees them.
    bool Open(const std::string& path, AVMediaType type, std::string& error,
              const std::atomic<bool>* abort = nullptr) {
        deadline.abort = abort;
        format = ff::g_avformat->avformat_alloc_context();
        if (format == nullptr) {
            error = "out of memory";
            return false;
        }
        format->interrupt_callback = {&Deadline::Check, &deadline};
        deadline.Arm();
        if (ff::g_avformat->avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            format = nullptr;  // freed by the failed open
            error = "the file cannot be opened as a video";
            return false;
        }
        deadline.Arm();
        if (ff::g_avformat->avformat_find_stream_info(format, nullptr) < 0) {
            error = "the file's streams cannot be read";
            return false;
        }
        const AVCodec* decoder = nullptr;
        // FFmpeg picks the best stream of the type together with its decoder. A stream for which
        // no decoder is found counts as no stream.
        stream = ff::g_avformat->av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (stream < 0 || decoder == nullptr) {
            error = type == AVMEDIA_TYPE_VIDEO ? "the file has no video stream that can be decoded"
                                               : "the file has no sound that can be decoded";
            return false;
        }
        codec = ff::g_avcodec->avcodec_alloc_context3(decoder);
        if (codec == nullptr || ff::g_avcodec->avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        // Pictures are decoded with as many frame and slice threads as the machine has cores.
        codec->thread_count = type == AVMEDIA_TYPE_VIDEO ? 0 : 1;
        // Pictures may use both frame and slice threads; sound decodes on one thread, as set on
        // the line above.
        if (type == AVMEDIA_TYPE_VIDEO) codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (ff::g_avcodec->avcodec_open2(codec, decoder, nullptr) < 0) {
            error = "the video's codec cannot be opened";
            return false;
        }
        // Every other stream is marked to be discarded. Next still skips any packet that belongs
        // to another stream.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        return true;
    }

    // This is valid only after a successful Open, since `stream` is -1 before it.
    AVStream* Stream() const { return format->streams[stream]; }

    // The next decoded frame of the stream; false at its end or on an error.
    bool Next(AVFrame* frame, AVPacket* packet, bool& draining) {
        // Frames are pulled first, and packets are fed only when the decoder answers EAGAIN. At
        // the end of input a null packet is sent once to drain buffered frames, and the caller's
        // `draining` then stops further reads until the caller clears it. AVERROR_INVALIDDATA from
        // one packet is tolerated, so a damaged packet is skipped and does not end the stream.
        for (;;) {
            const int got = ff::g_avcodec->avcodec_receive_frame(codec, frame);
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN)) return false;  // the end, or a broken stream
            if (draining) return false;
            deadline.Arm();
            int read = ff::g_avformat->av_read_frame(format, packet);
            // Packets of other streams are dropped, and each read gets a fresh deadline.
            while (read >= 0 && packet->stream_index != stream) {
                ff::g_avcodec->av_packet_unref(packet);
                deadline.Arm();
                read = ff::g_avformat->av_read_frame(format, packet);
            }
            if (read < 0) {
                draining = true;
                ff::g_avcodec->avcodec_send_packet(codec, nullptr);
                continue;
            }
            const int sent = ff::g_avcodec->avcodec_send_packet(codec, packet);
            ff::g_avcodec->av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return false;
        }
    }

    // This seeks to the key frame at or before the timestamp, in the stream's time base. The
    // decoder is flushed even when the seek fails, so no frame from before the call comes out
    // afterwards.
    bool SeekTo(int64_t timestamp) {
        deadline.Arm();
        const int r = ff::g_avformat->av_seek_frame(format, stream, timestamp, AVSEEK_FLAG_BACKWARD);
        ff::g_avcodec->avcodec_flush_buffers(codec);
        return r >= 0;
    }
};

// FFmpeg's best-effort timestamp is preferred, with pts as the fallback. The result can still be
// AV_NOPTS_VALUE, which callers check.
int64_t FrameTimestamp(const AVFrame* f) {
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

}  // namespace

// Holds all state of an opened video. Its initializers call FFmpeg, so it is built only after
// ff::Load succeeded, as Open does. cVideoFile keeps an Impl only once Open has succeeded, so
// methods that reach it can rely on a valid stream and codec.
struct cVideoFile::Impl {
    Demuxed in;
    AVFrame* frame = ff::g_avutil->av_frame_alloc();     // the frame decoded last
    AVFrame* incoming = ff::g_avutil->av_frame_alloc();  // the decoder's output
    AVPacket* packet = ff::g_avcodec->av_packet_alloc();
    bool draining = false;
    double rate = 25;
    int frameCount = 0;
    int64_t startPts = 0;
    int64_t durationMs = 0;
    int decodedIndex = -1;  // the frame last decoded from the stream (the decoder's position)
    // This is the frame number DecodeTo last delivered, as LastFrame reports it; it is -1 until
    // the first call.
    int lastDelivered = -1;
    bool audio = false;

    ~Impl() {
        ff::g_avcodec->av_packet_free(&packet);
        ff::g_avutil->av_frame_free(&incoming);
        ff::g_avutil->av_frame_free(&frame);
    }

    // A timestamp becomes a frame number as seconds from startPts times the rate, rounded to
    // nearest. For example, with time base 1/90000 and 25 fps, 36000 ticks give 0.4 s × 25 = frame
    // 10.
    int IndexOf(int64_t pts) const {
        const AVRational tb = in.Stream()->time_base;
        const double seconds = static_cast<double>(pts - startPts) * tb.num / tb.den;
        return static_cast<int>(std::floor(seconds * rate + 0.5));
    }
    // This is the inverse of IndexOf: frame 10 at 25 fps and time base 1/90000 gives 10 / 25 ×
    // 90000 = 36000 ticks after startPts.
    int64_t PtsOf(int index) const {
        const AVRational tb = in.Stream()->time_base;
        return startPts + static_cast<int64_t>(std::llround(index / rate * tb.den / tb.num));
    }

    // Decodes the next frame into `frame`; a failure (the end included) leaves the frame held
    // before, as the decoder empties the frame it is given first.
    bool DecodeNext() {
        if (!in.Next(incoming, packet, draining)) return false;
        ff::g_avutil->av_frame_unref(frame);
        ff::g_avutil->av_frame_move_ref(frame, incoming);
        const int64_t pts = FrameTimestamp(frame);
        // A frame without a timestamp is counted as the one after the previous frame. Otherwise
        // the number comes from the timestamp, so a gap or a seek sets it directly.
        decodedIndex = pts == AV_NOPTS_VALUE ? decodedIndex + 1 : IndexOf(pts);
        return true;
    }

    cFrameConverter converter;
};

cFrameConverter::~cFrameConverter() {
    if (m_scaler != nullptr) ff::g_swscale->sws_freeContext(m_scaler);
}

// The scaler is reused across calls: sws_getCachedContext keeps it while the source size, format
// and target size stay the same, and replaces it otherwise. The output is one packed BGR0 plane
// with four bytes per pixel, written `height` rows apart by `stride`.
bool cFrameConverter::Convert(const AVFrame* frame, uint8_t* pixels, int stride, int width, int height) {
    // A damaged stream can deliver frames of no usable format or size: refused, not scaled.
    if (frame == nullptr) return false;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // Sizes above 16384 in either direction, and formats swscale cannot read, are refused the same
    // way as damaged frames.
    if (frame->format < 0 || frame->width <= 0 || frame->height <= 0 || frame->width > 16384 ||
        frame->height > 16384 || frame->data[0] == nullptr || ff::g_swscale->sws_isSupportedInput(format) <= 0 || width <= 0 ||
        height <= 0)
        return false;
    m_scaler = ff::g_swscale->sws_getCachedContext(m_scaler, frame->width, frame->height, format, width, height, AV_PIX_FMT_BGR0,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    ff::g_swscale->sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return true;
}

cVideoFile::cVideoFile() = default;
cVideoFile::~cVideoFile() = default;

// Any earlier video is dropped first. The new Impl stays local until every step has passed, so a
// failed Open leaves the object closed with m_error set.
bool cVideoFile::Open(const std::string& hostPath, const std::atomic<bool>* abort) {
    m.reset();
    m_error.clear();
    if (!ff::Load(m_error)) return false;
    // FFmpeg's own log is silenced, and the reason for a failure reaches the caller only through
    // m_error.
    ff::g_avutil->av_log_set_level(AV_LOG_QUIET);
    auto impl = std::make_unique<Impl>();
    if (impl->frame == nullptr || impl->incoming == nullptr || impl->packet == nullptr) {
        m_error = "out of memory";
        return false;
    }
    if (!impl->in.Open(hostPath, AVMEDIA_TYPE_VIDEO, m_error, abort)) return false;
    AVCodecContext* c = impl->in.codec;
    if (c->width <= 0 || c->height <= 0 || c->width > 16384 || c->height > 16384) {
        m_error = "the video has no usable picture size";
        return false;
    }
    AVStream* s = impl->in.Stream();
    // The frame rate is the average rate when it is known, else the stream's base rate, else 25. A
    // rate outside 0.1 to 1000 is also replaced by 25.
    AVRational r = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    impl->rate = r.num > 0 && r.den > 0 ? av_q2d(r) : 25.0;
    if (!(impl->rate > 0.1 && impl->rate < 1000)) impl->rate = 25.0;
    impl->startPts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    double seconds = 0;
    // The stream's own duration is preferred. The container's duration, counted in AV_TIME_BASE
    // units, is the fallback.
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
    else if (impl->in.format->duration > 0) seconds = static_cast<double>(impl->in.format->duration) / AV_TIME_BASE;
    // The stream's frame count is used when given; otherwise it is the duration times the rate,
    // rounded, e.g. 10 s at 25 fps gives 250. The result is clamped to 0…2^30 to fit an int.
    int64_t frames = s->nb_frames > 0 ? s->nb_frames : static_cast<int64_t>(std::llround(seconds * impl->rate));
    impl->frameCount = static_cast<int>(std::clamp<int64_t>(frames, 0, 1 << 30));
    // The first frame must decode: a file that opens but holds no picture is refused here.
    if (!impl->DecodeNext()) {
        m_error = "the video's first frame cannot be decoded";
        return false;
    }
    // The first decoded frame's timestamp becomes frame 0, so a stream whose first picture comes
    // after start_time still numbers its frames from zero.
    impl->startPts = FrameTimestamp(impl->frame) != AV_NOPTS_VALUE ? FrameTimestamp(impl->frame) : impl->startPts;
    impl->decodedIndex = 0;
    // The count is at least 1, since a picture was decoded. The duration follows from the count,
    // e.g. 250 frames at 25 fps gives 10000 ms.
    if (impl->frameCount < 1) impl->frameCount = 1;
    impl->durationMs = static_cast<int64_t>(std::llround(impl->frameCount * 1000.0 / impl->rate));
    // Only whether a sound stream exists is recorded; OpenSoundtrack opens it separately.
    impl->audio = ff::g_avformat->av_find_best_stream(impl->in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    m = std::move(impl);
    m_path = hostPath;
    return true;
}

int cVideoFile::Width() const { return m ? m->in.codec->width : 0; }
int cVideoFile::Height() const { return m ? m->in.codec->height : 0; }
int cVideoFile::FrameCount() const { return m ? m->frameCount : 0; }
double cVideoFile::FrameRate() const { return m ? m->rate : 0; }
int64_t cVideoFile::DurationMs() const { return m ? m->durationMs : 0; }
bool cVideoFile::HasAudio() const { return m && m->audio; }
int cVideoFile::LastFrame() const { return m ? m->lastDelivered : -1; }

// n is clamped to 0…frameCount−1, so an out-of-range request delivers the first or last frame. The
// call fails only when nothing is open, both seeks fail, or no frame decodes after a seek.
bool cVideoFile::DecodeTo(int n) {
    if (!m) return false;
    Impl& v = *m;
    n = std::clamp(n, 0, v.frameCount - 1);
    // Behind the decoder, or far ahead of it: seek to the key frame before the wanted one.
    if (n < v.decodedIndex || n > v.decodedIndex + 2 * std::max(12, static_cast<int>(v.rate))) {
        v.draining = false;
        if (!v.in.SeekTo(v.PtsOf(n))) {
            // Containers without an index: start again from the beginning.
            if (!v.in.SeekTo(v.startPts) && ff::g_avformat->av_seek_frame(v.in.format, -1, 0, AVSEEK_FLAG_BYTE) < 0) return false;
            ff::g_avcodec->avcodec_flush_buffers(v.in.codec);
        }
        // The index is reset so that the first frame after the seek is numbered from its
        // timestamp, or as 0 if it has none.
        v.decodedIndex = -1;
        if (!v.DecodeNext()) return false;
        if (v.decodedIndex > n) {
            // The seek landed past the frame: go back to the start of the stream.
            v.in.SeekTo(v.startPts);
            v.draining = false;
            v.decodedIndex = -1;
            if (!v.DecodeNext()) return false;
        }
    }
    // This decodes forward until the wanted number is reached. A frame whose timestamp jumps past
    // n also ends the loop, and that later frame is the one held.
    while (v.decodedIndex < n) {
        if (!v.DecodeNext()) break;  // past the real end: the last decoded frame stands
    }
    // lastDelivered records n even when the stream ended earlier and a lower frame stands in for
    // it.
    v.lastDelivered = n;
    return true;
}

// Returns null when nothing is open or the held frame carries no picture data.
const AVFrame* cVideoFile::HeldFrame() const { return m && m->frame->data[0] != nullptr ? m->frame : nullptr; }

// A width or height of 0 or less means the video's own size in that direction.
bool cVideoFile::DecodeFrame(int n, uint8_t* pixels, int stride, int outWidth, int outHeight) {
    if (!DecodeTo(n)) return false;
    Impl& v = *m;
    return v.converter.Convert(v.frame, pixels, stride, outWidth > 0 ? outWidth : v.in.codec->width,
                               outHeight > 0 ? outHeight : v.in.codec->height);
}

namespace {

// The soundtrack: the file opened a second time for its sound stream, resampled to 16-bit
// stereo at the stream's own rate.
class cSoundtrackDecoder final : public IDecoder {
public:
    // This is a second, independent Demuxed on the same path, with no abort flag, so reading sound
    // never moves the picture decoder.
    bool Open(const std::string& path) {
        std::string error;
        if (!ff::Load(error) || !m_in.Open(path, AVMEDIA_TYPE_AUDIO, error)) return false;
        m_frame = ff::g_avutil->av_frame_alloc();
        m_packet = ff::g_avcodec->av_packet_alloc();
        if (m_frame == nullptr || m_packet == nullptr) return false;
        const int rate = m_in.codec->sample_rate;
        // Sample rates outside 1000 to 384000 are refused before the resampler is built.
        if (rate < 1000 || rate > 384000) return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // The resampler converts only the channel layout and sample format; the input and output
        // rates are the same.
        if (ff::g_swresample->swr_alloc_set_opts2(&m_resampler, &stereo, AV_SAMPLE_FMT_S16, rate, &m_in.codec->ch_layout,
                                m_in.codec->sample_fmt, rate, 0, nullptr) < 0 ||
            ff::g_swresample->swr_init(m_resampler) < 0)
            return false;
        m_format.channels = 2;
        m_format.samplesPerSecond = static_cast<uint32_t>(rate);
        m_format.bitsPerSample = 16;
        m_format.blockAlign = 4;
        m_format.avgBytesPerSecond = m_format.samplesPerSecond * 4;
        AVStream* s = m_in.Stream();
        // The total is in sample frames, e.g. 3 s at 48000 Hz gives 144000. It stays -1 when
        // neither the stream nor the container gives a duration.
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            m_total = static_cast<int64_t>(static_cast<double>(s->duration) * av_q2d(s->time_base) * rate);
        else if (m_in.format->duration > 0)
            m_total = m_in.format->duration * rate / AV_TIME_BASE;
        return true;
    }
    ~cSoundtrackDecoder() override {  // also when the libraries never loaded
        if (m_resampler != nullptr) ff::g_swresample->swr_free(&m_resampler);
        if (m_packet != nullptr) ff::g_avcodec->av_packet_free(&m_packet);
        if (m_frame != nullptr) ff::g_avutil->av_frame_free(&m_frame);
    }

    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return 2; }
    uint32_t OutputRate() const override { return m_format.samplesPerSecond; }
    int64_t TotalFrames() const override { return m_total; }

    // Leftover converted samples in m_pending are copied first, and then frames are decoded and
    // converted one at a time. m_pending holds interleaved int16 values, two per frame, and
    // m_pendingAt counts the values already handed out, so take × 4 bytes are copied per step.
    // Fewer frames than asked come back only when the stream ended, with `ended` set.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        uint32_t done = 0;
        while (done < frames) {
            if (m_pending.size() > m_pendingAt) {
                const size_t take = std::min<size_t>((m_pending.size() - m_pendingAt) / 2, frames - done);
                std::memcpy(out + done * 2, m_pending.data() + m_pendingAt, take * 4);
                m_pendingAt += take * 2;
                done += static_cast<uint32_t>(take);
                continue;
            }
            m_pending.clear();
            m_pendingAt = 0;
            if (!m_in.Next(m_frame, m_packet, m_draining)) {
                ended = true;
                break;
            }
            // room is swr_get_out_samples' bound for this frame. The buffer is then cut to the
            // samples actually produced, and a frame that yields none moves on to the next.
            const int room = ff::g_swresample->swr_get_out_samples(m_resampler, m_frame->nb_samples);
            if (room <= 0) continue;
            m_pending.resize(static_cast<size_t>(room) * 2);
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(m_pending.data())};
            const int got = ff::g_swresample->swr_convert(m_resampler, dst, room, const_cast<const uint8_t**>(m_frame->extended_data),
                                        m_frame->nb_samples);
            m_pending.resize(got > 0 ? static_cast<size_t>(got) * 2 : 0);
        }
        return done;
    }

    // A sample frame number becomes ticks of the stream's time base after start_time, e.g. frame
    // 48000 at 48000 Hz with time base 1/1000 gives 1000. Buffered samples and the drain state are
    // dropped before the seek.
    bool Seek(uint64_t frame) override {
        const AVRational tb = m_in.Stream()->time_base;
        const int64_t ts = static_cast<int64_t>(static_cast<double>(frame) / m_format.samplesPerSecond * tb.den / tb.num);
        const int64_t start = m_in.Stream()->start_time != AV_NOPTS_VALUE ? m_in.Stream()->start_time : 0;
        m_pending.clear();
        m_pendingAt = 0;
        m_draining = false;
        return m_in.SeekTo(start + ts);
    }

private:
    Demuxed m_in;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwrContext* m_resampler = nullptr;
    WaveFormat m_format;
    int64_t m_total = -1;
    bool m_draining = false;
    std::vector<int16_t> m_pending;
    size_t m_pendingAt = 0;
};

}  // namespace

// Returns null when nothing is open or the file had no sound stream. Each call opens a new decoder
// on the same path.
std::unique_ptr<IDecoder> cVideoFile::OpenSoundtrack() const {
    if (!m || !m->audio) return nullptr;
    return OpenSoundtrackOf(m_path);
}

// This needs only a path, and returns null when the file cannot be opened for its sound.
std::unique_ptr<IDecoder> cVideoFile::OpenSoundtrackOf(const std::string& hostPath) {
    auto d = std::make_unique<cSoundtrackDecoder>();
    if (!d->Open(hostPath)) return nullptr;
    return d;
}

}  // namespace kestrel
