// MIDI through FluidSynth. Loading a soundfont takes long enough to stall a frame, so it is
// loaded once per process on a thread of its own; a piece asked for before that waits without
// blocking anyone (its decoder delivers nothing yet).
#include <fluidsynth.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sound/engines.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the FluidSynth library is opened at the first use (platform/lazy_library.h).
#define FLUIDAPI_FUNCTIONS(X) \
    X(delete_fluid_player) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_player_add_mem) \
    X(fluid_player_get_current_tick) \
    X(fluid_player_get_status) \
    X(fluid_player_get_total_ticks) \
    X(fluid_player_play) \
    X(fluid_player_stop) \
    X(fluid_set_log_function) \
    X(fluid_settings_setint) \
    X(fluid_settings_setnum) \
    X(fluid_settings_setstr) \
    X(fluid_synth_all_sounds_off) \
    X(fluid_synth_sfload) \
    X(fluid_synth_system_reset) \
    X(fluid_synth_write_s16) \
    X(new_fluid_player) \
    X(new_fluid_settings) \
    X(new_fluid_synth)
// Each name above becomes a function reached through g_fluid->. The loader thread calls
// g_fluid.Load(), and decoders call into the library only after Ready, which needs that load to
// succeed.
KESTREL_LAZY_TABLE(FluidApi, FLUIDAPI_FUNCTIONS)
CLazyLibrary<FluidApi> g_fluid("the FluidSynth library", {"libfluidsynth.so.3"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Decoders always deliver at this rate. The rate passed to OpenMidiDecoder only goes into the
// reported format.
constexpr uint32_t kSynthRate = 44100;

// One synthesizer per process. The loader thread creates it and publishes it with a release store
// to m_ready, and readers check Ready with an acquire load before touching it.
class CMidiSynth {
public:
    // A function-local static, so the first call constructs it once even when threads race.
    static CMidiSynth& Instance() {
        static CMidiSynth synth;
        return synth;
    }
    // Joins the loader first, so the synthesizer is not freed while it is still being built.
    ~CMidiSynth() {
        if (m_loader.joinable()) m_loader.join();
        if (m_synth != nullptr) g_fluid->delete_fluid_synth(m_synth);
        if (m_settings != nullptr) g_fluid->delete_fluid_settings(m_settings);
    }
    // Only the first call starts the loader thread.
    void Preload() {
        std::call_once(m_once, [this] { m_loader = std::thread([this] { LoadOrFail(); }); });
    }
    bool Ready() const { return m_ready.load(std::memory_order_acquire); }
    fluid_synth_t* Synth() const { return m_synth; }
    fluid_settings_t* Settings() const { return m_settings; }
    std::mutex& Lock() { return m_lock; }

private:
    // Every early return leaves m_ready false, which LoadOrFail turns into m_failed.
    void Load() {
        if (!g_fluid.Load()) return;
        // Null log functions silence FluidSynth's messages at every level.
        g_fluid->fluid_set_log_function(FLUID_PANIC, nullptr, nullptr);
        g_fluid->fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        g_fluid->fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        g_fluid->fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        g_fluid->fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        m_settings = g_fluid->new_fluid_settings();
        if (m_settings == nullptr) return;
        g_fluid->fluid_settings_setnum(m_settings, "synth.sample-rate", kSynthRate);
        g_fluid->fluid_settings_setnum(m_settings, "synth.gain", 0.6);
        // Player timing then follows the samples rendered through fluid_synth_write_s16, not wall
        // time.
        g_fluid->fluid_settings_setstr(m_settings, "player.timing-source", "sample");
        g_fluid->fluid_settings_setint(m_settings, "synth.threadsafe-api", 1);
        fluid_synth_t* synth = g_fluid->new_fluid_synth(m_settings);
        if (synth == nullptr) return;
        const std::string font = MidiSoundfontPath();
        // An empty path, when no soundfont was found, fails just like a soundfont that does not
        // load. The settings are kept until the destructor.
        if (font.empty() || g_fluid->fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
            g_fluid->delete_fluid_synth(synth);
            return;
        }
        // Set before the release store, so any thread that sees Ready also sees the synthesizer.
        m_synth = synth;
        m_ready.store(true, std::memory_order_release);
    }

public:
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }

private:
    // While loading, both Ready and Failed are false. Afterwards exactly one of them is true.
    void LoadOrFail() {
        Load();
        if (!Ready()) m_failed.store(true, std::memory_order_release);
    }

    std::once_flag m_once;
    std::thread m_loader;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_failed{false};
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    std::mutex m_lock;  // one player at a time drives the synthesizer
};

// Renders one piece; the player is made when the soundfont is there.
class CMidiDecoder final : public IDecoder {
public:
    CMidiDecoder(std::vector<uint8_t> data, uint32_t rate) : m_data(std::move(data)) {
        m_format = WaveFormat{1, 2, rate, rate * 4, 4, 16};
    }
    ~CMidiDecoder() override { StopPlayer(); }

    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return 2; }
    uint32_t OutputRate() const override { return kSynthRate; }
    int64_t TotalFrames() const override { return -1; }

    // Delivers nothing until the soundfont is loaded, then creates this piece's player on the
    // first Read after that, under the shared lock.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        ended = false;
        CMidiSynth& s = CMidiSynth::Instance();
        if (!s.Ready()) {
            // Without a synthesizer the piece ends at once. While loading it keeps waiting.
            ended = s.Failed();  // without a soundfont the piece ends at once
            return 0;
        }
        std::lock_guard lock(s.Lock());
        if (m_player == nullptr && !m_done) {
            m_player = g_fluid->new_fluid_player(s.Synth());
            if (m_player == nullptr || g_fluid->fluid_player_add_mem(m_player, m_data.data(), m_data.size()) != FLUID_OK ||
                g_fluid->fluid_player_play(m_player) != FLUID_OK) {
                // m_done stays set until Seek(0). A player that was created and then failed is
                // freed by StopPlayer.
                m_done = true;
            }
        }
        if (m_done || g_fluid->fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING) {
            ended = true;
            return 0;
        }
        // Writes left to even and right to odd samples of out, giving interleaved stereo.
        if (g_fluid->fluid_synth_write_s16(s.Synth(), static_cast<int>(frames), out, 0, 2, out, 1, 2) != FLUID_OK) {
            ended = true;
            return 0;
        }
        // The player keeps reporting that it plays after the last event: the piece ends when
        // its last tick has been reached.
        if (g_fluid->fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING ||
            g_fluid->fluid_player_get_current_tick(m_player) >= g_fluid->fluid_player_get_total_ticks(m_player)) {
            ended = true;
        }
        // The whole request is reported as delivered, even on the call that sets `ended`.
        return frames;
    }

    // Only a rewind is possible: the player is dropped, and the next Read builds a new one from
    // the start.
    bool Seek(uint64_t frame) override {
        if (frame != 0) return false;
        StopPlayer();
        m_done = false;
        return true;
    }

private:
    // Silencing every channel (-1) and resetting the synthesizer keeps this piece's notes and
    // controller settings out of the next piece.
    void StopPlayer() {
        if (m_player == nullptr) return;
        CMidiSynth& s = CMidiSynth::Instance();
        std::lock_guard lock(s.Lock());
        g_fluid->fluid_player_stop(m_player);
        g_fluid->delete_fluid_player(m_player);
        m_player = nullptr;
        g_fluid->fluid_synth_all_sounds_off(s.Synth(), -1);
        g_fluid->fluid_synth_system_reset(s.Synth());
    }

    std::vector<uint8_t> m_data;
    WaveFormat m_format;
    fluid_player_t* m_player = nullptr;
    bool m_done = false;
};

}  // namespace

bool IsMidiFile(const std::vector<uint8_t>& b) {
    // A standard MIDI file, checked first.
    if (b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0) return true;
    // A RIFF file whose form type at offset 8 is "RMID".
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "RMID", 4) == 0;
}

std::vector<uint8_t> MidiDataOf(const std::vector<uint8_t>& b) {
    if (b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0) return b;
    // RIFF MIDI: the "data" chunk holds the standard MIDI file.
    size_t at = 12;
    while (at + 8 <= b.size()) {
        // Chunk sizes are little-endian.
        const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
        const size_t body = at + 8;
        // A chunk that runs past the end is cut at the end of the file.
        const size_t end = std::min<size_t>(b.size(), body + static_cast<size_t>(size));
        if (std::memcmp(b.data() + at, "data", 4) == 0) return std::vector<uint8_t>(b.begin() + body, b.begin() + end);
        // Chunks are padded to even length. For example, a 5-byte chunk at offset 12 is followed
        // by the next one at 12 + 8 + 5 + 1 = 26.
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    // A RIFF MIDI file without a "data" chunk gives no data, and OpenMidiDecoder then refuses it.
    return {};
}

std::string MidiSoundfontPath() {
    // A non-empty variable wins without any check that the file exists.
    if (const char* env = std::getenv("KESTREL_SOUNDFONT"); env != nullptr && *env != '\0') return env;
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"}) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return path;
    }
    // Empty when no listed soundfont exists, which makes the load fail.
    return {};
}

void PreloadMidi() { CMidiSynth::Instance().Preload(); }
bool MidiReady() { return CMidiSynth::Instance().Ready(); }

std::unique_ptr<IDecoder> OpenMidiDecoder(std::vector<uint8_t> midiFile, uint32_t rate) {
    if (!IsMidiFile(midiFile)) return nullptr;
    std::vector<uint8_t> data = MidiDataOf(midiFile);
    // Data shorter than the 14-byte "MThd" header is refused.
    if (data.size() < 14) return nullptr;
    // Starts loading the soundfont if it has not started yet. The decoder waits for it.
    PreloadMidi();
    return std::make_unique<CMidiDecoder>(std::move(data), rate);
}

}  // namespace kestrel
