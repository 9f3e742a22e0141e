#include "startup/host_platform.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/headless/headless.h"
#include "platform/headless/headless_printing.h"
#include "platform/qt/qt_module.h"
#include "sound/clocked_output.h"
#ifdef KESTREL_WITH_SDL_AUDIO
#include "sound/sdl/sdl_audio_output.h"
#endif

// The Qt module's bytes, linked into the executable when Qt is built (qt_module_blob.S); weak,
// so that programs built without it (tests, a build without Qt) see null and stay headless.
extern "C" const unsigned char kestrel_qt_module_start[] __attribute__((weak));
extern "C" const unsigned char kestrel_qt_module_end[] __attribute__((weak));

namespace kestrel {
namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the module to an anonymous memory file (or, with `memoryFile` false, a temporary file
// removed at once) and opens it. Null on failure, with `error` set.
void* OpenModuleCopy(bool memoryFile, std::string& error) {
    const size_t size = static_cast<size_t>(kestrel_qt_module_end - kestrel_qt_module_start);
    std::string path;
    int fd = -1;
    if (memoryFile) {
        fd = memfd_create("kestrel-qt", MFD_CLOEXEC);
        path = "/proc/self/fd/" + std::to_string(fd);
    } else {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kestrel-qt-XXXXXX";
        fd = mkstemp(path.data());
    }
    if (fd < 0) {
        error = memoryFile ? "no memory file" : "no temporary file";
        return nullptr;
    }
    void* handle = nullptr;
    if (WriteAll(fd, kestrel_qt_module_start, size)) {
        handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) error = dlerror();
    } else {
        error = "the module could not be written";
    }
    close(fd);
    if (!memoryFile) unlink(path.c_str());
    return handle;
}

// Opens the module carried inside the executable, once per process. Null when there is no
// module or it cannot be opened; `failure` then says why.
QtModuleStart OpenQtModule(std::string& failure) {
    static QtModuleStart start = nullptr;
    static std::string reason;
    static bool tried = false;
    if (tried) {
        failure = reason;
        return start;
    }
    tried = true;
    if (kestrel_qt_module_start == nullptr || kestrel_qt_module_end == nullptr) {
        reason = "built without Qt; windows are kept in memory";
        failure = reason;
        return nullptr;
    }
    std::string error;
    void* handle = OpenModuleCopy(true, error);  // needs /proc
    if (handle == nullptr) handle = OpenModuleCopy(false, error);
    if (handle == nullptr) {
        reason = "the Qt back end could not be loaded (" + error + "); windows are kept in memory";
        failure = reason;
        return nullptr;
    }
    auto version = reinterpret_cast<int (*)()>(dlsym(handle, kQtModuleVersionSymbol));
    auto entry = reinterpret_cast<QtModuleStart>(dlsym(handle, kQtModuleStartSymbol));
    if (version == nullptr || entry == nullptr || version() != kQtModuleVersion) {
        reason = "the Qt back end does not match this runtime; windows are kept in memory";
        failure = reason;
        return nullptr;
    }
    // The module stays loaded for the life of the process: Qt cannot be unloaded.
    start = entry;
    return start;
}

}  // namespace

// Sound: into the WAV file when one is asked for (rendered at the clock's real speed), else the
// sound device; headless runs render by the clock and drop the sound (the sound manager's own
// output). The device is only opened when the first sound is made.
bool AttachAudioOutput(const HostOptions& options, Platform& platform, std::ostream& notes) {
    if (!options.audioOut.empty()) {
        auto file = std::make_unique<CClockedAudioOutput>(platform.clock.get(), CClockedAudioOutput::Sink::kFile);
        std::string error;
        if (!file->CreateFile(options.audioOut, error)) {
            notes << "kestrel: " << error << "\n";
            return false;
        }
        platform.audio = std::move(file);
        return true;
    }
#ifdef KESTREL_WITH_SDL_AUDIO
    if (!options.headless) platform.audio = MakeSdlAudioOutput();
#endif
    return true;
}

// Starting Qt runs code that uses the upper halves of the vector registers and leaves them
// dirty; until they are cleared, every switch between plain SSE code (the evaluator) and the C
// library's AVX routines (sin, memmove, malloc) pays a transition penalty.
void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

std::unique_ptr<HostPlatform> AssembleHostPlatform(const HostOptions& options, std::ostream& notes) {
    auto host = std::make_unique<HostPlatform>();
    host->platform = MakeHeadlessPlatform(false);
    // The window back end starts at the first need (a window, a screen question, a font, the
    // clipboard, an error's message box): a program that needs none of them never loads Qt.
    HostPlatform* self = host.get();
    const bool headless = options.headless;
    host->platform.startWindows = [self, headless, &notes](Platform& platform) {
        // Without Qt, documents still become PDF files.
        struct PrintingKept {
            Platform& p;
            ~PrintingKept() {
                if (!p.printing) p.printing = MakePdfPrinting();
            }
        } printing{platform};
        std::string failure;
        QtModuleStart start = OpenQtModule(failure);
        if (start == nullptr) {
            if (!headless || kestrel_qt_module_start != nullptr) notes << "kestrel: " << failure << "\n";
            return;
        }
        std::string note;
        start(headless, platform, self->session, note);
        ClearUpperVectorState();
        if (!note.empty()) notes << "kestrel: " << note << "\n";
    };
    if (!AttachAudioOutput(options, host->platform, notes)) return nullptr;
    return host;
}

}  // namespace kestrel
