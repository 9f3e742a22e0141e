// Sound: one sampled sound played by the interpreter's sound manager, from an item of the
// sound bank, a file, or a block of memory that other classes hand over.
#pragma once
#include <cstdint>
#include <memory>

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

private:
    std::unique_ptr<CVoice> m_voice;
};

}  // namespace kestrel
