// The interpreter's sound manager: the mixer of its voices, attached to the platform's audio
// output (or, without one, to a clocked output that drops the sound), and the turn the run
// loop gives sound: the output renders or checks its device, and the classes that wait for the
// end of a sound (Music, Voice, CDAudio) look at their voices.
#pragma once
#include <memory>
#include <vector>

#include "lang/interpreter.h"
#include "sound/mixer.h"

namespace kestrel {

class CIMusic;

// Objects that look at their voices at every turn of the sound manager.
class ISoundWatcher {
public:
    virtual ~ISoundWatcher() = default;
    virtual void CheckSound() = 0;
};

class CSoundManager final : public IService {
public:
    explicit CSoundManager(CInterpretor& x);
    ~CSoundManager() override;
    // The manager of the interpreter, made on first use.
    static CSoundManager& Of(CInterpretor& x);

    // The mixer with the output open; null when no output can play.
    CMixer* Mixer();
    // A voice for the decoder; null without a decoder or output. Only sampled sounds (Sound)
    // answer to StopAllSamples.
    std::unique_ptr<CVoice> CreateVoice(std::unique_ptr<IDecoder> decoder, bool sampled = true);
    uint32_t Rate();

    void Turn() override;
    // Only the output's part of the turn (for members that wait for a sound to end).
    void PumpOutput();

    void AddWatcher(ISoundWatcher* w) { m_watchers.push_back(w); }
    void RemoveWatcher(ISoundWatcher* w);

    // The one Music that plays.
    CIMusic* musicOwner = nullptr;

private:
    CInterpretor& m_x;
    std::unique_ptr<IAudioOutput> m_ownOutput;  // when the platform has none
    IAudioOutput* m_output = nullptr;
    std::shared_ptr<CMixer> m_mixer;
    bool m_tried = false;
    std::vector<ISoundWatcher*> m_watchers;
};

}  // namespace kestrel
