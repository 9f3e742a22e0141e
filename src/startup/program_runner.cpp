/*
 * Turns an opened pack into a finished run. ChooseCodePage settles the program's code page;
 * RunProgram registers the class libraries, builds the interpreter, attaches the core classes the
 * pack lists, then loads and runs the pack and folds the result into a RunOutcome. The reader is
 * moved into the interpreter at Load, so everything taken from it (code page, pack path, class
 * list) is read before that step.
 */
#include "startup/program_runner.h"

#include "classes/core/class_support.h"
#include <cstdlib>
#include <iostream>

#include "io/code_page.h"
#include "io/host_path.h"
#include "lang/interpreter.h"
#include "startup/class_libraries.h"
#include "sound/engines.h"

namespace kestrel {

// Tried in order: the launch context, the environment variable, the page the pack recorded, then
// 1252. With no option, the variable unset and a pack recording an available 1251, the result is
// 1251.
int ChooseCodePage(const CLaunchContext& context, const CPackReader& reader, std::ostream* warnings) {
    if (context.codePage != 0) return context.codePage;
    if (const char* value = std::getenv("KESTREL_CODE_PAGE"); value != nullptr && *value != '\0') {
        if (int codePage = ParseCodePage(value)) return codePage;
        if (warnings != nullptr)
            *warnings << "kestrel: KESTREL_CODE_PAGE=" << value << " names no code page this system can convert; ignored\n";
    }
    // A recorded page the system cannot convert is passed over silently, unlike a bad variable,
    // which is warned about.
    if (int recorded = reader.RecordedCodePage(); recorded != 0 && CodePageAvailable(recorded)) return recorded;
    return kDefaultCodePage;
}

RunOutcome RunProgram(std::unique_ptr<CPackReader> reader, CLaunchContext& context, Platform& platform,
                      const std::string& applicationPath, const HostCapabilities& capabilities,
                      const std::function<void(CInterpretor&)>& prepare) {
    RunOutcome outcome;
    if (!reader) {
        outcome.status = RunOutcome::kLoadFailed;
        return outcome;
    }
    RegisterClassLibraries();
    // The code page is set before the interpreter is made and before the command line below is
    // converted into it.
    SetProgramCodePage(ChooseCodePage(context, *reader, &std::cerr));
    CInterpretor interpreter(&context, &platform);
    // The argument text arrives as the system has it (UTF-8) and reaches the program in its
    // code page; bytes that are not UTF-8 (file names) pass as they are.
    interpreter.SetCommandLine(HostNameToAnsi(context.commandLine));
    interpreter.SetApplicationDirectory(
        HostPathToProgram(DirectoryOf(applicationPath.empty() ? reader->PackFilePath() : applicationPath)));
    // What the sound engines find on this machine answers Program's questions about them.
    HostCapabilities found = capabilities;
    found.trackerModulesProbe = &ModulesAvailable;
    found.speechProbe = &SpeechAvailable;
    CCoreClassSupport classes(found);
    // Taken now because the reader is moved away at Load below.
    std::vector<std::string> used = reader->UsedClasses();
    classes.Attach(interpreter, used, context.ignorePackClassList != 0);
    // A failed load ends with kLoadFailed and no error or message.
    if (!interpreter.Load(std::move(reader))) {
        outcome.status = RunOutcome::kLoadFailed;
        return outcome;
    }
    if (prepare) prepare(interpreter);
    ProgramResult result;
    // A successful run returns the default outcome: kEnded with an empty message and caption.
    if (interpreter.Run(result)) return outcome;
    outcome.status = RunOutcome::kScriptError;
    outcome.error = result.error;
    outcome.message = result.error.Message();
    outcome.caption = result.error.Caption();
    return outcome;
}

}  // namespace kestrel
