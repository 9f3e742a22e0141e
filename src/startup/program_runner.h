// Runs a loaded program pack: the interpreter is made, the pack handed to it, the program
// compiled and run; what ended it comes back for the caller to show.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "classes/core/class_support.h"
#include "lang/error.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"
#include "platform/launch_context.h"

namespace kestrel {

struct RunOutcome {
    enum Status { kEnded, kScriptError, kLoadFailed } status = kEnded;
    CIError error;
    std::string message;  // "Error #111 at line 3." (empty when the program ended normally)
    std::string caption;  // "Main - Game"
};

// The code page a program runs in: the one `kestrel run --code-page` chose, else the one the
// environment variable KESTREL_CODE_PAGE names, else the one the pack tool recorded in the pack,
// else 1252. A variable naming no usable code page is reported on `warnings` and passed over.
inline constexpr int kDefaultCodePage = 1252;
int ChooseCodePage(const CLaunchContext& context, const CPackReader& reader, std::ostream* warnings);

// applicationPath: the executable the program came in (empty: the pack file's directory is the
// program's directory). `prepare` sees the interpreter once the pack is loaded, before the run
// (tools hook into the run there).
RunOutcome RunProgram(std::unique_ptr<CPackReader> reader, CLaunchContext& context, Platform& platform,
                      const std::string& applicationPath = {}, const HostCapabilities& capabilities = {},
                      const std::function<void(CInterpretor&)>& prepare = {});

}  // namespace kestrel
