/*
 * Presents an audio CD as a list of numbered tracks and plays them as one decoder. Open fills the
 * track list from the first libcdio drive, or, when that gives no audio track, from numbered track
 * files in the first folder that holds any. Each CdTrack keeps either a sector range or a file
 * path, plus its start and length in milliseconds. OpenFrom makes a CTrackChain that walks the
 * list from one track to the end of the disc. The chain keeps a reference to this CCdAudio and
 * rereads its list on every step, so the CCdAudio must outlive it.
 */
#include "sound/cd_audio.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the libcdio library is opened at the first use (platform/lazy_library.h).
#define CDIOAPI_FUNCTIONS(X) \
    X(cdio_close_tray) \
    X(cdio_destroy) \
    X(cdio_eject_media) \
    X(cdio_free_device_list) \
    X(cdio_get_devices) \
    X(cdio_get_first_track_num) \
    X(cdio_get_num_tracks) \
    X(cdio_get_track_format) \
    X(cdio_get_track_lsn) \
    X(cdio_get_track_sec_count) \
    X(cdio_loglevel_default) \
    X(cdio_open) \
    X(cdio_read_audio_sectors)
// Each name above becomes a function reached through g_cdio->. Every such call sits behind a
// non-null m_drive or after the g_cdio.Load() in ScanDrive, so a missing library only rules out
// the drive.
KESTREL_LAZY_TABLE(CdioApi, CDIOAPI_FUNCTIONS)
CLazyLibrary<CdioApi> g_cdio("the libcdio library", {"libcdio.so.19"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// At 75 sectors a second, 75 × 588 gives the 44100 frames of one second.
constexpr uint32_t kFramesPerSector = 588;  // 2352 bytes of 16-bit stereo at 44.1 kHz

// The cast to unsigned char keeps tolower away from negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "track07.flac" → 7; 0 when the name is not a track file.
int TrackNumberOf(const std::string& name) {
    // Matching ignores case. For example, "Track7.MP3" becomes "track7.mp3", which reads the digit
    // 7 and the extension ".mp3" and gives 7.
    const std::string lower = Lower(name);
    // rfind from position 0 is a starts-with test.
    if (lower.rfind("track", 0) != 0) return 0;
    size_t at = 5;
    int number = 0;
    size_t digits = 0;
    // At most three digits are read. So "track0001.wav" reads "000", gives 0, and is refused, and
    // the fourth digit would have failed the extension test anyway.
    while (at < lower.size() && std::isdigit(static_cast<unsigned char>(lower[at])) && digits < 3) {
        number = number * 10 + (lower[at] - '0');
        ++at;
        ++digits;
    }
    // "track100.wav" reads 100 and is refused, which keeps numbers inside the 100-entry table of
    // ScanFolders.
    if (digits == 0 || number < 1 || number > 99) return 0;
    const std::string ext = lower.substr(at);
    // The extension must follow the digits directly, so "track07b.wav" gives 0.
    if (ext != ".wav" && ext != ".mp3" && ext != ".flac" && ext != ".ogg") return 0;
    return number;
}

// Returns null when the file cannot be opened or no decoder takes it. ScanFolders uses that to
// mark a track as not audio.
std::unique_ptr<IDecoder> OpenTrackFile(const std::string& path) {
    auto file = std::make_unique<CFileStream>();
    if (file->Open(path) != kOk) return nullptr;
    std::unique_ptr<CStream> stream = std::move(file);
    // The extension is lowered so that ".FLAC" and ".Ogg" also go to libsndfile. Every other
    // extension goes through header recognition.
    const std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext == ".flac" || ext == ".ogg") return OpenSndfileDecoder(stream);
    return OpenSoundDecoder(std::move(stream));
}

// Plays tracks one after another from a starting track and offset to the end of the disc.
class CTrackChain final : public IDecoder {
public:
    // Sums the lengths of every track from `first` through the last, audio or not, converted to
    // 44.1 kHz frames. For example, two 60000 ms tracks give 5292000 frames, and a skip of 44100
    // leaves 5247900.
    CTrackChain(CCdAudio& cd, void* drive, int32_t first, uint64_t skipFrames)
        : m_cd(cd), m_drive(static_cast<CdIo_t*>(drive)), m_track(first), m_skip(skipFrames) {
        // Describes the output as 16-bit integer PCM, 2 channels at 44100 Hz, 4 bytes per frame.
        m_format = WaveFormat{1, 2, 44100, 44100 * 4, 4, 16};
        uint64_t total = 0;
        for (int32_t t = first; t <= cd.TrackCount(); ++t) total += uint64_t(cd.Track(t)->lengthMs) * 44100 / 1000;
        // A skip longer than the rest of the disc gives 0 rather than a negative count.
        m_total = static_cast<int64_t>(total > skipFrames ? total - skipFrames : 0);
    }
    const WaveFormat& Format() const override { return m_format; }
    uint32_t OutputChannels() const override { return 2; }
    uint32_t OutputRate() const override { return 44100; }
    int64_t TotalFrames() const override { return m_total; }

    // Fills the request across track boundaries. Any read that yields nothing moves to the next
    // track, so data tracks, unopenable files, failed sector reads and finished tracks are all
    // passed over the same way. `ended` is set only once the track number passes TrackCount.
    uint32_t Read(int16_t* out, uint32_t frames, bool& ended) override {
        ended = false;
        uint32_t done = 0;
        while (done < frames) {
            if (m_track > m_cd.TrackCount()) {
                ended = true;
                break;
            }
            // A disc is read in whole sectors: a smaller request waits for more room.
            if (m_drive != nullptr && frames - done < kFramesPerSector) break;
            // out is interleaved stereo, so frame `done` starts at sample 2 × done.
            const uint32_t n = m_drive != nullptr ? ReadDisc(out + 2 * done, frames - done) : ReadFile(out + 2 * done, frames - done);
            if (n == 0) {
                NextTrack();
                continue;
            }
            done += n;
        }
        return done;
    }
    // Positioning is only possible through the offset given to OpenFrom.
    bool Seek(uint64_t) override { return false; }

private:
    // Clearing m_skip makes the start offset apply to the first track only. Every later track
    // starts at its beginning.
    void NextTrack() {
        ++m_track;
        m_decoder.reset();
        m_sector = 0;
        m_skip = 0;
    }

    // Opens the current track's decoder on first use and keeps it until NextTrack. It returns the
    // number of 44.1 kHz stereo frames written.
    uint32_t ReadFile(int16_t* out, uint32_t frames) {
        const CdTrack* t = m_cd.Track(m_track);
        if (!t->audio) return 0;
        if (!m_decoder) {
            m_decoder = OpenTrackFile(t->file);
            if (!m_decoder) return 0;
            // Tracks kept at another rate or in mono are converted here, simply.
            if (m_skip > 0) m_decoder->Seek(m_skip * m_decoder->OutputRate() / 44100);
        }
        // Decoders already at 44.1 kHz stereo are read straight into out.
        const uint32_t rate = m_decoder->OutputRate();
        const uint32_t channels = m_decoder->OutputChannels();
        if (rate == 44100 && channels == 2) {
            bool ended = false;
            return m_decoder->Read(out, frames, ended);
        }
        // Another rate or mono: nearest-sample conversion into CD frames.
        int16_t buffer[2 * 1024];
        // Caps the output so the source frames fit the 1024-frame buffer. For example, at 22050 Hz
        // with 4096 frames asked, want = min(4096, 2048) = 2048 and sourceFrames = 1024.
        const uint32_t want = std::min<uint32_t>(frames, 1024u * 44100 / std::max<uint32_t>(rate, 1)) ;
        // Asks for at least one source frame, so a very small request still makes progress.
        const uint32_t sourceFrames = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(want) * rate / 44100));
        bool ended = false;
        const uint32_t got = m_decoder->Read(buffer, std::min<uint32_t>(sourceFrames, 1024), ended);
        if (got == 0) return 0;
        // Continuing the example, 1024 frames read at 22050 Hz produce 2048 output frames, and
        // output frame f takes source frame f / 2.
        const uint32_t produced = static_cast<uint32_t>(uint64_t(got) * 44100 / rate);
        for (uint32_t f = 0; f < produced && f < frames; ++f) {
            const uint32_t s = static_cast<uint32_t>(uint64_t(f) * rate / 44100);
            // Left comes from channel 0 and right from the last channel. A mono source therefore
            // puts the same sample on both sides.
            out[2 * f] = buffer[s * channels];
            out[2 * f + 1] = buffer[s * channels + (channels - 1)];
        }
        return std::min(produced, frames);
    }

    // Reads whole raw sectors straight into out and returns their frame count, or 0 at the end of
    // the track, on a data track, or when the drive read fails.
    uint32_t ReadDisc(int16_t* out, uint32_t frames) {
        const CdTrack* t = m_cd.Track(m_track);
        if (!t->audio) return 0;
        // Converts the start offset to whole sectors, and any remainder under one sector is
        // dropped. For example, a skip of 44100 frames gives sector 75. The m_sector == 0 test
        // applies it only before the first read.
        if (m_sector == 0 && m_skip > 0) m_sector = static_cast<uint32_t>(m_skip / kFramesPerSector);
        if (m_sector >= t->sectors) return 0;
        // Takes as many whole sectors as fit in the request and remain in the track, at most 16
        // (9408 frames) per call.
        const uint32_t sectors = std::min<uint32_t>({frames / kFramesPerSector, t->sectors - m_sector, 16});
        if (sectors == 0) return 0;
        // The address is the track's first logical sector plus the sectors already read.
        if (g_cdio->cdio_read_audio_sectors(m_drive, out, t->firstSector + m_sector, sectors) != DRIVER_OP_SUCCESS) return 0;
        m_sector += sectors;
        return sectors * kFramesPerSector;
    }

    CCdAudio& m_cd;
    CdIo_t* m_drive;
    int32_t m_track;
    // Frames at 44.1 kHz to skip at the start of the first track. It is zeroed by NextTrack.
    uint64_t m_skip;
    // Sectors already read from the current disc track.
    uint32_t m_sector = 0;
    // Decoder of the current track file, or null until ReadFile opens it.
    std::unique_ptr<IDecoder> m_decoder;
    WaveFormat m_format;
    int64_t m_total;
};

}  // namespace

// Returns a fixed sentence for each known code, and "Unknown error." for any other.
const char* CdErrorText(int32_t code) {
    switch (code) {
        case 0: return "The specified command was carried out.";
        case kCdErrHardware: return "The specified device is not ready or is not recognized by the system.";
        case kCdErrNotReady: return "The device is not ready.";
        case kCdErrOutOfRange: return "The specified parameter is out of range for the specified command.";
        default: return "Unknown error.";
    }
}

// The folders are searched in the order given.
CCdAudio::CCdAudio(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

// Frees the drive handle if one is still held. Eject may have replaced it.
CCdAudio::~CCdAudio() {
    if (m_drive != nullptr) g_cdio->cdio_destroy(static_cast<CdIo_t*>(m_drive));
}

// The first call, or any call with `again`, rebuilds the track list. Other calls only report on
// the list already built. Folders are scanned only when the drive gave no tracks.
int32_t CCdAudio::Open(bool again) {
    if (m_opened && !again) return m_tracks.empty() ? kCdErrNotReady : 0;
    m_opened = true;
    m_tracks.clear();
    ScanDrive();
    if (m_tracks.empty()) ScanFolders();
    return m_tracks.empty() ? kCdErrNotReady : 0;
}

// Opens the first device libcdio lists, once, and keeps the handle across rescans. It then reads
// the table of contents into m_tracks.
void CCdAudio::ScanDrive() {
    if (m_drive == nullptr) {
        if (!g_cdio.Load()) return;  // no drive can be read: track files only
        *g_cdio->cdio_loglevel_default = CDIO_LOG_ERROR;
        char** drives = g_cdio->cdio_get_devices(DRIVER_DEVICE);
        // An empty device list is still freed, and a null one is not.
        if (drives == nullptr || drives[0] == nullptr) {
            if (drives != nullptr) g_cdio->cdio_free_device_list(drives);
            return;
        }
        m_drive = g_cdio->cdio_open(drives[0], DRIVER_DEVICE);
        g_cdio->cdio_free_device_list(drives);
        if (m_drive == nullptr) return;
    }
    auto* p = static_cast<CdIo_t*>(m_drive);
    const track_t first = g_cdio->cdio_get_first_track_num(p);
    const track_t count = g_cdio->cdio_get_num_tracks(p);
    // A disc with no readable table of contents leaves m_tracks empty, so Open falls back to the
    // folders.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return;
    bool anyAudio = false;
    for (track_t i = 0; i < count; ++i) {
        // libcdio numbers tracks from `first`, but m_tracks is indexed from 0, so Track(1) is
        // always the first track found.
        const track_t t = static_cast<track_t>(first + i);
        CdTrack track;
        track.audio = g_cdio->cdio_get_track_format(p, t) == TRACK_FORMAT_AUDIO;
        track.firstSector = static_cast<uint32_t>(g_cdio->cdio_get_track_lsn(p, t));
        track.sectors = g_cdio->cdio_get_track_sec_count(p, t);
        // Sectors are converted at 75 per second, so 22500 sectors give 300000 ms.
        track.lengthMs = static_cast<uint32_t>(uint64_t(track.sectors) * 1000 / 75);
        // The start comes from the track's logical sector, so it counts from the disc's address 0.
        track.startMs = static_cast<uint32_t>(uint64_t(track.firstSector) * 1000 / 75);
        anyAudio = anyAudio || track.audio;
        m_tracks.push_back(track);
    }
    if (!anyAudio) m_tracks.clear();  // a data disc: look for track files instead
}

void CCdAudio::ScanFolders() {
    namespace fs = std::filesystem;
    // Slot n holds the path for track n. Slot 0 stays unused because TrackNumberOf returns only 1
    // to 99.
    std::vector<std::string> files(100);
    int highest = 0;
    for (const std::string& folder : m_folders) {
        std::error_code ec;
        // A missing or unreadable folder is skipped. The error_code overload reports failure
        // instead of throwing.
        if (folder.empty() || !fs::is_directory(folder, ec)) continue;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const int n = TrackNumberOf(entry.path().filename().string());
            // When two names give the same number, the first one listed wins, for example
            // "track03.wav" and "TRACK03.ogg".
            if (n == 0 || !files[n].empty()) continue;
            files[n] = entry.path().string();
            highest = std::max(highest, n);
        }
        if (highest > 0) break;  // the first folder with tracks is the disc
    }
    uint32_t start = 0;
    // Gaps in the numbering still get an entry, with audio false and length 0, so track numbers
    // keep matching indexes. For example, track01 and track03 give three tracks.
    for (int n = 1; n <= highest; ++n) {
        CdTrack track;
        track.file = files[n];
        if (auto d = track.file.empty() ? nullptr : OpenTrackFile(track.file)) {
            track.audio = true;
            const int64_t frames = d->TotalFrames();
            // An unknown length, where TotalFrames is -1 or 0, gives 0 ms. Otherwise frames × 1000
            // / rate, so 2646000 frames at 44100 Hz give 60000 ms.
            track.lengthMs = frames > 0 ? static_cast<uint32_t>(uint64_t(frames) * 1000 / d->OutputRate()) : 0;
        }
        // File tracks are laid end to end from 0 ms, with no gaps.
        track.startMs = start;
        start += track.lengthMs;
        m_tracks.push_back(track);
    }
}

// Numbers are 1-based. Any number outside 1..TrackCount gives null.
const CdTrack* CCdAudio::Track(int32_t number) const {
    if (number < 1 || number > TrackCount()) return nullptr;
    return &m_tracks[static_cast<size_t>(number - 1)];
}

// The end of the last track, which for a real disc includes the offset of its first track.
uint32_t CCdAudio::LengthMs() const {
    if (m_tracks.empty()) return 0;
    const CdTrack& last = m_tracks.back();
    return last.startMs + last.lengthMs;
}

// Returns null for a missing or non-audio track. The offset is clamped to the track's length and
// converted to frames, so 1500 ms gives 66150.
std::unique_ptr<IDecoder> CCdAudio::OpenFrom(int32_t track, uint32_t offsetMs) {
    const CdTrack* t = Track(track);
    if (t == nullptr || !t->audio) return nullptr;
    const uint64_t skip = uint64_t(std::min(offsetMs, t->lengthMs)) * 44100 / 1000;
    return std::make_unique<CTrackChain>(*this, m_drive, track, skip);
}

// Passes the handle's address so libcdio can release it. Clearing the list and m_opened makes the
// next Open scan again and reopen a drive whose handle was released.
bool CCdAudio::Eject() {
    if (m_drive == nullptr) return false;
    auto* p = static_cast<CdIo_t*>(m_drive);
    const bool ok = g_cdio->cdio_eject_media(&p) == DRIVER_OP_SUCCESS;  // releases the handle on success
    m_drive = p;
    m_tracks.clear();
    m_opened = false;
    return ok;
}

bool CCdAudio::CloseTray() {
    if (m_drive == nullptr) return false;
    driver_id_t driver = DRIVER_DEVICE;
    // Passes no device name. m_drive is only checked, never passed.
    return g_cdio->cdio_close_tray(nullptr, &driver) == DRIVER_OP_SUCCESS;
}

}  // namespace kestrel
