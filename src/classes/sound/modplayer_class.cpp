// MODPlayer: a tracker module (MOD, S3M, XM, IT, ...) played through libopenmpt into the
// interpreter's mixer. Positions and the maximum position are in milliseconds; the duration in
// seconds.
#include <memory>
#include <string>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/sound/sound_manager.h"
#include "classes/sound/sound_support.h"
#include "sound/engines.h"

namespace kestrel {

// kModSplit comes after the last member and is passed to the class definition.
enum ModMember : uint32_t {
    kLoadModule = 1, kPlay, kStop, kPause, kResume, kIsPlaying, kIsPaused, kGetMaxPosition, kGetPosition, kGetDuration,
    kModSplit,
};

// The first entry names the class under its class code. The rest pair member numbers with script
// names.
constexpr MemberEntry kModTable[] = {
    {kClassMODPlayerCode, "MODPlayer", 0, 0},
    {kLoadModule, "LoadModule", 0, 0},
    {kPlay, "Play", 0, 0},
    {kStop, "Stop", 0, 0},
    {kPause, "Pause", 0, 0},
    {kResume, "Resume", 0, 0},
    {kIsPlaying, "IsPlaying", 0, 0},
    {kIsPaused, "IsPaused", 0, 0},
    {kGetMaxPosition, "GetMaxPosition", 0, 0},
    {kGetPosition, "GetPosition", 0, 0},
    {kGetDuration, "GetDuration", 0, 0},
};

namespace {

// 64 << 20 is 67,108,864 bytes, the limit handed to ReadAllBytes.
constexpr size_t kLargestModule = 64u << 20;

// Keeps the module bytes after a load and builds a new decoder and voice from them on each Play,
// so one load can be played many times. The paused state is tracked in m_paused, not asked of the
// voice.
class CIMODPlayer final : public CIBaseClassImpl {
public:
    CIMODPlayer(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override {
        CInterpretor& x = *m_interpreter;
        // Raises kErrModulePlayer before anything else when module playback is not available.
        if (!ModulesAvailable()) Raise(kErrModulePlayer);
        // Load's result is not checked here, so construction goes on with no module if it fails.
        if (x.ArgCount() >= 1 && !x.ArgIsDefault(0)) Load(x.ArgText(0));
        Register();
    }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kLoadModule: ResultInt(x, Load(x.ArgCount() >= 1 ? x.ArgText(0) : "") ? 1 : 0); return;
            case kPlay: {
                // Play always drops the old voice, so it starts from the beginning instead of
                // resuming. If a given argument fails to load, Load has already cleared the kept
                // module and Play returns 0.
                m_voice.reset();
                m_paused = false;
                if (x.ArgCount() >= 1 && !x.ArgIsDefault(0)) Load(x.ArgText(0));
                int32_t result = 0;
                if (!m_module.empty()) {
                    CSoundManager& manager = CSoundManager::Of(x);
                    // This decoder runs at the mixer's rate, unlike the one Load uses for its
                    // test.
                    m_voice = manager.CreateVoice(OpenModuleDecoder(m_module, manager.Rate()), false);
                    if (m_voice) {
                        m_voice->Play();
                        result = 1;
                    }
                }
                ResultInt(x, result);
                return;
            }
            case kStop:
                if (m_voice) m_voice->Stop(true);
                m_paused = false;
                return;
            case kPause:
                // Pause keeps the voice, calling Stop(false), while Stop passes true. Resume later
                // calls Play on that same voice.
                if (m_voice) m_voice->Stop(false);
                m_paused = true;
                return;
            case kResume:
                // Acts only after Pause, and clears the flag either way.
                if (m_paused && m_voice) m_voice->Play();
                m_paused = false;
                return;
            case kIsPlaying: ResultInt(x, m_voice && m_voice->IsPlaying() ? 1 : 0); return;
            case kIsPaused: ResultInt(x, m_paused ? 1 : 0); return;
            case kGetMaxPosition: ResultInt(x, m_voice ? static_cast<int32_t>(m_voice->DurationMs()) : 0); return;
            case kGetPosition: ResultInt(x, m_voice ? static_cast<int32_t>(m_voice->PositionMs()) : 0); return;
            case kGetDuration:
                // Rounded to the nearest second, so 90500 ms gives 91 and 90499 gives 90.
                ResultInt(x, m_voice ? static_cast<int32_t>((m_voice->DurationMs() + 500) / 1000) : 0);
                return;
            default: return;
        }
    }

private:
    // Reads the module and checks that it plays; on failure the kept name becomes empty.
    bool Load(const char* name) {
        // Both the module and the name are cleared before reading. Any failure therefore leaves
        // nothing loaded, even when an earlier module was.
        m_name.clear();
        m_module.clear();
        CFileStream file;
        std::vector<uint8_t> bytes;
        if (name == nullptr || file.Open(name) != kOk || !ReadAllBytes(file, bytes, kLargestModule)) return false;
        // The bytes are test-opened at 44100 so that data the decoder rejects is never kept.
        if (!OpenModuleDecoder(bytes, 44100)) return false;
        m_module = std::move(bytes);
        m_name = name;
        return true;
    }

    std::string m_name;
    std::vector<uint8_t> m_module;
    std::unique_ptr<CVoice> m_voice;
    bool m_paused = false;
};

}  // namespace

// Ties the class code to its member table and kModSplit, with no constants. The lambda allocates a
// CIMODPlayer.
extern const ClassDefinition kMODPlayerClass = {
    kClassMODPlayerCode, kModTable, std::size(kModTable), kModSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIMODPlayer(x, d); },
};

}  // namespace kestrel
