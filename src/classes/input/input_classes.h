// The script classes of game input: GameInput and FFDevice.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace kestrel {

class IJoystickHost;

void RegisterInputClasses();

// How the classes reach the host's joysticks: start-up installs the SDL back end, tests their
// own. The argument is the program's directory (where a gamecontrollerdb.txt may lie). Without
// a factory, game input has keyboard and mouse only.
using JoystickHostFactory = std::function<std::unique_ptr<IJoystickHost>(const std::string& programDirectory)>;
void SetJoystickHostFactory(JoystickHostFactory factory);

}  // namespace kestrel
