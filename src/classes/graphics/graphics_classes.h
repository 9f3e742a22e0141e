// The classes of the graphics library (Surface, Font) entered into the class registry.
#pragma once

namespace kestrel {

// Registers the graphics classes; called once at start-up, before any program is loaded.
void RegisterGraphicsClasses();

}  // namespace kestrel
