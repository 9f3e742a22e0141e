// The classes of the windows library (Window, Display) entered into the class registry.
#pragma once

namespace kestrel {

// Registers the window classes; called once at start-up, before any program is loaded.
void RegisterWindowClasses();

}  // namespace kestrel
