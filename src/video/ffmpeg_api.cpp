/*
 * Defines the five lazily loaded FFmpeg libraries and the one call that loads them. Each library
 * is looked up by a file name built from the header major version compiled in. For example, major
 * 60 of avformat gives "libavformat.so.60".
 */
#include "video/ffmpeg_api.h"

// The file names carry the major versions of the headers we were built with: another major
// version lays its structures out differently.
#define KESTREL_SONAME_(lib, major) "lib" #lib ".so." KESTREL_SONAME_STR_(major)
// This second level makes the version macro expand to its number before # turns it into text;
// stringizing directly would give the macro's name.
#define KESTREL_SONAME_STR_(x) #x

namespace kestrel::ff {

CLazyLibrary<FormatApi> g_avformat("FFmpeg's container library",
                                   {KESTREL_SONAME_(avformat, LIBAVFORMAT_VERSION_MAJOR)});
CLazyLibrary<CodecApi> g_avcodec("FFmpeg's codec library",
                                 {KESTREL_SONAME_(avcodec, LIBAVCODEC_VERSION_MAJOR)});
CLazyLibrary<UtilApi> g_avutil("FFmpeg's utility library",
                               {KESTREL_SONAME_(avutil, LIBAVUTIL_VERSION_MAJOR)});
CLazyLibrary<ScaleApi> g_swscale("FFmpeg's scaling library",
                                 {KESTREL_SONAME_(swscale, LIBSWSCALE_VERSION_MAJOR)});
CLazyLibrary<ResampleApi> g_swresample("FFmpeg's resampling library",
                                       {KESTREL_SONAME_(swresample, LIBSWRESAMPLE_VERSION_MAJOR)});

// The libraries load in the fixed order avutil, avcodec, avformat, swscale, swresample. Loading
// stops at the first one that fails, and that library's message goes into `error`.
bool Load(std::string& error) {
    if (!g_avutil.Load()) return error = g_avutil.Error(), false;
    if (!g_avcodec.Load()) return error = g_avcodec.Error(), false;
    if (!g_avformat.Load()) return error = g_avformat.Error(), false;
    if (!g_swscale.Load()) return error = g_swscale.Error(), false;
    if (!g_swresample.Load()) return error = g_swresample.Error(), false;
    return true;
}

}  // namespace kestrel::ff
