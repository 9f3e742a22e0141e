// The script classes of sound: Sound, Music, CDAudio, MODPlayer and Voice.
#pragma once

namespace kestrel {

void RegisterSoundClasses();

}  // namespace kestrel
