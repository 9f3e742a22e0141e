// The run sequence of the stand-alone runtime: load the pack from the executable, compile and
// run the program, show its error in a message box, tear everything down. The exit code is 0.
#pragma once
#include "platform/platform.h"
#include "platform/launch_context.h"

namespace kestrel {

// Everything between the process start and its end; returns the process exit code (always 0).
// Without a platform the host's is assembled once the pack has been opened (a runtime without
// a pack opens nothing).
int RunStandalone(CLaunchContext& context, Platform* platform = nullptr);

}  // namespace kestrel
