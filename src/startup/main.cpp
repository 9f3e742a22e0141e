// Process entry. One executable, two faces: with a pack appended (its offset field patched) it is
// the stand-alone runtime of that program; without one it is the developer tool.
#include "lang/argument_splitter.h"
#include "startup/cli.h"
#include "platform/launch_context.h"
#include "startup/pack_offset_field.h"
#include "startup/runtime.h"

int main(int argc, char** argv) {
    using namespace kestrel;
    if (ReadPackOffsetField() != 0) {
        CLaunchContext context;
        context.commandLine = JoinArguments(argc - 1, argv + 1);
        return RunStandalone(context);
    }
    return RunDeveloperTool(argc, argv);
}
