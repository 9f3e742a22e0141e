// Runs script text through the real pipeline: packed as the source "Game" of the module "Main"
// into an in-memory pack, read back by the pack reader, compiled and run by the interpreter
// on the headless platform. Reports how the run ended and what the globals held at the end.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "io/out_stream.h"
#include "lang/interpreter.h"
#include "lang/object.h"
#include "pack/pack_reader.h"
#include "pack/pack_writer.h"
#include "platform/headless/headless.h"

namespace kestrel::test {

struct ScriptOutcome {
    bool loaded = false;
    int code = 0;       // 0: ended normally
    int line = -1;      // from 1; -1 when unknown
    std::string message;
    std::string caption;
    CIError error;      // the whole record, for developer-tool output
    std::map<std::string, std::string> globals;  // described values of the names asked for
};

// int → "3", float → "f:3.5", text → "'abc'", and tags by name.
inline std::string Describe(const CValue& v) {
    char buffer[64];
    switch (v.Type()) {
        case VALUE_INTEGER: return std::to_string(v.RawType() == VALUE_OBJECT ? 0 : v.Int());
        case VALUE_FLOAT: std::snprintf(buffer, sizeof buffer, "f:%g", v.Float()); return buffer;
        case VALUE_STRING: {
            std::string text = "'";
            text.append(v.StringData());
            text += '\'';
            return text;
        }
        case VALUE_OBJECT: return "object";
        case VALUE_FUNCTION: return "function";
        case VALUE_ARRAY: return "array";
        case VALUE_DEFAULT: return "default";
        default: return "target";
    }
}

struct ScriptOptions {
    IClassNames* classNames = nullptr;
    IClassSupport* support = nullptr;
    std::function<void(CInterpretor&)> setup;  // after load, before the run
    std::function<void(CInterpretor&)> atEnd;  // at the end of the run, while objects still exist
    Platform* platform = nullptr;              // default: headless with a fake clock
    std::string initSource;
    std::string gameInput;                     // the module's game-input settings text
    uint32_t defaultGameInputConfig = 0;
    uint16_t createDefaultGameInput = 0;       // the module asks for a default GameInput
    std::vector<PackBank> banks;               // banks beside the sources
};

inline ScriptOutcome RunScript(const std::string& script, const std::vector<std::string>& names = {},
                               const ScriptOptions& options = {}) {
    ScriptOutcome outcome;
    PackPlan params;
    params.compress = false;
    PackModule module;
    module.name = "Main";
    module.initSource = options.initSource;
    PackBank sources;
    sources.kind = kBankSources;
    sources.name = "Sources";
    PackElement game;
    game.name = "Game";
    game.data.assign(script.begin(), script.end());
    sources.elements.emplace_back(std::move(game));
    module.banks.push_back(std::move(sources));
    module.gameInput = options.gameInput;
    module.defaultGameInputConfig = options.defaultGameInputConfig;
    module.createDefaultGameInput = options.createDefaultGameInput;
    for (const PackBank& bank : options.banks) module.banks.push_back(bank);
    params.modules.push_back(std::move(module));
    CMemoryOutStream out;
    if (WritePack(params, out) != kOk) return outcome;
    int fd = memfd_create("script-test", MFD_CLOEXEC);
    if (write(fd, out.Data(), out.Size()) != static_cast<ssize_t>(out.Size())) return outcome;
    auto reader = std::make_unique<CPackReader>();
    if (reader->OpenHandle(fd, "/test/main.kpk", 0) != kOk) return outcome;

    CLaunchContext context;
    Platform fallback = MakeHeadlessPlatform(true);
    Platform* platform = options.platform != nullptr ? options.platform : &fallback;
    CInterpretor interpreter(&context, platform);
    if (options.classNames != nullptr) interpreter.SetClassNames(options.classNames);
    if (options.support != nullptr) interpreter.SetClassSupport(options.support);
    if (!interpreter.Load(std::move(reader))) return outcome;
    outcome.loaded = true;
    if (options.setup) options.setup(interpreter);
    interpreter.onRunEnd = [&](CInterpretor& in) {
        for (const std::string& name : names) {
            Variable* v = in.FindGlobal(name);
            outcome.globals[name] = v == nullptr ? "absent" : Describe(v->value);
        }
        if (options.atEnd) options.atEnd(in);
    };
    ProgramResult result;
    interpreter.Run(result);
    if (result.hasError) {
        outcome.code = result.error.code;
        outcome.line = result.error.line >= 0 ? result.error.line + 1 : -1;
        outcome.message = result.error.Message();
        outcome.caption = result.error.Caption();
        outcome.error = result.error;
    }
    return outcome;
}

}  // namespace kestrel::test
