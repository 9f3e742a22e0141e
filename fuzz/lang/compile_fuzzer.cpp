// Arbitrary text through the lexer, the parser and the lowering pass: nothing may crash, hang or
// leak, whatever the text.
#include <cstdint>
#include <string>

#include "lang/interpreter.h"
#include "platform/launch_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    CLaunchContext context;
    CInterpretor interpreter(&context, nullptr);
    interpreter.AddModule("Main://Sources/Fuzz", std::string(reinterpret_cast<const char*>(data), size), 10, 0);
    CIError error;
    interpreter.CompileOnly(error);
    return 0;
}
