// Runs scripts with the system classes (and the graphics classes they hand out) on the headless
// platform, from a pack that may carry binary elements (libraries, data) beside the source.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "classes/core/class_support.h"
#include "classes/graphics/graphics_classes.h"
#include "classes/system/system_classes.h"
#include "support/script_runner.h"

namespace kestrel::test {

// Options for one run; the same value is passed unchanged to every case of RunSystemCases.
struct SystemRun {
    // Element names and bytes, in order; when empty, no binary bank is written at all.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> binaries;  // elements of "Binary Data"
    std::string applicationDirectory;                                    // host path; empty: "/"
    // Not owned; it must outlive the run.
    Platform* platform = nullptr;                                        // default: headless, fake clock
    // Called after the named globals are read, while the interpreter and its objects still exist,
    // so tests can inspect live objects.
    std::function<void(CInterpretor&)> atEnd;
};

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, since both iterators are then at end.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds an uncompressed pack in memory whose module holds the script as the Game element of the
// Sources bank, plus the Binary Data bank when given. The pack is loaded from an anonymous
// in-memory file and run; any failure before loading returns the outcome with loaded still false.
inline ScriptOutcome RunSystem(const std::string& script, const std::vector<std::string>& names = {},
                               const SystemRun& run = {}) {
    RegisterGraphicsClasses();
    RegisterSystemClasses();
    ScriptOutcome outcome;
    PackPlan plan;
    plan.compress = false;
    PackModule module;
    PackBank sources;
    sources.kind = kBankSources;
    sources.name = "Sources";
    PackElement game;
    game.name = "Game";
    game.data.assign(script.begin(), script.end());
    sources.elements.emplace_back(std::move(game));
    module.banks.push_back(std::move(sources));
    if (!run.binaries.empty()) {
        PackBank binary;
        binary.kind = kBankBinary;
        binary.name = "Binary Data";
        for (const auto& [name, bytes] : run.binaries) {
            PackElement e;
            e.name = name;
            e.data = bytes;
            binary.elements.emplace_back(std::move(e));
        }
        module.banks.push_back(std::move(binary));
    }
    plan.modules.push_back(std::move(module));
    CMemoryOutStream out;
    if (WritePack(plan, out) != kOk) return outcome;
    // The pack lives in memory rather than on disk; MFD_CLOEXEC keeps the descriptor from passing
    // to programs that scripts start.
    const int fd = memfd_create("system-test", MFD_CLOEXEC);
    if (write(fd, out.Data(), out.Size()) != static_cast<ssize_t>(out.Size())) return outcome;
    auto reader = std::make_unique<CPackReader>();
    // The path given here stands for the pack's location to the reader; no file exists there.
    if (reader->OpenHandle(fd, "/test/main.kpk", 0) != kOk) return outcome;

    CLaunchContext context;
    // Declared before the interpreter so it is destroyed after it; built on every call even when a
    // platform was supplied.
    Platform fallback = MakeHeadlessPlatform(true);
    Platform* platform = run.platform != nullptr ? run.platform : &fallback;
    CCoreClassSupport classes;  // outlives the interpreter
    CInterpretor interpreter(&context, platform);
    if (!interpreter.Load(std::move(reader))) return outcome;
    outcome.loaded = true;
    classes.Attach(interpreter, {}, true);
    if (!run.applicationDirectory.empty()) interpreter.SetApplicationDirectory(run.applicationDirectory);
    // Reads the globals at the end of the run, before teardown; a name the script never set is
    // described as absent.
    interpreter.onRunEnd = [&](CInterpretor& in) {
        for (const std::string& name : names) {
            Variable* v = in.FindGlobal(name);
            outcome.globals[name] = v == nullptr ? "absent" : Describe(v->value);
        }
        if (run.atEnd) run.atEnd(in);
    };
    ProgramResult result;
    interpreter.Run(result);
    if (result.hasError) {
        outcome.code = result.error.code;
        // Lines are made one-based; a negative line means none is known and becomes -1.
        outcome.line = result.error.line >= 0 ? result.error.line + 1 : -1;
        outcome.message = result.error.Message();
    }
    return outcome;
}

// A script, the error code it ends with (0: normally) and globals with their described values.
struct SystemCase {
    std::string script;
    int code;
    std::vector<std::pair<std::string, std::string>> globals;
};

// Each case runs in its own interpreter, sharing only run; the trace attaches the script to any
// failure.
inline void RunSystemCases(const std::vector<SystemCase>& cases, const SystemRun& run = {}) {
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        ScriptOutcome outcome = RunSystem(c.script, names, run);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        // A case that expects an error usually lists no globals, so only its code is compared.
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

}  // namespace kestrel::test
