// CDAudio: an audio CD in a drive, or the program's CD tracks kept as audio files (trackNN.wav,
// .mp3, .flac, .ogg in the folder named by KESTREL_CD_TRACKS, else the program's directory).
// Times are in milliseconds; device errors are kept as the last error code, never raised.
#include <cstdlib>
#include <memory>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/sound/sound_manager.h"
#include "classes/sound/sound_support.h"
#include "sound/cd_audio.h"

namespace kestrel {

// The six status constants are numbered after kCdSplit, so they lie past the method members. They
// follow the same order as the values in kCdConstants.
enum CdMember : uint32_t {
    kGetNumberOfTracks = 1, kGetTrackLength, kPlayTrack, kPlayTrackFromTime, kPause, kResume, kStop, kPreviousTrack,
    kNextTrack, kOpenDoor, kCloseDoor, kGetCurrentTrack, kGetPositionInTrack, kGetCDPosition, kGetCDLength, kGetStatus,
    kIsAudioTrack, kIsDiscPresent, kGetLastErrorCode, kGetErrorString, kCdSplit,
    kStatusNotReady = kCdSplit + 1, kStatusPaused, kStatusPlaying, kStatusStopped, kStatusOpened, kStatusSeeking,
};

// The mode numbers of the CD device, as GetStatus reports them.
enum CdStatus : int32_t {
    // Status returns these values, and the STATUS_ constants expose the same numbers. A script can
    // therefore compare GetStatus against STATUS_PLAYING and the like.
    kModeNotReady = 524, kModeStopped = 525, kModePlaying = 526, kModeSeeking = 528, kModePaused = 529, kModeOpen = 530,
};

constexpr MemberEntry kCdTable[] = {
    {kClassCDAudioCode, "CDAudio", 0, 0},
    {kGetNumberOfTracks, "GetNumberOfTracks", 0, 0},
    {kGetTrackLength, "GetTrackLength", 0, 0},
    {kPlayTrack, "PlayTrack", 0, 0},
    {kPlayTrackFromTime, "PlayTrackFromTime", 0, 0},
    {kPause, "Pause", 0, 0},
    {kResume, "Resume", 0, 0},
    {kStop, "Stop", 0, 0},
    {kPreviousTrack, "PreviousTrack", 0, 0},
    {kNextTrack, "NextTrack", 0, 0},
    {kOpenDoor, "OpenDoor", 0, 0},
    {kCloseDoor, "CloseDoor", 0, 0},
    {kGetCurrentTrack, "GetCurrentTrack", 0, 0},
    {kGetPositionInTrack, "GetPositionInTrack", 0, 0},
    {kGetCDPosition, "GetCDPosition", 0, 0},
    {kGetCDLength, "GetCDLength", 0, 0},
    {kGetStatus, "GetStatus", 0, 0},
    {kIsAudioTrack, "IsAudioTrack", 0, 0},
    {kIsDiscPresent, "IsDiscPresent", 0, 0},
    {kGetLastErrorCode, "GetLastErrorCode", 0, 0},
    {kGetErrorString, "GetErrorString", 0, 0},
    {kStatusNotReady, "STATUS_NOT_READY", 0, kMemberConstant},
    {kStatusPaused, "STATUS_PAUSED", 0, kMemberConstant},
    {kStatusPlaying, "STATUS_PLAYING", 0, kMemberConstant},
    {kStatusStopped, "STATUS_STOPPED", 0, kMemberConstant},
    {kStatusOpened, "STATUS_OPENED", 0, kMemberConstant},
    {kStatusSeeking, "STATUS_SEEKING", 0, kMemberConstant},
};

// The values behind the STATUS_ constants, listed in the order of the kStatus members:
// STATUS_NOT_READY gives kModeNotReady, STATUS_PAUSED gives kModePaused, and so on.
constexpr ConstantFn kCdConstants[] = {
    ConstantInt<kModeNotReady>, ConstantInt<kModePaused>, ConstantInt<kModePlaying>,
    ConstantInt<kModeStopped>,  ConstantInt<kModeOpen>,   ConstantInt<kModeSeeking>,
};

namespace {

// Holds the track source m_cd, created on first use, and at most one voice. The disc position is
// m_playStart plus the voice's progress, or m_stoppedAt when no voice exists. The door flag is
// kept here and hides tracks from most members while it is set.
class CICDAudio final : public CIBaseClassImpl {
public:
    CICDAudio(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override { Register(); }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        // Runs before every member, so a device that failed to open is tried again on each call.
        EnsureOpen();
        switch (member) {
            // With the door open the track count reads 0, whatever m_cd holds.
            case kGetNumberOfTracks: ResultInt(x, m_doorOpen ? 0 : m_cd->TrackCount()); return;
            case kGetTrackLength: {
                const CdTrack* t = TrackArg(0);
                ResultInt(x, t != nullptr ? static_cast<int32_t>(t->lengthMs) : 0);
                return;
            }
            // PlayTrack defaults to track 1 and an offset of 0.
            case kPlayTrack: ResultInt(x, PlayFrom(IntArgOr(x, 0, 1), 0) ? 1 : 0); return;
            case kPlayTrackFromTime:
                // A negative offset is raised to 0 before the unsigned cast, so -500 plays from
                // the track's start.
                ResultInt(x, PlayFrom(IntArgOr(x, 0, 1), static_cast<uint32_t>(std::max(IntArgOr(x, 1, 0), 0))) ? 1 : 0);
                return;
            case kPause:
                if (m_voice) m_voice->Pause();
                return;
            case kResume:
                if (m_voice) m_voice->Resume();
                return;
            case kStop:
                if (m_voice) m_voice->Stop(false);
                // The position is captured before the voice is released, because CdPosition reads
                // the voice. GetCDPosition then keeps reporting where playback stopped.
                m_stoppedAt = CdPosition();
                m_voice.reset();
                return;
            // Never goes below track 1, so from track 1 it restarts track 1.
            case kPreviousTrack: PlayFrom(std::max(CurrentTrack() - 1, 1), 0); return;
            case kNextTrack: {
                const int32_t next = CurrentTrack() + 1;
                // Past the last track only the error is set. The current voice is left as it was.
                if (next > m_cd->TrackCount()) m_lastError = kCdErrOutOfRange;
                else PlayFrom(next, 0);
                return;
            }
            case kOpenDoor:
                // Any voice is dropped and the position goes back to 0. Only a real disc is
                // ejected, but the door flag is set either way, which hides track files too.
                m_voice.reset();
                m_stoppedAt = 0;
                if (m_cd->RealDisc()) {
                    if (!m_cd->Eject()) m_lastError = kCdErrHardware;
                }
                m_doorOpen = true;
                return;
            case kCloseDoor:
                if (m_cd->RealDisc()) m_cd->CloseTray();
                m_doorOpen = false;
                // Closing opens the device again with Open(true) and records the result as the
                // last error.
                m_lastError = m_cd->Open(true);
                m_deviceOpen = m_lastError == 0;
                return;
            case kGetCurrentTrack: ResultInt(x, m_cd->DiscPresent() && !m_doorOpen ? CurrentTrack() : 0); return;
            case kGetPositionInTrack: {
                // Subtracts the current track's start from the disc position. A track starting at
                // 180000 with a disc position of 185500 gives 5500. A position before the start
                // gives 0.
                const CdTrack* t = m_cd->Track(CurrentTrack());
                const uint32_t at = CdPosition();
                ResultInt(x, t != nullptr && at >= t->startMs ? static_cast<int32_t>(at - t->startMs) : 0);
                return;
            }
            case kGetCDPosition: ResultInt(x, static_cast<int32_t>(CdPosition())); return;
            case kGetCDLength: ResultInt(x, m_doorOpen ? 0 : static_cast<int32_t>(m_cd->LengthMs())); return;
            case kGetStatus: ResultInt(x, Status()); return;
            case kIsAudioTrack: {
                const CdTrack* t = TrackArg(0);
                ResultInt(x, t != nullptr && t->audio ? 1 : 0);
                return;
            }
            case kIsDiscPresent: ResultInt(x, m_cd->DiscPresent() && !m_doorOpen ? 1 : 0); return;
            case kGetLastErrorCode: ResultInt(x, m_lastError); return;
            case kGetErrorString: ResultText(x, CdErrorText(m_lastError)); return;
            default: return;
        }
    }

private:
    // Every member first opens the device; its answer is the last error until the next one.
    void EnsureOpen() {
        if (!m_cd) {
            std::vector<std::string> folders;
            // A non-empty KESTREL_CD_TRACKS folder is listed before the application directory.
            if (const char* env = std::getenv("KESTREL_CD_TRACKS"); env != nullptr && *env != '\0') folders.push_back(env);
            folders.push_back(m_interpreter->ApplicationDirectory());
            m_cd = std::make_unique<CCdAudio>(std::move(folders));
        }
        // Once open, later calls skip Open and leave m_lastError as it is.
        if (m_deviceOpen) return;
        // A drive without a disc, or track files, open the device; with neither it stays shut
        // and every member reports so.
        m_lastError = m_cd->Open();
        m_deviceOpen = m_lastError == 0;
    }

    const CdTrack* TrackArg(int i) {
        // Reads the track number from argument i, defaulting to 0. With the door open or no such
        // track it returns null and records out-of-range, but only when no other error is already
        // recorded.
        const CdTrack* t = m_doorOpen ? nullptr : m_cd->Track(IntArgOr(*m_interpreter, i, 0));
        if (t == nullptr && m_lastError == 0) m_lastError = kCdErrOutOfRange;
        return t;
    }

    // Drops any current voice first, so a failed play also stops playback. The offset may run from
    // 0 up to the track's length, so a 240000 ms track accepts 0 to 240000. On success,
    // m_playStart becomes the disc position of the start point.
    bool PlayFrom(int32_t track, uint32_t offsetMs) {
        m_voice.reset();
        if (m_doorOpen || !m_cd->DiscPresent()) return false;
        const CdTrack* t = m_cd->Track(track);
        if (t == nullptr || !t->audio || offsetMs > t->lengthMs) {
            m_lastError = kCdErrOutOfRange;
            return false;
        }
        m_voice = CSoundManager::Of(*m_interpreter).CreateVoice(m_cd->OpenFrom(track, offsetMs), false);
        if (!m_voice) {
            m_lastError = kCdErrHardware;
            return false;
        }
        m_playStart = t->startMs + offsetMs;
        m_voice->Play();
        return true;
    }

    // Milliseconds from the start of the disc.
    uint32_t CdPosition() {
        if (!m_voice) return m_stoppedAt;
        return m_playStart + m_voice->PositionMs();
    }

    // Keeps the highest-numbered track whose start is at or before the disc position, and returns
    // 1 when none qualifies. With starts of 0, 200000 and 410000 and a position of 250000, it
    // gives 2.
    int32_t CurrentTrack() {
        const uint32_t at = CdPosition();
        int32_t current = 1;
        for (int32_t n = 1; n <= m_cd->TrackCount(); ++n) {
            if (m_cd->Track(n)->startMs <= at) current = n;
        }
        return current;
    }

    // Checks door, then disc, then playing, then paused. No voice, or a voice that is neither
    // playing nor paused, counts as stopped.
    int32_t Status() {
        if (m_doorOpen) return kModeOpen;
        if (!m_cd->DiscPresent()) return kModeNotReady;
        if (m_voice && m_voice->IsPlaying()) return kModePlaying;
        if (m_voice && m_voice->IsPaused()) return kModePaused;
        return kModeStopped;
    }

    // Created by EnsureOpen on the first member call and kept for the object's life.
    std::unique_ptr<CCdAudio> m_cd;
    // Reset by Stop, OpenDoor and every PlayFrom call.
    std::unique_ptr<CVoice> m_voice;
    // 0 means no error. It is set by Open results, PlayFrom, TrackArg, NextTrack and OpenDoor, and
    // is never raised.
    int32_t m_lastError = 0;
    // Disc position in milliseconds where the current voice started.
    uint32_t m_playStart = 0;
    // Disc position reported while no voice exists. Stop sets it and OpenDoor resets it to 0.
    uint32_t m_stoppedAt = 0;
    bool m_doorOpen = false;
    // Set from Open's result. While it is false, EnsureOpen calls Open again.
    bool m_deviceOpen = false;
};

}  // namespace

// Unlike the Tarn classes, this one passes kCdConstants with its count, so the STATUS_ constants
// resolve to the mode numbers.
extern const ClassDefinition kCDAudioClass = {
    kClassCDAudioCode, kCdTable, std::size(kCdTable), kCdSplit, kCdConstants, std::size(kCdConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CICDAudio(x, d); },
};

}  // namespace kestrel
