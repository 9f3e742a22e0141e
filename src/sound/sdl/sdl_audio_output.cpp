#include "sound/sdl/sdl_audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the SDL2 library is opened at the first use (platform/lazy_library.h).
#define SDLAUDIOAPI_FUNCTIONS(X) \
    X(SDL_AudioInit) \
    X(SDL_AudioQuit) \
    X(SDL_CloseAudioDevice) \
    X(SDL_GetAudioDeviceStatus) \
    X(SDL_GetCurrentAudioDriver) \
    X(SDL_GetError) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_QuitSubSystem) \
    X(SDL_SetHint)
KESTREL_LAZY_TABLE(SdlAudioApi, SDLAUDIOAPI_FUNCTIONS)
CLazyLibrary<SdlAudioApi> g_sdl("the SDL2 library", {"libSDL2-2.0.so.0"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// ALSA prints its failures to open a device on standard error; we say it once, in our words.
void QuietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(&QuietAlsaHandler);
    // The library stays loaded: SDL uses it from here on.
}

class CSdlAudioOutput final : public IAudioOutput {
public:
    explicit CSdlAudioOutput(uint32_t rate) : m_rate(rate) {}
    ~CSdlAudioOutput() override {
        Close();
        if (m_subsystem) g_sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        else if (m_driverOnly) g_sdl->SDL_AudioQuit();
    }

    bool Open(IAudioSource* source) override {
        m_source = source;
        if (!Start()) return false;
        return OpenDevice();
    }

    void Close() override {
        if (m_device != 0) g_sdl->SDL_CloseAudioDevice(m_device);
        m_device = 0;
        m_source = nullptr;
    }

    uint32_t Rate() const override { return m_rate; }
    const char* Name() const override {
        if (!m_subsystem && !m_driverOnly) return "none";  // no driver yet, perhaps no SDL
        const char* driver = g_sdl->SDL_GetCurrentAudioDriver();
        return driver != nullptr ? driver : "none";
    }
    bool PullsOnItsOwn() const override { return true; }

    void Pump() override {
        if (m_device == 0 || m_source == nullptr) return;
        // A device that went away (a USB headset pulled out) reports stopped: open the
        // system's default one again; the mixer and its voices are untouched.
        if (g_sdl->SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_STOPPED) return;
        g_sdl->SDL_CloseAudioDevice(m_device);
        m_device = 0;
        OpenDevice();
    }

private:
    static void Callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<CSdlAudioOutput*>(user);
        self->m_source->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
    }

    bool Start() {
        if (m_subsystem || m_driverOnly) return true;
        if (!g_sdl.Load()) {
            std::fprintf(stderr, "kestrel: %s; the program runs without sound\n", g_sdl.Error().c_str());
            return false;
        }
        g_sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QuietenAlsa();
        if (g_sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            m_subsystem = true;
            return true;
        }
        return UseDummy();
    }

    // No sound server or device: the dummy driver consumes the sound in real time.
    bool UseDummy() {
        if (m_subsystem) {
            g_sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_subsystem = false;
        }
        const std::string why = g_sdl->SDL_GetError();
        if (g_sdl->SDL_AudioInit("dummy") != 0) return false;
        m_driverOnly = true;
        m_dummy = true;
        std::fprintf(stderr, "kestrel: no sound device could be opened (%s); the program runs without sound\n",
                     why.empty() ? "no sound server" : why.c_str());
        return true;
    }

    bool OpenDevice() {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(m_rate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;  // about 12 ms at 44.1 kHz: Play is heard within a few blocks
        want.callback = &CSdlAudioOutput::Callback;
        want.userdata = this;
        m_device = g_sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0 && !m_dummy && UseDummy()) m_device = g_sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) return false;
        g_sdl->SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    uint32_t m_rate;
    IAudioSource* m_source = nullptr;
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    bool m_driverOnly = false;
    bool m_dummy = false;
};

}  // namespace

std::unique_ptr<IAudioOutput> MakeSdlAudioOutput(uint32_t rate) { return std::make_unique<CSdlAudioOutput>(rate); }

}  // namespace kestrel
