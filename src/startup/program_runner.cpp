#include "startup/program_runner.h"

#include "classes/core/class_support.h"
#include "io/host_path.h"
#include "lang/interpreter.h"
#include "startup/class_libraries.h"
#include "platform/screen_depth.h"
#include "sound/engines.h"

namespace kestrel {

RunOutcome RunProgram(std::unique_ptr<CPackReader> reader, CLaunchContext& context, Platform& platform,
                      const std::string& applicationPath, const HostCapabilities& capabilities,
                      const std::function<void(CInterpretor&)>& prepare) {
    RunOutcome outcome;
    if (!reader) {
        outcome.status = RunOutcome::kLoadFailed;
        return outcome;
    }
    RegisterClassLibraries();
    CInterpretor interpreter(&context, &platform);
    interpreter.SetScreenDepth(ProbeScreenDepth(platform.screen.get()));
    interpreter.SetCommandLine(context.commandLine);
    interpreter.SetApplicationDirectory(DirectoryOf(applicationPath.empty() ? reader->PackFilePath() : applicationPath));
    // What the sound engines find on this machine answers Program's questions about them.
    HostCapabilities found = capabilities;
    found.trackerModules = found.trackerModules || ModulesAvailable();
    found.speech = found.speech || SpeechAvailable();
    CCoreClassSupport classes(found);
    std::vector<std::string> used = reader->UsedClasses();
    classes.Attach(interpreter, used, context.ignorePackClassList != 0);
    if (!interpreter.Load(std::move(reader))) {
        outcome.status = RunOutcome::kLoadFailed;
        return outcome;
    }
    if (prepare) prepare(interpreter);
    ProgramResult result;
    if (interpreter.Run(result)) return outcome;
    outcome.status = RunOutcome::kScriptError;
    outcome.error = result.error;
    outcome.message = result.error.Message();
    outcome.caption = result.error.Caption();
    return outcome;
}

}  // namespace kestrel
