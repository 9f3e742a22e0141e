// Runs a script with the core classes attached (every registry class in use).
#pragma once
#include "classes/core/class_support.h"
#include "support/script_runner.h"

namespace kestrel::test {

inline ScriptOutcome RunWithClasses(const std::string& script, const std::vector<std::string>& names = {},
                                    std::function<void(CInterpretor&)> more = nullptr,
                                    std::function<void(CInterpretor&)> atEnd = nullptr) {
    CCoreClassSupport classes;
    ScriptOptions options;
    options.atEnd = std::move(atEnd);
    options.setup = [&](CInterpretor& x) {
        classes.Attach(x, {}, true);
        if (more) more(x);
    };
    return RunScript(script, names, options);
}

}  // namespace kestrel::test
