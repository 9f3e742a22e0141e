// Runs a loaded program pack: the interpreter is made, the pack handed to it, the program
// compiled and run; what ended it comes back for the caller to show.
#pragma once
#include <memory>
#include <string>

#include "lang/error.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"
#include "startup/launch_context.h"

namespace kestrel {

struct RunOutcome {
    enum Status { kEnded, kScriptError, kLoadFailed } status = kEnded;
    CIError error;
    std::string message;  // "Error #111 at line 3." (empty when the program ended normally)
    std::string caption;  // "Main - Game"
};

RunOutcome RunProgram(std::unique_ptr<CPackReader> reader, CLaunchContext& context, Platform& platform);

}  // namespace kestrel
