// Tracker modules (MOD, S3M, XM, IT and the rest libopenmpt knows) rendered at the mixer's rate.
#include <libopenmpt/libopenmpt.h>

#include <cmath>

#include "sound/engines.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the libopenmpt library is opened at the first use (platform/lazy_library.h).
#define OPENMPTAPI_FUNCTIONS(X) \
    X(openmpt_error_func_ignore) \
    X(openmpt_free_string) \
    X(openmpt_get_library_version) \
    X(openmpt_module_create_from_memory2) \
    X(openmpt_module_destroy) \
    X(openmpt_module_get_duration_seconds) \
    X(openmpt_module_read_interleaved_stereo) \
    X(openmpt_module_set_position_seconds) \
    X(openmpt_log_func_silent)
// Builds the OpenmptApi table over the listed functions; each call below reaches them through
// g_openmpt->.
KESTREL_LAZY_TABLE(OpenmptApi, OPENMPTAPI_FUNCTIONS)
CLazyLibrary<OpenmptApi> g_openmpt("the libopenmpt library", {"libopenmpt.so.0"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Adapts one openmpt module to IDecoder as two channels of 16-bit samples at the rate given when
// it was opened; destroying the decoder destroys the module.
class CModuleDecoder final : public IDecoder {
public:
    CModuleDecoder(openmpt_module* module, uint32_t rate) : m_module(module), m_rate(rate) {
        m_format = WaveFormat{1, 2, rate, rate * 4, 4, 16};
        const double seconds = g_openmpt->openmpt_module_get_duration_seconds(m_module);
        // Lengths that are not positive or reach a day count as unknown (-1), which makes the
        // mixer stream; 90.5 s at 48000 Hz gives 4344000 frames.
        m_total = seconds > 0 && seconds < 86400 ? static_cast<int64_t>(seconds * rate) : -1;
    }
    ~CModuleDecoder() override { g_openmpt->openmpt_module_destroy(m_module); }

    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return 2; }
    uint32_t OutputRate() const override { return m_rate; }
    int64_t TotalFrames() const override { return m_total; }

    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        const size_t n = g_openmpt->openmpt_module_read_interleaved_stereo(m_module, static_cast<int32_t>(m_rate), frames, out);
        // The library returns the frames it rendered, and fewer than asked means the song has
        // ended.
        ended = n < frames;
        return static_cast<uint32_t>(n);
    }
    bool Seek(uint64_t frame) override {
        // Frames become seconds at the output rate, so 24000 frames at 48000 Hz is 0.5 s; success
        // is reported whatever the library did.
        g_openmpt->openmpt_module_set_position_seconds(m_module, static_cast<double>(frame) / m_rate);
        return true;
    }

private:
    openmpt_module* m_module;
    uint32_t m_rate;
    WaveFormat m_format;
    int64_t m_total;
};

}  // namespace

std::unique_ptr<IDecoder> OpenModuleDecoder(const std::vector<uint8_t>& bytes, uint32_t rate) {
    // Empty input, or a library that cannot be loaded, gives no decoder.
    if (bytes.empty() || !g_openmpt.Load()) return nullptr;
    int error = 0;
    const char* message = nullptr;
    openmpt_module* module = g_openmpt->openmpt_module_create_from_memory2(bytes.data(), bytes.size(), g_openmpt->openmpt_log_func_silent,
                                                                nullptr, g_openmpt->openmpt_error_func_ignore, nullptr, &error,
                                                                &message, nullptr);
    // Any error text the library hands back is freed, whether or not the module opened.
    if (message != nullptr) g_openmpt->openmpt_free_string(message);
    if (module == nullptr) return nullptr;
    // On success the decoder owns the module.
    return std::make_unique<CModuleDecoder>(module, rate);
}

// Loads the library on demand and also requires it to report a nonzero version.
bool ModulesAvailable() { return g_openmpt.Load() && g_openmpt->openmpt_get_library_version() != 0; }

}  // namespace kestrel
