// The audio CD: a real disc in a drive through libcdio, or, when no audio disc is there, the
// program's CD tracks kept as audio files: track N from a file named trackNN (.wav, .mp3,
// .flac or .ogg, any case) in the folders given. Track numbers start at 1; times are in
// milliseconds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/decoder.h"

namespace kestrel {

// The CD device's error codes, as scripts read them from GetLastErrorCode.
inline constexpr int32_t kCdErrHardware = 262;
inline constexpr int32_t kCdErrNotReady = 276;
inline constexpr int32_t kCdErrOutOfRange = 282;
const char* CdErrorText(int32_t code);

struct CdTrack {
    bool audio = false;
    uint32_t lengthMs = 0;
    uint32_t startMs = 0;  // from the start of the disc
    std::string file;      // a track kept as a file
    uint32_t firstSector = 0, sectors = 0;  // a track of a real disc
};

class CCdAudio {
public:
    explicit CCdAudio(std::vector<std::string> folders);
    ~CCdAudio();

    // Looks at the drive, then at the folders; 0 when a disc or track files are there, else
    // the device's error code. Cheap after the first call unless `again`.
    int32_t Open(bool again = false);
    bool DiscPresent() const { return !m_tracks.empty(); }
    bool RealDisc() const { return m_drive != nullptr; }
    int32_t TrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
    const CdTrack* Track(int32_t number) const;
    uint32_t LengthMs() const;
    // A decoder playing from `track` at `offsetMs` to the end of the disc.
    std::unique_ptr<IDecoder> OpenFrom(int32_t track, uint32_t offsetMs);
    bool Eject();
    bool CloseTray();

private:
    void ScanDrive();
    void ScanFolders();

    std::vector<std::string> m_folders;
    void* m_drive = nullptr;  // CdIo_t
    std::vector<CdTrack> m_tracks;
    bool m_opened = false;
};

}  // namespace kestrel
