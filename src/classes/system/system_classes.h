// The script classes that talk to the host: System, Clipboard, Process and SharedLibrary.
#pragma once

namespace kestrel {

// Enters the classes of this library in the class registry (called once by start-up).
void RegisterSystemClasses();

}  // namespace kestrel
