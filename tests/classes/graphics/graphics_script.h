// Runs scripts with the graphics classes (Surface, Font) entered in the registry, on the
// headless platform: text is measured with the fixed metrics of the null text renderer.
#pragma once
#include <gtest/gtest.h>

#include "classes/class_script.h"
#include "classes/graphics/graphics_classes.h"

namespace kestrel::test {

inline ScriptOutcome RunGraphics(const std::string& script, const std::vector<std::string>& names = {},
                                 std::function<void(CInterpretor&)> atEnd = nullptr,
                                 std::function<void(CInterpretor&)> setup = nullptr) {
    RegisterGraphicsClasses();
    return RunWithClasses(script, names, std::move(setup), std::move(atEnd));
}

// A script, the error code it ends with (0: normally) and globals with their described values.
struct GraphicsCase {
    std::string script;
    int code;
    std::vector<std::pair<std::string, std::string>> globals;
};

inline void RunGraphicsCases(const std::vector<GraphicsCase>& cases) {
    for (const GraphicsCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        ScriptOutcome outcome = RunGraphics(c.script, names);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// A colour word as a script integer reads it.
inline std::string Int(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

}  // namespace kestrel::test
