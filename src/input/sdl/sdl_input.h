// Joysticks, game controllers and force feedback through SDL2. Game controllers are read
// through SDL's controller mapping (so that common pads present their buttons and axes in a
// stable order); other devices keep their raw axes and buttons.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "input/force_feedback.h"
#include "input/input_device.h"

union SDL_HapticEffect;

namespace kestrel {

// The SDL joystick host, or null when SDL's joystick subsystem cannot start. Controller
// mappings are read from the file named by KESTREL_GAMECONTROLLERDB, and from
// gamecontrollerdb.txt in `programDirectory` when there is one, over those SDL ships.
std::unique_ptr<IJoystickHost> MakeSdlJoystickHost(const std::string& programDirectory);

// The SDL effect for an effect's parameters (the type chosen by the offered effect), so the
// mapping can be checked without a device. False when SDL cannot express it. A custom force's
// samples are put in `samples`, which `out` points into: SDL reads them for as long as the effect
// exists, so the caller keeps them that long.
bool ToSdlEffect(const EffectParams& params, uint16_t sdlType, SDL_HapticEffect& out, std::vector<uint16_t>& samples);
// The effects an SDL haptic device with these query bits offers.
std::vector<HapticEffectInfo> SdlOfferedEffects(unsigned int queryBits);

}  // namespace kestrel
