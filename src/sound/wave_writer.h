// Writing sound out as a complete wave file (RIFF, 16-bit integer PCM): what a sound becomes when
// it leaves the runtime as a block of bytes, on the clipboard for one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/decoder.h"

namespace kestrel {

// The 44-byte header of a 16-bit PCM wave file holding `dataBytes` bytes of frames.
void PutWaveHeader(uint8_t* header, uint32_t channels, uint32_t rate, uint32_t dataBytes);

// Decodes the whole stream from its start into a wave file of the decoder's output format.
// False when the decoder delivers nothing, cannot return to its start, or the frames would pass
// `limit` bytes (the wave format's sizes are 32-bit, so never more than 4 GB).
bool DecodeToWave(IDecoder& decoder, std::vector<uint8_t>& wave, size_t limit = 0xFFFFFFFFu - 44);

}  // namespace kestrel
