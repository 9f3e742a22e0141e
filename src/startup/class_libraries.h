// Enters the built-in classes of every class library into the registry (once per process).
#pragma once

namespace kestrel {

void RegisterClassLibraries();

}  // namespace kestrel
