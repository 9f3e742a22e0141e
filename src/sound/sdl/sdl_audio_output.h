// The sound device through SDL2: opened once as a pull callback on the system's default
// device; without a sound server or device, SDL's dummy driver, so that programs still run and
// their sounds still end on time. When the device goes away the default one is opened again
// and the voices play on.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio_output.h"

namespace kestrel {

std::unique_ptr<IAudioOutput> MakeSdlAudioOutput(uint32_t rate = 44100);

}  // namespace kestrel
