// The FFmpeg functions the video engine calls, bound when the first video is opened. The
// executable does not link FFmpeg: its libraries and their own dependencies (well over a hundred
// shared objects) would otherwise be mapped at every start, by programs that never play a video.
#pragma once
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/lazy_library.h"

#define KESTREL_AVFORMAT_FUNCTIONS(X)                                                   \
    X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(avformat_alloc_context) \
    X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input)
#define KESTREL_AVCODEC_FUNCTIONS(X)                                                         \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3)       \
    X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2)                       \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)
#define KESTREL_AVUTIL_FUNCTIONS(X)                                                      \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_move_ref) X(av_frame_ref) X(av_frame_unref) \
    X(av_log_set_level)
#define KESTREL_SWSCALE_FUNCTIONS(X) \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_isSupportedInput) X(sws_scale)
#define KESTREL_SWRESAMPLE_FUNCTIONS(X) \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)

namespace kestrel::ff {

KESTREL_LAZY_TABLE(FormatApi, KESTREL_AVFORMAT_FUNCTIONS)
KESTREL_LAZY_TABLE(CodecApi, KESTREL_AVCODEC_FUNCTIONS)
KESTREL_LAZY_TABLE(UtilApi, KESTREL_AVUTIL_FUNCTIONS)
KESTREL_LAZY_TABLE(ScaleApi, KESTREL_SWSCALE_FUNCTIONS)
KESTREL_LAZY_TABLE(ResampleApi, KESTREL_SWRESAMPLE_FUNCTIONS)

extern CLazyLibrary<FormatApi> g_avformat;
extern CLazyLibrary<CodecApi> g_avcodec;
extern CLazyLibrary<UtilApi> g_avutil;
extern CLazyLibrary<ScaleApi> g_swscale;
extern CLazyLibrary<ResampleApi> g_swresample;

// Opens the five libraries (once); false with the reason in words when one is missing. Every
// other function of the engine may be called only after this returned true.
bool Load(std::string& error);

}  // namespace kestrel::ff
