// Voice: texts spoken by espeak-ng into the interpreter's mixer, one after another, with an
// event when a text starts and when it has been spoken.
#include <deque>
#include <memory>
#include <string>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/sound/sound_manager.h"
#include "classes/sound/sound_support.h"
#include "platform/platform.h"
#include "sound/engines.h"

namespace kestrel {

enum VoiceMember : uint32_t { kSpeak = 1, kIsSpeaking, kOnStartSpeaking, kOnSpeakingDone, kVoiceSplit };

constexpr MemberEntry kVoiceTable[] = {
    {kClassVoiceCode, "Voice", 0, 0},
    {kSpeak, "Speak", 0, 0},
    {kIsSpeaking, "IsSpeaking", 0, 0},
    {kOnStartSpeaking, "OnStartSpeaking", 0, 0},
    {kOnSpeakingDone, "OnSpeakingDone", 0, 0},
};

namespace {

// Keeps a queue of voices, one per text. Only the front voice plays, and CheckSound, called on
// each manager turn and after Speak, moves the queue on.
class CIVoice final : public CIBaseClassImpl, public ISoundWatcher {
public:
    CIVoice(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CIVoice() override {
        // Watchers are plain pointers, so the object must leave the manager's list before it goes.
        if (m_watching) CSoundManager::Of(*m_interpreter).RemoveWatcher(this);
    }

    void Construct() override {
        // Both a missing speech engine and a missing output raise the speech error.
        if (!SpeechAvailable()) Raise(kErrSpeech);
        CSoundManager& manager = CSoundManager::Of(*m_interpreter);
        if (manager.Mixer() == nullptr) Raise(kErrSpeech);
        manager.AddWatcher(this);
        m_watching = true;
        Register();
    }
    // Voices stay until they are deleted.
    bool IsKeptAlive() override { return true; }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kSpeak: {
                // Only a second argument of exactly 1 waits. The result is 1 also when there is
                // nothing to say, and 0 only when no voice could be made.
                const char* text = x.ArgCount() >= 1 ? x.ArgText(0) : "";
                const int32_t wait = IntArgOr(x, 1, 0);
                ResultInt(x, Speak(text != nullptr ? text : "", wait == 1) ? 1 : 0);
                return;
            }
            case kIsSpeaking: ResultInt(x, m_speaking ? 1 : 0); return;
            case kOnStartSpeaking: m_onStart = x.TakeHandlerAssignment(); return;
            case kOnSpeakingDone: m_onDone = x.TakeHandlerAssignment(); return;
            default: return;
        }
    }

    // A stopped front voice has not started yet. For example, with A completed and B stopped, A is
    // popped and its done event posted; then B starts and its start event is posted before the
    // method returns.
    void CheckSound() override {
        // The text in front ended: its done event; the next one starts.
        while (!m_queue.empty()) {
            CVoice& front = *m_queue.front();
            if (front.State() == VoiceState::kStopped) {
                front.Play();
                m_speaking = true;
                Post(m_onStart);
                return;
            }
            if (!front.IsCompleted()) return;
            m_queue.pop_front();
            m_speaking = false;
            Post(m_onDone);
        }
    }

private:
    bool Speak(const char* text, bool wait) {
        // Only 7-bit characters are spoken.
        std::string plain;
        for (const char* p = text; *p != '\0'; ++p) {
            if ((static_cast<unsigned char>(*p) & 0x80) == 0) plain += *p;
        }
        if (plain.empty()) return true;
        CSoundManager& manager = CSoundManager::Of(*m_interpreter);
        // The voice is made as not sampled, so StopAllSamples does not cut speech off.
        std::unique_ptr<CVoice> voice = manager.CreateVoice(SpeakText(std::move(plain)), false);
        if (!voice) return false;
        m_queue.push_back(std::move(voice));
        // Starts the text at once when the queue was empty.
        CheckSound();
        if (wait) {
            Platform* host = m_interpreter->Host();
            // Waiting pumps only the output and this object's queue, not the manager's full turn.
            // Without a clock, the loop does not sleep between checks.
            while (!m_queue.empty()) {
                if (host != nullptr && host->clock) host->clock->SleepMs(100);
                manager.PumpOutput();
                CheckSound();
            }
        }
        return true;
    }

    void Post(FunctionInfo* handler) {
        if (handler == nullptr) return;
        CValue self;
        // The object itself is the handler's one argument.
        self.SetObject(this);
        const CValue* args[1] = {&self};
        m_interpreter->PostEvent(handler, this, args, 1);
    }

    std::deque<std::unique_ptr<CVoice>> m_queue;
    bool m_speaking = false;
    bool m_watching = false;
    FunctionInfo* m_onStart = nullptr;
    FunctionInfo* m_onDone = nullptr;
};

}  // namespace

extern const ClassDefinition kVoiceClass = {
    kClassVoiceCode, kVoiceTable, std::size(kVoiceTable), kVoiceSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIVoice(x, d); },
};

}  // namespace kestrel
