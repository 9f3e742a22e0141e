#include "startup/program_runner.h"

#include "lang/interpreter.h"
#include "startup/screen_depth.h"

namespace kestrel {

RunOutcome RunProgram(std::unique_ptr<CPackReader> reader, CLaunchContext& context, Platform& platform) {
    RunOutcome outcome;
    CInterpretor interpreter(&context, &platform);
    interpreter.SetScreenDepth(ProbeScreenDepth(platform.screen.get()));
    interpreter.SetCommandLine(context.commandLine);
    if (!interpreter.Load(std::move(reader))) {
        outcome.status = RunOutcome::kLoadFailed;
        return outcome;
    }
    ProgramResult result;
    if (interpreter.Run(result)) return outcome;
    outcome.status = RunOutcome::kScriptError;
    outcome.error = result.error;
    outcome.message = result.error.Message();
    outcome.caption = result.error.Caption();
    return outcome;
}

}  // namespace kestrel
