/*
 * Keeps one manager per interpreter, stored as its sound extension and added as a service so that
 * the interpreter's turns reach Turn. The mixer and its output are made lazily, on the first call
 * that needs them. Each turn pumps the output and then lets every watcher check its voices.
 */
#include "classes/sound/sound_manager.h"

#include <algorithm>

#include "platform/platform.h"
#include "sound/clocked_output.h"

namespace kestrel {

CSoundManager::CSoundManager(CInterpretor& x) : m_x(x) {}

CSoundManager::~CSoundManager() {
    // m_mixer is set only after the output has opened, so Close is called only for an output that
    // was opened.
    if (m_output != nullptr && m_mixer) m_output->Close();
    if (m_mixer) m_mixer->StopServiceThread();
}

CSoundManager& CSoundManager::Of(CInterpretor& x) {
    auto* manager = static_cast<CSoundManager*>(x.Extension("sound"));
    if (manager == nullptr) {
        auto owned = std::make_unique<CSoundManager>(x);
        manager = owned.get();
        // The pointer taken before the move stays valid, because moving the unique_ptr does not
        // move the manager.
        x.AddService(manager);
        x.SetExtension("sound", std::move(owned));
    }
    return *manager;
}

CMixer* CSoundManager::Mixer() {
    // m_tried makes a failure final: after one failed attempt, every later call returns null
    // without trying again.
    if (m_mixer || m_tried) return m_mixer.get();
    m_tried = true;
    Platform* host = m_x.Host();
    if (host != nullptr && host->audio) {
        m_output = host->audio.get();
    } else if (host != nullptr && host->clock) {
        m_ownOutput = std::make_unique<CClockedAudioOutput>(host->clock.get(), CClockedAudioOutput::Sink::kDiscard);
        m_output = m_ownOutput.get();
    } else {
        return nullptr;
    }
    auto mixer = CMixer::Create(m_output->Rate());
    if (!m_output->Open(mixer.get())) return nullptr;
    if (m_output->PullsOnItsOwn()) mixer->StartServiceThread();
    m_mixer = std::move(mixer);
    return m_mixer.get();
}

std::unique_ptr<CVoice> CSoundManager::CreateVoice(std::unique_ptr<IDecoder> decoder, bool sampled) {
    CMixer* mixer = Mixer();
    if (mixer == nullptr || !decoder) return nullptr;
    return mixer->CreateVoice(std::move(decoder), sampled);
}

uint32_t CSoundManager::Rate() {
    CMixer* mixer = Mixer();
    // Without a mixer the rate is 44100, so decoders still get one.
    return mixer != nullptr ? mixer->Rate() : 44100;
}

void CSoundManager::PumpOutput() {
    if (m_output != nullptr && m_mixer) m_output->Pump();
}

void CSoundManager::Turn() {
    PumpOutput();
    // A watcher may post events or remove itself: walk a copy.
    std::vector<ISoundWatcher*> watchers = m_watchers;
    for (ISoundWatcher* w : watchers) {
        // A watcher removed by an earlier watcher's CheckSound in this same turn is skipped.
        if (std::find(m_watchers.begin(), m_watchers.end(), w) != m_watchers.end()) w->CheckSound();
    }
}

void CSoundManager::RemoveWatcher(ISoundWatcher* w) {
    m_watchers.erase(std::remove(m_watchers.begin(), m_watchers.end(), w), m_watchers.end());
}

}  // namespace kestrel
