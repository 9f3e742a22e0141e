// Sound: one sampled sound played by the interpreter's sound manager, from an item of the
// sound bank, a file, or a block of memory that other classes hand over.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lang/interpreter.h"
#include "lang/object.h"
#include "sound/mixer.h"

namespace kestrel {

class CISound final : public CIBaseClassImpl {
public:
    CISound(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Construct() override;
    void Invoke(uint32_t member) override;

    // Plays from a copy of the bytes (a WAV, AIFF or MPEG image). False when no voice results.
    bool LoadFromMemory(const void* data, size_t size);
    CVoice* Voice() const { return m_voice.get(); }
    // The whole sound as a wave file (16-bit PCM), decoded afresh from its source: the voice
    // that plays keeps its place. False when the source can no longer be read.
    bool ToWave(std::vector<uint8_t>& wave) const;

private:
    std::unique_ptr<CVoice> m_voice;
    // Opens the sound's source again from its start (the file, the pack item, the memory copy).
    std::function<std::unique_ptr<CStream>()> m_reopen;
};

// How sounds travel on the clipboard: a Sound object as a wave file, and a new Sound object
// made from one (0 in `out`'s place when the bytes are not a sound).
bool SoundToWave(CIBaseClassImpl& sound, std::vector<uint8_t>& wave);
bool SoundFromWave(CInterpretor& x, const std::vector<uint8_t>& wave, CValue& out);

}  // namespace kestrel
