/*
 * Wraps one sampled voice for scripts. Construct takes its source from argument 0 (a bank item by
 * name or number, or a file). While SoundFromWave is making a Sound from clipboard bytes, it
 * instead takes the bytes that SoundFromWave leaves in g_constructFromWave. Besides the voice,
 * each object keeps m_reopen, a way to open the same source again, which ToWave uses to decode the
 * whole sound without disturbing the playing voice. Invoke turns each member into a call on the
 * voice, or into a default answer when there is none.
 */
#include "classes/sound/sound_class.h"

#include <cstring>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/sound/sound_manager.h"
#include "classes/sound/sound_support.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "sound/decoder.h"
#include "sound/wave_writer.h"

namespace kestrel {

enum SoundMember : uint32_t {
    kPlay = 1, kStop, kPause, kResume, kGetVolume, kGetPan, kGetFrequency, kSetVolume, kSetPan, kSetFrequency,
    kSetLoop, kIsLooping, kIsPlaying, kIsPaused, kIsCompleted, kGetLoopCount, kStopAllSamples, kGetDuration, kSetPos,
    kGetPos, kSoundSplit,
};

constexpr MemberEntry kSoundTable[] = {
    {kClassSoundCode, "Sound", 0, 0},
    {kPlay, "Play", 0, 0},
    {kStop, "Stop", 0, 0},
    {kPause, "Pause", 0, 0},
    {kResume, "Resume", 0, 0},
    {kGetVolume, "GetVolume", 0, 0},
    {kGetPan, "GetPan", 0, 0},
    {kGetFrequency, "GetFrequency", 0, 0},
    {kSetVolume, "SetVolume", 0, 0},
    {kSetPan, "SetPan", 0, 0},
    {kSetFrequency, "SetFrequency", 0, 0},
    {kSetLoop, "SetLoop", 0, 0},
    {kIsLooping, "IsLooping", 0, 0},
    {kIsPlaying, "IsPlaying", 0, 0},
    {kIsPaused, "IsPaused", 0, 0},
    {kIsCompleted, "IsCompleted", 0, 0},
    {kGetLoopCount, "GetLoopCount", 0, 0},
    {kStopAllSamples, "StopAllSamples", 0, 0},
    {kGetDuration, "GetDuration", 0, 0},
    {kSetPos, "SetPos", 0, 0},
    {kGetPos, "GetPos", 0, 0},
};

extern const ClassDefinition kSoundClass = {
    kClassSoundCode, kSoundTable, std::size(kSoundTable), kSoundSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISound(x, d); },
};

namespace {

// The bytes of a sound being made from the clipboard, handed to Construct in place of arguments.
const std::vector<uint8_t>* g_constructFromWave = nullptr;

}  // namespace

void CISound::Construct() {
    CInterpretor& x = *m_interpreter;
    // The pointer is set only for the length of SoundFromWave's NewBuiltin, and it is cleared
    // before loading so that any later construction reads its arguments again.
    if (g_constructFromWave != nullptr) {
        const std::vector<uint8_t>& wave = *g_constructFromWave;
        g_constructFromWave = nullptr;
        if (!LoadFromMemory(wave.data(), wave.size())) Raise(kErrArgumentType);
        Register();
        return;
    }
    RequireCount(x, 1);
    std::unique_ptr<CStream> stream = OpenSourceStream(x, kBankSounds);
    // A null decoder gives no voice, and no voice raises the argument-type error.
    m_voice = CSoundManager::Of(x).CreateVoice(OpenSoundDecoder(std::move(stream)));
    if (!m_voice) Raise(kErrArgumentType);
    // The same source, opened again when the sound is copied out whole.
    CPackReader* reader = x.Reader();
    const CValue& source = x.Arg(0);
    // The reopen function mirrors OpenSourceStream: with a pack reader, a name is looked up in the
    // sound bank; without one, it is a file path. The name is captured by value so it outlives the
    // argument. For any other source, m_reopen stays empty and ToWave answers false.
    if (source.Type() == VALUE_STRING) {
        std::string name = x.ArgText(0);
        m_reopen = [reader, name]() -> std::unique_ptr<CStream> {
            if (reader != nullptr) return reader->OpenElementStream(name.c_str(), kBankSounds, 0);
            auto file = std::make_unique<CFileStream>();
            if (file->Open(name.c_str()) != kOk) return nullptr;
            return file;
        };
    } else if (CElement* element = reader != nullptr ? reader->ElementByNumber(x.ArgInt(0), kBankSounds) : nullptr) {
        m_reopen = [element]() { return element->OpenStream(0); };
    }
    Register();
}

bool CISound::ToWave(std::vector<uint8_t>& wave) const {
    if (!m_reopen) return false;
    std::unique_ptr<CStream> stream = m_reopen();
    std::unique_ptr<IDecoder> decoder = stream ? OpenSoundDecoder(std::move(stream)) : nullptr;
    return decoder != nullptr && DecodeToWave(*decoder, wave);
}

// The class code is checked before the cast, and any other class gives false.
bool SoundToWave(CIBaseClassImpl& sound, std::vector<uint8_t>& wave) {
    return sound.ClassCode() == kClassSoundCode && static_cast<CISound&>(sound).ToWave(wave);
}

bool SoundFromWave(CInterpretor& x, const std::vector<uint8_t>& wave, CValue& out) {
    // Only what a decoder recognises becomes a Sound; anything else is no sound at all.
    if (wave.empty() || wave.size() > 0xFFFFFFFFu) return false;
    // Probing with a decoder first means that bytes which are not a sound return false here,
    // instead of raising inside Construct.
    if (OpenSoundDecoder(std::make_unique<CMemoryStream>(wave.data(), static_cast<uint32_t>(wave.size()))) == nullptr) {
        return false;
    }
    g_constructFromWave = &wave;
    // The pointer is reset on every path, even when NewBuiltin throws, so a later Sound never
    // loads from a vector that no longer exists.
    try {
        x.NewBuiltin(kClassSoundCode, out);
    } catch (...) {
        g_constructFromWave = nullptr;
        throw;
    }
    g_constructFromWave = nullptr;
    return out.Type() == VALUE_OBJECT;
}

bool CISound::LoadFromMemory(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied into one shared vector that both the playing stream and m_reopen refer
    // to, so the caller's buffer may go away at once.
    auto copy = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
    m_voice = CSoundManager::Of(*m_interpreter).CreateVoice(OpenSoundDecoder(std::make_unique<COwnedMemoryStream>(copy)));
    if (m_voice == nullptr) return false;
    m_reopen = [copy]() -> std::unique_ptr<CStream> { return std::make_unique<COwnedMemoryStream>(copy); };
    return true;
}

void CISound::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // StopAllSamples acts on the mixer, not on this voice, so it works even for a Sound without a
    // voice; without a mixer it does nothing.
    if (member == kStopAllSamples) {
        if (CMixer* mixer = CSoundManager::Of(x).Mixer()) mixer->StopAll();
        return;
    }
    // This check comes before the voice check, so SetPos without its argument fails even when
    // there is no voice.
    if (member == kSetPos) RequireCount(x, 1);
    CVoice* v = m_voice.get();
    if (v == nullptr) {
        // Without a voice, Play, Stop, Pause and Resume do nothing. GetVolume answers 1000, and
        // every member numbered after it answers 0.
        if (member == kGetVolume) ResultInt(x, 1000);
        else if (member >= kGetVolume) ResultInt(x, 0);
        return;
    }
    switch (member) {
        case kPlay: v->Play(); return;
        // Stop's argument defaults to 1.
        case kStop: v->Stop(IntArgOr(x, 0, 1) != 0); return;
        case kPause: v->Pause(); return;
        case kResume: v->Resume(); return;
        case kGetVolume: ResultInt(x, v->Volume()); return;
        case kGetPan: ResultInt(x, v->Pan()); return;
        case kGetFrequency: ResultInt(x, static_cast<int32_t>(v->Frequency())); return;
        // The defaults are volume 1000 and pan 0, and a negative frequency is held at 0.
        case kSetVolume: v->SetVolume(IntArgOr(x, 0, 1000)); return;
        case kSetPan: v->SetPan(IntArgOr(x, 0, 0)); return;
        case kSetFrequency: v->SetFrequency(static_cast<uint32_t>(std::max(IntArgOr(x, 0, 0), 0))); return;
        // Unlike Music, the loop count goes to the voice as given, without being held at 0 or
        // above.
        case kSetLoop: v->SetLoop(IntArgOr(x, 0, 1) != 0, IntArgOr(x, 1, 0)); return;
        case kIsLooping: ResultInt(x, v->IsLooping() ? 1 : 0); return;
        case kIsPlaying: ResultInt(x, v->IsPlaying() ? 1 : 0); return;
        case kIsPaused: ResultInt(x, v->IsPaused() ? 1 : 0); return;
        case kIsCompleted: ResultInt(x, v->IsCompleted() ? 1 : 0); return;
        case kGetLoopCount: ResultInt(x, v->LoopCount()); return;
        case kGetDuration: ResultInt(x, static_cast<int32_t>(v->DurationMs())); return;
        // A negative position is held at 0; for example, SetPos(-50) seeks to 0 ms.
        case kSetPos: v->SetPositionMs(static_cast<uint32_t>(std::max(x.ArgInt(0), 0))); return;
        case kGetPos: ResultInt(x, static_cast<int32_t>(v->PositionMs())); return;
        default: return;
    }
}

}  // namespace kestrel
