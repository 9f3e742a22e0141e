// The script classes of files and settings: File, Disk, Ini and Registry.
#pragma once

namespace kestrel {

// Enters the classes of this library in the class registry (called once by start-up).
void RegisterStorageClasses();

}  // namespace kestrel
