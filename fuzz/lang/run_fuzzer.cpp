// Arbitrary text compiled and, when it compiles, run for a bounded number of statements on the
// headless platform with a fake clock: nothing may crash or leak.
#include <cstdint>
#include <string>

#include "lang/interpreter.h"
#include "platform/headless/headless.h"
#include "platform/launch_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size > 4096) return 0;
    CLaunchContext context;
    Platform platform = MakeHeadlessPlatform(true);
    CInterpretor interpreter(&context, &platform);
    interpreter.statementLimit = 2000;
    interpreter.AddModule("Main://Sources/Fuzz", std::string(reinterpret_cast<const char*>(data), size), 10, 0);
    ProgramResult result;
    interpreter.Run(result);
    return 0;
}
