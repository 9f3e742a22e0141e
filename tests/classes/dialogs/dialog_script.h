// Runs scripts with the dialog and printing classes (and the window and graphics classes they
// use) on a platform the test gives.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/dialogs/dialogs_classes.h"
#include "classes/windows/window_script.h"

namespace kestrel::test {

inline ScriptOutcome RunDialogs(const std::string& script, const std::vector<std::string>& names, Platform& platform,
                                std::vector<Step> steps = {}) {
    RegisterDialogClasses();
    return RunWindows(script, names, platform, std::move(steps));
}

// Sets (or, with null, clears) an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace kestrel::test
