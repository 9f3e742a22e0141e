// Music: a MIDI piece (a standard or RIFF MIDI file from the music bank or a file) played by
// the synthesizer into the interpreter's mixer, one piece at a time, with loops.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "classes/sound/sound_manager.h"
#include "lang/object.h"

namespace kestrel {

class CIMusic final : public CIBaseClassImpl, public ISoundWatcher {
public:
    CIMusic(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CIMusic() override;
    void Construct() override;
    void Invoke(uint32_t member) override;
    void CheckSound() override;

    // Gives the synthesizer up: the voice goes, the playback record is cleared.
    void Close();

private:
    bool Play();

    std::vector<uint8_t> m_file;
    std::unique_ptr<CVoice> m_voice;
    bool m_playing = false;
    bool m_paused = false;
    bool m_completed = false;
    bool m_loop = false;
    int32_t m_loopCount = 0;
    bool m_watching = false;
};

}  // namespace kestrel
