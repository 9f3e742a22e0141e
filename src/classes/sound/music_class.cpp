/*
 * Loads a MIDI piece whole into memory when the object is made, and plays it through a voice that
 * the sound manager's mixer creates from a MIDI decoder. The manager's musicOwner marks the one
 * piece that holds the synthesizer: Play closes whichever other piece held it, and Close gives it
 * up. Each object is a watcher of the manager, whose turns call CheckSound to move a finished
 * voice into the completed state. IsPlaying and IsCompleted run the same check first.
 */
#include "classes/sound/music_class.h"

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/sound/sound_support.h"
#include "pack/pack_format.h"
#include "sound/engines.h"

namespace kestrel {

enum MusicMember : uint32_t {
    kPlay = 1, kStop, kPause, kResume, kSetLoop, kIsPlaying, kIsPaused, kIsCompleted, kIsLooping, kGetLoopCount,
    kMusicSplit,
};

// The first entry names the class itself by its class code; the rest map each member number to its
// script name.
constexpr MemberEntry kMusicTable[] = {
    {kClassMusicCode, "Music", 0, 0},
    {kPlay, "Play", 0, 0},
    {kStop, "Stop", 0, 0},
    {kPause, "Pause", 0, 0},
    {kResume, "Resume", 0, 0},
    {kSetLoop, "SetLoop", 0, 0},
    {kIsPlaying, "IsPlaying", 0, 0},
    {kIsPaused, "IsPaused", 0, 0},
    {kIsCompleted, "IsCompleted", 0, 0},
    {kIsLooping, "IsLooping", 0, 0},
    {kGetLoopCount, "GetLoopCount", 0, 0},
};

extern const ClassDefinition kMusicClass = {
    kClassMusicCode, kMusicTable, std::size(kMusicTable), kMusicSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIMusic(x, d); },
};

namespace {
// 16 << 20 is 16,777,216 bytes; a longer source fails construction as a wrong argument.
constexpr size_t kLargestMidiFile = 16u << 20;
}

CIMusic::~CIMusic() {
    // Close runs while m_watching is still true, so a playing piece also clears the manager's
    // musicOwner instead of leaving it pointing at a destroyed object.
    Close();
    if (m_watching) CSoundManager::Of(*m_interpreter).RemoveWatcher(this);
}

void CIMusic::Construct() {
    CInterpretor& x = *m_interpreter;
    RequireCount(x, 1);
    std::unique_ptr<CStream> stream = OpenSourceStream(x, kBankMusics);
    // A missing source, one that is too long or unreadable, and bytes that are not MIDI all raise
    // the same argument-type error.
    if (!stream || !ReadAllBytes(*stream, m_file, kLargestMidiFile) || !IsMidiFile(m_file)) Raise(kErrArgumentType);
    // The soundfont loads on a thread of its own while the program goes on.
    PreloadMidi();
    CSoundManager::Of(x).AddWatcher(this);
    m_watching = true;
    Register();
}

void CIMusic::Close() {
    if (m_interpreter != nullptr && m_watching) {
        CSoundManager& manager = CSoundManager::Of(*m_interpreter);
        if (manager.musicOwner == this) manager.musicOwner = nullptr;
    }
    m_voice.reset();
    m_playing = m_paused = false;
}

bool CIMusic::Play() {
    CSoundManager& manager = CSoundManager::Of(*m_interpreter);
    // The piece that plays gives the synthesizer up; its playback record is cleared.
    if (CIMusic* owner = manager.musicOwner; owner != nullptr && owner != this) {
        owner->Close();
        owner->m_completed = false;
    }
    Close();
    // Close above dropped any earlier voice of this piece and, if this piece held the synthesizer,
    // cleared musicOwner, which is set again below. The voice is made as not sampled, so
    // StopAllSamples leaves it alone. When it cannot be made, m_playing stays false.
    m_voice = manager.CreateVoice(OpenMidiDecoder(m_file, manager.Rate()), false);
    if (!m_voice) return false;
    // Loop settings chosen earlier with SetLoop apply to the new voice before it starts.
    m_voice->SetLoop(m_loop, m_loopCount);
    m_voice->Play();
    manager.musicOwner = this;
    m_playing = true;
    m_paused = false;
    m_completed = false;
    return true;
}

void CIMusic::CheckSound() {
    // The normal end: completed, and no longer playing.
    if (!m_voice || !m_voice->IsCompleted()) return;
    Close();
    m_completed = true;
}

void CIMusic::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kPlay: Play(); return;
        case kStop: Close(); return;
        case kPause:
            // Pausing keeps m_playing true, so IsPlaying still answers 1 for a paused piece.
            if (m_voice && m_playing) {
                m_voice->Pause();
                m_paused = true;
            }
            return;
        case kResume:
            if (m_voice && m_paused) {
                m_voice->Resume();
                m_paused = false;
            }
            return;
        case kSetLoop:
            // With no arguments, looping turns on with a count of 0. A negative count is held at
            // 0; for example, SetLoop(1, -3) stores 0.
            m_loop = IntArgOr(x, 0, 1) != 0;
            m_loopCount = std::max(IntArgOr(x, 1, 0), 0);
            if (m_voice) m_voice->SetLoop(m_loop, m_loopCount);
            return;
        // CheckSound runs first, so a piece that ended since the manager's last turn already reads
        // as not playing and as completed.
        case kIsPlaying: CheckSound(); ResultInt(x, m_playing ? 1 : 0); return;
        case kIsPaused: ResultInt(x, m_paused ? 1 : 0); return;
        case kIsCompleted: CheckSound(); ResultInt(x, m_completed ? 1 : 0); return;
        case kIsLooping: ResultInt(x, m_loop ? 1 : 0); return;
        case kGetLoopCount: ResultInt(x, m_loopCount); return;
        default: return;
    }
}

}  // namespace kestrel
