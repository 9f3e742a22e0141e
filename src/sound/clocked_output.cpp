/*
 * Renders sound against a clock instead of a device. Each Pump turns the milliseconds passed since
 * the previous Pump into frames at m_rate and renders them in 10 ms chunks, from the source or as
 * silence. Emit counts the frames and keeps them by sink. Open and Close pump before switching the
 * source, so the time up to that call belongs to the previous source or to silence. A WAV file
 * gets its header from CreateFile with empty sizes, and the sizes are rewritten at least once per
 * second of frames and on Close and destruction.
 */
#include "sound/clocked_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrel {
namespace {

constexpr uint32_t kChunkMs = 10;           // the service runs between chunks of this length
constexpr uint32_t kLongestCatchUpMs = 60000;  // a longer stall of the clock is not rendered

// Writes little-endian, as the WAV header requires.
void PutU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// The block holds one chunk plus one frame, stereo. At 44100 Hz that is 442 frames or 884 samples,
// enough for the at most 441 frames a chunk yields with the carried remainder.
CClockedAudioOutput::CClockedAudioOutput(IClock* clock, Sink sink, uint32_t rate)
    : m_clock(clock), m_sink(sink), m_rate(rate), m_block(static_cast<size_t>(rate * kChunkMs / 1000 + 1) * 2) {
    m_last = m_clock->NowMs();
}

CClockedAudioOutput::~CClockedAudioOutput() {
    if (m_file != nullptr) {
        m_source = nullptr;
        // Drops the source first, so the time up to destruction is written as silence.
        Pump();  // the file lasts as long as the run, sound or not
        PatchHeader();
        std::fclose(m_file);
    }
}

bool CClockedAudioOutput::CreateFile(const std::string& path, std::string& error) {
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // A 44-byte PCM header for 2 channels of 16 bits with block align 4. The rate and byte-rate
    // fields are filled in just below, and the data size at offset 40 stays 0 until PatchHeader.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1,   0,   2,   0,   0, 0, 0, 0, 0,   0,   0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a'};
    PutU32(header + 24, m_rate);
    PutU32(header + 28, m_rate * 4);
    // 36 is the RIFF size of a file whose data chunk is still empty.
    PutU32(header + 4, 36);
    if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
        error = "cannot write " + path;
        return false;
    }
    std::fflush(m_file);
    return true;
}

void CClockedAudioOutput::PatchHeader() {
    if (m_file == nullptr) return;
    // Caps the data size so the RIFF size, 36 + bytes, still fits 32 bits.
    const uint64_t bytes = std::min<uint64_t>(m_frames * 4, 0xFFFFFFFFull - 36);
    unsigned char size[4];
    PutU32(size, static_cast<uint32_t>(36 + bytes));
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(size, 1, 4, m_file);
    PutU32(size, static_cast<uint32_t>(bytes));
    std::fseek(m_file, 40, SEEK_SET);
    std::fwrite(size, 1, 4, m_file);
    // Returns to the end, so later frames are appended after the data already written.
    std::fseek(m_file, 0, SEEK_END);
    std::fflush(m_file);
    m_lastPatch = m_frames;
}

bool CClockedAudioOutput::Open(IAudioSource* source) {
    Pump();  // the time before the first sound: silence
    m_source = source;
    return true;
}

void CClockedAudioOutput::Close() {
    Pump();
    m_source = nullptr;
    PatchHeader();
}

// Frames are counted for every sink, including kDiscard.
void CClockedAudioOutput::Emit(const int16_t* samples, uint32_t frames) {
    m_frames += frames;
    if (m_sink == Sink::kMemory) m_captured.insert(m_captured.end(), samples, samples + 2 * static_cast<size_t>(frames));
    if (m_sink == Sink::kFile && m_file != nullptr) std::fwrite(samples, 4, frames, m_file);
}

void CClockedAudioOutput::Pump() {
    const uint32_t now = m_clock->NowMs();
    // Unsigned subtraction still gives the right difference when the clock's 32-bit value wraps.
    uint32_t elapsed = now - m_last;
    m_last = now;
    if (elapsed > kLongestCatchUpMs) elapsed = kLongestCatchUpMs;
    while (elapsed > 0) {
        const uint32_t ms = std::min(elapsed, kChunkMs);
        elapsed -= ms;
        // Carries thousandths of a frame between chunks. For example, at 22050 Hz each 10 ms gives
        // 220500: 220 frames with 500 kept, so every second chunk yields 221.
        const uint64_t thousandths = static_cast<uint64_t>(ms) * m_rate + m_remainder;
        const uint32_t frames = static_cast<uint32_t>(thousandths / 1000);
        m_remainder = thousandths % 1000;
        if (frames == 0) continue;
        if (m_source != nullptr) {
            // The source is serviced once before each chunk it renders.
            m_source->Service();
            m_source->Render(m_block.data(), frames);
        } else {
            std::fill(m_block.begin(), m_block.begin() + 2 * frames, int16_t{0});
        }
        Emit(m_block.data(), frames);
    }
    // Keeps the file playable if the run stops without Close, losing at most about a second of
    // sizes.
    if (m_file != nullptr && m_frames - m_lastPatch >= m_rate) PatchHeader();
}

}  // namespace kestrel
